// The cookie browsers' display names: every browser the video helper can read cookies from has its own,
// the key matched exactly.

#include "app/core/view/options/cookie_browsers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/core/options/tool_survey.hpp"

namespace kzo::app {
namespace {

TEST(CookieBrowserName, EachKeyHasItsNameAndAnythingElseIsAQuestionMark) {
    struct Case {
        const char* key;
        const char* name;
    } cases[] = {{"chrome", "Chrome"}, {"edge", "Edge"},       {"firefox", "Firefox"},   {"brave", "Brave"},
                 {"opera", "Opera"},   {"vivaldi", "Vivaldi"}, {"chromium", "Chromium"}, {"whale", "Whale"},
                 {"safari", "Safari"}, {"Chrome", "?"},        {" chrome", "?"},         {"", "?"},
                 {"chrome-beta", "?"}};
    for (const Case& c : cases) EXPECT_EQ(cookie_browser_name(c.key), c.name) << c.key;
}

TEST(CookieBrowserName, EveryBrowserTheChoiceOffersIsNamed) {
    for (const std::string& key : tool_cookie_browsers()) EXPECT_NE(cookie_browser_name(key), "?") << key;
}

}  // namespace
}  // namespace kzo::app
