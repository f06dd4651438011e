#pragma once
// Small helpers of the helper runs: the working folder they get for their temporary files, part times and
// cut-part names, over-long paths in helper errors, and name checks.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kzo::tools {

// $XDG_RUNTIME_DIR/kivodownloadmanager/work when the runtime folder is ours and 0700, else <data>/work;
// made 0700. Never the shared /tmp. Decided once per process.
std::optional<std::filesystem::path> work_dir();
// The same decision from its inputs (for the tests): logs as work_dir does.
std::optional<std::filesystem::path> choose_work_dir(const std::optional<std::filesystem::path>& runtime_dir,
                                                     const std::optional<std::filesystem::path>& data_folder);
bool dir_is_writable(const std::filesystem::path& folder);

// 3725 gives "1h02m05s", 125 "2m05s", 45 "45s".
std::string duration_label(std::uint32_t seconds);
// "1:02:05", "62:05" or "3725" as seconds.
std::optional<std::uint32_t> parse_clock_time(std::string_view text);
// "Video (1m05s-2m10s).mp4" for Video.mp4, 65, 130; a part is never tagged twice.
std::string cut_part_name(std::string_view name, std::uint32_t from, std::uint32_t to);
// The path of a "file name too long" error in a helper's error line (Linux limits: 4096 bytes a path, 255
// a name).
std::optional<std::filesystem::path> too_long_path_in_error(std::string_view line);

// <dir>/<name> for 1, else <dir>/<name>-<n>; free when nothing of that name exists.
std::pair<std::filesystem::path, bool> numbered_folder(const std::filesystem::path& dir,
                                                       std::string_view name, std::uint32_t n);
std::optional<std::filesystem::path> next_free_folder(const std::filesystem::path& dir, std::string_view name,
                                                      std::uint32_t first, std::uint32_t last);
bool needs_escaping(std::string_view text);
// The text's letters and digits (Unicode's alphabetic and numeric characters too), each lower-cased:
// "Ex-Ample.COM" gives "examplecom". For comparing host-name pieces.
std::string alnum_key(std::string_view text);

}  // namespace kzo::tools
