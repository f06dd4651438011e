/*
 * Keeps a run's unlocked address working by asking the link source for a new one when a request to
 * the old one fails. The predicates judge whether a failure or an expiry blames the address, and
 * `renew_lease` then does the asking. Requests pass the generation they used, so several that fail
 * on one address lead to one new unlock. The lease has no lock: its callers must share a strand,
 * and `busy` holds others back while a re-unlock is suspended.
 */
#include "engine/request/unlock_lease.hpp"

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/http/request.hpp"
#include "engine/request/send_request.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::engine {

namespace {

using Clock = std::chrono::steady_clock;

void log_line(const std::shared_ptr<RunningDownload>& running, std::string text) {
    kzo::log::info("kzo_engine::task", text);
    if (running) engine::push_log_line(*running, std::move(text));
}

// Ends the lease's running re-unlock however the coroutine leaves, waking those that wait for it.
struct EndRenewal {
    UnlockLease& lease;
    ~EndRenewal() {
        // Cleared before the token fires, so a woken waiter finds the lease free and does not wait
        // on a token that has already fired.
        lease.busy = false;
        lease.done.cancel();
    }
};

}  // namespace

std::shared_ptr<UnlockLease> make_unlock_lease(std::shared_ptr<LinkUnlocker> unlocker, net::Url link,
                                               LinkSource source, ReunlockLimits limits,
                                               std::uint32_t retry_limit) {
    auto lease = std::make_shared<UnlockLease>();
    lease->unlocker = std::move(unlocker);
    lease->link = std::move(link);
    lease->source = std::move(source);
    lease->limits = limits;
    lease->retry_limit = retry_limit;
    // The first unlock counts for the gap too, so an address that fails at once is not replaced at
    // once.
    lease->unlocked_at = Clock::now();
    lease->done.cancel();
    return lease;
}

bool calls_for_reunlock(const engine::DownloadFailure& error) {
    // A status is decided by its code alone: a 500 returns false here without a look at the kinds
    // below.
    if (const auto* status = error.get<net::fail::Status>()) {
        const auto code = status->code;
        return code == 401 || code == 403 || code == 404 || code == 410;
    }
    const auto kind = error.kind();
    return kind == FailureKind::GotWebPage || kind == FailureKind::LinkExpired ||
           kind == FailureKind::NotTheFile;
}

bool calls_for_reunlock_after_retries(const engine::DownloadFailure& error) {
    return calls_for_reunlock(error) || engine::is_retryable(error);
}

bool lease_expired(const UnlockLease& lease, std::chrono::system_clock::time_point now) {
    // Without an `expires` the lease does not expire by time; the exact moment of expiry already
    // counts as expired.
    return lease.source.expires && *lease.source.expires <= now;
}

bool can_reunlock(const UnlockLease& lease) {
    // With a count of 3, re-unlocks start while `used` is 0, 1 or 2; a count of 0 allows none.
    return !lease.refused && lease.used < lease.limits.count;
}

std::string reunlock_reason(const engine::DownloadFailure& error) {
    return "stopped working (" + engine::failure_log_text(error) + ")";
}

engine::DownloadFailure without_new_address(engine::DownloadFailure error) {
    if (const auto* status = error.get<net::fail::Status>(); status && status->code == 410) {
        return engine::DownloadFailure(engine::fail::LinkExpired{});
    }
    return error;
}

asio::awaitable<Renewal> renew_lease(std::shared_ptr<UnlockLease> lease, std::uint32_t seen, std::string why,
                                     std::shared_ptr<RunningDownload> running, platform::CancelToken cancel) {
    // A loop, because several waiters wake together and the first may start another re-unlock. The
    // token is copied since that one replaces `lease->done`.
    while (lease->busy) {
        auto done = lease->done;
        auto waiting = done.wait();
        co_await std::move(waiting);
        if (cancel.is_cancelled()) co_return Renewal::Stopped;
    }
    if (cancel.is_cancelled()) co_return Renewal::Stopped;
    // A request that failed on generation 0 while the lease is at 1 only has to use the new
    // address; no re-unlock is spent.
    if (lease->generation != seen) co_return Renewal::Renewed;
    const std::string service = lease->unlocker->service_name();
    if (!can_reunlock(*lease)) {
        if (!lease->refused && !lease->spent_logged) {
            lease->spent_logged = true;
            log_line(running, "The unlocked address " + why + "; " + service + " was asked again " +
                                  std::to_string(lease->used) + " times already");
        }
        co_return Renewal::Refused;
    }
    // No suspension lies between the `busy` check and this line, so two callers cannot both start.
    // The use is counted before asking, so a stopped or failed attempt spends one too.
    lease->busy = true;
    lease->done = cancel.child();
    EndRenewal end{*lease};
    ++lease->used;
    log_line(running, "The unlocked address " + why + "; asking " + service + " again");
    // A source is not asked more often than the gap allows, however fast its addresses fail.
    const auto since = Clock::now() - lease->unlocked_at;
    // With a gap of 30 s and the last unlock 10 s ago, this sleeps 20 s.
    if (since < lease->limits.gap) {
        auto sleeping = platform::sleep_for(lease->limits.gap - since, cancel);
        if (!co_await std::move(sleeping)) co_return Renewal::Stopped;
    }
    auto unlocking = unlock_link(lease->unlocker, lease->link, running, cancel, lease->retry_limit);
    auto unlocked = co_await std::move(unlocking);
    lease->unlocked_at = Clock::now();
    if (!unlocked) {
        // A cancellation leaves `refused` unset, so a later caller may ask again; any other
        // failure closes the lease to further asking.
        if (unlocked.error().kind() == FailureKind::Cancelled) co_return Renewal::Stopped;
        lease->refused = true;
        log_line(running, engine::failure_log_text(unlocked.error()));
        co_return Renewal::Refused;
    }
    if (!unlocked->unlocked) {
        lease->refused = true;
        log_line(running, service + " no longer unlocks the link");
        co_return Renewal::Refused;
    }
    // Source and generation change without a suspension between them, so no request can pair the
    // new number with the old address.
    lease->source = std::move(*unlocked);
    ++lease->generation;
    co_return Renewal::Renewed;
}

}  // namespace kzo::engine
