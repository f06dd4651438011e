/*
 * Runs the first request of a link and returns what the answer tells, with the answer still open.
 * The link source is asked first, since its lease decides which address and headers the request
 * uses; the request is then sent, and sent again after a renewal when an unlocked address no
 * longer serves the file. One strand carries the whole probe, and the client, the log and the
 * server information are shared through pointers that the result or the callbacks may hold on to.
 */
#include "engine/resolve/inspect.hpp"

#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/request/link_source.hpp"
#include "engine/request/send_request.hpp"
#include "engine/request/unlock_lease.hpp"
#include "engine/resolve/answer.hpp"
#include "engine/resolve/browser_request.hpp"
#include "engine/resolve/first_answer_hold.hpp"
#include "engine/resolve/first_send.hpp"
#include "engine/resolve/resolve_link.hpp"

namespace kzo::engine {

namespace {

// An upper bound, not a fixed count: send_probe takes the smaller of this and the options' own
// limit, so 5 becomes 1 and 0 stays 0.
constexpr std::uint32_t kProbeRetries = 1;

// Copies the value, so the result doesn't depend on the headers, which are moved away with the
// answer later.
std::optional<std::string> header_text(const net::HeaderPairs& headers, std::string_view name) {
    const auto value = net::header_value(headers, name);
    if (!value) return std::nullopt;
    return std::string(*value);
}

// Copied under the mutex, so the result holds a snapshot of the log and no tie to the running
// download.
std::vector<std::string> log_texts(const RunningDownload& running) {
    std::lock_guard lock(running.mutex);
    std::vector<std::string> out;
    for (const auto& line : running.log) out.push_back(line.text);
    return out;
}

// The link source's address, renewed when it has expired. A source's fault does not fail the probe, which
// then asks the link itself (none); only a stop does.
asio::awaitable<std::expected<std::shared_ptr<UnlockLease>, engine::DownloadFailure>> probe_link_source(
    const DownloadOptions& options, const net::Url& url, std::shared_ptr<RunningDownload> running,
    platform::CancelToken cancel) {
    std::shared_ptr<UnlockLease> lease;
    // An empty lease is a success and means that the link itself is asked.
    if (!options.unlocker) co_return lease;
    auto unlocking = unlock_link(options.unlocker, url, running, cancel, options.retry_limit);
    auto unlocked = co_await std::move(unlocking);
    // An unlock can succeed without having unlocked anything; the lease then stays empty, as it
    // does after a logged fault.
    if (unlocked) {
        if (unlocked->unlocked) {
            lease = make_unlock_lease(options.unlocker, url, std::move(*unlocked), options.reunlock,
                                      options.retry_limit);
        }
    } else if (unlocked.error().kind() == FailureKind::Cancelled) {
        co_return std::unexpected(std::move(unlocked.error()));
    } else {
        engine::push_log_line(*running, engine::failure_log_text(unlocked.error()));
    }
    // Renewed before the first request, which would otherwise go to an address known to be out of
    // date. A refused renewal is no error here: the lease is returned as it stands and send_probe
    // tries its address.
    if (lease && lease_expired(*lease, std::chrono::system_clock::now())) {
        auto renewing = renew_lease(lease, lease->generation, "has expired", running, cancel);
        if (const Renewal renewal = co_await std::move(renewing); renewal == Renewal::Stopped) {
            co_return std::unexpected(engine::DownloadFailure(net::fail::Cancelled{}));
        }
    }
    co_return lease;
}

// The first request as a download sends it, to the link or its source's address; an unlocked address that
// no longer serves the file is unlocked anew, as a download would.
asio::awaitable<std::expected<net::Resolved, engine::DownloadFailure>> send_probe(
    FirstRequestPlace& place, const EngineRequest& request, const net::Url& url,
    std::shared_ptr<UnlockLease>& lease, std::shared_ptr<RunningDownload> running) {
    const DownloadOptions& options = place.options;
    // The loop has no count of its own. It ends when a send succeeds, when it fails for a reason a
    // new address can't mend, or when renew_lease reports a stop or a refusal.
    for (;;) {
        // Read together with the address before the send, so the renewal below refers to the
        // address this request really used.
        const std::uint32_t generation = lease ? lease->generation : 0;
        const net::Url address = lease ? lease->source.address : url;
        // The item's own headers are for the link's host, never for an address a service handed out.
        const bool elsewhere = lease && address.host() != url.host();
        net::HeaderPairs headers =
            first_request_headers(options, elsewhere ? net::HeaderPairs{} : request.headers);
        // The lease's headers are set last, on top of those from the options and the item.
        if (lease) {
            for (const auto& [name, value] : lease->source.headers) set_header(headers, name, value);
        }
        net::RequestOptions sending_options = first_request_options(options);
        sending_options.retry_limit = std::min(sending_options.retry_limit, kProbeRetries);
        FirstSend send{address, std::move(headers), std::move(sending_options),
                       !options.extras.mime.has_value(), false};
        auto sending = send_first_request(place, std::move(send));
        auto sent = co_await std::move(sending);
        // Without a lease there is nothing to renew, so the outcome is returned as it is, success
        // or failure.
        if (sent || !lease || !calls_for_reunlock(sent.error())) co_return sent;
        auto renewing = renew_lease(lease, generation, reunlock_reason(sent.error()), running, place.cancel);
        const Renewal renewal = co_await std::move(renewing);
        if (renewal == Renewal::Stopped)
            co_return std::unexpected(engine::DownloadFailure(net::fail::Cancelled{}));
        // The caller gets the failure of the request itself, passed through without_new_address,
        // as the renewal brought no address to try.
        if (renewal == Renewal::Refused)
            co_return std::unexpected(without_new_address(std::move(sent.error())));
    }
}

// What the answer tells of the file, with the answer kept open for a download to go on reading.
FirstAnswer first_answer_of(const net::Url& url, net::Resolved answer, std::shared_ptr<DownloadClient> client,
                            asio::strand<asio::any_io_executor> strand, const RunningDownload& running) {
    // The fields are copied out of `answer` before it is moved into the hold at the end, so a new
    // field must be read above that move. The size has to be known before the range support, which
    // is judged with it.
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
    // A steady clock, so the answer's age can be measured even if the system time is changed.
    out.taken_at = std::chrono::steady_clock::now();
    out.log = log_texts(running);
    // From here on the connection's answer belongs to the hold, together with the client and
    // strand needed to go on reading it.
    out.open = std::make_shared<FirstAnswerHold>(OpenFirstAnswer{std::move(answer), client, strand});
    return out;
}

asio::awaitable<std::expected<FirstAnswer, engine::DownloadFailure>> probe(
    asio::strand<asio::any_io_executor> strand, EngineRequest request, net::Url url,
    platform::CancelToken cancel) {
    DownloadOptions& options = request.options;
    auto running = std::make_shared<RunningDownload>();
    // One server record is shared by this client and by those the factory below makes, so what
    // they learn ends up in the same place.
    running->server = std::make_shared<net::ServerInfo>();
    auto unlocking = probe_link_source(options, url, running, cancel);
    auto unlocked = co_await std::move(unlocking);
    if (!unlocked) co_return std::unexpected(std::move(unlocked.error()));
    std::shared_ptr<UnlockLease> lease = std::move(*unlocked);
    auto client = std::make_shared<DownloadClient>(strand, client_settings(options), running->server);
    FirstRequestPlace place{client,
                            options,
                            *running,
                            cancel,
                            request.runtime,
                            [strand, server = running->server](const DownloadOptions& chosen) {
                                // Other options mean another client, but on the same strand, so
                                // its work stays in sequence with the rest of the probe.
                                return std::make_shared<DownloadClient>(strand, client_settings(chosen),
                                                                        server);
                            },
                            [running](std::string text) { engine::push_log_line(*running, std::move(text)); },
                            nullptr,
                            {}};
    // A browser-like client is made only when the options and the link call for one; failing to
    // make it fails the probe before anything is sent to the link.
    if (sends_as_browser(options, url)) {
        auto made = browser_like_client(strand, options, url);
        if (!made) co_return std::unexpected(std::move(made.error()));
        place.browser = std::move(*made);
    }
    auto sending = send_probe(place, request, url, lease, running);
    auto sent = co_await std::move(sending);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    FirstAnswer out = first_answer_of(url, std::move(*sent), client, strand, *running);
    // Taken after the send, because send_probe may renew the lease, and the choice in `place` is
    // settled there as well.
    out.lease = std::move(lease);
    out.chosen = place.chosen;
    co_return out;
}

}  // namespace

asio::awaitable<std::expected<FirstAnswer, engine::DownloadFailure>> inspect_download(
    EngineRequest request, net::Url url, platform::CancelToken cancel) {
    // A new strand over the caller's executor for each probe, so parallel probes don't wait for
    // one another.
    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    // The coroutine does not start until it is spawned below; its arguments are moved into its
    // frame, so it needs nothing from this one. The caller resumes on its own executor when the
    // probe is done.
    auto probing = probe(strand, std::move(request), std::move(url), std::move(cancel));
    co_return co_await asio::co_spawn(strand, std::move(probing), asio::use_awaitable);
}

}  // namespace kzo::engine
