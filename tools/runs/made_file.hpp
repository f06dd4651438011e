#pragma once
// Small decisions taken from yt-dlp's argument lists and failure texts: the file yt-dlp made when no
// output line named it, the media-server hosts a failure names, and the format selector of a list.
// (is_format_unavailable and may_retry_without_cookies live with the look-ups.)

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::tools {

// The newest "{stem}.{ending}" of the container endings beside the template; a tie goes to the later ending.
std::optional<std::filesystem::path> find_made_file(const std::vector<std::string>& args);

// The media-server host names a text mentions, in text order (with repeats).
std::vector<std::string> media_server_hosts(std::string_view text);

// The text after the first "-f"; none without one or when "-f" is last.
std::optional<std::string> format_value(const std::vector<std::string>& args);
// A copy with that text replaced; unchanged without one.
std::vector<std::string> with_format_value(const std::vector<std::string>& args, std::string_view value);

}  // namespace kzo::tools
