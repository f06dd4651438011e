// The Sites Logins page's rules: a password never shows as itself, removal moves later logins up and refuses
// a row that is not there, the shown browser is cut to the list, and turning cookies off and on again brings
// back the browser shown; the lock warning for every browser but Firefox and Safari.

#include "app/core/view/options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzo::app {
namespace {

// The mask has a fixed length, so a row doesn't give away how long the password is: 1 and 300
// characters look the same. Only an empty password leaves the cell empty.
TEST(LoginRows, APasswordOfAnyLengthShowsAsEightAsterisksAndNoneAsNothing) {
    // The last password is itself eight asterisks, and its row looks like that of any other stored
    // password.
    const std::vector<model::SiteLogin> logins{{"a.example", "ann", ""},
                                               {"b.example/dl", "bob", "x"},
                                               {"c.example", "", std::string(300, 'p')},
                                               {"d.example", "dee", "********"}};
    const std::vector<std::vector<std::string>> want{{"a.example", "ann", ""},
                                                     {"b.example/dl", "bob", "********"},
                                                     {"c.example", "", "********"},
                                                     {"d.example", "dee", "********"}};
    EXPECT_EQ(login_rows(logins), want);
    EXPECT_TRUE(login_rows({}).empty());
}

// The logins left keep their order, and a refused row leaves the list as it was.
TEST(RemoveSiteLogin, RemovesTheRowAskedForAndNothingElse) {
    struct Case {
        const char* name;
        std::optional<std::size_t> row;
        bool removed;
        std::vector<std::string> left;
    } cases[] = {
        {"the middle", 1, true, {"a", "c"}},
        {"the first", 0, true, {"b", "c"}},
        {"the last", 2, true, {"a", "b"}},
        {"past the end", 3, false, {"a", "b", "c"}},
        {"no row", std::nullopt, false, {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::Settings s;
        // Filled anew for each case, because a removal changes the settings in place. The second
        // login has no password, which makes no difference to its removal.
        s.site_logins = {{"a", "u", "p"}, {"b", "u", ""}, {"c", "u", "p"}};
        EXPECT_EQ(remove_site_login(s, c.row), c.removed);
        std::vector<std::string> sites;
        for (const auto& l : s.site_logins) sites.push_back(l.site);
        EXPECT_EQ(sites, c.left);
    }
    // After the only login is gone, even row 0 lies past the end.
    model::Settings one;
    one.site_logins = {{"only", "u", "p"}};
    EXPECT_TRUE(remove_site_login(one, 0));
    EXPECT_TRUE(one.site_logins.empty());
    EXPECT_FALSE(remove_site_login(one, 0)) << "an empty list has no row";
}

// The page works with a place in the list while the settings hold the browser's key;
// choose_video_cookies turns the one into the other.
TEST(VideoCookies, OffAndBackBringsTheShownBrowserAndAPlaceIsCutToTheList) {
    const std::vector<std::string> browsers{"firefox", "chrome", "brave"};
    EXPECT_EQ(shown_cookie_browser(1, browsers), 1u);
    // With three browsers the last place is 2, so 9 is cut to 2. An empty list gives 0, which is
    // no usable place there, so a caller must still check for an empty list before reading from
    // it.
    EXPECT_EQ(shown_cookie_browser(9, browsers), 2u);
    EXPECT_EQ(shown_cookie_browser(9, {}), 0u);

    model::Settings s;
    s.video_cookies = "chrome";
    // Switching off clears the stored key, so the settings no longer know which browser was shown.
    // The caller has to keep the place and pass it again when cookies are switched back on.
    choose_video_cookies(s, false, 1, browsers);
    EXPECT_EQ(s.video_cookies, "");
    choose_video_cookies(s, true, 1, browsers);
    EXPECT_EQ(s.video_cookies, "chrome") << "the browser last shown comes back";
    choose_video_cookies(s, true, 40, browsers);
    EXPECT_EQ(s.video_cookies, "brave") << "a place past the end takes the last";
    choose_video_cookies(s, true, 0, {});
    EXPECT_EQ(s.video_cookies, "") << "no browser to read";
}

// Keys are matched exactly, so "Firefox" with a capital is warned about. The empty key, which
// stands for cookies being off, gets no warning.
TEST(VideoCookies, EveryBrowserButFirefoxAndSafariMayLockItsCookies) {
    struct Case {
        const char* key;
        bool warn;
    } cases[] = {{"", false},     {"firefox", false}, {"safari", false},  {"chrome", true},
                 {"whale", true}, {"edge", true},     {"chromium", true}, {"Firefox", true}};
    for (const Case& c : cases) EXPECT_EQ(cookie_lock_warning(c.key), c.warn) << c.key;
}

}  // namespace
}  // namespace kzo::app
