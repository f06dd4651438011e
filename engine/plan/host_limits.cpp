/*
 * Keeps one mutex-guarded map from a lower-cased "host:port" key to a connection limit and the
 * steady time at which it was learnt. A write sweeps out old entries before it stores its own,
 * while the two readers check the age themselves and leave the map unchanged. An expired entry can
 * therefore stay in memory until the next write, but it is not reported.
 */
#include "engine/plan/host_limits.hpp"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

struct Memory {
    std::mutex mutex;
    std::map<std::string, std::pair<std::uint32_t, platform::Clock::SteadyTime>, std::less<>> hosts;
};

std::string key(std::string_view host, std::uint16_t port) {
    return platform::to_ascii_lower(host) + ":" + std::to_string(port);
}

Memory& memory() {
    // Process-wide: a limit one download learnt from a host holds for every download from it.
    static Memory m;
    return m;
}

}  // namespace

void remember_host_limit(std::string_view host, std::uint16_t port, std::uint32_t n,
                         const platform::Clock& clock) {
    auto& m = memory();
    const auto now = clock.steady_now();
    std::lock_guard lock(m.mutex);
    // Old entries go on every write, so the table stays as small as the hosts of the last minutes.
    std::erase_if(m.hosts, [&](const auto& entry) { return now - entry.second.second >= kHostLimitMemory; });
    m.hosts.insert_or_assign(key(host, port), std::pair(n, now));
}

std::optional<std::uint32_t> remembered_host_limit(std::string_view host, std::uint16_t port,
                                                   const platform::Clock& clock) {
    auto& m = memory();
    const auto now = clock.steady_now();
    std::lock_guard lock(m.mutex);
    const auto found = m.hosts.find(key(host, port));
    // The edge is the same as in the sweep: an entry aged exactly kHostLimitMemory no longer
    // counts.
    if (found == m.hosts.end() || now - found->second.second >= kHostLimitMemory) return std::nullopt;
    return found->second.first;
}

std::vector<std::pair<std::string, std::uint32_t>> learned_host_limits(const platform::Clock& clock) {
    auto& m = memory();
    const auto now = clock.steady_now();
    std::lock_guard lock(m.mutex);
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (const auto& [k, entry] : m.hosts) {
        if (now - entry.second >= kHostLimitMemory) continue;
        // Cuts at the last colon, since the host may hold colons of its own: "::1:443" gives
        // "::1". A host known on two ports appears twice under the same name.
        out.emplace_back(k.substr(0, k.rfind(':')), entry.first);
    }
    return out;
}

void forget_host_limits() {
    auto& m = memory();
    std::lock_guard lock(m.mutex);
    m.hosts.clear();
}

}  // namespace kzo::engine
