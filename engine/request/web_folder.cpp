/*
 * Lists a folder and everything below it by a breadth-first walk shared by web index pages and
 * FTP. Both `list_web_folder` functions turn the start's content, which the caller already has,
 * into `FolderContent` and give `walk` a `Lister` for the sub-folders. `walk` owns the queue, the
 * set of seen addresses and the limits. Child names pass `safe_listing_name` before they are used
 * as local folder names, while addresses keep the form the server needs. A cancellation ends the
 * walk with an error; other sub-folder failures only make the listing partial.
 */
#include "engine/request/web_folder.hpp"

#include <deque>
#include <functional>
#include <set>

#include "engine/failure/download_failure.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/request/html_answer.hpp"
#include "engine/request/listing_path.hpp"
#include "engine/request/page_links.hpp"
#include "platform/text/percent.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

// A folder's address always ends with "/", so its children are the paths that continue it. A web page
// that does not end so stands for the folder its relative links resolve in; an FTP folder is named as it is.
std::string as_folder_address(const net::Url& url, bool web = true) {
    std::string text = url.serialize();
    text = text.substr(0, text.find('#'));
    text = text.substr(0, text.find('?'));
    if (text.ends_with('/')) return text;
    const auto slash = text.rfind('/');
    if (web && slash != std::string::npos && slash > text.find("//") + 1) return text.substr(0, slash + 1);
    return text + '/';
}

struct Child {
    std::string name;  // made safe
    std::string address;
    std::optional<std::uint64_t> size;
};

struct FolderContent {
    std::vector<Child> files;
    std::vector<Child> folders;
};

using ListResult = std::expected<FolderContent, engine::DownloadFailure>;

// The child name a link gives in `folder` (with whether it is a folder), none for anything else.
std::optional<std::pair<std::string, bool>> child_of(const net::Url& folder, const std::string& link) {
    const auto url = net::Url::parse(link);
    if (!url || url->scheme() != folder.scheme() || url->host() != folder.host() ||
        url->port() != folder.port()) {
        return std::nullopt;
    }
    // Column-sort links carry a query and would otherwise bring the same folder back under new
    // addresses.
    if (url->query() || url->parts().fragment) return std::nullopt;
    const std::string& path = url->path();
    const std::string& base = folder.path();
    // `base` has to end with "/", or "/public" would pass as a child of "/pub". A path equal to
    // `base` is the folder itself.
    if (path.size() <= base.size() || !path.starts_with(base)) return std::nullopt;
    std::string_view rest = std::string_view(path).substr(base.size());
    const bool is_folder = rest.ends_with('/');
    if (is_folder) rest.remove_suffix(1);
    // With base "/pub/", "/pub/sub/" leaves "sub" and is a folder, while "/pub/sub/z.bin" leaves
    // "sub/z.bin" and is dropped. This sees plain slashes only; "a%2fb" gets its slash on
    // decoding, so the name check must come after that.
    if (rest.empty() || rest.find('/') != std::string_view::npos) return std::nullopt;
    auto name = safe_listing_name(platform::percent_decoded(rest));
    if (!name) return std::nullopt;
    return std::pair{std::move(*name), is_folder};
}

FolderContent index_content(const net::Url& folder, const FetchedPage& page) {
    FolderContent content;
    const std::string folder_text = as_folder_address(folder);
    const auto folder_url = net::Url::parse(folder_text);
    if (!folder_url) return content;
    const PageLinks links = page_links(folder_text, page.body);
    for (const auto& link : links.links) {
        auto child = child_of(*folder_url, link);
        if (!child) continue;
        Child entry{std::move(child->first), link, std::nullopt};
        (child->second ? content.folders : content.files).push_back(std::move(entry));
    }
    return content;
}

std::string listing_name(const net::Url& folder) {
    std::string_view path = folder.path();
    while (path.ends_with('/')) path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string last =
        platform::percent_decoded(slash == std::string_view::npos ? path : path.substr(slash + 1));
    // When the last path part gives no safe name, the host names the listing.
    if (auto name = safe_listing_name(last)) return *name;
    return safe_file_name(folder.host());
}

using Lister = std::function<asio::awaitable<ListResult>(const net::Url& folder)>;

