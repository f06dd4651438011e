/*
 * Turns a link to a Hugging Face repository, a GitHub release or a Google Drive folder into a list
 * of files with their addresses, names and, where the site tells them, sizes. listing_source_of
 * recognises the link from its address alone, without a request; list_repository_files then runs
 * the coroutine for that site. Those coroutines fetch through the caller's `fetch` and turn a bad
 * status into a HubError before reading the body. Names a site sends must pass a check; entries
 * that fail it are counted, not listed. A listing that reaches a limit is returned as partial, not
 * as an error.
 */
#include "engine/resolve/listing.hpp"

#include <algorithm>
#include <charconv>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/net/http/request.hpp"
#include "engine/request/html_tree.hpp"
#include "engine/request/listing_path.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/sites/google_drive.hpp"
#include "engine/sites/site_base.hpp"
#include "json/reader.hpp"
#include "platform/text/percent.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

using sites::on_site;
using sites::path_below;
using sites::path_segments;
using sites::SiteBase;

// The sites' own pages, which are no repository owners.
constexpr std::string_view kHubServicePages[] = {"docs",
                                                 "models",
                                                 "datasets",
                                                 "spaces",
                                                 "settings",
                                                 "login",
                                                 "join",
                                                 "pricing",
                                                 "blog",
                                                 "papers",
                                                 "organizations",
                                                 "collections",
                                                 "api",
                                                 "learn",
                                                 "posts",
                                                 "enterprise",
                                                 "tasks",
                                                 "new",
                                                 "new-dataset",
                                                 "new-space",
                                                 "chat",
                                                 "search",
                                                 "notifications",
                                                 "welcome",
                                                 "inference-endpoints",
                                                 "terms-of-service",
                                                 "privacy",
                                                 "changelog",
                                                 "huggingchat",
                                                 "leaderboards",
                                                 "static-proxy",
                                                 "oauth",
                                                 "billing"};
// Compared with the first path segment, exactly and with case: "/topics/rust" is not the
// repository "rust" of an owner "topics".
constexpr std::string_view kGitHubServicePages[] = {
    "settings",      "features",   "orgs",        "marketplace", "explore",
    "topics",        "trending",   "collections", "sponsors",    "login",
    "logout",        "join",       "signup",      "about",       "pricing",
    "notifications", "new",        "search",      "pulls",       "issues",
    "enterprise",    "codespaces", "site",        "security",    "customer-stories",
    "readme",        "apps",       "users",       "contact",     "events",
    "organizations", "team",       "dashboard",   "account",     "copilot",
    "discussions",   "stars",      "watching"};

bool is_one_of(std::string_view text, std::span<const std::string_view> list) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Split first and decoded after, so an encoded slash stays inside its piece: "a%2Fb/c" gives "a/b"
// and "c".
std::vector<std::string> decoded_segments(std::string_view path) {
    std::vector<std::string> out;
    for (auto piece : path_segments(path)) out.push_back(platform::percent_decoded(piece));
    return out;
}

// A `from` at or past the end gives an empty string, which hub_source relies on when no folder
// follows the revision.
std::string joined(const std::vector<std::string>& pieces, std::size_t from, std::string_view glue = "/") {
    std::string out;
    for (std::size_t i = from; i < pieces.size(); ++i) {
        if (i > from) out += glue;
        out += pieces[i];
    }
    return out;
}

