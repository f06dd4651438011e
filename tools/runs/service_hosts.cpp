/*
 * Keeps one set of host names for the whole process behind a mutex and tests addresses against it.
 * Readers get a copy, so the lock is not held while hosts are compared.
 */
#include "tools/runs/service_hosts.hpp"

#include <mutex>

#include "engine/net/addresses/url.hpp"
#include "platform/text/text.hpp"

namespace kzo::tools {

namespace {
struct Slot {
    std::mutex mutex;
    VideoServiceNames names;
};
Slot& slot() {
    // Process-wide: fixed names, replaced only by tests that serve stand-ins on loopback.
    static Slot s;
    return s;
}
}  // namespace

VideoServiceNames video_service_names() {
    std::lock_guard lock(slot().mutex);
    return slot().names;
}

void set_video_service_names(VideoServiceNames names) {
    std::lock_guard lock(slot().mutex);
    slot().names = std::move(names);
}

bool is_video_service_host(std::string_view address) {
    auto url = net::Url::parse(address);
    if (!url || url->host().empty()) return false;
    std::string host = platform::to_ascii_lower(url->host());
    while (!host.empty() && host.back() == '.') host.pop_back();
    // The dot check keeps matches on label borders: "m.youtube.com" passes for "youtube.com",
    // "notyoutube.com" does not. The loop keeps the returned copy alive until it ends.
    for (const std::string& service : video_service_names().hosts)
        if (host == service || (host.size() > service.size() && host.ends_with(service) &&
                                host[host.size() - service.size() - 1] == '.'))
            return true;
    return false;
}

}  // namespace kzo::tools
