#pragma once
// The operations on a finished file that the browser panel asks for (open it, show it in its folder, copy
// it for pasting, share it), behind one hook the window installs; without a desktop (the headless server,
// or no file manager) there is none and each asks fails cleanly. Also whether the file is still there.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kzo::app {

struct DesktopFileActions {
    // Each runs its slow part beside the owning thread; the error text is for the log only.
    std::function<void(const std::filesystem::path& file, bool dragged_away)> open_file;
    std::function<void(const std::filesystem::path& file)> show_in_folder;
    std::function<std::expected<void, std::string>(const std::filesystem::path& file)> copy_file;
    std::function<std::expected<void, std::string>(const std::filesystem::path& file)> share_file;
};

// The cache's answer, else the disk's: true when the file cannot be found. A cached "not there" holds even
// when the file has come back, until the cache is refreshed.
bool file_unavailable(std::optional<bool> cached, const std::filesystem::path& file);

// The path made absolute against the current folder; as given when that fails.
std::filesystem::path absolute_or_given(const std::filesystem::path& file);

}  // namespace kzo::app
