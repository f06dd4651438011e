#include "testing/netns.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool ip(const std::string& args) {
    return std::system(("ip " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// The first line `command` prints.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char line[256];
        if (std::fgets(line, sizeof line, p)) out = line;
        ::pclose(p);
    }
    return out;
}

}  // namespace

// Pids wrap many times in a test run: a namespace that a killed test left under a name made of its pid must
// not stop a later test process that got the same pid.
TEST(NetLab, NamespacesLeftUnderThisPidByAKilledTestDoNotStopTheLab) {
    kzo::testing::enter_fresh_network_namespace();
    KZO_SKIP_WITHOUT_NETNS();
    std::vector<std::string> left;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "kzoh" + std::to_string(getpid()) + "-" + std::to_string(i);
        if (ip("netns add " + name)) left.push_back(name);
    }
    {
        auto lab = kzo::testing::NetLab::create();
        ASSERT_TRUE(lab) << lab.error();
        for (int i = 0; i < 3; ++i) {
            auto host = (*lab)->add_host({"198.51.100." + std::to_string(20 + i) + "/24"});
            EXPECT_TRUE(host) << host.error();
        }
    }
    for (const auto& name : left) ip("netns del " + name);
}

// Hosts that learned the lab's hardware address before others joined must still reach it: a bridge that took
// a newcomer's lower address left a peer's replies to the test's own address undelivered for minutes.
TEST(NetLab, TheLabsHardwareAddressStaysAsHostsJoin) {
    kzo::testing::enter_fresh_network_namespace();
    KZO_SKIP_WITHOUT_NETNS();
    auto lab = kzo::testing::NetLab::create();
    ASSERT_TRUE(lab) << lab.error();
    const std::string bridge_address = "ip -br link show type bridge | awk '{print $3}'";
    auto first = (*lab)->add_host({"198.51.100.20/24"});
    ASSERT_TRUE(first) << first.error();
    // The first host learns it by sending the lab a datagram.
    ASSERT_TRUE(ip("netns exec " + *first + " bash -c \"echo x >/dev/udp/198.51.100.1/9\""));
    const std::string before = output_of(bridge_address);
    ASSERT_NE(before, "");
    // Thirty newcomers: one of them has a lower address than the first but once in 31 labs.
    for (int i = 0; i < 30; ++i) {
        auto host = (*lab)->add_host({"198.51.100." + std::to_string(21 + i) + "/24"});
        ASSERT_TRUE(host) << host.error();
    }
    EXPECT_EQ(output_of(bridge_address), before);
    const std::string known =
        output_of("ip netns exec " + *first + " ip neigh show 198.51.100.1 | awk '{print $5}'");
    EXPECT_EQ(known, before);
}
