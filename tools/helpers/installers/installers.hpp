#pragma once
// The installers of the program's own helper copies in <tools>. Each one takes the helper's installing
// mark, learns the newest suitable release, stops when the own copy is not older (or the release is not
// newer than the version to leave alone, or a kept copy of it can be put back), else fetches the signed
// checksum list, downloads the release file with resume and its signed SHA-256, and only then unpacks,
// makes executable and places it through place_new_version. Nothing downloaded is unpacked, made
// executable, placed or run before its digest matched.

#include <asio/awaitable.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/request/options.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/install_error.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/releases/release_sources.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::tools {

// The release files of this platform, one table per processor.
struct PlatformAssets {
    std::string_view ytdlp_archive;    // the one-folder build
    std::string_view ytdlp_program;    // at the archive's top, beside _internal
    std::string_view gallery_file;     // the release file
    std::string_view gallery_program;  // its installed name
    std::string_view node_files_key;   // the build index.json lists
    std::string_view node_platform;    // in the archive's and its top folder's names
    std::string_view node_extension;
    std::string_view ffmpeg_build;  // the builds list's line word
};
const PlatformAssets& platform_assets();

inline constexpr std::string_view kLowestNode = "26.0.0";

struct InstallOutcome {
    bool new_version = false;  // false: AlreadyCurrent
    Placed placed;             // NewVersion
    std::string version;       // AlreadyCurrent: the chosen version
};
struct InstallResult {
    InstallOutcome outcome;
    std::string latest;  // the newest suitable release's version
};

struct InstallContext {
    platform::Runtime* runtime = nullptr;
    std::filesystem::path tools;
    engine::DownloadOptions options;
    ReleaseSources sources;
    HelperProgress* progress = nullptr;
    std::optional<std::string> skip;  // the version the user went back from
    // The newest release a check recorded: release answers are unsigned, so one naming an older release
    // is never installed.
    std::optional<std::string> not_older_than;
};

using InstallAwait = asio::awaitable<std::expected<InstallResult, InstallError>>;

InstallAwait install_ytdlp(const InstallContext& context);
InstallAwait install_gallery_dl(const InstallContext& context);
InstallAwait install_node(const InstallContext& context);
InstallAwait install_ffmpeg(const InstallContext& context);

// The installer of one kind.
InstallAwait install_helper(ToolKind kind, const InstallContext& context);

// Parts of the installers, for the tests.
std::expected<std::string, InstallError> choose_node_release(std::string_view index,
                                                             std::string_view files_key);
bool plain_release_version(std::string_view text);
bool rate_limited(std::uint16_t status, std::optional<std::string_view> remaining, std::string_view body);
std::optional<std::string> tag_from_release_address(std::string_view address);
// A version usable as a folder name: not empty, no "/", "\" or ":", not beginning with ".", no controls.
std::expected<void, InstallError> check_version_name(std::string_view version);
bool internal_folder_missing(const std::filesystem::path& program);

}  // namespace kzo::tools
