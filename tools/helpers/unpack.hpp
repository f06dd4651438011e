#pragma once
// Unpacking a verified helper archive (ZIP or tar.xz, told by libarchive) into a staging folder: only files,
// folders and relative links whose target stays inside; any other entry, and any name that is absolute or
// climbs out, fails "unsafe name in the archive". Folders get 0700; files stored executable 0700, others
// 0600. Called only after the archive's signed digest matched.

#include <expected>
#include <filesystem>
#include <string_view>

#include "tools/helpers/installers/install_error.hpp"

namespace kzo::tools {

inline constexpr std::string_view kUnsafeArchiveName = "unsafe name in the archive";

std::expected<void, InstallError> unpack_archive(std::string_view bytes, const std::filesystem::path& into);

}  // namespace kzo::tools
