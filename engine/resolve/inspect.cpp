#include "engine/resolve/inspect.hpp"

#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "engine/resolve/answer.hpp"
#include "engine/resolve/resolve_link.hpp"
#include "engine/task/first_request.hpp"
#include "engine/task/link_source.hpp"

// GCC 12 wrongly sees Asio's coroutine frame allocator and deallocator as a mismatched pair in some of
// these coroutines.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace kzo::engine {

namespace {

constexpr std::uint32_t kProbeRetries = 1;

std::optional<std::string> header_text(const net::HeaderPairs& headers, std::string_view name) {
    const auto value = net::header_value(headers, name);
    if (!value) return std::nullopt;
    return std::string(*value);
}

std::vector<std::string> log_texts(const RunningDownload& running) {
    std::lock_guard lock(running.mutex);
    std::vector<std::string> out;
    for (const auto& line : running.log) out.push_back(line.text);
    return out;
}

asio::awaitable<std::expected<FirstAnswer, net::DownloadError>> probe(asio::strand<asio::any_io_executor> strand,
                                                                     EngineRequest request, net::Url url,
                                                                     platform::CancelToken cancel) {
    const DownloadOptions& options = request.options;
    auto running = std::make_shared<RunningDownload>();
    running->server = std::make_shared<net::ServerInfo>();
    net::HeaderPairs headers = first_request_headers(options, std::move(request.headers));
    std::string address = url.serialize();
    if (options.unlocker) {
        auto unlocking = unlock_link(options.unlocker, url, running, cancel, options.retry_limit);
        auto unlocked = co_await std::move(unlocking);
        if (unlocked) {
            address = unlocked->address.serialize();
            for (auto& [name, value] : unlocked->headers) set_header(headers, name, std::move(value));
        } else if (unlocked.error().kind() == net::DownloadErrorKind::Cancelled) {
            co_return std::unexpected(std::move(unlocked.error()));
        } else {
            net::push_log_line(*running, net::fmt_download_error(unlocked.error()));
        }
    }
    auto client = std::make_shared<DownloadClient>(strand, client_settings(options), running->server);
    net::RequestOptions sending_options = first_request_options(options);
    sending_options.retry_limit = std::min(sending_options.retry_limit, kProbeRetries);
    const bool look_into_untyped = !options.extras.mime.has_value();
    auto sending = net::send_request(link_resolver(client, options.site_handlers), address, std::move(headers),
                                     std::move(sending_options), *running, cancel, look_into_untyped);
    auto sent = co_await std::move(sending);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    net::Resolved& answer = sent->resolved;
    const auto final_url = net::Url::parse(answer.final_address).value_or(url);
    if (auto refused = classify_answer(answer.status, answer.headers, final_url, false, options.site_handlers)) {
        co_return std::unexpected(std::move(*refused));
    }

    FirstAnswer out;
    out.url = url.serialize();
    out.final_url = answer.final_address;
    out.status = answer.status;
    out.headers = answer.headers;
    out.size = net::answer_total_size(answer.status, answer.headers, answer.exact_body_length);
    out.mime = header_text(answer.headers, "Content-Type");
    out.hints = naming_hints_of(answer.headers);
    out.validators = {header_text(answer.headers, "ETag"), header_text(answer.headers, "Last-Modified")};
    out.ranges = range_support_of(answer.status, answer.headers, out.size);
    out.server = client->server()->summary();
    out.taken_at = std::chrono::steady_clock::now();
    out.log = log_texts(*running);
    out.open = std::make_shared<FirstAnswerHold>(OpenFirstAnswer{std::move(answer), client, strand});
    co_return out;
}

}  // namespace

asio::awaitable<std::expected<FirstAnswer, net::DownloadError>> inspect_download(EngineRequest request, net::Url url,
                                                                                platform::CancelToken cancel) {
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    auto probing = probe(strand, std::move(request), std::move(url), std::move(cancel));
    co_return co_await asio::co_spawn(strand, std::move(probing), asio::use_awaitable);
}

}  // namespace kzo::engine
