// The Downloads page's texts and switch: times of day on both clocks (half past midnight, noon), the snooze
// line for each kind with the moment's local time, the User-Agent's state line, and what "Automatic" stores.

#include "app/core/view/options/downloads_options.hpp"
#include "app/core/options/options_opening.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace kzo::app {
namespace {

TEST(DownloadsOptions, TimesOfDayOnBothClocks) {
    const struct {
        std::uint32_t hour, minute;
        std::string h24, h12;
    } cases[] = {
        {0, 30, "00:30", "12:30 AM"}, {9, 5, "09:05", "9:05 AM"},    {12, 0, "12:00", "12:00 PM"},
        {13, 7, "13:07", "1:07 PM"},  {23, 59, "23:59", "11:59 PM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clock_text(c.hour, c.minute, true), c.h24);
        EXPECT_EQ(clock_text(c.hour, c.minute, false), c.h12);
    }
}

TEST(DownloadsOptions, TheSnoozeLineShowsTheMomentsLocalTime) {
    const char* old = std::getenv("TZ");
    const std::string kept = old ? old : "";
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // 2026-07-01 22:30 UTC is 00:30 on the 2nd in Berlin's summer time; 2026-01-15 08:05 UTC is 09:05.
    EXPECT_EQ(snooze_line({CompleteSnooze::Kind::Timed, 1782945000}, false),
              "Download complete is snoozed until 12:30 AM");
    EXPECT_EQ(snooze_line({CompleteSnooze::Kind::Timed, 1768464300}, true),
              "Download complete is snoozed until 09:05");
    EXPECT_EQ(snooze_line({CompleteSnooze::Kind::UntilRestart, 0}, true),
              "Download complete is snoozed until KZO restarts");
    EXPECT_EQ(snooze_line({}, true), std::nullopt);
    if (old)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(DownloadsOptions, TheAgentsStateLineAndTheAutomaticSwitch) {
    EXPECT_EQ(agent_state_line(std::nullopt), "Looking for your default browser...");
    EXPECT_EQ(agent_state_line(net::BrowserIdentity{"", std::nullopt, "UA"}),
              "Your default browser isn't one KZO knows: a current Chrome's User-Agent");
    EXPECT_EQ(agent_state_line(net::BrowserIdentity{"Firefox", "128.0", "UA"}),
              "Your default browser's User-Agent: Firefox 128.0");
    OptionsOpening open = options_opening(model::Settings{}, "/d");
    ASSERT_TRUE(open.automatic_agent);
    set_automatic_agent(open, false, "Mozilla/5.0 Test");
    EXPECT_EQ(open.edited.user_agent, "Mozilla/5.0 Test") << "ready to edit";
    EXPECT_FALSE(open.automatic_agent);
    open.edited.user_agent = "edited";
    set_automatic_agent(open, true, "Mozilla/5.0 Test");
    EXPECT_EQ(open.edited.user_agent, "");
    EXPECT_TRUE(open.automatic_agent);
}

}  // namespace
}  // namespace kzo::app
