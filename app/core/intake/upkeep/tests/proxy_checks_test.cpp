/*
 * Pins down two small decisions with tables: whether the settings make the program follow the
 * system's proxy, and whether two optional proxy logins count as the same. Neither needs a core, a
 * network or a clock.
 */
#include "app/core/intake/upkeep/proxy_checks.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace kzo::app {
namespace {

// Mode 1 follows the system even with the browser switch off, and mode 2 does not even with it on.
// Mode 3 counts only while it has a host: with an empty one the switch decides, as it does for
// mode 0 and for the unknown 9.
TEST(FollowsSystemProxy, ByModeAndTheBrowserSwitch) {
    struct Case {
        const char* name;
        std::function<void(model::Settings&)> edit;
        bool follows;
    } cases[] = {
        {"system mode",
         [](model::Settings& s) {
             s.proxy_mode = 1;
             s.proxy_from_browser = false;
         },
         true},
        {"script mode",
         [](model::Settings& s) {
             s.proxy_mode = 2;
             s.proxy_from_browser = true;
         },
         false},
        {"manual with an address",
         [](model::Settings& s) {
             s.proxy_mode = 3;
             s.proxy_host = "proxy.lan";
             s.proxy_from_browser = true;
         },
         false},
        {"manual without an address, browser on",
         [](model::Settings& s) {
             s.proxy_mode = 3;
             s.proxy_host = "";
             s.proxy_from_browser = true;
         },
         true},
        {"manual without an address, browser off",
         [](model::Settings& s) {
             s.proxy_mode = 3;
             s.proxy_host = "";
             s.proxy_from_browser = false;
         },
         false},
        {"none, browser on",
         [](model::Settings& s) {
             s.proxy_mode = 0;
             s.proxy_from_browser = true;
         },
         true},
        {"none, browser off",
         [](model::Settings& s) {
             s.proxy_mode = 0;
             s.proxy_from_browser = false;
         },
         false},
        {"unknown mode, browser on",
         [](model::Settings& s) {
             s.proxy_mode = 9;
             s.proxy_from_browser = true;
         },
         true},
    };
    for (const Case& c : cases) {
        // Every case edits a fresh copy of the defaults, so none inherits a host or a switch from
        // the one before.
        model::Settings s = model::default_settings();
        c.edit(s);
        EXPECT_EQ(follows_system_proxy(s), c.follows) << c.name;
    }
}

TEST(SameProxyLogin, AbsentAndPresentPairs) {
    // The comparison is exact: a capital letter in the password or a blank after the user name
    // makes another login. A login with both fields empty is still present, so it differs from an
    // absent one.
    const ProxyLogin login{"ann", "secret"};
    struct Case {
        const char* name;
        std::optional<ProxyLogin> a, b;
        bool same;
    } cases[] = {
        {"both absent", std::nullopt, std::nullopt, true},
        {"one absent", login, std::nullopt, false},
        {"identical", login, ProxyLogin{"ann", "secret"}, true},
        {"other password", login, ProxyLogin{"ann", "Secret"}, false},
        {"other user", login, ProxyLogin{"ann ", "secret"}, false},
        {"empty pair and absent", ProxyLogin{}, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(same_proxy_login(c.a, c.b), c.same) << c.name;
        // Asked again with the sides swapped, because the answer must not depend on which login
        // comes first.
        EXPECT_EQ(same_proxy_login(c.b, c.a), c.same) << c.name;
    }
}

}  // namespace
}  // namespace kzo::app
