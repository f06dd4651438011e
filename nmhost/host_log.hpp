#pragma once
// The host's own log lines, appended to the program's log file: the host's standard output belongs to
// the browser.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kzo::nmhost {

// Past this size the host writes no more; only the program rotates the file (at half this size).
inline constexpr std::uintmax_t kHostLogLimit = 4 * 1024 * 1024;

// "2026-03-05T07:08:09.012345Z  INFO nmhost kzo_nmhost: " + message + "\n".
std::string host_log_line(std::string_view message);

// One append of one line to logs/kzo.log in `data_folder` (the file made 0600); every failure ignored.
void write_host_log_in(const std::filesystem::path& data_folder, std::string_view message);
// The same in the data folder in use; nothing without one.
void write_host_log(std::string_view message);

// At most `limit` characters; the controls (below 32, 127 to 159) become spaces.
std::string log_text(std::string_view text, std::size_t limit);

}  // namespace kzo::nmhost
