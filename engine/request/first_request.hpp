#pragma once
// The pieces of a download's first request that the task, the file-information probe and the page fetches
// share: the client settings, the headers and the request options from the download's options, and the
// fallback choice a first send settled on.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/net/dns/server_memory.hpp"
#include "engine/net/http/request.hpp"
#include "engine/request/client.hpp"
#include "engine/request/fallback_choice.hpp"
#include "engine/request/options.hpp"

namespace kzo::engine {

ClientSettings client_settings(const DownloadOptions& options);

// What each of a download's connections holds in memory: the body kept for the disk and libcurl's socket
// reads, for this many connections and, once known, the file's size.
struct BodyHolding {
    std::size_t held_bytes = 0;
    std::size_t receive_bytes = 0;
    bool operator==(const BodyHolding&) const = default;
};
BodyHolding body_holding(std::uint32_t connections, std::optional<std::uint64_t> size);
// The extra headers with the agent and the referer the options give, where the headers have none.
net::HeaderPairs first_request_headers(const DownloadOptions& options, net::HeaderPairs headers);
net::RequestOptions first_request_options(const DownloadOptions& options);

// Makes `options` keep the choice: the refused family avoided for its host, and the fallback agent
// unless the options carry an agent the user chose.
void keep_fallback_choice(DownloadOptions& options, const FallbackChoice& choice);

}  // namespace kzo::engine
