#pragma once
// The file actions the desktop does for us: opening a file with its program (xdg-open, an argument vector
// with the absolute path, so a name starting with "-" is never an option), the desktop's "open with"
// chooser (the portal's OpenURI with "ask"), and showing a file in its folder (the file manager's
// org.freedesktop.FileManager1.ShowItems, else the folder opened with xdg-open). Each blocks until the
// desktop took the request: callers run them on a thread of their own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/runtime/process.hpp"

namespace kzo::platform {

enum class FileActionOutcome : std::uint8_t {
    Done,
    Missing,       // the file is not there
    Failed,        // the desktop refused; `error` says why
    NotAvailable,  // this desktop has no such service
    FolderOpened,  // show in folder: the folder opened without the file selected
    Nothing,       // show in folder: neither the file nor its folder is there
};

struct FileActionResult {
    FileActionOutcome outcome = FileActionOutcome::Failed;
    std::string error;
};

struct DesktopOpenOptions {
    std::string opener = "xdg-open";
    std::vector<EnvChange> environment;  // for the opener, on top of ours
    std::string bus_address;             // empty: the session bus
    std::chrono::milliseconds time_limit{30000};
};

// "file://" and the absolute path with every byte outside the unreserved set and "/" percent-encoded.
std::string file_uri(const std::filesystem::path& absolute);

FileActionResult open_with_desktop(const std::filesystem::path& file, const DesktopOpenOptions& options = {});
FileActionResult open_with_chooser(const std::filesystem::path& file, const DesktopOpenOptions& options = {});
FileActionResult show_in_file_manager(const std::filesystem::path& file,
                                      const DesktopOpenOptions& options = {});

}  // namespace kzo::platform
