/*
 * Turns the settings' debrid accounts into live ones and hands out unlockers for links. refresh()
 * compares a hash and the network route with the last ones and, on a change, replaces client and
 * accounts and spawns a fetch of their host lists. That fetch, waiting unlocks and the run share
 * one Fetches record, held by shared_ptr because the coroutines may outlast the run. Its
 * generation tells the newest fetch from an outdated one, and its pending flag says whether lists
 * are still awaited. Where both mutexes are needed, mutex_ is taken before the one in Fetches.
 */
#include "app/core/debrid/debrid_run.hpp"

#include <asio/this_coro.hpp>

#include <algorithm>
#include <shared_mutex>
#include <utility>

#include "debrid/lib/hosts.hpp"
#include "debrid/lib/unlock.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::app";

// The closing 0xff marks where a text ends, so that "ab" then "c" hashes differently from "a" then
// "bc"; UTF-8 text holds no such byte. The unsigned char matters: a negative signed one would
// spread its sign over the upper bits of the hash.
std::uint64_t mix(std::uint64_t hash, std::string_view text) {
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;  // FNV-1a
    return (hash ^ 0xff) * 1099511628211ull;
}

}  // namespace

std::uint64_t debrid_fingerprint(const std::vector<debrid::AccountConfig>& configs,
                                 const engine::DownloadOptions& options) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const debrid::AccountConfig& c : configs) {
        hash = mix(hash, std::to_string(c.id));
        hash = mix(hash, debrid::variant_name(c.service));
        hash = mix(hash, debrid::credential_to_text(c.credential));
    }
    const net::ConnectionSettings& connection = options.connection;
    hash = mix(hash, connection.ca_file);
    // The slash keeps the two numbers apart: without it 1 and 23 would read like 12 and 3.
    hash = mix(hash, std::to_string(connection.connect_timeout.count()) + "/" +
                         std::to_string(connection.read_timeout.count()));
    return hash;
}

DebridRun::DebridRun(std::shared_ptr<platform::Runtime> runtime, debrid::DebridEndpoints endpoints,
                     const platform::Clock& clock, debrid::Sleeper sleeper)
    : runtime_(std::move(runtime)),
      endpoints_(std::move(endpoints)),
      clock_(clock),
      sleeper_(std::move(sleeper)) {}

// The tokens handed out as arrived are children of stop_, so this one call wakes the unlocks that
// wait for host lists as well as a fetch task sleeping before its retry.
DebridRun::~DebridRun() {
    stop_.cancel();
}

void DebridRun::refresh(const model::Settings& settings,
                        const std::shared_ptr<const engine::NetworkOptions>& network) {
    std::vector<debrid::AccountConfig> configs = debrid::debrid_configs(settings);
    const engine::DownloadOptions options = engine::download_options_from(*network);
    const std::uint64_t fingerprint = debrid_fingerprint(configs, options);
    std::uint64_t generation = 0;
    platform::CancelToken replaced;
    {
        std::lock_guard lock(mutex_);
        // The way to the services: a certificate the user allowed, or another DNS choice, makes a new client
        // as a new proxy does.
        const bool same_route = route_ && route_->proxy == network->proxy &&
                                route_->adapter == network->adapter && route_->dns == network->dns &&
                                route_->allowed_certs == network->allowed_certs;
        // Unchanged accounts keep their client, their host lists and a fetch under way. The first
        // call gets past this line even without accounts, since route_ is still null.
        if (fingerprint_ == fingerprint && same_route) return;
        fingerprint_ = fingerprint;
        route_ = network;
        client_ = debrid::build_debrid_client(endpoints_, options, clock_, sleeper_);
        debrid::set_debrid_accounts(accounts_, configs, client_);
        std::lock_guard fetch_lock(fetches_->mutex);
        // From here a fetch of older accounts no longer matches: if fetch 1 ends after this made
        // the generation 2, it counts itself as done but leaves pending set for fetch 2.
        generation = ++fetches_->generation;
        // Set only when a task will follow to clear it; with no accounts or no runtime a start
        // would otherwise wait out the whole of kHostsWait.
        fetches_->pending = !configs.empty() && runtime_;
        replaced = std::exchange(fetches_->arrived, stop_.child());
    }
    // Whoever waited for the lists of the accounts before looks again, at these.
    replaced.cancel();
    if (!configs.empty()) start_fetch(generation);
}

