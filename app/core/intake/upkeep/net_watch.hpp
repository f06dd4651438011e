#pragma once
// The watch over the network adapter the user bound every connection to: a thread that resolves the
// adapter setting against the computer's adapters once a second, and the binding the owning thread reads
// each pass. A change wakes the owner, which stops and later restarts the running downloads.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {

// The computer's adapters now; list_adapters unless a test gives others.
using AdapterLister = std::function<std::vector<net::Adapter>()>;

// True when two bindings differ: another kind, another text, or a bound adapter with another name, label,
// index, address or loopback flag.
bool binding_changed(const net::AdapterBinding& a, const net::AdapterBinding& b);

// The setting resolved now. A blank setting is none and lists no adapters.
net::AdapterBinding binding_for_setting(std::string_view setting, const AdapterLister& lister = {});

// What the watch writes after "network adapter: " for a changed binding of `setting`.
std::string binding_log_text(const net::AdapterBinding& binding, std::string_view setting);

class NetWatch {
  public:
    explicit NetWatch(AdapterLister lister = {}, const platform::Clock& clock = platform::default_clock());
    // Stops the thread and waits for it.
    ~NetWatch();
    NetWatch(const NetWatch&) = delete;
    NetWatch& operator=(const NetWatch&) = delete;

    // The current binding for `setting`; a changed setting is resolved at once. The first call starts the
    // "netwatch" thread; the first wake handle given is the one kept.
    net::AdapterBinding watch(std::string_view setting, const std::function<void()>& wake);
    // One pass of the thread: resolves the setting again and, when the binding changed, logs it, keeps it
    // and wakes the owner. The thread calls it once a second.
    void recheck();
    bool started() const;

    struct State;

  private:
    std::shared_ptr<State> state_;
    platform::CancelToken stop_;
    std::thread thread_;
};

// The binding the owning thread reads each pass (see NetWatch::watch).
net::AdapterBinding watch_adapter(NetWatch& watch, std::string_view setting,
                                  const std::function<void()>& wake);

}  // namespace kzo::app
