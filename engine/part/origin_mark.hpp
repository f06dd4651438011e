#pragma once
// Where a finished file came from, recorded on the file itself for file managers and browsers to show.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files/opened_folder.hpp"

namespace kzo::engine {

// The extended attributes user.xdg.origin.url ("about:internet" for an address that is not ftp, ftps, ftpes,
// http or https) and, with an http or https referer, user.xdg.referrer.url. A user name and password in an
// address are left out; a value ends at its first line break. Failures (a file system without user
// attributes) are ignored. Callers mark only when their options say so ("Mark downloaded files as coming from
// the internet": `DownloadOptions::mark_origin`, `NetworkOptions::mark_origin`). Only the regular file at
// `name` in the opened `folder` is marked: a link there is not followed.
void mark_of_the_web(const platform::OpenedFolder& folder, const std::string& name, std::string_view address,
                     std::optional<std::string_view> referer);
// The same for the file at `path`: its folder as the path names it now, the file itself never through a link.
void mark_of_the_web(const std::filesystem::path& path, std::string_view address,
                     std::optional<std::string_view> referer);

}  // namespace kzo::engine
