// The Node.js installer: the newest LTS release from 26.0.0 (older lines end too soon to install) that has
// a build for this platform, checked against the releasers' signed SHASUMS256.txt; only bin/node is kept.
#include <system_error>

#include <asio/this_coro.hpp>

#include "engine/part/origin_mark.hpp"
#include "json/codec.hpp"
#include "json/value.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/installers/install_common.hpp"
#include "tools/helpers/unpack.hpp"

namespace kzo::tools {
namespace {
// One entry of index.json. lts stays a raw JSON value because it may be a boolean or a name
// string.
struct Listed {
    std::string version;
    std::vector<std::string> files;
    json::Value lts;
};
}  // namespace
}  // namespace kzo::tools

// Tells the JSON codec how to read a Listed. It has to stand before the read_text call that uses
// it. The order of the fields counts too, since an entry may also be an array such as ["v26.0.0",
// ["linux-x64"], true].
template <>
struct kzo::json::Record<kzo::tools::Listed> {
    static constexpr std::string_view name = "Listed";
    static constexpr auto fields = std::to_array<json::Field<kzo::tools::Listed>>({
        json::field<&kzo::tools::Listed::version>("version").required(),
        json::field<&kzo::tools::Listed::files>("files"),
        json::field<&kzo::tools::Listed::lts>("lts"),
    });
};

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

// Null and false mean no; true and any other value, such as the string "Jod", mean yes.
bool is_lts(const json::Value& v) {
    if (v.is_null()) return false;
    if (const bool* b = v.if_bool()) return *b;
    return true;
}

// Expects bytes whose digest already matched. It unpacks them into a staging folder, moves the
// single program to <folder>/<version>/node and returns that path. Recording it as the current
// version is left to the caller.
std::expected<fs::path, InstallError> unpack_node(const fs::path& folder, const std::string& version,
                                                  std::string_view bytes,
                                                  std::optional<std::string_view> origin) {
    // The version becomes part of paths below, so its form is checked before the first one is
    // built.
    if (!plain_release_version(version)) return std::unexpected(bad_version(version));
    const PlatformAssets& assets = platform_assets();
    auto staged = unpack_staged(bytes, folder, version);
    if (!staged) return std::unexpected(staged.error());
    const fs::path& staging = staged->path();
    std::error_code ec;
    // For 26.11.0 on x86_64 this is node-v26.11.0-linux-x64/bin/node.
    const std::string entry = "node-v" + version + "-" + std::string(assets.node_platform) + "/bin/node";
    const fs::path program = staging / entry;
    // symlink_status looks at the entry itself, so a link at bin/node is refused even if it leads
    // to a regular file.
    if (!fs::is_regular_file(fs::symlink_status(program, ec)))
        return std::unexpected(
            InstallError::worded(InstallKind::Missing, {"{name} in the release", {{"name", entry}}}));
    const fs::path target_folder = folder / version;
    if (auto made = platform::create_private_folder(target_folder); !made)
        return std::unexpected(InstallError::io(made.error()));
    const fs::path target = target_folder / "node";
    // A rename replaces a node file left there by an earlier attempt. It can't cross filesystems,
    // so staging and target must share one.
    fs::rename(program, target, ec);
    if (ec) return std::unexpected(InstallError::io_text(ec.message()));
    fs::permissions(target, fs::perms::owner_all, ec);
    if (origin) engine::mark_of_the_web(target, *origin, std::nullopt);
    return target;
}

}  // namespace

// Accepts exactly three dot-separated runs of one to six digits. "26.1.0" passes; "26.1" has too
// few pieces, "1..0" an empty one, and "26.1.0-rc.1" a piece with other characters. A trailing dot
// leaves an empty last piece and fails too.
bool plain_release_version(std::string_view text) {
    int pieces = 0;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = text.find('.', start);
        std::string_view piece = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (piece.empty() || piece.size() > 6 ||
            piece.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        ++pieces;
        if (dot == std::string_view::npos) return pieces == 3;
        start = dot + 1;
    }
}

