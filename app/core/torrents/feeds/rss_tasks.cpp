/*
 * Runs feed readings and torrent look-ups as coroutines and turns the way each one ends into an
 * event on the shared RssEvents queue. A spawn function starts each job on its own strand: the
 * coroutine pushes the event when it ends by itself, the completion handler when an exception
 * ended it. Both jobs fetch through fetch_small_file, which holds its limit against the bytes sent
 * and again against the bytes unpacked. Slow work leaves the strand: parsing goes to the runtime's
 * blocking pool, the torrent listing to the waiting workers.
 */
#include "app/core/torrents/feeds/rss_tasks.hpp"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>

#include "app/core/torrents/inflate.hpp"
#include "app/core/torrents/torrent_listing.hpp"
#include "app/core/view/links/links.hpp"
#include "app/core/view/torrents/known_torrents.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/error_texts.hpp"
#include "engine/request/client.hpp"
#include "engine/request/first_request.hpp"
#include "engine/resolve/fetch_page.hpp"
#include "engine/resolve/page.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_folder.hpp"

namespace kzo::app {

namespace {

using Message = engine::RunError::Message;

// A task's end by an exception, which says what it was in its own words.
JobFailure ended_early(std::string_view source, const std::exception_ptr& thrown) {
    return Message{source, {{"error", platform::describe_exception(thrown)}}};
}

// The body as the server meant it: some servers compress a feed nobody asked them to compress.
std::expected<std::string, SmallFetchError> decoded(std::string bytes,
                                                    std::optional<std::string_view> encoding,
                                                    std::size_t limit) {
    // The header's value is trimmed and lower-cased first, so " GZIP " counts as "gzip". A missing
    // header becomes an empty name, and the bytes then pass through unchanged.
    const std::string name = platform::to_ascii_lower(platform::trim_unicode_space(encoding.value_or("")));
    if (name.empty() || name == "identity") return bytes;
    // The whole value is compared as one name, so a list such as "gzip, br" is refused here with
    // its text in the message.
    if (name != "gzip" && name != "x-gzip" && name != "deflate")
        return std::unexpected(
            SmallFetchError{Message{"the server sent it encoded as {encoding}", {{"encoding", name}}}});
    std::optional<std::string> plain = inflated(bytes, limit);
    if (!plain)
        return std::unexpected(
            SmallFetchError{Message{"the server sent broken {encoding} data", {{"encoding", name}}}});
    return std::move(*plain);
}

asio::awaitable<void> read_feed(platform::Runtime& runtime, std::uint64_t feed_id, std::string url,
                                engine::DownloadOptions options, std::shared_ptr<RssEvents> events) {
    // The empty PlainText only fills the variant for now; each branch below puts a real outcome in
    // its place before the push.
    FeedRead read{feed_id, PlainText{}};
    auto fetching = fetch_small_file(std::move(url), std::move(options), kFeedLimit);
    auto body = co_await std::move(fetching);
    if (!body) {
        // A body past the limit comes with an empty failure text, so the wording has to be
        // supplied here; other failures already say what went wrong.
        read.outcome =
            body.error().too_large ? JobFailure(CatalogueText{kFeedTooLarge}) : body.error().failure;
    } else {
        // A big document is parsed on the blocking pool, not on the network's threads.
        auto work = [bytes = std::move(*body)] { return parse_feed(bytes); };
        // The lambda owns the bytes, so the document stays alive on the pool while this coroutine
        // is suspended.
        auto parsed = co_await runtime.blocking(std::move(work));
        if (parsed)
            read.outcome = std::move(*parsed);
        else
            read.outcome = std::move(parsed.error());
    }
    // The only push of this coroutine. An exception further up skips it, and the completion
    // handler in spawn_feed_read pushes in its place, so the two do not both report.
    push_rss_event(*events, std::move(read));
}

// The event of the article's look-up, without its outcome yet.
TorrentListed listed_for(const RssLookup& lookup) {
    // Copies from the look-up rather than moving, because both callers still need it afterwards.
    // The outcome keeps its default, an empty failure, until the caller sets it.
    TorrentListed listed;
    listed.title = lookup.article.title;
    listed.rule_id = lookup.rule_id;
    listed.feed_id = lookup.feed_id;
    listed.folder = lookup.folder;
    listed.hash = magnet_known_hash(platform::trim_unicode_space(lookup.article.torrent));
    return listed;
}

// The article's torrent as a request: its magnet, or the bytes of the .torrent its address serves.
asio::awaitable<std::expected<TorrentRequest, JobFailure>> request_of(
    const model::Article& article, const engine::DownloadOptions& options) {
    // Only the lower-cased copy is tested for its prefix. The link itself keeps its case, since
    // the path and query of an address can depend on it: "MAGNET:?xt=..." is recognised and passed
    // on as written.
    const std::string link(platform::trim_unicode_space(article.torrent));
    const std::string lower = platform::to_ascii_lower(link);
    TorrentRequest request;
    if (lower.starts_with("magnet:?")) {
        request.magnet = link;
        co_return request;
    }
    if (link.empty()) co_return std::unexpected(CatalogueText{"the article names no torrent"});
    // Other schemes stop here, so the log names the article's link as no torrent link instead of
    // giving fetch_small_file's more general refusal.
    if (!lower.starts_with("http://") && !lower.starts_with("https://"))
        co_return std::unexpected(Message{"{link}: not a torrent or magnet link", {{"link", link}}});
    auto fetching = fetch_small_file(link, options, torrent::kMaxTorrentFileBytes);
    auto bytes = co_await std::move(fetching);
    if (!bytes)
        co_return std::unexpected(bytes.error().too_large ? CatalogueText{"larger than a torrent file can be"}
                                                          : bytes.error().failure);
    request.torrent_data = std::move(*bytes);
    co_return request;
}

asio::awaitable<void> look_up(std::shared_ptr<platform::WaitingWorkers> lookups,
                              std::shared_ptr<TorrentContext> context, RssLookup lookup,
                              engine::DownloadOptions options, std::chrono::milliseconds limit,
                              std::shared_ptr<RssEvents> events) {
    TorrentListed listed = listed_for(lookup);
    // request_of holds references to lookup.article and options, which live in this coroutine's
    // frame. Neither may be moved from until the wait below is over.
    auto asking = request_of(lookup.article, options);
    auto request = co_await std::move(asking);
    if (!request) {
        listed.outcome = std::move(request.error());
        push_rss_event(*events, std::move(listed));
        co_return;
    }
    // The work owns or shares all it uses, as it runs on another thread. lookup.known is moved out
    // here and is not read again; the folder is copied.
    auto work = [context, known = std::move(lookup.known), request = std::move(*request), limit,
                 folder = lookup.folder, binding = options.connection.adapter] {
        auto answer = list_requested_torrent(*context, known, request, limit, binding);
        std::vector<std::filesystem::path> existing;
        // The look for files already on disk is done on the worker too, not on the network's
        // strand. When the listing failed there is nothing to look for and the list stays empty.
        if (auto* torrent = std::get_if<torrent::ListedTorrent>(&answer))
            existing = torrent::list_torrent_file_paths(*torrent, folder, true);
        return std::pair{std::move(answer), std::move(existing)};
    };
    auto listing = lookups->run(std::move(work));
    auto [answer, existing] = co_await std::move(listing);
    if (auto* torrent = std::get_if<torrent::ListedTorrent>(&answer))
        listed.outcome = std::move(*torrent);
    else
        listed.outcome = std::move(std::get<JobFailure>(answer));
    listed.existing = std::move(existing);
    push_rss_event(*events, std::move(listed));
}

}  // namespace

// The order is parse, open, check the announced size, read, check the size read, decode, check the
// decoded size. Whichever size check fails, the caller sees the same too_large mark with an empty
// text.
asio::awaitable<std::expected<std::string, SmallFetchError>> fetch_small_file(std::string address,
                                                                              engine::DownloadOptions options,
                                                                              std::size_t limit,
                                                                              net::HeaderPairs headers) {
    std::optional<net::Url> url = net::Url::parse(platform::trim_unicode_space(address));
    if (!url)
        co_return std::unexpected(
            SmallFetchError{Message{"{address}: not an absolute web address", {{"address", address}}}});
    if (url->scheme() != "https" && url->scheme() != "http")
        co_return std::unexpected(
            SmallFetchError{Message{"{address}: not a web address", {{"address", url->serialize()}}}});
    // The client is made on the executor of the awaiting coroutine, which for the tasks here is
    // their strand. Client and server information are new for each call, so fetches share neither.
    auto executor = co_await asio::this_coro::executor;
    engine::DownloadClient client(executor, engine::client_settings(options),
                                  std::make_shared<net::ServerInfo>());
    auto opening = engine::open_page(client, options, std::move(headers), *url, {});
    auto resolved = co_await std::move(opening);
    if (!resolved) co_return std::unexpected(SmallFetchError{resolved.error()});
    std::string bytes;
    // Without a body the bytes stay empty and go on as an empty document; for a feed it is then
    // parse_feed that refuses it.
    if (resolved->body) {
        // An announced size past the limit ends the fetch before any of the body is waited for.
        if (const auto announced = resolved->body->answer().content_length; announced && *announced > limit)
            co_return std::unexpected(SmallFetchError{PlainText{}, true});
        // One byte past the limit tells a body that is too large from one that fills it exactly.
        auto reading = engine::read_body_limited(*resolved->body, limit + 1);
        auto read = co_await std::move(reading);
        if (!read) co_return std::unexpected(SmallFetchError{read.error()});
        bytes = std::move(*read);
    }
    // Catches a body whose size was not announced. It must come before decoding: compressed data
    // cut off at limit + 1 bytes could otherwise be reported as broken instead of too large.
    if (bytes.size() > limit) co_return std::unexpected(SmallFetchError{PlainText{}, true});
    auto body = decoded(std::move(bytes), net::header_value(resolved->headers, "Content-Encoding"), limit);
    // The limit holds for the unpacked text as well, since a body small on the wire can grow well
    // past it. A decoding error skips this test and is returned as it is.
    if (body && body->size() > limit) co_return std::unexpected(SmallFetchError{PlainText{}, true});
    co_return body;
}

// The queue is shared by the task and its handler, so it lives until both are done. The runtime is
// only referenced and has to outlive the reading.
void spawn_feed_read(platform::Runtime& runtime, std::uint64_t feed_id, std::string url,
                     engine::DownloadOptions options, std::shared_ptr<RssEvents> events) {
    // One strand: the task's HTTP client belongs to the executor it was made on.
    asio::co_spawn(asio::make_strand(runtime.executor()),
                   read_feed(runtime, feed_id, std::move(url), std::move(options), events),
                   [events, feed_id](std::exception_ptr thrown) {
                       // The feed must not stay "being read" for the rest of the run.
                       if (thrown)
                           push_rss_event(
                               *events,
                               FeedRead{feed_id, ended_early("the reading ended early: {error}", thrown)});
                   });
}

void spawn_rss_lookup(platform::Runtime& runtime, std::shared_ptr<platform::WaitingWorkers> lookups,
                      std::shared_ptr<TorrentContext> context, RssLookup lookup,
                      engine::DownloadOptions options, std::chrono::milliseconds limit,
                      std::shared_ptr<RssEvents> events) {
    // Made before the look-up is moved into the coroutine, because after an exception nothing of
    // the coroutine's own copy is left to tell title, rule and feed from.
    TorrentListed failed = listed_for(lookup);
    asio::co_spawn(
        asio::make_strand(runtime.executor()),
        look_up(std::move(lookups), std::move(context), std::move(lookup), std::move(options), limit, events),
        [events, failed = std::move(failed)](std::exception_ptr thrown) mutable {
            // Without an exception look_up has already pushed its event, and a second one would
            // report the same article twice.
            if (!thrown) return;
            failed.outcome = ended_early("the look-up ended early: {error}", thrown);
            push_rss_event(*events, std::move(failed));
        });
}

}  // namespace kzo::app