// Each "/"-separated piece percent-encoded, the slashes kept.
std::string encode_path(std::string_view path) {
    // Empty pieces are kept, so "a//b" keeps both slashes. Without a further slash, substr takes
    // the rest and the loop ends.
    std::string out;
    while (true) {
        const auto slash = path.find('/');
        out += platform::percent_encoded(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        out += '/';
        path.remove_prefix(slash + 1);
    }
    return out;
}

// `at` is the index of the owner: 0 for a model, 1 after "datasets" or "spaces". For
// "datasets/o/r/tree/main/a/b" the revision is parts[4], "main", and the sub path is "a/b".
std::optional<ListingSource> hub_source(const std::vector<std::string>& parts) {
    HubSource source;
    std::size_t at = 0;
    // Tested before the service pages, whose list holds "datasets" and "spaces" too and would
    // refuse these links.
    if (!parts.empty() && (parts[0] == "datasets" || parts[0] == "spaces")) {
        source.kind = parts[0] == "datasets" ? HubKind::Dataset : HubKind::Space;
        at = 1;
    } else if (!parts.empty() && is_one_of(parts[0], kHubServicePages)) {
        return std::nullopt;
    }
    if (parts.size() < at + 2) return std::nullopt;
    source.owner = parts[at];
    source.repo = parts[at + 1];
    // A plain repository link leaves the revision and the sub path at their defaults.
    if (parts.size() == at + 2) return source;
    // Of the deeper pages only the tree view names a folder to list, and it must name a revision.
    if (parts[at + 2] != "tree" || parts.size() < at + 4) return std::nullopt;
    // The revision is one segment of the link. An encoded one such as "refs%2Fpr%2F1" arrives here
    // as "refs/pr/1", and list_hub encodes it as one piece again.
    source.revision = parts[at + 3];
    source.sub_path = joined(parts, at + 4);
    return source;
}

std::optional<ListingSource> github_source(const std::vector<std::string>& parts) {
    // A single segment is an owner's page, which names no repository.
    if (parts.size() < 2 || is_one_of(parts[0], kGitHubServicePages)) return std::nullopt;
    GitHubSource source;
    source.owner = parts[0];
    source.repo = parts[1];
    // Clone addresses end this way: "tool.git" means the repository "tool". A bare ".git" leaves
    // nothing and is refused below.
    if (source.repo.ends_with(".git")) source.repo.resize(source.repo.size() - 4);
    if (source.repo.empty()) return std::nullopt;
    // The repository's front page, its release list and its "latest" page all stand for the newest
    // release.
    if (parts.size() == 2 || (parts.size() == 3 && parts[2] == "releases") ||
        (parts.size() == 4 && parts[2] == "releases" && parts[3] == "latest")) {
        source.latest = true;
        return source;
    }
    // A tag may hold slashes, so the remaining segments are joined: "releases/tag/v1/beta" gives
    // the tag "v1/beta".
    if (parts.size() >= 5 && parts[2] == "releases" && parts[3] == "tag") {
        source.tag = joined(parts, 4);
        return source;
    }
    // Other pages of a repository, such as its issues or one release file, are not listings.
    return std::nullopt;
}

// None means a 2xx status, so a caller may read the body. The order matters: a rate limit is
// recognised before the general refusal, since a 403 can mean either.
std::optional<HubError> status_failure(HubSite site, const FetchedPage& page) {
    if (page.status >= 200 && page.status < 300) return std::nullopt;
    // A 403 counts as a rate limit only when the site says that no requests remain; a 429 needs no
    // such header.
    const auto remaining = net::header_value(page.headers, "x-ratelimit-remaining");
    const bool spent = remaining && platform::trim_ascii_whitespace(*remaining) == "0";
    if (page.status == 429 || (page.status == 403 && spent))
        return hub::RateLimited{site, hub_rate_limit(page.headers)};
    // A 401 is read as "not found" for Hugging Face alone; from the other sites it ends as a
    // refusal that carries the status.
    if (page.status == 404 || page.status == 410 || (page.status == 401 && site == HubSite::HuggingFace)) {
        return hub::NotFound{site};
    }
    return hub::Refused{site, page.status};
}

using PageResult = std::expected<FetchedPage, HubError>;

// A failed fetch and a bad status both come back as a HubError, so a page returned from here had a
// 2xx status. `limit` is handed to the fetch with the request.
asio::awaitable<PageResult> get_page(const ListingRequest& request, std::string address,
                                     net::HeaderPairs headers, HubSite site, std::size_t limit) {
    SiteRequest sent;
    sent.address = std::move(address);
    sent.headers = std::move(headers);
    auto fetching = request.fetch(std::move(sent), limit);
    auto fetched = co_await std::move(fetching);
    if (!fetched) co_return std::unexpected(HubError(std::move(fetched.error())));
    if (auto failure = status_failure(site, *fetched)) co_return std::unexpected(std::move(*failure));
    co_return std::move(*fetched);
}

// A missing member and one that isn't an unsigned number give the same none. For a file's size
// this means "unknown" and does not fail the listing, while list_github insists on the release's
// id.
std::optional<std::uint64_t> json_u64(const json::Value& object, std::string_view key) {
    const json::Value* member = object.find(key);
    if (!member) return std::nullopt;
    if (const auto* n = member->if_u64()) return *n;
    return std::nullopt;
}

// True, and the listing partial, once it holds as many files as a listing may.
bool at_file_limit(HubListing& listing) {
    // Asked before a file is added, so exactly kHubFileLimit files fit, and the listing becomes
    // partial only when one more turns up.
    if (listing.files.size() < kHubFileLimit) return false;
    listing.partial = true;
    return true;
}

// ---- GitHub

net::HeaderPairs github_headers(const net::HeaderPairs& own) {
    // Works on a copy, so the caller's own headers go along to the API. The two set here fix the
    // media type and the API version whose answers list_github reads.
    net::HeaderPairs headers = own;
    set_header(headers, "Accept", "application/vnd.github+json");
    set_header(headers, "X-GitHub-Api-Version", "2022-11-28");
    return headers;
}

// Works in two steps: the release's answer gives its tag and id, and the id then leads to the
// assets. The parameters are taken by value because they must live in the coroutine's frame across
// the waits.
asio::awaitable<std::expected<HubListing, HubError>> list_github(GitHubSource source, ListingBases bases,
                                                                 ListingRequest request) {
    constexpr HubSite kSite = HubSite::GitHub;
    // Two bases with different uses: requests go to the API, while the listed addresses are built
    // on the site itself.
    const auto api = sites::site_base(bases.github_api);
    const auto site = sites::site_base(bases.github);
    if (!api || !site) co_return std::unexpected(HubError(hub::Unreadable{kSite}));
    const net::HeaderPairs headers = github_headers(request.headers);
    const std::string repo_path = "repos/" + platform::percent_encoded(source.owner) + "/" +
                                  platform::percent_encoded(source.repo) + "/";
    // Whether a tag is set decides this; a source without one asks for the latest release.
    const std::string release_path =
        source.tag ? "releases/tags/" + encode_path(*source.tag) : std::string("releases/latest");
    auto getting =
        get_page(request, api->address + repo_path + release_path, headers, kSite, kHubAnswerLimit);
    auto release_page = co_await std::move(getting);
    if (!release_page) co_return std::unexpected(std::move(release_page.error()));
    const auto release = sites::read_json_object(release_page->body);
    const auto tag = release ? sites::json_text(*release, "tag_name") : std::nullopt;
    const auto id = release ? json_u64(*release, "id") : std::nullopt;
    // Both are needed below: the tag goes into the page and file addresses, and for the latest
    // release it is known only from this answer; the id is what the asset list is asked by.
    if (!tag || tag->empty() || !id) co_return std::unexpected(HubError(hub::Unreadable{kSite}));

    HubListing listing;
    listing.site = kSite;
    const std::string owner_repo =
        platform::percent_encoded(source.owner) + "/" + platform::percent_encoded(source.repo);
    // For the repository "tool" and the tag "v1.2" the name is made from "tool v1.2". It also
    // serves as the listing's one folder.
    listing.name = safe_file_name(source.repo + " " + *tag);
    listing.page = site->address + owner_repo + "/releases/tag/" + encode_path(*tag);
    listing.folders = {listing.name};

    // The assets, page after page; the pages stay on the API's own host, which alone gets the sign-in.
    std::optional<std::string> next =
        api->address + repo_path + "releases/" + std::to_string(*id) + "/assets?per_page=100";
    // Ends when no further page is named or the file limit was reached.
    while (next && !listing.partial) {
        auto paging = get_page(request, *next, headers, kSite, kHubAnswerLimit);
        auto page = co_await std::move(paging);
        if (!page) co_return std::unexpected(std::move(page.error()));
        auto assets = json::parse(page->body);
        // An unreadable page fails the whole listing, and files from earlier pages are dropped
        // with it; the same holds for an asset without a name.
        if (!assets || !assets->if_array()) co_return std::unexpected(HubError(hub::Unreadable{kSite}));
        for (const auto& asset : *assets->if_array()) {
            const auto name = asset.is_object() ? sites::json_text(asset, "name") : std::nullopt;
            if (!name) co_return std::unexpected(HubError(hub::Unreadable{kSite}));
            // A name that can't be used leaves out this one asset, and the count lets the caller
            // tell that something is missing.
            auto safe = safe_listing_name(*name);
            if (!safe) {
                ++listing.unsafe_left_out;
                continue;
            }
            // Leaves only the inner loop; the partial mark set by at_file_limit is what ends the
            // paging.
            if (at_file_limit(listing)) break;
            HubFile file;
            file.size = json_u64(asset, "size");
            // The address needs the name as the site sent it, percent-encoded; the checked name is
            // only for the file on disk.
            file.address = site->address + owner_repo + "/releases/download/" + encode_path(*tag) + "/" +
                           platform::percent_encoded(*name);
            file.name = std::move(*safe);
            listing.files.push_back(std::move(file));
        }
        next = next_page_link(page->headers);
        if (next) {
            // An address that doesn't parse or lies off the API's site ends the paging, and the
            // files found so far are kept.
            const auto url = net::Url::parse(*next);
            if (!url || !on_site(*url, *api, false)) next.reset();
        }
    }
    // A slash can't stand in a file name, so "release/1.0" of "tool" gives "tool-release-1.0.zip".
    // The address below keeps the tag's own slashes.
    std::string archive_stem = *tag;
    std::replace(archive_stem.begin(), archive_stem.end(), '/', '-');
    // The source archives are not among the assets, so they are added by address, with no size.
    // They count towards the limit, and a listing that is already full gets neither.
    for (const char* suffix : {".zip", ".tar.gz"}) {
        if (at_file_limit(listing)) break;
        HubFile file;
        file.address = site->address + owner_repo + "/archive/refs/tags/" + encode_path(*tag) + suffix;
        file.name = safe_file_name(source.repo + "-" + archive_stem + suffix);
        listing.files.push_back(std::move(file));
    }
    co_return listing;
}

// ---- Hugging Face

std::string_view hub_prefix(HubKind kind) {
    // In the site's own addresses a model stands at the root without a prefix, unlike in the
    // API's, which hub_api_kind serves. The two must not be swapped.
    switch (kind) {
        case HubKind::Model:
            return "";
        case HubKind::Dataset:
            return "datasets/";
        case HubKind::Space:
            return "spaces/";
    }
    return "";
}

std::string_view hub_api_kind(HubKind kind) {
    // Here models have a segment of their own. A value outside the enumerators is treated as a
    // model, as in hub_prefix.
    switch (kind) {
        case HubKind::Model:
            return "models/";
        case HubKind::Dataset:
            return "datasets/";
        case HubKind::Space:
            return "spaces/";
    }
    return "models/";
}

// Asks for the revision's facts first and walks the file tree after, so a missing repository or
// revision fails before any paging.
asio::awaitable<std::expected<HubListing, HubError>> list_hub(HubSource source, ListingBases bases,
                                                              ListingRequest request) {
    constexpr HubSite kSite = HubSite::HuggingFace;
    const auto hf = sites::site_base(bases.hugging_face);
    if (!hf) co_return std::unexpected(HubError(hub::Unreadable{kSite}));
    const std::string repo_path =
        platform::percent_encoded(source.owner) + "/" + platform::percent_encoded(source.repo);
    // Encoded as one piece, not with encode_path: a slash in a revision must not split it into two
    // segments, or its rest would be read as a path.
    const std::string revision = platform::percent_encoded(source.revision);
    const std::string api = hf->address + "api/" + std::string(hub_api_kind(source.kind)) + repo_path;

    auto facts_getting =
        get_page(request, api + "/revision/" + revision, request.headers, kSite, kHubAnswerLimit);
    auto facts_page = co_await std::move(facts_getting);
    if (!facts_page) co_return std::unexpected(std::move(facts_page.error()));
    const auto facts = sites::read_json_object(facts_page->body);
    if (!facts) co_return std::unexpected(HubError(hub::Unreadable{kSite}));

    HubListing listing;
    listing.site = kSite;
    // The member comes as a boolean or as a string. True and any string but "false" mean gated;
    // when it is absent the listing keeps its default.
    if (const json::Value* gated = facts->find("gated")) {
        listing.gated =
            (gated->if_bool() && *gated->if_bool()) || (gated->if_string() && *gated->if_string() != "false");
    }
    listing.name = safe_file_name(source.repo);
    listing.page = hf->address + std::string(hub_prefix(source.kind)) + repo_path;
    // The main revision without a sub path is the repository's front page. Otherwise the address
    // names both: the sub path "a/b c" on main gives "/tree/main/a/b%20c".
    if (source.revision != "main" || !source.sub_path.empty()) {
        listing.page += "/tree/" + revision;
        if (!source.sub_path.empty()) listing.page += "/" + encode_path(source.sub_path);
    }
    listing.folders = {listing.name};

    // The recursive form returns the entries of nested folders in the same paged list, so no
    // folder has to be asked for on its own.
    std::optional<std::string> next =
        api + "/tree/" + revision +
        (source.sub_path.empty() ? std::string() : "/" + encode_path(source.sub_path)) +
        "?recursive=true&expand=false";
    // Files are served below "/resolve/", while "/tree/" in the page address above shows a folder
    // to a reader.
    const std::string files_base =
        hf->address + std::string(hub_prefix(source.kind)) + repo_path + "/resolve/" + revision + "/";
    while (next && !listing.partial) {
        auto paging = get_page(request, *next, request.headers, kSite, kHubAnswerLimit);
        auto page = co_await std::move(paging);
        if (!page) co_return std::unexpected(std::move(page.error()));
        auto tree = json::parse(page->body);
        if (!tree || !tree->if_array()) co_return std::unexpected(HubError(hub::Unreadable{kSite}));
        for (const auto& entry : *tree->if_array()) {
            const auto type = entry.is_object() ? sites::json_text(entry, "type") : std::nullopt;
            const auto path = entry.is_object() ? sites::json_text(entry, "path") : std::nullopt;
            // Required of folder entries too, as the type must be known before an entry can be
            // skipped.
            if (!type || !path) co_return std::unexpected(HubError(hub::Unreadable{kSite}));
            // Folder entries are passed over without being counted; the folders that matter are
            // rebuilt from the files' paths.
            if (*type != "file") continue;
            // The path is checked piece by piece and comes back split. A path that fails is left
            // out whole and counted.
            auto pieces = safe_listing_path(*path);
            if (!pieces) {
                ++listing.unsafe_left_out;
                continue;
            }
            if (at_file_limit(listing)) break;
            HubFile file;
            file.size = json_u64(entry, "size");
            // Built from the path as sent, not from the checked pieces, because the site knows the
            // file by that path.
            file.address = files_base + encode_path(*path);
            // The last piece is the name and must be taken before it is popped; what remains are
            // the folders. "data/train/a.bin" gives the name "a.bin" and the subfolders "data" and
            // "train".
            file.name = std::move(pieces->back());
            pieces->pop_back();
            file.subfolders = std::move(*pieces);
            // Files without an "lfs" object, or whose object has no "oid" text, are listed without
            // this extra.
            if (const json::Value* lfs = entry.find("lfs"); lfs && lfs->is_object())
                file.extra = sites::json_text(*lfs, "oid");
            listing.files.push_back(std::move(file));
        }
        next = next_page_link(page->headers);
        if (next) {
            // The caller's headers go out with the next request too, so a link that leaves the
            // site is not followed; the paging ends with what was found.
            const auto url = net::Url::parse(*next);
            if (!url || !on_site(*url, *hf, false)) next.reset();
        }
    }
    co_return listing;
}

// ---- Google Drive

// A JavaScript string literal starting at its quote, decoded; none when it does not end.
std::optional<std::string> js_string(std::string_view text, std::size_t at) {
    // `at` must be the index of the opening quote itself, single or double; anything else gives
    // none.
    if (at >= text.size() || (text[at] != '\'' && text[at] != '"')) return std::nullopt;
    const char quote = text[at];
    std::string out;
    // Reads exactly `digits` characters. The length is checked before pointers are formed, and the
    // end pointer after, since from_chars stops quietly at the first other character: "4g" would
    // otherwise pass as 4.
    auto hex = [&](std::size_t from, std::size_t digits) -> std::optional<std::uint32_t> {
        if (from + digits > text.size()) return std::nullopt;
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(text.data() + from, text.data() + from + digits, value, 16);
        if (ec != std::errc() || end != text.data() + from + digits) return std::nullopt;
        return value;
    };
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        // The first unescaped quote of the opening kind ends the literal, and the text after it is
        // not looked at. An escaped quote goes through the switch and can't end it.
        if (c == quote) return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character leaves the literal without an end.
        if (++i >= text.size()) return std::nullopt;
        switch (text[i]) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'x': {
                // The value is a code point, not a byte: "\x5b" gives "[", while "\xe9" gives the
                // two UTF-8 bytes of its letter.
                const auto value = hex(i + 1, 2);
                if (!value) return std::nullopt;
                platform::append_utf8(out, static_cast<char32_t>(*value));
                // `i` stands on the "x", so adding 2 puts it on the last digit and the loop's own
                // step moves past it. The "u" case does the same with 4.
                i += 2;
                break;
            }
            case 'u': {
                const auto value = hex(i + 1, 4);
                if (!value) return std::nullopt;
                platform::append_utf8(out, static_cast<char32_t>(*value));
                i += 4;
                break;
            }
            // Any other escaped character stands for itself, which covers the quotes, the
            // backslash and the slash.
            default:
                out += text[i];
        }
    }
    return std::nullopt;
}

