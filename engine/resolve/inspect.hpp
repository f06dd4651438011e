#pragma once
// The file-information probe: the first request of a link with its redirects, pages and link source, run
// before any download to learn the file's name, size, type and range support without reading the file.

#include <asio/awaitable.hpp>

#include <expected>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/request/options.hpp"
#include "engine/resolve/first_answer.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::engine {

// The engine request of a probe or a page fetch: a download's options and its extra headers.
struct EngineRequest {
    DownloadOptions options;
    net::HeaderPairs headers;  // extra request headers, as a download's Target carries them
    // The pool for looking up a host the transport looked up itself, so a refusal over one family can be
    // asked over the other; without it only hosts with known addresses switch family.
    platform::Runtime* runtime = nullptr;
};

// Sends the first request as a download would (one retry at most) on a strand of the calling executor and
// keeps its answer open in the result: hand the result to spawn_download to go on reading it, or close it.
// A link source's fault does not fail the probe, which then asks the link itself. A failing answer
// (classify_answer) fails the probe, after the host's other family and the fallback agents were tried as
// a download would; what answered is in the result's `chosen`.
asio::awaitable<std::expected<FirstAnswer, engine::DownloadFailure>> inspect_download(
    EngineRequest request, net::Url url, platform::CancelToken cancel = {});

}  // namespace kzo::engine
