#pragma once
// Whether a finished file the browser panel asks about is still there, and where. The operations on it
// (open it, show it in its folder, copy it for pasting, share it) are AppServices methods the window
// overrides; without a desktop (the headless server, or no file manager) each ask fails cleanly.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace kzo::app {

// The cache's answer, else the disk's: true when the file cannot be found. A cached "not there" holds even
// when the file has come back, until the cache is refreshed.
bool file_unavailable(std::optional<bool> cached, const std::filesystem::path& file);

// The path made absolute against the current folder; as given when that fails.
std::filesystem::path absolute_or_given(const std::filesystem::path& file);

}  // namespace kzo::app
