// The gallery-dl installer: one program file from the latest Codeberg release, checked against its
// author's signed list.
#include <system_error>

#include <asio/this_coro.hpp>

#include "engine/part/origin_mark.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "safesave/safe_save.hpp"
#include "tools/helpers/installers/install_common.hpp"
#include "tools/helpers/releases/release_records.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kList = "SHA256SUMS";
// The signature covers the list, not the program itself; the program is tied to it by its digest
// in the list. A release without either file ends the install.
constexpr std::string_view kSignature = "SHA256SUMS.sig";

// Written 0600 through the safe save, made executable once placed in its version folder.
std::expected<Installed, InstallError> save_helper_file(const fs::path& folder, const std::string& version,
                                                        std::string_view file_name, std::string_view bytes,
                                                        std::optional<std::string_view> origin) {
    // The version comes from the release's tag and becomes a folder name, so it is checked before
    // a path is built from it.
    if (auto ok = check_version_name(version); !ok) return std::unexpected(ok.error());
    const fs::path target_folder = folder / version;
    if (auto made = platform::create_private_folder(target_folder); !made)
        return std::unexpected(InstallError::io(made.error()));
    const fs::path target = target_folder / file_name;
    if (auto saved = safesave::save_file(target, bytes); !saved)
        return std::unexpected(InstallError::io(saved.error()));
    std::error_code ec;
    // Replaces the whole mode with 0700. Until this succeeds the file has no execute permission,
    // so a failure here fails the install.
    fs::permissions(target, fs::perms::owner_all, ec);
    if (ec) return std::unexpected(InstallError::io_text(ec.message()));
    if (origin) engine::mark_of_the_web(target, *origin, std::nullopt);
    return Installed{version, target};
}

// Removes every leading lower-case v: "v1.2" gives "1.2" and "vv1" gives "1". The result is what
// install_gallery_dl compares with the current version and names the folder after.
std::string without_leading_v(std::string_view tag) {
    while (!tag.empty() && tag.front() == 'v') tag.remove_prefix(1);
    return std::string(tag);
}

}  // namespace

// The release's answer gives the version and the addresses, the signed list gives the digest, and
// only then is the program fetched. The marker is taken before the first request and stays in
// guard until the coroutine ends, so it covers each step up to the final record.
InstallAwait install_gallery_dl(const InstallContext& context) {
    const fs::path folder = context.tools / "gallery-dl";
    auto guard = installing_marker(folder, "gallery-dl");
    if (!guard) co_return std::unexpected(std::move(guard.error()));
    const std::string& api = context.sources.gallery_api;
    // This one client serves the release's answer and then the list with its signature; the
    // program itself goes through download_verified, which takes the context instead.
    auto client = helper_client(co_await asio::this_coro::executor, context.options, api);
    if (!client) co_return std::unexpected(std::move(client.error()));
    auto fetching = fetch_bytes(**client, api);
    auto body = co_await std::move(fetching);
    if (!body) co_return std::unexpected(std::move(body.error()));
    auto release = deserialize_release(*body);
    if (!release)
        co_return std::unexpected(
            InstallError::unreadable({}, ReadRefusal::of_json(std::move(release.error()))));
    const std::string version = without_leading_v(release->tag_name);
    // This return and the next come before the test for a key, so a version that is already
    // current or kept needs neither a key nor the checksum list.
    if (auto current = detail::already_current(read_current(folder), version, context))
        co_return std::move(*current);
    if (auto kept = kept_version(folder, version)) co_return detail::placed_result(folder, *kept, version);
    if (context.sources.gallery_key.empty())
        co_return std::unexpected(InstallError::worded(
            InstallKind::Absent, {"key in this build to check gallery-dl's releases with", {}}));
    const std::vector<ReleaseFile> files = release_files(release->assets);
    auto list_address = find_asset(files, kList);
    if (!list_address) co_return std::unexpected(std::move(list_address.error()));
    auto signature_address = find_asset(files, kSignature);
    if (!signature_address) co_return std::unexpected(std::move(signature_address.error()));
    // The list and its signature are fetched together with the key check, and the digest below is
    // looked up only in the result. Reading a digest from a list fetched any other way would leave
    // the program's check without a signed basis.
    auto list_fetch = fetch_signed_list(**client, *list_address, *signature_address,
                                        detail::key_check({context.sources.gallery_key}));
    auto list = co_await std::move(list_fetch);
    if (!list) co_return std::unexpected(std::move(list.error()));
    const PlatformAssets& assets = platform_assets();
    auto digest = find_checksum(*list, assets.gallery_file);
    if (!digest) co_return std::unexpected(missing_checksum(assets.gallery_file));
    auto address = find_asset(files, assets.gallery_file);
    if (!address) co_return std::unexpected(std::move(address.error()));
    if (auto made = platform::create_private_folder(folder); !made)
        co_return std::unexpected(InstallError::io(made.error()));
    auto downloading = detail::download_verified(
        context, *digest, *address, detail::download_path(folder, "gallery-dl", *digest, ".download"));
    auto bytes = co_await std::move(downloading);
    // A checksum mismatch keeps its kind here, unlike in install_ffmpeg, and reads "the downloaded
    // program doesn't match its signed checksum".
    if (!bytes) co_return std::unexpected(std::move(bytes.error()));
    // gallery_file names the program in the release and in the list, gallery_program names it on
    // disk. What is saved are the bytes download_verified returned, so the download isn't read
    // again from its path.
    auto record = save_helper_file(folder, version, assets.gallery_program, *bytes,
                                   detail::file_origin(context, *address));
    if (!record) co_return std::unexpected(std::move(record.error()));
    log::info("kzo_tools::gallery", "gallery-dl " + version + " verified and installed");
    // Comes last, once the program is in its version folder with its final mode, because the
    // record it is given holds that path.
    co_return detail::placed_result(folder, *record, version);
}

}  // namespace kzo::tools
