#pragma once
// The program's debrid accounts for its run: built from the settings' enabled accounts (their secrets read
// back as credentials), rebuilt when those or the connection options change, with the services' host lists
// fetched beside the loop. A failed fetch is tried again after ten minutes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/core/ports/core_ports.hpp"
#include "debrid/lib/accounts.hpp"
#include "debrid/lib/frame.hpp"
#include "debrid/lib/settings_accounts.hpp"
#include "engine/request/link_source.hpp"
#include "engine/request/options.hpp"
#include "engine/task/network_options.hpp"
#include "model/settings.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::app {

// Any 64-bit hash of what the accounts are built from (the proxy, adapter, DNS choice and allowed
// certificates are compared apart); never stored.
std::uint64_t debrid_fingerprint(const std::vector<debrid::AccountConfig>& configs,
                                 const engine::DownloadOptions& options);

inline constexpr auto kHostsRetry = std::chrono::minutes(10);
// The longest a start waits for the host lists of accounts that were just set.
inline constexpr auto kHostsWait = std::chrono::seconds(30);

class DebridRun {
  public:
    DebridRun(std::shared_ptr<platform::Runtime> runtime,
              debrid::DebridEndpoints endpoints = debrid::debrid_endpoints(),
              const platform::Clock& clock = platform::default_clock(),
              debrid::Sleeper sleeper = debrid::runtime_sleeper());
    ~DebridRun();
    DebridRun(const DebridRun&) = delete;
    DebridRun& operator=(const DebridRun&) = delete;

    // Rebuilds the accounts when the settings' accounts or the connection record's way to the services (its
    // proxy, adapter, DNS choice, allowed certificates) changed, and fetches their host lists.
    void refresh(const model::Settings& settings,
                 const std::shared_ptr<const engine::NetworkOptions>& network);
    // The unlocker of the account that serves the address, after the host lists of a change arrived (or the
    // wait ran out); null when none serves it or debrid is off. It blocks: never on the owning thread.
    std::shared_ptr<engine::LinkUnlocker> find_unlocker(const model::Settings& settings,
                                                        const net::Url& address);
    // The same without waiting, for the owning thread: while the host lists of a change are on their way,
    // an unlocker whose unlock awaits them (at most kHostsWait) on the runtime, then unlocks through the
    // account that serves the link or leaves it alone; null when debrid is off or no account serves it.
    std::shared_ptr<engine::LinkUnlocker> unlocker_for(const model::Settings& settings,
                                                       const net::Url& address);

    // The account that serves the address by the host lists there now (no wait), with its service's name;
    // none when none does or debrid is off.
    std::optional<DebridAccountFound> account_for(const model::Settings& settings,
                                                  const net::Url& address) const;

    const debrid::DebridAccounts& accounts() const { return accounts_; }
    std::shared_ptr<debrid::DebridClient> client() const;
    // How many host-list fetches have ended (tests wait for it).
    std::size_t fetches_done() const;

    // What the fetch task shares with the run; it may end after the run.
    struct Fetches {
        std::mutex mutex;
        std::condition_variable changed;
        std::uint64_t generation = 0;  // of the accounts set last
        bool pending = false;
        std::size_t done = 0;
        // Cancelled once the pending fetch ended, newer accounts were set or the run stopped.
        platform::CancelToken arrived;
    };

  private:
    void start_fetch(std::uint64_t generation);
    bool wait_for_hosts(std::chrono::steady_clock::duration limit);

    std::shared_ptr<platform::Runtime> runtime_;
    debrid::DebridEndpoints endpoints_;
    const platform::Clock& clock_;
    debrid::Sleeper sleeper_;
    debrid::DebridAccounts accounts_;
    std::shared_ptr<Fetches> fetches_ = std::make_shared<Fetches>();
    mutable std::mutex mutex_;
    std::optional<std::uint64_t> fingerprint_;
    // The connection record the client was built from; null before the first refresh.
    std::shared_ptr<const engine::NetworkOptions> route_;
    std::shared_ptr<debrid::DebridClient> client_;
    platform::CancelToken stop_;
};

}  // namespace kzo::app
