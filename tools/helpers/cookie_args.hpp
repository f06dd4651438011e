#pragma once
// yt-dlp's argument list without the user's cookie options, for the runs that fall back to working without
// the browser's cookies.

#include <string>
#include <vector>

namespace kzo::tools {

// Drops "--cookies" and "--cookies-from-browser" with the value after each, and every
// "--no-cookies-from-browser"; then appends "--no-cookies-from-browser". Whole arguments, case-sensitive.
std::vector<std::string> without_cookie_args(const std::vector<std::string>& args);

}  // namespace kzo::tools
