// Which addresses from the network open as pages of the program's own places.
#include "engine/net/addresses/address_place.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kzo::net {
namespace {

TEST(AddressPlace, OnlyHttpsOnTheConfiguredHostOpens) {
    struct Case {
        std::string address;
        bool opens;
    } cases[] = {
        {"https://github.com/kivo-downloads/kivodownloadmanager/releases/tag/v1.0.2", true},
        {"HTTPS://GitHub.com/o/r/issues/7", true},
        {"https://github.com:443/o/r", true},
        {"http://github.com/o/r", false},
        {"https://github.com:8443/o/r", false},
        {"https://github.com.example.net/o/r", false},
        {"https://github.com@example.net/o/r", false},
        {"https://example.net/?https://github.com/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(https_on_host_of(c.address, "https://github.com"), c.opens) << c.address;
    EXPECT_FALSE(https_on_host_of("https://github.com/o/r", "")) << "no configured place, nothing opens";
}

}  // namespace
}  // namespace kzo::net