// The folder's items as its page embeds them: the JSON text assigned to window['_DRIVE_ivd'].
std::optional<json::Value> drive_items(std::string_view page) {
    // Two layers are undone here: the script's string literal is decoded first, and its text is
    // then parsed as JSON, so '\x5b1\x5d' becomes "[1]" and then an array of one number.
    const auto key = page.find("_DRIVE_ivd");
    if (key == std::string_view::npos) return std::nullopt;
    // Searching for the sign from the key on steps over the bracket and quote that close the key.
    auto at = page.find('=', key);
    if (at == std::string_view::npos) return std::nullopt;
    at = page.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string_view::npos) return std::nullopt;
    const auto text = js_string(page, at);
    if (!text) return std::nullopt;
    auto value = json::parse(*text);
    // list_drive dereferences the array without a test of its own, so a value of another type must
    // be refused here.
    if (!value || !value->if_array()) return std::nullopt;
    return std::move(*value);
}

// Ids are put into addresses without encoding, so this set keeps out characters such as "/", "?"
// and "%" that would change the address. An empty id is refused as well.
bool is_drive_id(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

std::string drive_folder_name(const HtmlTree& tree) {
    std::string title = tree.first_text("title").value_or("");
    // The page title ends with the service's name after a hyphen or an en dash; "Reports - Google
    // Drive" becomes "Reports".
    for (std::string_view tail : {" - Google Drive", " \xE2\x80\x93 Google Drive"}) {
        if (title.ends_with(tail)) title.resize(title.size() - tail.size());
    }
    return safe_file_name(title);
}

// Reads the folder's own web page instead of an API: one fetch, no paging. A sign-in page has to
// be told apart from a folder before the items are looked for, or it would count as unreadable.
asio::awaitable<std::expected<HubListing, HubError>> list_drive(DriveFolderSource source, ListingBases bases,
                                                                ListingRequest request) {
    constexpr HubSite kSite = HubSite::GoogleDrive;
    const auto drive = sites::site_base(bases.drive);
    const auto accounts = sites::site_base(bases.google_accounts);
    // The accounts base may be missing: that only switches off the sign-in checks and does not
    // fail the listing.
    if (!drive || !is_drive_id(source.folder_id)) co_return std::unexpected(HubError(hub::Unreadable{kSite}));
    SiteRequest sent;
    sent.address = drive->address + "drive/folders/" + source.folder_id;
    sent.headers = request.headers;
    // Fetched directly and not through get_page, because where the request landed must be looked
    // at before the status: a sign-in page is reported as such whatever its status.
    auto fetching = request.fetch(std::move(sent), kHubAnswerLimit);
    auto fetched = co_await std::move(fetching);
    if (!fetched) co_return std::unexpected(HubError(std::move(fetched.error())));
    const auto landed = net::Url::parse(fetched->address);
    if (landed && accounts && on_site(*landed, *accounts, false))
        co_return std::unexpected(HubError(hub::DriveSignIn{}));
    if (auto failure = status_failure(kSite, *fetched)) co_return std::unexpected(std::move(*failure));

    const HtmlTree tree(fetched->body);
    bool sign_in = false;
    // Catches a sign-in form served without leaving the folder's address. The action may be
    // relative, so it is joined to the address of the page; a form without one points back at the
    // page. The walk can't be stopped, so once a form is found the remaining elements are skipped.
    tree.each_element([&](const HtmlElement& element) {
        if (sign_in || element.tag() != "form" || !landed || !accounts) return;
        const auto action = net::Url::join(*landed, element.attribute("action").value_or(""));
        sign_in = action && on_site(*action, *accounts, false);
    });
    if (sign_in) co_return std::unexpected(HubError(hub::DriveSignIn{}));
    const auto items = drive_items(fetched->body);
    if (!items) co_return std::unexpected(HubError(hub::Unreadable{kSite}));

    HubListing listing;
    listing.site = kSite;
    listing.name = drive_folder_name(tree);
    listing.page = drive->address + "drive/folders/" + source.folder_id;
    listing.folders = {listing.name};
    // The entries are the first member of the outer array; when that is missing or no array, the
    // listing is returned without files.
    const auto& root = *items->if_array();
    const json::Elements* entries = root.empty() ? nullptr : root.front().if_array();
    if (!entries) co_return listing;  // an empty folder
    for (const auto& item : *entries) {
        const json::Elements* fields = item.if_array();
        // The fields are known by position: 0 is the id, 2 the name and 3 the MIME type. The
        // length is tested first, so the indexing stays in range, and one malformed item fails the
        // whole listing.
        if (!fields || fields->size() < 4 || !(*fields)[0].if_string() || !(*fields)[2].if_string() ||
            !(*fields)[3].if_string()) {
            co_return std::unexpected(HubError(hub::Unreadable{kSite}));
        }
        // Counts files and left-out items but not folders, which are passed over below without a
        // count.
        if (listing.files.size() + listing.not_files_left_out + listing.unsafe_left_out >= kDrivePageItems) {
            listing.partial = true;
            break;
        }
        const std::string& id = *(*fields)[0].if_string();
        const std::string& mime = *(*fields)[3].if_string();
        if (mime == "application/vnd.google-apps.folder") continue;  // its own folder link lists it
        // These kinds have no file content to download, so they are counted apart from the names
        // that were refused.
        if (mime == "application/vnd.google-apps.form" || mime == "application/vnd.google-apps.shortcut" ||
            mime == "application/vnd.google-apps.site") {
            ++listing.not_files_left_out;
            continue;
        }
        auto name = safe_listing_name(*(*fields)[2].if_string());
        // The id is checked like the folder's own, as it goes into the address below unencoded.
        if (!name || !is_drive_id(id)) {
            ++listing.unsafe_left_out;
            continue;
        }
        HubFile file;
        // This is the file's view page, not a direct download, and the size stays unknown.
        file.address = drive->address + "file/d/" + id + "/view";
        file.name = std::move(*name);
        listing.files.push_back(std::move(file));
    }
    // The page shows a folder's first items only.
    if (entries->size() >= kDrivePageItems) listing.partial = true;
    co_return listing;
}

}  // namespace

