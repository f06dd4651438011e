#pragma once
// The one place that decides whether an archive entry name may be written and where it goes, and the checks
// of what already lies on the way there.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "extract/extract_error.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::extract {

// Refusal reasons; they reach the skipped-entry list and the log as written.
inline constexpr std::string_view kAbsolutePath = "absolute path";
inline constexpr std::string_view kOutsideFolder = "goes outside the folder";
inline constexpr std::string_view kDriveOrStream = "drive or stream name";
inline constexpr std::string_view kTooDeep = "folders too deep";
inline constexpr std::string_view kEmptyName = "empty name";
inline constexpr std::string_view kNotPlainPath = "not a plain path";
inline constexpr std::string_view kLinkReason = "link";
inline constexpr std::string_view kUnsafeName = "unsafe name";

// A relative path of plain components, or the reason the name is refused.
std::expected<std::filesystem::path, std::string> check_entry_name(std::string_view name,
                                                                   std::size_t max_depth);

// True when folder lies outside root or an existing component between them is a symbolic link.
bool passes_through_link(const std::filesystem::path& root, const std::filesystem::path& folder);
// True when folder lies outside root or an existing component between them is not a plain folder.
bool file_in_the_way(const std::filesystem::path& root, const std::filesystem::path& folder);

// A free name beside a taken one: "name (1).ext", "name (2).ext" ...
std::filesystem::path unique_path(const std::filesystem::path& path);

struct UnsafeEntry {
    std::filesystem::path path;
    std::string name;  // below the audited folder, "/"-separated
    std::string reason;
};

// Links and names we would not have written, under a folder an outside program filled.
platform::IoResult<std::vector<UnsafeEntry>> find_unsafe_entries(const std::filesystem::path& root,
                                                                 std::size_t max_depth);

struct TreeCounters {
    std::uint64_t bytes = 0;
    std::uint64_t entries = 0;
};
struct TreeLimits {
    bool on = false;
    std::uint64_t max_bytes = 0;
    std::uint64_t max_entries = 0;
};

// Adds what lies under root to the counters; with limits on, stops at the first one crossed.
ExtractResult<> measure_tree(const std::filesystem::path& root, TreeCounters& counters,
                             const TreeLimits& limits);

}  // namespace kzo::extract
