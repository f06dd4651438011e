/*
 * Turns an adapter setting into a binding and keeps it current from a background thread, so the
 * owning thread mostly reads a stored value instead of listing adapters itself. Owner and thread
 * meet in one mutex-guarded record: the owner's calls set the wanted setting, and the thread's
 * passes resolve it again and replace the binding when it differs. The wake handle runs on the
 * watch thread, after the lock is released.
 */
#include "app/core/intake/upkeep/net_watch.hpp"

#include <mutex>
#include <optional>

#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {
namespace {

constexpr std::string_view kLogTarget = "kzo_app::netwatch";
constexpr std::chrono::seconds kWatchEvery{1};

template <class Address>
std::string optional_address(const std::optional<Address>& address) {
    return address ? "Some(" + address->to_string() + ")" : std::string("None");
}

}  // namespace

// The mutex guards wanted, binding, wake and started. The lister and the clock are set in the
// constructor and only read afterwards, so the thread uses them without the lock; the lister can
// therefore run on both threads at once, and the clock, held by address, must outlive the watch.
struct NetWatch::State {
    AdapterLister lister;
    const platform::Clock* clock = nullptr;
    std::mutex mutex;
    std::string wanted;
    net::AdapterBinding binding;
    std::function<void()> wake;
    bool started = false;
};

bool binding_changed(const net::AdapterBinding& a, const net::AdapterBinding& b) {
    const net::BoundAdapter* left = a.as_bound();
    const net::BoundAdapter* right = b.as_bound();
    if (left && left == right) return false;  // one shared record
    return !(a == b);
}

net::AdapterBinding binding_for_setting(std::string_view setting, const AdapterLister& lister) {
    if (platform::trim_unicode_space(setting).empty()) return net::AdapterBinding::none();
    return net::resolve_adapter(setting, lister ? lister() : net::list_adapters());
}

std::string binding_log_text(const net::AdapterBinding& binding, std::string_view setting) {
    if (binding.is_none()) return "any";
    if (binding.as_named()) return std::string(setting) + " down";
    const net::BoundAdapter& bound = *binding.as_bound();
    return bound.name + " " + optional_address(bound.ipv4) + " " + optional_address(bound.ipv6);
}

NetWatch::NetWatch(AdapterLister lister, const platform::Clock& clock) : state_(std::make_shared<State>()) {
    state_->lister = std::move(lister);
    state_->clock = &clock;
}

NetWatch::~NetWatch() {
    // Cancelling ends the timed wait. The join has to finish before the members go, because the
    // thread works through this object; the wake handle must therefore not destroy the watch.
    stop_.cancel();
    if (thread_.joinable()) thread_.join();
}

net::AdapterBinding NetWatch::watch(std::string_view setting, const std::function<void()>& wake) {
    std::lock_guard lock(state_->mutex);
    // The wanted text starts out empty, so the started test is what gets a blank setting resolved
    // on the first call.
    if (setting != state_->wanted || !state_->started) {
        state_->wanted = std::string(setting);
        state_->binding = binding_for_setting(setting, state_->lister);
    }
    if (!state_->wake && wake) state_->wake = wake;
    if (!state_->started) {
        // Set before the thread is made, so a failed start is not tried again on the next pass.
        state_->started = true;
        // A thread that cannot start leaves the binding to follow setting changes only.
        try {
            thread_ = std::thread([this] {
                platform::set_thread_name("netwatch");
                while (state_->clock->wait_for(kWatchEvery, stop_)) recheck();
            });
        } catch (const std::system_error&) {
        }
    }
    return state_->binding;
}

void NetWatch::recheck() {
    std::string wanted;
    {
        std::lock_guard lock(state_->mutex);
        wanted = state_->wanted;
    }
    // Listing the adapters is a system call: never under the lock the owner takes each pass.
    net::AdapterBinding fresh = binding_for_setting(wanted, state_->lister);
    // Copied out and called without the lock, since a handle that calls watch() would otherwise
    // lock the same mutex twice.
    std::function<void()> wake;
    {
        std::lock_guard lock(state_->mutex);
        // A setting changed meanwhile was resolved by watch() already.
        if (state_->wanted != wanted || !binding_changed(state_->binding, fresh)) return;
        log::info(kLogTarget, "network adapter: " + binding_log_text(fresh, wanted));
        state_->binding = std::move(fresh);
        wake = state_->wake;
    }
    if (wake) wake();
}

bool NetWatch::started() const {
    std::lock_guard lock(state_->mutex);
    return state_->started;
}

net::AdapterBinding watch_adapter(NetWatch& watch, std::string_view setting,
                                  const std::function<void()>& wake) {
    return watch.watch(setting, wake);
}

}  // namespace kzo::app
