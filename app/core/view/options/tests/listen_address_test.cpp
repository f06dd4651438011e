// Which listen addresses the Remote page warns about: public ones only.

#include "app/core/view/options/listen_address.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

TEST(ListenAddress, OnlyAPublicAddressIsReachableFromOutside) {
    struct Case {
        const char* listen;
        bool is_public;
    } cases[] = {
        {"", false},           {"127.0.0.1", false},     {"192.168.1.20", false}, {"10.0.0.5", false},
        {"172.16.4.4", false}, {"169.254.3.3", false},   {"fd00::5", false},      {"fe80::1", false},
        {"::1", false},        {"[::1]", false},         {"0.0.0.0", false},      {"eth0", false},
        {"8.8.8.8", true},     {"203.0.113.5", true},    {"2001:db8::1", true},   {"[2a00:1450::1]", true},
        {"172.32.0.1", true},  {"192.168.1.20 ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(listen_address_is_public(c.listen), c.is_public) << c.listen;
}

}  // namespace
}  // namespace kzo::app
