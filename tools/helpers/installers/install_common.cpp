/*
 * Supplies the steps the installers share, from the platform's asset names to the record of a
 * newly placed version. install_helper picks the installer for a tool kind. An installer such as
 * install_node then asks already_current whether to stop, builds a path with download_path, gets
 * checked bytes from download_verified, and ends in placed_result once the program is unpacked.
 * Failures travel back as InstallError values, and nothing here keeps state between calls.
 */
#include "tools/helpers/installers/install_common.hpp"

#include <system_error>

#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/openpgp.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

// The tables are filled by position, so their order must follow the fields of PlatformAssets. They
// are static, so references and views into them stay valid for the whole run.
const PlatformAssets& platform_assets() {
#if defined(__aarch64__)
    static constexpr PlatformAssets kAssets{"yt-dlp_linux_aarch64.zip",
                                            "yt-dlp_linux_aarch64",
                                            "gallery-dl.bin",
                                            "gallery-dl",
                                            "linux-arm64",
                                            "linux-arm64",
                                            "tar.xz",
                                            "linux arm64"};
#else
    static constexpr PlatformAssets kAssets{"yt-dlp_linux.zip", "yt-dlp_linux", "gallery-dl.bin",
                                            "gallery-dl",       "linux-x64",    "linux-x64",
                                            "tar.xz",           "linux x86_64"};
#endif
    return kAssets;
}

std::expected<void, InstallError> check_version_name(std::string_view version) {
    bool bad = version.empty() || version.front() == '.' || version == "..";
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative, fall under
    // the 0x20 test and get UTF-8 names refused.
    for (unsigned char c : version) bad = bad || c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f;
    if (bad) return std::unexpected(bad_version(version));
    return {};
}

bool internal_folder_missing(const fs::path& program) {
    std::error_code ec;
    // With the error_code overload a failed lookup yields false instead of throwing, so a folder
    // that can't be examined counts as missing.
    return !fs::is_directory(program.parent_path() / "_internal", ec);
}

// The returned awaitable starts only when awaited and refers to the context, so the context must
// outlive it.
InstallAwait install_helper(ToolKind kind, const InstallContext& context) {
    switch (kind) {
        case ToolKind::YtDlp:
            return install_ytdlp(context);
        case ToolKind::Ffmpeg:
            return install_ffmpeg(context);
        case ToolKind::GalleryDl:
            return install_gallery_dl(context);
        case ToolKind::JsRuntime:
            break;
    }
    return install_node(context);
}

}  // namespace kzo::tools

namespace kzo::tools::detail {

KeyCheck key_check(std::vector<std::string> keys) {
    return [keys = std::move(keys)](std::string_view data, std::string_view signature) {
        // One key that verifies is enough. Empty entries are skipped, so a blank key in the
        // sources can't count as a match.
        for (const std::string& key : keys)
            if (!key.empty() && verify_openpgp(key, data, signature, read_unix_time())) return true;
        return false;
    };
}

fs::path download_path(const fs::path& folder, std::string_view stem, const Digest& digest,
                       std::string_view suffix) {
    // Eight digest bytes give 16 hex characters, as in node-0123456789abcdef.tar.xz. The same
    // release file maps to the same path at the next install, where a partial download can be
    // resumed, while a file with another digest gets another path.
    return folder / (std::string(stem) + "-" + digest_hex(digest, 8) + std::string(suffix));
}

asio::awaitable<std::expected<std::string, InstallError>> download_verified(const InstallContext& context,
                                                                            Digest digest,
                                                                            std::string address,
                                                                            fs::path path) {
    auto downloading =
        download_release_file(*context.runtime, digest, address, path, context.progress, context.options);
    auto downloaded = co_await std::move(downloading);
    if (!downloaded) co_return std::unexpected(std::move(downloaded.error()));
    auto bytes = platform::read_file(path);
    if (!bytes) co_return std::unexpected(InstallError::io(bytes.error()));
    std::error_code ec;
    // Removed before the comparison, so bytes with a wrong digest aren't left behind to be
    // resumed. A failed download returns earlier and doesn't reach this line.
    fs::remove(path, ec);
    // The hash covers the bytes in memory that are returned, so callers unpack exactly what was
    // checked.
    if (sha256_bytes(*bytes) != digest)
        co_return std::unexpected(InstallError::plain(InstallKind::BadChecksum));
    co_return std::move(*bytes);
}

std::optional<InstallResult> already_current(const std::optional<Installed>& own, const std::string& version,
                                             const InstallContext& context) {
    const auto& skip = context.skip;
    const auto& floor = context.not_older_than;
    // With skip 2025.11.01, a release 2025.11.01 is left alone and 2025.11.02 goes on. With floor
    // 2025.11.01, a release 2025.10.30 stops here even when there is no own copy.
    if ((own && !version_newer(version, own->version)) || (skip && !version_newer(version, *skip)) ||
        (floor && version_newer(*floor, version)))
        return InstallResult{InstallOutcome{false, {}, version}, version};
    return std::nullopt;
}

std::optional<std::string_view> file_origin(const InstallContext& context, std::string_view address) {
    if (!context.options.mark_origin) return std::nullopt;
    return address;
}

std::expected<InstallResult, InstallError> placed_result(const fs::path& folder, const Installed& record,
                                                         const std::string& latest) {
    auto placed = place_new_version(folder, record);
    if (!placed) return std::unexpected(std::move(placed.error()));
    return InstallResult{InstallOutcome{true, std::move(*placed), {}}, latest};
}

}  // namespace kzo::tools::detail
