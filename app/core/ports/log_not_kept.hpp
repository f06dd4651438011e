#pragma once
// The start's word on a log it can't keep, the same for the window and the server.

#include <filesystem>
#include <string_view>

#include "platform/files/io_error.hpp"

namespace kzo::app {

// A start whose log <data_folder>/logs/kzo.log can't be kept (`error`: a folder at its name) runs on without
// one; it says so on the error output, in the interface language, and logs it under `target`.
void tell_log_not_kept(std::string_view target, const std::filesystem::path& data_folder,
                       platform::IoError error);

}  // namespace kzo::app
