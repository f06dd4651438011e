// The yt-dlp installer and the GitHub release look-up with its fallback to the site's latest-release page
// when the API refuses for its rate limit.
#include <algorithm>
#include <cctype>
#include <system_error>

#include <asio/this_coro.hpp>
#include "engine/net/http/request.hpp"

#include "engine/part/origin_mark.hpp"
#include "engine/request/client.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/helper_texts.hpp"
#include "tools/helpers/installers/install_common.hpp"
#include "tools/helpers/releases/release_records.hpp"
#include "tools/helpers/unpack.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kGithubTarget = "kzo_tools::github";
constexpr std::string_view kRepository = "yt-dlp/yt-dlp";
constexpr std::string_view kList = "SHA2-256SUMS";
constexpr std::string_view kSignature = "SHA2-256SUMS.sig";

// Both look-ups produce this shape: the API path fills the files from the release's assets, the
// site path from addresses it builds itself. install_ytdlp therefore handles the two alike.
struct LatestRelease {
    std::string tag;
    std::vector<ReleaseFile> files;
};

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char holds for bytes above 0x7f on many platforms.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Trailing slashes go first, so a site configured as "site/" or "site//" with repository "a/b"
// still gives "site/a/b/releases/latest".
std::string page_address(std::string_view site, std::string_view repository) {
    while (!site.empty() && site.back() == '/') site.remove_suffix(1);
    return std::string(site) + "/" + std::string(repository) + "/releases/latest";
}

// Accepts tab and printable ASCII. Control bytes and bytes of 0x80 and above fail whether char is
// signed or not, and an empty text passes.
bool visible_text(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7e); });
}

std::string host_of(const net::Url& url) {
    return url.host();
}

// The tag the site's latest-release page redirects to, within its own host and five requests.
asio::awaitable<std::expected<std::string, InstallError>> latest_tag_from_site(engine::DownloadClient& client,
                                                                               std::string start_text) {
    auto bad = [](engine::RunError::Message what) {
        return InstallError::worded(InstallKind::BadRelease, std::move(what));
    };
    auto start = net::Url::parse(start_text);
    if (!start) co_return std::unexpected(bad({"not an address: {address}", {{"address", start_text}}}));
    net::Url current = *start;
    // The counter holds the requests already sent and is tested before the next one, so a chain of
    // redirects ends in an error after kMostRedirects fetches instead of looping forever.
    for (int sent = 0;; ++sent) {
        if (sent == kMostRedirects)
            co_return std::unexpected(bad({"{address}: too many redirects", {{"address", start_text}}}));
        auto fetching = fetch_once(client, current);
        auto answer = co_await std::move(fetching);
        if (!answer) co_return std::unexpected(std::move(answer.error()));
        if (answer->status >= 300 && answer->status < 400) {
            auto location = net::header_value(answer->headers, "Location");
            std::optional<net::Url> next;
            // A Location with control or non-ASCII bytes is treated like a missing one. Joining
            // with the current address lets the header be relative.
            if (location && visible_text(*location)) next = net::Url::join(current, *location);
            if (!next)
                co_return std::unexpected(
                    bad({"{address} redirects nowhere", {{"address", current.display()}}}));
            // This comparison has to come before the tag is read, or a redirect to another host
            // could supply the version name.
            if (host_of(*next) != host_of(current))
                co_return std::unexpected(bad(
                    {"{address} leads to {target}", {{"address", start_text}, {"target", next->display()}}}));
            // The tag is taken from the redirect's target without fetching it, so a site that
            // redirects straight to the release page costs a single request.
            if (auto tag = tag_from_release_address(next->serialize())) co_return std::move(*tag);
            current = std::move(*next);
            continue;
        }
        if (answer->status >= 400)
            co_return std::unexpected(
                InstallError::fetch_fault(FetchFaultKind::Answered, current.display(), answer->status));
        // An answer below 300 ends the walk. Only the address is examined for a tag, the page's
        // body plays no part.
        if (auto tag = tag_from_release_address(current.serialize())) co_return std::move(*tag);
        co_return std::unexpected(bad({"{address} names no release", {{"address", start_text}}}));
    }
}

// Takes over the API's refusal and returns exactly that error when the site yields no tag. The
// site's own failure goes to the log only, so the caller sees why the first look-up failed.
asio::awaitable<std::expected<LatestRelease, InstallError>> site_fallback(const InstallContext& context,
                                                                          InstallError refused) {
    const ReleaseSources& s = context.sources;
    const std::string page = page_address(s.ytdlp_site, kRepository);
    log::info(kGithubTarget,
              std::string(kRepository) + ": looking for its latest release on " + page + " instead");
    auto client = helper_client(co_await asio::this_coro::executor, context.options, page);
    // The expected needs some state before the branch. Both branches overwrite this placeholder.
    std::expected<std::string, InstallError> tag = std::unexpected(InstallError{});
    if (client) {
        auto looking = latest_tag_from_site(**client, page);
        tag = co_await std::move(looking);
    } else {
        tag = std::unexpected(std::move(client.error()));
    }
    if (!tag) {
        log::warn(kGithubTarget, page + ": " + fmt_install_error(tag.error()));
        co_return std::unexpected(std::move(refused));
    }
    log::info(kGithubTarget, std::string(kRepository) + ": latest release " + *tag + ", from " + page);
    LatestRelease release{*tag, {}};
    // These are the three names install_ytdlp asks for. The addresses are composed from the tag
    // and not looked up, so an absent file shows only when it is fetched.
    for (std::string_view name : {kList, kSignature, platform_assets().ytdlp_archive})
        release.files.push_back(
            {std::string(name), release_file_address(s.ytdlp_site, kRepository, *tag, name)});
    co_return release;
}