namespace {

asio::awaitable<void> fetch_task(std::shared_ptr<DebridRun::Fetches> fetches, debrid::DebridAccounts accounts,
                                 std::uint64_t mine, debrid::Sleeper sleeper, platform::CancelToken stop) {
    for (;;) {
        auto fetching = debrid::fetch_hosters(accounts);
        auto failed = co_await std::move(fetching);
        platform::CancelToken arrived;
        {
            std::lock_guard lock(fetches->mutex);
            ++fetches->done;
            // A failed fetch clears pending too, so starts go on with the lists there are and do
            // not wait through the ten minutes before the next try.
            if (fetches->generation == mine) {
                fetches->pending = false;
                arrived = fetches->arrived;
            }
        }
        // Both calls come after the mutex is released, so a woken waiter can take it at once: the
        // first is for threads in wait_for_hosts, the second for coroutines in hosts_arrived.
        fetches->changed.notify_all();
        arrived.cancel();
        if (!failed || stop.is_cancelled()) co_return;
        log::warn(kLogTarget, "debrid host lists: " + debrid::debug_text(*failed));
        auto sleeping = sleeper(kHostsRetry, stop);
        if (!co_await std::move(sleeping)) co_return;
        std::lock_guard lock(fetches->mutex);
        if (fetches->generation != mine) co_return;  // newer accounts have a fetch of their own
    }
}

// Until the host lists of the accounts set last arrived, the run stopped, the download was stopped or
// kHostsWait ran out.
asio::awaitable<void> hosts_arrived(std::shared_ptr<DebridRun::Fetches> fetches, platform::CancelToken stop,
                                    platform::CancelToken cancel) {
    // Fixed once for the whole wait: accounts replaced after 20 of the 30 seconds leave 10 for the
    // lists of the new ones.
    const auto deadline = std::chrono::steady_clock::now() + kHostsWait;
    for (;;) {
        platform::CancelToken arrived;
        {
            std::lock_guard lock(fetches->mutex);
            if (!fetches->pending) co_return;
            // Read under the same lock as pending, so an arrival cannot slip by: a fetch that ends
            // right after this cancels the very token waited on.
            arrived = fetches->arrived;
        }
        auto waiting = arrived.wait_until(deadline);
        // True means the deadline passed. Otherwise the token woke it, which may only mean newer
        // accounts, so the loop reads pending again.
        if (co_await std::move(waiting)) co_return;
        const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
        // Needed before the next round: after a stop the token stays cancelled while pending can
        // still be true, and the loop would spin.
        if (stop.is_cancelled() || cancel.is_cancelled() ||
            state.cancelled() != asio::cancellation_type::none)
            co_return;
    }
}

// The services of the accounts, for the status of an unlock that still waits for their host lists.
std::string services_of(const debrid::DebridAccounts& accounts) {
    std::vector<std::string_view> names;
    std::shared_lock lock(accounts.accounts->mutex);
    for (const auto& account : accounts.accounts->list) {
        const std::string_view name = debrid::display_name(account->service);
        if (std::ranges::find(names, name) == names.end()) names.push_back(name);
    }
    std::string text;
    for (std::string_view name : names) text += (text.empty() ? "" : " / ") + std::string(name);
    return text;
}

// A start's unlocker while the host lists of just-set accounts are on their way: its unlock waits for
// them on the runtime, so the start itself never waits, then goes through the account that serves the
// link, or leaves the link alone.
class HostsAwaitingUnlocker final : public engine::LinkUnlocker {
  public:
    HostsAwaitingUnlocker(std::shared_ptr<DebridRun::Fetches> fetches, debrid::DebridAccounts accounts,
                          platform::CancelToken stop)
        : fetches_(std::move(fetches)),
          accounts_(std::move(accounts)),
          stop_(std::move(stop)),
          services_(services_of(accounts_)) {}

