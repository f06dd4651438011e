/*
 * Checks how the stored browser and profile texts become a CookiesBrowser and how the other video
 * settings reach VideoSettings. The first test calls cookies_browser_of directly, the others go
 * through video_settings_of and start from the default settings.
 */
#include "app/core/intake/video/video_settings.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kzo::app {
namespace {

// Both sides of a comparison start from the same defaults, so they differ only in what a test
// sets.
model::Settings with_cookies(std::string browser, std::string profile) {
    model::Settings s = model::default_settings();
    s.video_cookies = std::move(browser);
    s.video_cookies_profile = std::move(profile);
    return s;
}

TEST(CookiesBrowserOf, TrimsLowersAndAcceptsOnlyTheKnownBrowsers) {
    struct Case {
        const char* browser;
        const char* profile;
        std::optional<CookiesBrowser> expected;
    };
    // Only the outer blanks of a profile go: "  Profile 2 " keeps its inner space and its capital.
    // A blank profile becomes nullopt, while an empty or unknown browser voids the whole result
    // even when a profile is given.
    const std::vector<Case> cases = {
        {"  FireFox \t", "", CookiesBrowser{"firefox", std::nullopt}},
        {"chrome", "  Profile 2 ", CookiesBrowser{"chrome", "Profile 2"}},
        {"Safari", "   ", CookiesBrowser{"safari", std::nullopt}},
        {"whale", "Work", CookiesBrowser{"whale", "Work"}},
        {"", "Work", std::nullopt},
        {"netscape", "", std::nullopt},
        {"fire fox", "", std::nullopt},
        {"FİREFOX", "", std::nullopt},  // only ASCII capitals are lowered
    };
    for (const Case& c : cases) EXPECT_EQ(cookies_browser_of(c.browser, c.profile), c.expected) << c.browser;
}

TEST(VideoSettingsOf, TakesEveryVideoSettingAndFollowsEveryChange) {
    model::Settings s = with_cookies("chrome", " Default ");
    s.ytdlp_config = true;
    s.video_chapters = false;
    s.video_split_chapters = true;
    s.video_cover = false;
    s.video_sound_language = "de";
    VideoSettings v = video_settings_of(s);
    EXPECT_EQ(v.cookies_browser, (CookiesBrowser{"chrome", "Default"}));
    EXPECT_TRUE(v.ytdlp_config);
    EXPECT_FALSE(v.chapters);
    EXPECT_TRUE(v.split_chapters);
    EXPECT_FALSE(v.cover);
    EXPECT_EQ(v.sound_language, "de");

    // An emptied profile leaves the browser in place without one; an emptied sound language stays
    // an empty string.
    s.video_cookies_profile.clear();
    s.video_chapters = true;
    s.video_sound_language.clear();
    v = video_settings_of(s);
    EXPECT_EQ(v.cookies_browser, (CookiesBrowser{"chrome", std::nullopt}));
    EXPECT_TRUE(v.chapters);
    EXPECT_EQ(v.sound_language, "");

    EXPECT_EQ(video_settings_of(with_cookies("lynx", "x")).cookies_browser, std::nullopt);
}

TEST(VideoSettingsOf, SettingsWrittenDifferentlyGiveTheSameValues) {
    model::Settings s = with_cookies("Brave", "Work");
    s.video_sound_language = "ja";
    model::Settings written_differently = with_cookies(" BRAVE ", "Work ");
    written_differently.video_sound_language = "ja";
    // " BRAVE " and "Brave" both end as brave, and "Work " as Work, so the whole values compare
    // equal.
    EXPECT_EQ(video_settings_of(written_differently), video_settings_of(s));

    // One real difference must still break the equality.
    s.video_sound_language = "ja-JP";
    EXPECT_NE(video_settings_of(written_differently), video_settings_of(s));
}

}  // namespace
}  // namespace kzo::app