// Works on the address alone. Once the host is Hugging Face's or GitHub's the answer is final: a
// page there that is no listing gives none, and the later sites aren't tried.
std::optional<ListingSource> listing_source_of(const net::Url& url, const ListingBases& bases) {
    if (const auto hf = sites::site_base(bases.hugging_face); hf && on_site(url, *hf, true)) {
        const auto below = path_below(url, *hf);
        return below ? hub_source(decoded_segments(*below)) : std::nullopt;
    }
    if (const auto github = sites::site_base(bases.github); github && on_site(url, *github, true)) {
        const auto below = path_below(url, *github);
        return below ? github_source(decoded_segments(*below)) : std::nullopt;
    }
    sites::SiteAddresses addresses;
    addresses.drive = bases.drive;
    // A Drive link to a single file has an id too, but only a folder can be listed.
    if (const auto id = sites::drive_file_id(url, addresses); id && id->kind == sites::DriveKind::Folder) {
        return DriveFolderSource{id->id};
    }
    return std::nullopt;
}

std::string_view hub_site_name(HubSite site) {
    switch (site) {
        case HubSite::HuggingFace:
            return "Hugging Face";
        case HubSite::GitHub:
            return "GitHub";
        case HubSite::GoogleDrive:
            return "Google Drive";
    }
    return "Hugging Face";
}

