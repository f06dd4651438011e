#include "testing/netns.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool ip(const std::string& args) {
    return std::system(("ip " + args + " >/dev/null 2>&1").c_str()) == 0;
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
