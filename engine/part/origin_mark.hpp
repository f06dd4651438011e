#pragma once
// Where a finished file came from, recorded on the file itself for file managers and browsers to show.

#include <filesystem>
#include <optional>
#include <string_view>

namespace kzo::engine {

// The extended attributes user.xdg.origin.url and, with a referer, user.xdg.referrer.url. A user name and
// password in an address are left out. Failures (a file system without user attributes) are ignored.
// Callers mark only when their options say so ("Mark downloaded files as coming from the internet":
// `DownloadOptions::mark_origin`, `NetworkOptions::mark_origin`).
void mark_of_the_web(const std::filesystem::path& path, std::string_view address,
                     std::optional<std::string_view> referer);

}  // namespace kzo::engine
