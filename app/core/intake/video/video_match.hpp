#pragma once
// Whether a video the browser or the video window asks for is already a download of the list: the same
// address, or the same video from the same page at an address that differs only in what signed media
// addresses change from one visit to the next.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/net/addresses/url.hpp"
#include "model/item.hpp"

namespace kzo::app {

struct VideoKey {
    net::Url address;
    std::optional<std::string> page_url;  // the page the browser request came from
    std::string selector;
    std::optional<std::uint32_t> duration;
    std::optional<model::VideoCut> part;
};

enum class VideoMatch { Same, Similar, Different };

VideoMatch match_video_download(const VideoKey& key, const model::Item& item);

// The host's site: an IP address as written, a domain of one or two labels whole, else without its first
// label. None without a host.
std::optional<std::string> site_of(const net::Url& address);
// The query's pairs, decoded, without the signing, expiry and client-binding keys, sorted.
std::vector<std::pair<std::string, std::string>> kept_query_pairs(const net::Url& address);
// The non-empty path segments as written.
std::vector<std::string> path_words(const net::Url& address);
bool addresses_match(const net::Url& a, const net::Url& b);
// As addresses_match, but of the paths only the number of words and the last one count.
bool addresses_match_loosely(const net::Url& a, const net::Url& b);

}  // namespace kzo::app