    std::string debug_text() const override {
        const auto found = resolved();
        return "HostsAwaitingUnlocker(" + (found ? found->debug_text() : std::string("waiting")) + ")";
    }
    std::string service_name() const override {
        const auto found = resolved();
        return found ? found->service_name() : services_;
    }
    asio::awaitable<engine::UnlockOutcome> unlock(net::Url link, std::shared_ptr<engine::UnlockStatus> status,
                                                  platform::CancelToken cancel) override {
        std::shared_ptr<engine::LinkUnlocker> found = resolved();
        if (!found) {
            auto waiting = hosts_arrived(fetches_, stop_, cancel);
            co_await std::move(waiting);
            if (cancel.is_cancelled()) co_return engine::NotHandled{};
            found = debrid::find_unlocker(accounts_, link);
            if (!found) co_return engine::NotHandled{};
            // Stored before the unlock begins, so service_name() already names the one service
            // while it works. The lock ends with this block and is not held across the co_await
            // below.
            std::lock_guard lock(mutex_);
            found_ = found;
        }
        auto unlocking = found->unlock(std::move(link), std::move(status), std::move(cancel));
        co_return co_await std::move(unlocking);
    }
    engine::CatalogueMessage unlocked_note(const engine::UnlockedLink& link) const override {
        const auto found = resolved();
        return found ? found->unlocked_note(link) : engine::CatalogueMessage{};
    }

  private:
    // Hands out a copy under the lock, since unlock() can store the unlocker on the runtime while
    // another thread asks for a name.
    std::shared_ptr<engine::LinkUnlocker> resolved() const {
        std::lock_guard lock(mutex_);
        return found_;
    }

    std::shared_ptr<DebridRun::Fetches> fetches_;
    debrid::DebridAccounts accounts_;
    platform::CancelToken stop_;
    std::string services_;
    mutable std::mutex mutex_;
    std::shared_ptr<engine::LinkUnlocker> found_;
};

}  // namespace

void DebridRun::start_fetch(std::uint64_t generation) {
    if (runtime_) runtime_->spawn(fetch_task(fetches_, accounts_, generation, sleeper_, stop_));
}

bool DebridRun::wait_for_hosts(std::chrono::steady_clock::duration limit) {
    std::unique_lock lock(fetches_->mutex);
    return fetches_->changed.wait_for(lock, limit, [this] { return !fetches_->pending; });
}

std::shared_ptr<engine::LinkUnlocker> DebridRun::find_unlocker(const model::Settings& settings,
                                                               const net::Url& address) {
    if (!settings.debrid_on) return nullptr;
    wait_for_hosts(kHostsWait);
    return debrid::find_unlocker(accounts_, address);
}

std::shared_ptr<engine::LinkUnlocker> DebridRun::unlocker_for(const model::Settings& settings,
                                                              const net::Url& address) {
    // The scheme is tested here because the waiting unlocker below is handed out before the
    // address is matched: a magnet link, say, gets null at once.
    if (!settings.debrid_on || (address.scheme() != "http" && address.scheme() != "https")) return nullptr;
    {
        std::lock_guard lock(fetches_->mutex);
        if (fetches_->pending) return std::make_shared<HostsAwaitingUnlocker>(fetches_, accounts_, stop_);
    }
    return debrid::find_unlocker(accounts_, address);
}

std::optional<DebridAccountFound> DebridRun::account_for(const model::Settings& settings,
                                                         const net::Url& address) const {
    if (!settings.debrid_on) return std::nullopt;
    const std::optional<debrid::AccountMatch> match = debrid::match_service_host(accounts_, address);
    if (!match) return std::nullopt;
    return DebridAccountFound{match->id, std::string(debrid::display_name(match->service))};
}

std::shared_ptr<debrid::DebridClient> DebridRun::client() const {
    // refresh() may swap the client meanwhile; the caller's copy keeps the old one alive.
    std::lock_guard lock(mutex_);
    return client_;
}

std::size_t DebridRun::fetches_done() const {
    // Counts failed and outdated fetches too, and each retry.
    std::lock_guard lock(fetches_->mutex);
    return fetches_->done;
}

}  // namespace kzo::app
