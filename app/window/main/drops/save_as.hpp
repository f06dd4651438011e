#pragma once
// Save As for a download's file: the toolkit's chooser with the download engine's rule of safe file names.

#include <filesystem>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "ui/host/file_dialogs.hpp"

namespace kzo::window {

// The engine's safe-name rule, as the chooser's name rule.
host::NameRule download_name_rule();

// A Save As chooser whose answer is a name the engine would write.
host::FileDialogRequest download_save_as_request(std::string title, const std::filesystem::path& folder,
                                                 const std::string& default_name);

}  // namespace kzo::window
