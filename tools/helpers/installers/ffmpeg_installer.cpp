// The ffmpeg installer: exactly the build the maker's signed list names for this system, at its address
// and with its digest; every file of the archive's bin/ folders is placed in a folder named after the
// version.
#include <asio/this_coro.hpp>

#include <system_error>

#include "engine/part/origin_mark.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "tools/helpers/installers/install_common.hpp"
#include "tools/helpers/releases/builds_list.hpp"
#include "tools/helpers/unpack.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

InstallError list_error(BuildsListKind kind, std::string text = {}) {
    return InstallError::ffmpeg_list(BuildsListError{kind, {}, 0, 0, std::move(text)});
}

// Unpacks into a staging folder first and moves only the wanted files into <folder>/<version>. The
// version is checked before anything else because it becomes a folder name. On success the result
// is the path of ffmpeg in that folder.
std::expected<fs::path, InstallError> unpack_ffmpeg_build(const fs::path& folder, const std::string& version,
                                                          std::string_view bytes,
                                                          std::optional<std::string_view> origin) {
    if (auto ok = check_version_name(version); !ok) return std::unexpected(ok.error());
    auto staged = unpack_staged(bytes, folder, version);
    if (!staged) return std::unexpected(staged.error());
    const fs::path& staging = staged->path();
    std::error_code ec;
    const fs::path target = folder / version;
    if (auto made = platform::create_private_folder(target); !made)
        return std::unexpected(InstallError::io(made.error()));
    for (fs::recursive_directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
        // Takes files whose direct parent is named bin, at any depth, and drops the folders above
        // them: x/bin/ffprobe becomes <version>/ffprobe, while x/doc/a.txt stays behind.
        // is_regular_file follows links, hence the separate test for a symbolic link.
        if (!it->is_regular_file() || it->is_symlink() || it->path().parent_path().filename() != "bin")
            continue;
        // The move has its own error code because ec belongs to the walk and ends the loop when
        // set.
        std::error_code moved;
        fs::rename(it->path(), target / it->path().filename(), moved);
        if (moved) return std::unexpected(InstallError::io_text(moved.message()));
    }
    const fs::path program = target / "ffmpeg";
    // symlink_status doesn't follow links, so ffmpeg must be a real file here. An absent one fails
    // the same test and is reported as missing from the build.
    if (!fs::is_regular_file(fs::symlink_status(program, ec)))
        return std::unexpected(InstallError::worded(InstallKind::Missing, {"ffmpeg in the build", {}}));
    // A build without ffprobe is accepted, so each program is marked only if it exists; without an
    // origin neither is.
    for (const char* name : {"ffmpeg", "ffprobe"})
        if (origin && fs::exists(target / name, ec))
            engine::mark_of_the_web(target / name, *origin, std::nullopt);
    return program;
}

}  // namespace

// The checks that need no network come first, then the marker, then the signed list, and the
// archive is fetched only when the listed version is neither current nor kept. The marker stays in
// guard until the coroutine ends, so it covers the downloads and the unpacking as well.
InstallAwait install_ffmpeg(const InstallContext& context) {
    const std::string_view line = platform_assets().ffmpeg_build;
    const std::string os(line.substr(0, line.find(' ')));
    // The platform line holds the system and the processor, split at its first space: "a b" gives
    // os "a" and arch "b".
    const std::string arch(line.substr(line.find(' ') + 1));
    if (!build_arch_name(os, arch))
        co_return std::unexpected(InstallError::worded(
            InstallKind::Missing,
            {"ffmpeg build for this processor (choose your own ffmpeg in Helpers)", {}}));
    if (context.sources.builds_list.empty()) {
        // Without the maker's signed list there is no build to trust; the system's ffmpeg is still found.
        BuildsListError unavailable{BuildsListKind::Unavailable, {}, 0, 0, {}};
        // The cause is nested so that the formatters can join both parts: "KZO's list of checked
        // ffmpeg builds: it couldn't be downloaded (there is no address for it in this build)".
        unavailable.inner = std::make_shared<const InstallError>(
            InstallError::worded(InstallKind::Absent, {"address for it in this build", {}}));
        co_return std::unexpected(InstallError::ffmpeg_list(std::move(unavailable)));
    }
    const fs::path folder = context.tools / "ffmpeg";
    auto guard = installing_marker(folder, "ffmpeg");
    if (!guard) co_return std::unexpected(std::move(guard.error()));
    auto fetching = fetch_builds_list(folder, context.options, context.sources.builds_list,
                                      detail::key_check({context.sources.maker_key}));
    auto list = co_await std::move(fetching);
    if (!list) co_return std::unexpected(InstallError::ffmpeg_list(std::move(list.error())));
    auto build = pick_ffmpeg_build(list->builds, os, arch);
    if (!build) co_return std::unexpected(InstallError::ffmpeg_list(std::move(build.error())));
    const std::string version = build->version;
    if (auto current = detail::already_current(read_current(folder), version, context))
        co_return std::move(*current);
    // A version still kept in the folder goes to placed_result just as a new one does, without
    // another download.
    if (auto kept = kept_version(folder, version)) co_return detail::placed_result(folder, *kept, version);
    if (auto made = platform::create_private_folder(folder); !made)
        co_return std::unexpected(InstallError::io(made.error()));
    auto downloading =
        detail::download_verified(context, build->sha256, build->address,
                                  detail::download_path(folder, "ffmpeg", build->sha256, ".tar.xz"));
    auto bytes = co_await std::move(downloading);
    if (!bytes) {
        // The expected digest comes from the maker's list, so a mismatch is reported as a failure
        // against that list, "the downloaded build isn't the one it names", and not with the
        // general checksum sentence. Other failures pass through unchanged.
        if (bytes.error().kind == InstallKind::BadChecksum)
            co_return std::unexpected(list_error(BuildsListKind::NotListed));
        co_return std::unexpected(std::move(bytes.error()));
    }
    auto program = unpack_ffmpeg_build(folder, version, *bytes, detail::file_origin(context, build->address));
    if (!program) co_return std::unexpected(std::move(program.error()));
    log::info("kzo_tools::ffmpeg", "ffmpeg " + version + " verified against KZO's signed list and installed");
    co_return detail::placed_result(folder, Installed{version, *program}, version);
}

}  // namespace kzo::tools