asio::awaitable<std::expected<LatestRelease, InstallError>> latest_github_release(
    const InstallContext& context) {
    const std::string& api = context.sources.ytdlp_api;
    auto client = helper_client(co_await asio::this_coro::executor, context.options, api);
    if (!client) co_return std::unexpected(std::move(client.error()));
    auto fetching = fetch_once(**client, *net::Url::parse(api), {{"Accept", "application/vnd.github+json"}});
    auto answer = co_await std::move(fetching);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    if (answer->status >= 400) {
        auto remaining = net::header_value(answer->headers, "x-ratelimit-remaining");
        // An unreadable header counts as absent, which leaves the decision in rate_limited to the
        // answer's body.
        if (remaining && !visible_text(*remaining)) remaining.reset();
        // Built before the decision because both outcomes use it: it is returned at once for an
        // ordinary refusal, or handed to site_fallback as the error to give back.
        InstallError refused = InstallError::fetch_fault(FetchFaultKind::Answered, api, answer->status);
        if (!rate_limited(answer->status, remaining, platform::lossy_utf8(answer->body)))
            co_return std::unexpected(std::move(refused));
        log::warn(kGithubTarget, api + ": GitHub's API refused the request (" +
                                     std::to_string(answer->status) + ") for its rate limit");
        auto falling_back = site_fallback(context, std::move(refused));
        co_return co_await std::move(falling_back);
    }
    // Redirects from the API are not followed here. They are reported with their status, so only
    // answers below 300 reach the JSON parser.
    if (answer->status >= 300)
        co_return std::unexpected(InstallError::fetch_fault(FetchFaultKind::Answered, api, answer->status));
    auto release = deserialize_api_release(answer->body);
    if (!release)
        co_return std::unexpected(
            InstallError::unreadable({}, ReadRefusal::of_json(std::move(release.error()))));
    co_return LatestRelease{release->tag_name, release_files(release->assets)};
}

// Unpacks into a staging folder, checks the contents there and renames the whole folder into
// place, so a failed check leaves no folder under a version's name. Returns the program's path in
// its final folder.
std::expected<fs::path, InstallError> unpack_ytdlp(const fs::path& folder, const std::string& version,
                                                   std::string_view bytes,
                                                   std::optional<std::string_view> origin) {
    // The version becomes part of a folder name, so it is checked before any path is made from it.
    if (auto ok = check_version_name(version); !ok) return std::unexpected(ok.error());
    const PlatformAssets& assets = platform_assets();
    auto staged = unpack_staged(bytes, folder, version);
    if (!staged) return std::unexpected(staged.error());
    const fs::path& staging = staged->path();
    std::error_code ec;
    auto fail = [](InstallError e) { return std::unexpected(std::move(e)); };
    const fs::path program = staging / assets.ytdlp_program;
    // symlink_status does not follow links, so a symbolic link in place of the program or of
    // _internal is refused. Both must be present, though the error names the program in either
    // case.
    if (!fs::is_regular_file(fs::symlink_status(program, ec)) ||
        !fs::is_directory(fs::symlink_status(staging / "_internal", ec)))
        return fail(InstallError::worded(
            InstallKind::Missing,
            {"{name} in the release's archive", {{"name", std::string(assets.ytdlp_program)}}}));
    // Replaces the whole mode: the owner may read, write and run the program, group and others get
    // nothing.
    fs::permissions(program, fs::perms::owner_all, ec);
    if (origin) engine::mark_of_the_web(program, *origin, std::nullopt);
    auto target = next_free_folder(folder, version, 1, 20);
    if (!target)
        return fail(InstallError::worded(InstallKind::BadRelease,
                                         {"no free folder for {version}", {{"version", version}}}));
    // After the rename the staging path no longer exists, which is why the result is built from
    // the target.
    fs::rename(staging, *target, ec);
    if (ec) return fail(InstallError::io_text(ec.message()));
    return *target / assets.ytdlp_program;
}

}  // namespace

