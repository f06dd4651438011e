#pragma once
// The file actions the desktop does for us: opening a file with its program (xdg-open, an argument vector
// with the absolute path, so a name starting with "-" is never an option), the desktop's "open with"
// chooser (the portal's OpenURI with "ask"), and showing a file in its folder (the file manager's
// org.freedesktop.FileManager1.ShowItems, else the folder opened with xdg-open). Each blocks until the
// desktop took the request: callers run them on a thread of their own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/io_error.hpp"
#include "platform/runtime/process.hpp"

namespace kzo::platform {

enum class FileActionOutcome : std::uint8_t {
    Done,
    Missing,       // the file is not there
    Failed,        // the desktop refused; `failure` says why
    NotAvailable,  // this desktop has no such service
    FolderOpened,  // show in folder: the folder opened without the file selected
    Nothing,       // show in folder: neither the file nor its folder is there
};

// Why the opener did not take a file: it could not be started (the system's words; a NotFound kind is no
// opener at all), it said why on its error output, it did not finish in time, or it ended with a code and
// said nothing. The chooser's file that could not be opened to hand over is the system's words too.
struct OpenerFailure {
    enum class Kind : std::uint8_t { NotStarted, Said, Unfinished, Exited, FileUnread };
    Kind kind = Kind::NotStarted;
    std::string opener{};  // the program asked
    IoError system{};      // NotStarted, FileUnread
    std::string words{};   // Said: the first line of its error output
    int exit_code = -1;    // Exited
    bool operator==(const OpenerFailure&) const = default;
};

// Its words, as they always were: the system's or the opener's own, else "<opener> did not finish" or
// "<opener> ended with <code>". The catalogue has no row of them, so the window shows them as the log has
// them.
std::string opener_failure_text(const OpenerFailure& failure);

struct FileActionResult {
    FileActionOutcome outcome = FileActionOutcome::Failed;
    std::optional<OpenerFailure> failure;  // with Failed
};

struct DesktopOpenOptions {
    std::string opener = "xdg-open";
    std::vector<EnvChange> environment;  // for the opener, on top of ours
    std::string bus_address;             // empty: the session bus
    std::chrono::milliseconds time_limit{30000};
    // Set: the opener gets the file's address with "#fragment" (a section of a page), which a path cannot
    // carry.
    std::string fragment;
};

// "file://" and the absolute path with every byte outside the unreserved set and "/" percent-encoded.
std::string file_uri(const std::filesystem::path& absolute);

FileActionResult open_with_desktop(const std::filesystem::path& file, const DesktopOpenOptions& options = {});
FileActionResult open_with_chooser(const std::filesystem::path& file, const DesktopOpenOptions& options = {});
FileActionResult show_in_file_manager(const std::filesystem::path& file,
                                      const DesktopOpenOptions& options = {});

}  // namespace kzo::platform
