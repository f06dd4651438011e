#pragma once
// The address a link source unlocked, for as long as a run uses it. When it stops working (a refusal, a
// gone file, its expiry) the run asks the source again, a few times and not too often, and every request
// after that goes to the new address.

#include <asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/failure/download_failure.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/failure.hpp"
#include "engine/request/link_source.hpp"
#include "engine/request/options.hpp"
#include "engine/request/running.hpp"
#include "platform/runtime/cancel_token.hpp"

namespace kzo::engine {

// Lives on one strand: the run's steps and connections share it without a lock.
struct UnlockLease {
    std::shared_ptr<LinkUnlocker> unlocker;
    net::Url link;      // what the source is asked for: the download's own link
    LinkSource source;  // the address in use
    ReunlockLimits limits;
    std::uint32_t retry_limit = 0;  // for the source's faults that name a wait
    std::uint32_t generation = 0;   // which address: requests remember the one they went to
    std::uint32_t used = 0;         // re-unlocks so far
    std::chrono::steady_clock::time_point unlocked_at{};
    bool busy = false;     // a re-unlock runs (or waits out the gap)
    bool refused = false;  // the source would not give a new address: it is not asked again
    bool spent_logged = false;
    platform::CancelToken done;  // fires when the running re-unlock ends
};

// A lease on the unlocked `source` (an address the source gave), just unlocked.
std::shared_ptr<UnlockLease> make_unlock_lease(std::shared_ptr<LinkUnlocker> unlocker, net::Url link,
                                               LinkSource source, ReunlockLimits limits,
                                               std::uint32_t retry_limit);

// A failure of a request to the unlocked address that says the address no longer serves the file.
bool calls_for_reunlock(const engine::DownloadFailure& error);
// The same, or a failure worth retrying whose retries are used up (the address may have gone bad quietly).
bool calls_for_reunlock_after_retries(const engine::DownloadFailure& error);
// The address's `expires` has passed.
bool lease_expired(const UnlockLease& lease, std::chrono::system_clock::time_point now);
// The source may still be asked.
bool can_reunlock(const UnlockLease& lease);

enum class Renewal {
    Renewed,  // a newer address than the failed one is in place (asked now, or by another request meanwhile)
    Refused,  // none can be had: the re-unlocks are used up, or the source refused
    Stopped,  // the token fired
};

// After a request to address `seen` (a generation) stopped working for `why` (a log text such as "has
// expired"): logs the re-unlock, waits out the gap since the last unlock and asks the source. Callers that
// come while one runs wait for its end instead of asking too. The source's status goes into `running`.
asio::awaitable<Renewal> renew_lease(std::shared_ptr<UnlockLease> lease, std::uint32_t seen, std::string why,
                                     std::shared_ptr<RunningDownload> running, platform::CancelToken cancel);

// Why the failure calls for a re-unlock, for the log line.
std::string reunlock_reason(const engine::DownloadFailure& error);
// The failure that stands when no new address can be had: a 410 says the unlocked link expired.
engine::DownloadFailure without_new_address(engine::DownloadFailure error);

}  // namespace kzo::engine