// Only 403 and 429 can qualify. A remaining count of " 0 " is enough by itself; with "57" or no
// header the body decides, so 403 with "API Rate Limit exceeded" is true, while 404 with the same
// body is false.
bool rate_limited(std::uint16_t status, std::optional<std::string_view> remaining, std::string_view body) {
    if (status != 403 && status != 429) return false;
    if (remaining) {
        std::string_view r = *remaining;
        while (!r.empty() && (r.front() == ' ' || r.front() == '\t')) r.remove_prefix(1);
        while (!r.empty() && (r.back() == ' ' || r.back() == '\t')) r.remove_suffix(1);
        if (r == "0") return true;
    }
    return lower(body).find("rate limit") != std::string::npos;
}

// Example: "/a/b/releases/tag/v1%2E2?x=1#top" loses everything from the "?" and gives "v1.2". The
// query is cut before decoding, so an encoded "?" inside a tag survives.
std::optional<std::string> tag_from_release_address(std::string_view address) {
    address = address.substr(0, address.find_first_of("?#"));
    constexpr std::string_view kMarker = "/releases/tag/";
    std::size_t at = address.find(kMarker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = address.substr(at + kMarker.size());
    const std::string tag = platform::percent_decoded(rest);
    // The checks run on the decoded text, so "%2E%2E" is caught as "..". The tag later serves as a
    // version and folder name, where such values would point elsewhere.
    if (!platform::is_valid_utf8(tag) || tag.empty() || tag == "." || tag == "..") return std::nullopt;
    for (std::size_t i = 0; i < tag.size();) {
        char32_t cp = 0;
        std::size_t n = platform::decode_utf8(tag, i, cp);
        // Refuses path separators, the colon and both ranges of control characters, among them an
        // encoded slash such as "%2F".
        if (cp == '/' || cp == '\\' || cp == ':' || cp < 0x20 || (cp >= 0x7f && cp <= 0x9f))
            return std::nullopt;
        // Advances by at least one byte, so the loop ends even if the decoder reports a length of
        // zero.
        i += std::max<std::size_t>(n, 1);
    }
    return tag;
}

// Works from cheap to costly: look up the release, accept a copy already in place, then fetch the
// signed list, and only with a digest in hand the archive. Each failure returns at once with its
// own error.
InstallAwait install_ytdlp(const InstallContext& context) {
    const fs::path folder = context.tools / "yt-dlp";
    // Kept in a local for the whole coroutine, so it spans the look-up, the download and the
    // unpacking.
    auto guard = installing_marker(folder, "yt-dlp");
    if (!guard) co_return std::unexpected(std::move(guard.error()));
    auto looking = latest_github_release(context);
    auto release = co_await std::move(looking);
    if (!release) co_return std::unexpected(std::move(release.error()));
    const std::string version = release->tag;
    std::optional<Installed> own = read_current(folder);
    // A copy that fails this test counts as not installed, so the shortcut below cannot accept it
    // and the release is fetched again.
    if (own && internal_folder_missing(own->exe)) own.reset();
    if (auto current = detail::already_current(own, version, context)) co_return std::move(*current);
    // The wanted version may still lie in the folder without being the current one. It is then put
    // back in place without a download.
    if (auto kept = kept_version(folder, version); kept && !internal_folder_missing(kept->exe))
        co_return detail::placed_result(folder, *kept, version);
    const PlatformAssets& assets = platform_assets();
    auto list_address = find_asset(release->files, kList);
    if (!list_address) co_return std::unexpected(std::move(list_address.error()));
    // One client, created for the list's address, fetches both the list and its signature.
    auto client = helper_client(co_await asio::this_coro::executor, context.options, *list_address);
    if (!client) co_return std::unexpected(std::move(client.error()));
    auto signature_address = find_asset(release->files, kSignature);
    if (!signature_address) co_return std::unexpected(std::move(signature_address.error()));
    auto fetching = fetch_signed_list(**client, *list_address, *signature_address,
                                      detail::key_check({context.sources.ytdlp_key}));
    auto list = co_await std::move(fetching);
    if (!list) co_return std::unexpected(std::move(list.error()));
    // The archive's name must appear in the list. Without an entry there is nothing to compare the
    // download with, so the install stops before fetching it.
    auto digest = find_checksum(*list, assets.ytdlp_archive);
    if (!digest) co_return std::unexpected(missing_checksum(assets.ytdlp_archive));
    auto archive_address = find_asset(release->files, assets.ytdlp_archive);
    if (!archive_address) co_return std::unexpected(std::move(archive_address.error()));
    if (auto made = platform::create_private_folder(folder); !made)
        co_return std::unexpected(InstallError::io(made.error()));
    auto downloading = detail::download_verified(
        context, *digest, *archive_address, detail::download_path(folder, "yt-dlp", *digest, ".download"));
    auto bytes = co_await std::move(downloading);
    if (!bytes) co_return std::unexpected(std::move(bytes.error()));
    auto program = unpack_ytdlp(folder, version, *bytes, detail::file_origin(context, *archive_address));
    if (!program) co_return std::unexpected(std::move(program.error()));
    log::info("kzo_tools", "yt-dlp " + version + " verified and installed");
    co_return detail::placed_result(folder, Installed{version, *program}, version);
}

}  // namespace kzo::tools
