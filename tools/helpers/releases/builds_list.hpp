#pragma once
// The maker's signed list of checked builds ("kzo-ffmpeg-builds 1"): its reader, the replay guard (the
// highest sequence number accepted, in <helper>/builds-list.json), the fetch that checks the signature
// before reading a byte of it, and the choice of this platform's ffmpeg build.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/request/options.hpp"
#include "tools/helpers/checksums.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/install_error.hpp"

namespace kzo::tools {

struct CheckedBuild {
    std::string os;
    std::string arch;
    std::string version;
    std::string address;
    std::string file_name;
    Digest sha256{};
};

struct CheckedBuilds {
    std::vector<CheckedBuild> builds;
    std::uint64_t sequence = 0;
};

// The list, or what breaks it (an Unreadable list's refusal).
std::expected<CheckedBuilds, ReadRefusal> parse_builds_list(std::string_view text);

std::uint64_t read_seen_sequence(const std::filesystem::path& folder);
std::expected<void, InstallError> write_seen(const std::filesystem::path& folder, std::uint64_t sequence);

// Fetches the list and its ".sig", checks it, reads it and records its sequence number.
asio::awaitable<std::expected<CheckedBuilds, BuildsListError>> fetch_builds_list(
    std::filesystem::path folder, engine::DownloadOptions options, std::string address, KeyCheck check);

// "linux64" for linux x86_64, "linuxarm64" for linux aarch64; none elsewhere.
std::optional<std::string> build_arch_name(std::string_view os, std::string_view arch);
bool is_dotted_number(std::string_view text);
// The list's build for this system: a static LGPL build "ffmpeg-n<ver>-<rev>-<word>-lgpl-<branch>.tar.xz"
// whose listed version is a point release of its branch.
std::expected<CheckedBuild, BuildsListError> pick_ffmpeg_build(const std::vector<CheckedBuild>& builds,
                                                               std::string_view os, std::string_view arch);

}  // namespace kzo::tools