// Goes through the whole index and keeps the highest match, so the order of entries doesn't
// matter. One entry that can't be read makes the whole index an error.
std::expected<std::string, InstallError> choose_node_release(std::string_view index,
                                                             std::string_view files_key) {
    auto listed = json::read_text<std::vector<Listed>>(index);
    if (!listed)
        return std::unexpected(
            InstallError::unreadable("index.json", ReadRefusal::of_json(std::move(listed.error()))));
    std::optional<std::string> best;
    for (const Listed& l : *listed) {
        if (l.version.empty() || l.version.front() != 'v' || !is_lts(l.lts)) continue;
        std::string w = l.version.substr(1);
        // version_newer is strict, so the lowest version itself needs the separate equality test
        // to be let in.
        if (w != kLowestNode && !version_newer(w, kLowestNode)) continue;
        if (!plain_release_version(w)) continue;
        if (std::find(l.files.begin(), l.files.end(), files_key) == l.files.end()) continue;
        if (!best || version_newer(w, *best)) best = w;
    }
    if (!best)
        return std::unexpected(InstallError::worded(
            InstallKind::Missing, {"Node.js LTS build {build}", {{"build", std::string(files_key)}}}));
    return *best;
}

InstallAwait install_node(const InstallContext& context) {
    const fs::path folder = context.tools / "node";
    // Held until the coroutine ends, so the mark covers every step from reading the index to
    // placing the result.
    auto guard = installing_marker(folder, "node");
    if (!guard) co_return std::unexpected(std::move(guard.error()));
    std::string dist = context.sources.node_dist;
    // The empty test comes first because back() on an empty string is undefined.
    if (dist.empty() || dist.back() != '/') dist += '/';
    const std::string index_address = dist + "index.json";
    auto client = helper_client(co_await asio::this_coro::executor, context.options, index_address);
    if (!client) co_return std::unexpected(std::move(client.error()));
    auto fetching = fetch_bytes(**client, index_address);
    auto index = co_await std::move(fetching);
    if (!index) co_return std::unexpected(std::move(index.error()));
    const PlatformAssets& assets = platform_assets();
    auto chosen = choose_node_release(*index, assets.node_files_key);
    if (!chosen) co_return std::unexpected(std::move(chosen.error()));
    const std::string version = *chosen;
    // Asked before the checksum list is fetched, so an up-to-date helper costs just the index
    // request.
    if (auto current = detail::already_current(read_current(folder), version, context))
        co_return std::move(*current);
    // A kept copy of the chosen version is placed again without a download.
    if (auto kept = kept_version(folder, version)) co_return detail::placed_result(folder, *kept, version);
    const std::string release = dist + "v" + version + "/";
    auto list_fetch = fetch_signed_list(**client, release + "SHASUMS256.txt", release + "SHASUMS256.txt.sig",
                                        detail::key_check(context.sources.node_keys));
    auto list = co_await std::move(list_fetch);
    if (!list) co_return std::unexpected(std::move(list.error()));
    const std::string archive = "node-v" + version + "-" + std::string(assets.node_platform) + "." +
                                std::string(assets.node_extension);
    // The digest comes from the list whose signature was checked, looked up by full file name, for
    // instance node-v26.11.0-linux-x64.tar.xz. Without a line for it the install stops before the
    // archive is requested.
    auto digest = find_checksum(*list, archive);
    if (!digest) co_return std::unexpected(missing_checksum(archive));
    if (auto made = platform::create_private_folder(folder); !made)
        co_return std::unexpected(InstallError::io(made.error()));
    const std::string address = release + archive;
    auto downloading = detail::download_verified(
        context, *digest, address,
        detail::download_path(folder, "node", *digest, "." + std::string(assets.node_extension)));
    auto bytes = co_await std::move(downloading);
    if (!bytes) co_return std::unexpected(std::move(bytes.error()));
    auto program = unpack_node(folder, version, *bytes, detail::file_origin(context, address));
    if (!program) co_return std::unexpected(std::move(program.error()));
    log::info("kzo_tools::node", "Node.js " + version + " verified and installed: " + program->string());
    // Placing comes last, so a failure in any earlier step leaves the current record as it was.
    co_return detail::placed_result(folder, Installed{version, *program}, version);
}

}  // namespace kzo::tools
