#pragma once
// The tasks of the RSS work, beside the loop: reading one feed (fetched into memory, at most 5 MiB, then
// parsed) and looking up a matched article's torrent (a magnet, or a .torrent fetched from its address,
// listed by the engine). Each pushes exactly one event, also when it fails or ends early.

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include <asio/awaitable.hpp>

#include "app/core/torrents/feeds/rss_feeds.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/request/options.hpp"
#include "platform/runtime/waiting_workers.hpp"

namespace kzo::platform {
class Runtime;
}

namespace kzo::app {

struct TorrentContext;

// Why a small file was not fetched; a body past the limit is told apart, each caller says it its own way.
struct SmallFetchError {
    JobFailure failure = PlainText{};
    bool too_large = false;
};

// The whole body of a web address, at most `limit` bytes, resolved as a page is (redirects, cookies, the
// options' agent and proxy, the request's own `headers`); a failing status fails.
asio::awaitable<std::expected<std::string, SmallFetchError>> fetch_small_file(std::string address,
                                                                              engine::DownloadOptions options,
                                                                              std::size_t limit,
                                                                              net::HeaderPairs headers = {});

// Starts reading a feed on a strand of the runtime; pushes one FeedRead.
void spawn_feed_read(platform::Runtime& runtime, std::uint64_t feed_id, std::string url,
                     engine::DownloadOptions options, std::shared_ptr<RssEvents> events);

// Starts looking up an article's torrent (the engine's wait on `lookups`); pushes one TorrentListed.
void spawn_rss_lookup(platform::Runtime& runtime, std::shared_ptr<platform::WaitingWorkers> lookups,
                      std::shared_ptr<TorrentContext> context, RssLookup lookup,
                      engine::DownloadOptions options, std::chrono::milliseconds limit,
                      std::shared_ptr<RssEvents> events);

}  // namespace kzo::app
