#include "engine/net/dns/lookup_runtime.hpp"

#include "platform/runtime/runtime.hpp"

namespace kzo::net {

LookupRuntime::LookupRuntime() = default;

LookupRuntime::LookupRuntime(platform::Runtime& borrowed) : borrowed_(&borrowed) {}

LookupRuntime::~LookupRuntime() {
    stop();
}

platform::Runtime* LookupRuntime::runtime() {
    std::lock_guard lock(mutex_);
    if (stopped_) return nullptr;
    if (borrowed_) return borrowed_;
    if (!owned_) {
        platform::RuntimeOptions options;
        options.name = "kzo-dns";
        options.threads = 1;
        options.blocking_name = "kzo-dns-sys";
        options.blocking_threads = 2;
        owned_ = std::make_unique<platform::Runtime>(std::move(options));
    }
    return owned_.get();
}

void LookupRuntime::stop() {
    platform::Runtime* running = nullptr;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        running = owned_.get();
    }
    // Kept, stopped, until this goes: a look-up that took the runtime just before may still post to it.
    if (running) running->stop();
}

}  // namespace kzo::net