std::string fmt_hub_error(const HubError& error) {
    // The last branch takes whatever the tests above it did not, which is now the sign-in case. A
    // new kind of error needs its own branch before it, or it would get the sign-in text.
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, engine::DownloadFailure>) {
                return engine::failure_log_text(e);
            } else if constexpr (std::is_same_v<T, hub::RateLimited>) {
                std::string text = std::string(hub_site_name(e.site)) + " limits requests for now";
                // The wait is left out of the text when the site gave none.
                if (e.wait_seconds) text += " (try again in " + std::to_string(*e.wait_seconds) + " s)";
                return text;
            } else if constexpr (std::is_same_v<T, hub::NotFound>) {
                return std::string(hub_site_name(e.site)) + " has no such repository or folder";
            } else if constexpr (std::is_same_v<T, hub::Refused>) {
                return std::string(hub_site_name(e.site)) + " answered " + std::to_string(e.status);
            } else if constexpr (std::is_same_v<T, hub::Unreadable>) {
                return std::string(hub_site_name(e.site)) + " sent an answer KZO can't read";
            } else {
                return "the Google Drive folder needs a sign-in";
            }
        },
        error.detail);
}

// Gives the seconds to wait. The reset header is used only when no requests remain; if that fails,
// or its value can't be read, the Retry-After header decides, and without either the result is
// none.
std::optional<std::uint64_t> hub_rate_limit(const net::HeaderPairs& headers,
                                            std::chrono::system_clock::time_point now) {
    const auto remaining = net::header_value(headers, "x-ratelimit-remaining");
    const auto reset = net::header_value(headers, "x-ratelimit-reset");
    if (remaining && reset && platform::trim_ascii_whitespace(*remaining) == "0") {
        const std::string_view text = platform::trim_ascii_whitespace(*reset);
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be a number: "60" is taken, "60s" is not.
        if (ec == std::errc() && end == text.data() + text.size()) {
            // Above this the value is a moment (seconds since 1970), not a count of seconds.
            constexpr std::uint64_t kEpochFloor = 1'000'000'000;
            // A value of 60 is returned as it is. A value of 1700000060, with the clock at
            // 1700000000, gives 60 as the difference.
            if (value < kEpochFloor) return value;
            // A clock set before 1970 gives a negative count, which is raised to 0 before the cast
            // to unsigned.
            const auto now_s = static_cast<std::uint64_t>(std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count()));
            // A moment already past gives 0; the unsigned subtraction would wrap to a huge wait.
            return value > now_s ? value - now_s : 0;
        }
    }
    // A negative wait is raised to 0 for the same reason.
    if (const auto wait = retry_after(headers, now))
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, wait->count()));
    return std::nullopt;
}

