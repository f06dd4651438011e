#pragma once
// Small readers the video runs' format-server check and encoder probe use on yt-dlp's and ffmpeg's output.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

namespace kzo::tools {

// Adds the host of every address anywhere in the value that lies on the video service's media servers and
// names a mirror list (a query parameter "mn").
void hosts_with_mirrors(const json::Value& value, std::set<std::string>& hosts);
// "{id} ({height}p)", "{id} (audio)" or the id; "?" for what is not a format.
std::string format_label(const json::Value& format);
// The encoder names in ffmpeg's "-encoders" list.
std::vector<std::string> encoder_names(std::string_view listing);

}  // namespace kzo::tools
