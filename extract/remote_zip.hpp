#pragma once
// Reading a ZIP that lies on a web server through range requests: the reader context, the tail fetch with
// its probe, ranged reads that notice a changed file (If-Range with the validator), and the listing of the
// table of contents. Everything runs as tasks on the executor the reader was opened on.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/net/http/request.hpp"
#include "engine/request/client.hpp"
#include "engine/request/options.hpp"
#include "extract/zip_directory.hpp"
#include "extract/zip_listing.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::extract {

// 22 for the end record, 65,535 for its longest comment, 20 for a ZIP64 locator.
inline constexpr std::uint64_t kZipTailBytes = 65577;
inline constexpr std::size_t kMaxBodyReserve = 1048576;

struct RemoteZip {
    std::shared_ptr<engine::DownloadClient> client;
    net::Url address;
    net::HeaderPairs headers;
    std::shared_ptr<const engine::DownloadOptions> options;
    platform::CancelToken cancel;

    // Kept while the table (and, for a pick download, the entries) are read.
    std::string tail;
    std::uint64_t tail_start = 0;
    std::uint64_t archive_size = 0;
    std::optional<std::string> validator;
};

// The answer of one request, its body still to be read.
using ZipAnswer = net::Resolved;

// A reader for the archive at `address`, its client on `executor`; the download error building it gave.
std::expected<RemoteZip, engine::DownloadFailure> open_remote_zip(
    asio::any_io_executor executor, net::Url address, net::HeaderPairs headers,
    std::shared_ptr<const engine::DownloadOptions> options);

// The listing; none only with `tail_only` when the table does not lie inside the first answer's bytes.
asio::awaitable<std::expected<std::optional<ZipListing>, engine::DownloadFailure>> read_zip_directory(
    RemoteZip& remote, std::optional<std::uint64_t> known_size, bool tail_only);

// One GET of the archive with the download's headers and `extra` (each replacing one of the same name).
asio::awaitable<std::expected<ZipAnswer, engine::DownloadFailure>> send_zip_request(RemoteZip& remote,
                                                                                    net::HeaderPairs extra);

// Range: bytes=first-last.
net::HeaderPairs range_header_value(std::uint64_t first, std::uint64_t last);

// Asks for `length` bytes at `offset` (with If-Range when a validator is known) and checks the answer.
asio::awaitable<std::expected<ZipAnswer, engine::DownloadFailure>> request_zip_range(RemoteZip& remote,
                                                                                     std::uint64_t offset,
                                                                                     std::uint64_t length);

// Exactly `expected` bytes of the answer's body.
asio::awaitable<std::expected<std::string, engine::DownloadFailure>> read_answer_body(RemoteZip& remote,
                                                                                      ZipAnswer& answer,
                                                                                      std::uint64_t expected);

// The bytes of a stretch, from the tail in memory when it lies there.
asio::awaitable<std::expected<std::string, engine::DownloadFailure>> read_zip_range(RemoteZip& remote,
                                                                                    std::uint64_t offset,
                                                                                    std::uint64_t length);

// A strong ETag, else Last-Modified, else none.
std::optional<std::string> answer_validator(const net::HeaderPairs& headers);
std::expected<std::uint64_t, engine::DownloadFailure> require_total_size(const net::ContentRange& range);

// The operation or the token's cancel, whichever comes first (none when cancelled); which one is looked at
// first is chosen at random each time so that neither is preferred.
template <class T>
asio::awaitable<std::optional<T>> or_cancelled(asio::awaitable<T> operation, platform::CancelToken token) {
    using namespace asio::experimental::awaitable_operators;
    if (token.is_cancelled()) co_return std::nullopt;
    // Per thread: a generator is not shared across threads.
    thread_local std::minstd_rand coin{std::random_device{}()};
    auto cancelled = token.wait();
    if (coin() & 1) {
        auto race = std::move(operation) || std::move(cancelled);
        auto outcome = co_await std::move(race);
        if (outcome.index() == 0) co_return std::optional<T>(std::move(std::get<0>(outcome)));
        co_return std::nullopt;
    }
    auto race = std::move(cancelled) || std::move(operation);
    auto outcome = co_await std::move(race);
    if (outcome.index() == 1) co_return std::optional<T>(std::move(std::get<1>(outcome)));
    co_return std::nullopt;
}

}  // namespace kzo::extract