// Finds the address whose relation is "next": from <a>; rel="prev", <b>; rel="next" it returns
// "b". None means the last page, which ends the loops of list_github and list_hub.
std::optional<std::string> next_page_link(const net::HeaderPairs& headers) {
    for (const auto& [name, value] : headers) {
        // There may be several such headers, and each is searched until one names a next page.
        if (!platform::equal_ignoring_ascii_case(name, "link")) continue;
        std::string_view rest = value;
        while (true) {
            const auto open = rest.find('<');
            if (open == std::string_view::npos) break;
            const auto close = rest.find('>', open);
            if (close == std::string_view::npos) break;
            // A view into the header's value itself, so cutting `rest` on the next line doesn't
            // affect it.
            const std::string_view target = rest.substr(open + 1, close - open - 1);
            rest.remove_prefix(close + 1);
            // The parameters run to the next link; a comma cannot stand inside them unquoted.
            const auto next_link = rest.find('<');
            // Only the parameters are lowered; the target keeps its case, which matters in a path.
            const std::string params = platform::to_ascii_lower(rest.substr(0, next_link));
            const auto rel = params.find("rel=");
            if (rel != std::string::npos) {
                std::string_view rels = std::string_view(params).substr(rel + 4);
                // A quoted value may hold several relations, such as "next last", and ends at its
                // closing quote; an unquoted one is a single word.
                if (!rels.empty() && rels.front() == '"') {
                    rels.remove_prefix(1);
                    rels = rels.substr(0, rels.find('"'));
                } else {
                    rels = rels.substr(0, rels.find_first_of(";, "));
                }
                while (!rels.empty()) {
                    const auto space = rels.find(' ');
                    // Whole words are compared, so a relation that merely begins with "next" does
                    // not match.
                    if (rels.substr(0, space) == "next") return std::string(target);
                    if (space == std::string_view::npos) break;
                    rels.remove_prefix(space + 1);
                }
            }
            if (next_link == std::string_view::npos) break;
        }
    }
    return std::nullopt;
}

// Each branch moves the arguments into the site's coroutine and waits for it within this frame.
asio::awaitable<std::expected<HubListing, HubError>> list_repository_files(ListingSource source,
                                                                           ListingBases bases,
                                                                           ListingRequest request) {
    if (auto* github = std::get_if<GitHubSource>(&source)) {
        auto listing = list_github(std::move(*github), std::move(bases), std::move(request));
        co_return co_await std::move(listing);
    }
    if (auto* hub = std::get_if<HubSource>(&source)) {
        auto listing = list_hub(std::move(*hub), std::move(bases), std::move(request));
        co_return co_await std::move(listing);
    }
    // What is left must be a Drive folder: std::get throws for another type, so a new kind of
    // source needs its own branch above.
    auto listing =
        list_drive(std::get<DriveFolderSource>(std::move(source)), std::move(bases), std::move(request));
    co_return co_await std::move(listing);
}

}  // namespace kzo::engine
