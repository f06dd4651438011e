// The first start's decision and the welcome window's language rules.

#include "app/core/setup/first_start.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kzo::app {
namespace {

// The facts one row sets up; the defaults are a first start with a tools folder, no helpers in it
// and nothing asked yet. The first row below fills the members by position, so its last true is
// extension: with language and helpers both asked, a wanted extension step alone still gives no
// need. The other rows name members, and C++ wants those in the order declared here.
struct World {
    bool language_asked = false, helpers_asked = false, offered = false;
    bool tools = true, ytdlp = false, ffmpeg = false, extension = false;
};

TEST(FirstStart, WhatTheFirstStartAsks) {
    // looked_up holds the helper checks in call order, which is part of the rule. ffmpeg is looked
    // for only once yt-dlp was found, so "fresh" expects yt-dlp alone. Without a tools folder, or
    // with the helpers already asked, neither check may run.
    struct Case {
        const char* what;
        World world;
        std::optional<Need> need;
        std::vector<std::string> looked_up;
    } cases[] = {
        {"both asked: nothing", {true, true, false, true, false, false, true}, std::nullopt, {}},
        {"fresh", {}, Need{true, true, false}, {"yt-dlp"}},
        {"yt-dlp there, ffmpeg missing", {.ytdlp = true}, Need{true, true, false}, {"yt-dlp", "ffmpeg"}},
        {"both helpers there",
         {.ytdlp = true, .ffmpeg = true},
         Need{true, false, false},
         {"yt-dlp", "ffmpeg"}},
        {"no tools folder", {.tools = false}, Need{true, false, false}, {}},
        {"helpers asked", {.helpers_asked = true}, Need{true, false, false}, {}},
        {"language asked", {.language_asked = true}, Need{false, true, false}, {"yt-dlp"}},
        {"extension wanted", {.extension = true}, Need{true, true, true}, {"yt-dlp"}},
        {"extension offered already",
         {.offered = true, .extension = true},
         Need{true, true, false},
         {"yt-dlp"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> looked_up;
        FirstStartContext ctx;
        ctx.language_asked = c.world.language_asked;
        ctx.helpers_asked = c.world.helpers_asked;
        ctx.extension_offered = c.world.offered;
        // Left unset for "no tools folder"; the path is never opened here, as both checks are
        // replaced below.
        if (c.world.tools) ctx.tools = "/tmp/tools";
        // Both checks note their call in this round's looked_up, which they hold by reference.
        ctx.has_ytdlp = [&](const auto&) {
            looked_up.push_back("yt-dlp");
            return c.world.ytdlp;
        };
        ctx.has_ffmpeg = [&](const auto&) {
            looked_up.push_back("ffmpeg");
            return c.world.ffmpeg;
        };
        ctx.extension_step_needed = [&] { return c.world.extension; };
        EXPECT_EQ(first_start_need(ctx), c.need) << c.what;
        EXPECT_EQ(looked_up, c.looked_up) << c.what;
    }
}

TEST(FirstStart, TheLogLineShowsTheNeedsDebugForm) {
    EXPECT_EQ(need_debug_text({true, false, true}),
              "Need { language: true, helpers: false, extension: true }");
    EXPECT_EQ(need_debug_text({}), "Need { language: false, helpers: false, extension: false }");
    EXPECT_FALSE(any_need({}));
    EXPECT_TRUE(any_need({false, false, true}));
}

// A code is sent only if one was picked and it differs from the current one: "de" over "en" is
// sent, "en" over "en" is not.
TEST(FirstStart, LanguageRules) {
    using Code = std::optional<std::string>;
    struct Send {
        Code code;
        const char* current;
        Code sent;
    } sends[] = {
        {"de", "en", "de"},
        {"en", "en", std::nullopt},
        {std::nullopt, "de", std::nullopt},
    };
    for (const auto& s : sends)
        EXPECT_EQ(language_to_send(s.code, s.current), s.sent) << s.code.value_or("-");
    // A missing value counts as a value of its own here: none against "de" is a change in either
    // direction, none against none is not.
    struct Change {
        Code picked, reported;
        bool changed;
    } changes[] = {
        {"de", "de", false},
        {"de", "fr", true},
        {std::nullopt, "de", true},
        {"de", std::nullopt, true},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : changes)
        EXPECT_EQ(language_changed(c.picked, c.reported), c.changed)
            << c.picked.value_or("-") << " after " << c.reported.value_or("-");
}

}  // namespace
}  // namespace kzo::app
