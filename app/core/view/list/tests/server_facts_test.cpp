// The facts a download keeps of its server: the address in its usual text form, the connect time in whole
// milliseconds (truncated, and held at 2^32 - 1 ms rather than wrapping round), the CDN and the proxy flag.

#include "app/core/view/list/server_facts.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace kzo::geo {
namespace {

using namespace std::chrono_literals;

TEST(ServerFacts, TheConnectTimeIsInWholeMillisecondsAndSaturates) {
    const struct {
        std::chrono::steady_clock::duration rtt;
        std::uint32_t ms;
    } cases[] = {
        {0ns, 0},
        {999'999ns, 0},
        {1ms, 1},
        {42'900'000ns, 42},
        {std::chrono::milliseconds(4'294'967'295), 4'294'967'295u},
        {std::chrono::milliseconds(4'294'967'296), 4'294'967'295u},  // would wrap round to 0
        {std::chrono::hours(24 * 365 * 200), 4'294'967'295u},
        {-5ms, 0},
    };
    for (const auto& c : cases) {
        net::ServerDetails d;
        d.rtt = c.rtt;
        EXPECT_EQ(server_facts_from(d).rtt_ms, c.ms) << c.rtt.count();
    }
}

TEST(ServerFacts, TheAddressCdnAndProxyAreCopied) {
    net::ServerDetails d;
    EXPECT_EQ(server_facts_from(d), model::ServerFacts{}) << "nothing known, nothing made up";
    d.ip = asio::ip::make_address("2001:db8::1");
    d.cdn = "Cloudflare";
    d.proxied = true;
    const model::ServerFacts facts = server_facts_from(d);
    EXPECT_EQ(facts.ip, "2001:db8::1");
    EXPECT_EQ(facts.cdn, "Cloudflare");
    EXPECT_TRUE(facts.proxied);
    EXPECT_FALSE(facts.rtt_ms);
    d.ip = asio::ip::make_address("192.0.2.7");
    EXPECT_EQ(server_facts_from(d).ip, "192.0.2.7");
}

}  // namespace
}  // namespace kzo::geo
