/*
 * Turns what is known about a server into the record a download keeps; an address or time that is
 * missing stays at its default.
 */
#include "app/core/view/list/server_facts.hpp"

#include <chrono>
#include <limits>

namespace kzo::geo {

model::ServerFacts server_facts_from(const net::ServerDetails& details) {
    model::ServerFacts facts;
    if (details.ip) facts.ip = details.ip->to_string();
    if (details.rtt) {
        using Ms = std::chrono::duration<std::uint64_t, std::milli>;
        // The cast below counts in an unsigned type, where a negative time would wrap to a huge
        // one.
        const auto rtt = std::max(*details.rtt, std::chrono::steady_clock::duration::zero());
        const std::uint64_t ms = std::chrono::duration_cast<Ms>(rtt).count();
        facts.rtt_ms = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(ms, std::numeric_limits<std::uint32_t>::max()));
    }
    facts.proxied = details.proxied;
    facts.cdn = details.cdn;
    return facts;
}

}  // namespace kzo::geo
