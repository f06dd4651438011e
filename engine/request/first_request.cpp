#include "engine/request/first_request.hpp"

#include <algorithm>

namespace kzo::engine {

BodyHolding body_holding(std::uint32_t connections, std::optional<std::uint64_t> size) {
    // A download's connections share about 2 MiB of body held for the disk, each between 128 KiB and
    // 2 MiB: a lone connection then writes in large pieces while the next arrive, and sixteen stay within
    // a light program's memory (4 MiB shared took 0.71 s a GiB against 0.83, and 4 MiB more).
    constexpr std::size_t kShared = 2 * 1024 * 1024;
    constexpr std::size_t kLeast = 128 * 1024;
    constexpr std::size_t kMost = 2 * 1024 * 1024;
    const std::uint32_t n = std::max<std::uint32_t>(connections, 1);
    BodyHolding holding{std::clamp<std::size_t>(kShared / n, kLeast, kMost), 64 * 1024};
    // Where several connections' pieces add up, each one's share of a smaller file ends in a few thousand
    // reads: it holds at most a 64th of it (not under 32 KiB) and reads the socket in libcurl's own 16 KiB
    // below a 16 MiB share. Sixteen connections of a 64 MiB file then hold 2.5 MiB less, for a hundredth of
    // a second longer. A lone connection keeps its large pieces.
    if (!size || n == 1) return holding;
    const std::uint64_t share = *size / n;
    constexpr std::uint64_t kFloor = 32 * 1024;
    holding.held_bytes =
        static_cast<std::size_t>(std::min<std::uint64_t>(holding.held_bytes, std::max(share / 64, kFloor)));
    if (share < 16 * 1024 * 1024) holding.receive_bytes = 16 * 1024;
    return holding;
}

ClientSettings client_settings(const DownloadOptions& options) {
    ClientSettings settings;
    settings.connection = options.connection;
    const BodyHolding holding = body_holding(options.connections, std::nullopt);
    settings.held_bytes = holding.held_bytes;
    settings.receive_bytes = holding.receive_bytes;
    return settings;
}

net::HeaderPairs first_request_headers(const DownloadOptions& options, net::HeaderPairs headers) {
    if (!net::header_value(headers, "User-Agent"))
        headers.emplace_back("User-Agent", options.effective_user_agent());
    if (options.extras.referer && !net::header_value(headers, "Referer")) {
        headers.emplace_back("Referer", *options.extras.referer);
    }
    return headers;
}

net::RequestOptions first_request_options(const DownloadOptions& options) {
    net::RequestOptions request;
    request.user_agent = options.effective_user_agent();
    request.default_user_agent = options.default_agent;
    request.browser_size = options.extras.browser_size;
    request.retry_limit = options.retry_limit;
    request.retry_base = options.retry_delay;
    request.body = options.extras.body;
    request.cookie_jar = options.cookie_jar;
    return request;
}

void keep_fallback_choice(DownloadOptions& options, const FallbackChoice& choice) {
    if (choice.family) set_avoided_family(options, choice.family->host, choice.family->failed);
    if (choice.agent && options.default_agent) set_user_agent(options, *choice.agent);
}

}  // namespace kzo::engine
