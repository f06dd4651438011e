#pragma once
// Unpacking a verified helper archive (ZIP or tar.xz, told by libarchive) into a staging folder: only files,
// folders and relative links whose target stays inside; any other entry, and any name that is absolute or
// climbs out, fails "unsafe name in the archive". Folders get 0700; files stored executable 0700, others
// 0600. Called only after the archive's signed digest matched.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "tools/helpers/install_error.hpp"

namespace kzo::tools {

inline constexpr std::string_view kUnsafeArchiveName = "unsafe name in the archive";

std::expected<void, InstallError> unpack_archive(std::string_view bytes, const std::filesystem::path& into);

// A helper's staging folder: whatever is left in it is removed when it goes, so an install that fails
// half-way leaves nothing behind; what was moved out of it stays.
class Staging {
  public:
    explicit Staging(std::filesystem::path path) : path_(std::move(path)) {}
    Staging(Staging&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    Staging& operator=(Staging&&) = delete;
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    ~Staging();
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// The archive unpacked into `folder`/".unpacking-{version}", emptied first.
std::expected<Staging, InstallError> unpack_staged(std::string_view bytes,
                                                   const std::filesystem::path& folder,
                                                   const std::string& version);

}  // namespace kzo::tools