asio::awaitable<std::expected<FolderListing, engine::DownloadFailure>> walk(net::Url first,
                                                                            FolderContent first_content,
                                                                            Lister lister) {
    FolderListing listing;
    listing.name = listing_name(first);
    struct Pending {
        net::Url folder;
        std::vector<std::string> subfolders;
    };
    // Seeded with the start, so a link back to it cannot begin the walk anew. Keys go through
    // `as_folder_address`, so spellings that differ only in query or fragment are one folder.
    std::set<std::string, std::less<>> seen{as_folder_address(first)};
    // Holds folders that are already listed, each with its content. Taking from the front and
    // adding at the back makes the walk breadth-first.
    std::deque<std::pair<Pending, FolderContent>> ready;
    ready.push_back({Pending{first, {}}, std::move(first_content)});
    std::size_t folders_listed = 1;
    bool folders_limited = false;
    while (!ready.empty()) {
        // Moved into locals before the pop, which destroys the queue's element.
        auto [at, content] = std::move(ready.front());
        ready.pop_front();
        const std::string folder_address = as_folder_address(at.folder);
        for (auto& file : content.files) {
            // Checked before adding, so exactly 10000 files are a complete listing and the next
            // one makes it partial.
            if (listing.entries.size() >= kFolderFileLimit) {
                listing.partial = true;
                co_return listing;
            }
            FolderEntry entry;
            entry.size = file.size;
            entry.address = std::move(file.address);
            entry.folder_address = folder_address;
            entry.subfolders = at.subfolders;
            listing.entries.push_back(std::move(entry));
        }
        for (auto& sub : content.folders) {
            const auto url = net::Url::parse(sub.address);
            // The address is marked before it is listed, so a folder that failed is not tried
            // again through another link. Repeats are skipped ahead of the limit check and so
            // cannot make the listing partial.
            if (!url || !seen.insert(as_folder_address(*url)).second) continue;
            if (folders_limited) break;
            if (folders_listed >= kFolderLimit) {
                // The folders already listed still give their files.
                listing.partial = true;
                folders_limited = true;
                break;
            }
            // Counted before the result is known, so folders that fail use up the limit too and
            // bound the number of requests.
            ++folders_listed;
            auto listing_sub = lister(*url);
            auto listed = co_await std::move(listing_sub);
            if (!listed) {
                if (listed.error().kind() == FailureKind::Cancelled)
                    co_return std::unexpected(std::move(listed.error()));
                listing.partial = true;
                continue;
            }
            // The parent's path is copied and extended: below {"sub"}, the folder "inner" gets
            // {"sub", "inner"}.
            Pending next{*url, at.subfolders};
            next.subfolders.push_back(std::move(sub.name));
            ready.push_back({std::move(next), std::move(*listed)});
        }
    }
    co_return listing;
}

asio::awaitable<ListResult> fetch_index(PageFetch fetch, net::HeaderPairs headers, net::Url folder) {
    SiteRequest request;
    request.address = as_folder_address(folder);
    request.headers = std::move(headers);
    auto fetching = fetch(std::move(request), kFolderPageLimit);
    auto page = co_await std::move(fetching);
    if (!page) co_return std::unexpected(std::move(page.error()));
    // Only a plain 200 is read as an index; any other status that comes back as a page is a
    // failure of this folder.
    if (page->status != 200)
        co_return std::unexpected(engine::DownloadFailure(net::fail::Status{page->status}));
    if (!content_type_of(page->headers) || !is_directory_listing(page->body)) {
        co_return std::unexpected(engine::DownloadFailure(engine::fail::GotWebPage{}));
    }
    co_return index_content(folder, *page);
}

FolderContent ftp_content(const net::Url& folder, std::vector<RemoteEntry> entries) {
    FolderContent content;
    const std::string base = as_folder_address(folder, false);
    for (auto& entry : entries) {
        auto name = safe_listing_name(entry.name);
        if (!name) continue;
        // The name is used as the server sent it, without decoding. The address encodes the raw
        // name and not the made-safe one, so "x y.bin" is asked for as "x%20y.bin".
        Child child{std::move(*name),
                    base + platform::percent_encoded(entry.name) + (entry.folder ? "/" : ""), entry.size};
        (entry.folder ? content.folders : content.files).push_back(std::move(child));
    }
    return content;
}

// `folder` is held by value, so it lasts through the wait; `session` is only borrowed.
asio::awaitable<ListResult> list_ftp(FtpFolderSource& session, net::Url folder) {
    auto listing = session.list(folder);
    auto entries = co_await std::move(listing);
    if (!entries) co_return std::unexpected(std::move(entries.error()));
    co_return ftp_content(folder, std::move(*entries));
}

}  // namespace

asio::awaitable<std::expected<FolderListing, engine::DownloadFailure>> list_web_folder(
    FetchedPage first, ListingRequest request) {
    const auto page_url = net::Url::parse(first.address);
    // A start page such as "/pub/index.html" is walked as the folder "/pub/".
    const auto url = page_url ? net::Url::parse(as_folder_address(*page_url)) : std::nullopt;
    if (!url)
        co_return std::unexpected(engine::DownloadFailure(
            net::reason_failure(net::NetKind::Connect, {net::NetReasonKind::AddressUnreadable})));
    FolderContent content = index_content(*url, first);
    // The lambda is no coroutine itself: `fetch_index` takes its arguments by value, so each
    // sub-folder request has its own copy of the fetch and the headers.
    Lister lister = [fetch = std::move(request.fetch), headers = std::move(request.headers)](
                        const net::Url& folder) { return fetch_index(fetch, headers, folder); };
    auto walking = walk(*url, std::move(content), std::move(lister));
    co_return co_await std::move(walking);
}

asio::awaitable<std::expected<FolderListing, engine::DownloadFailure>> list_web_folder(
    net::Url first_folder, std::vector<RemoteEntry> first_entries, FtpFolderSource& session) {
    // Gives the start its closing "/". If that text does not parse, the address stays as given,
    // and `ftp_content` still adds the "/" to the children's base.
    if (auto named = net::Url::parse(as_folder_address(first_folder, false)))
        first_folder = std::move(*named);
    FolderContent content = ftp_content(first_folder, std::move(first_entries));
    Lister lister = [&session](const net::Url& folder) { return list_ftp(session, folder); };
    auto walking = walk(std::move(first_folder), std::move(content), std::move(lister));
    co_return co_await std::move(walking);
}

}  // namespace kzo::engine
