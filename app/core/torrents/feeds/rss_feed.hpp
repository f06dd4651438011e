#pragma once
// Reading an RSS (2.0, 0.9x, 1.0) or Atom document into the articles of a feed, each with the link of its
// torrent or magnet. A feed comes from any site, so the body is capped, document type declarations are
// refused and the number of nodes is limited.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/jobs/job_failure.hpp"
#include "model/rss_store.hpp"

namespace kzo::app {

inline constexpr std::size_t kFeedLimit = 5242880;  // bytes
inline constexpr std::size_t kFeedNodeLimit = 200000;
inline constexpr std::string_view kFeedTooLarge = "larger than a feed can be";

// What one reading gives: the feed's own title and its articles in document order.
struct ReadFeed {
    std::string title;
    std::vector<model::Article> articles;
    bool operator==(const ReadFeed&) const = default;
};

// A magnet link, or an http(s) address whose path ends in ".torrent" (ASCII case ignored).
bool looks_like_torrent_link(std::string_view text);

// The body as fetched (any bytes: decoded as UTF-8, bad sequences replaced); why it is no feed otherwise
// (the XML reader's own words stay as they are).
std::expected<ReadFeed, JobFailure> parse_feed(std::string_view body);

}  // namespace kzo::app
