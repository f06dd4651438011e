/*
 * Checks the short event log kept on each download and the lines written into it. Entries pair a
 * time in whole seconds, taken from a clock passed in, with a text, and go to the back while the
 * oldest leave at the front once the log is full. The second half checks the wording of the lines,
 * which follows the active interface language, so its fixture resets that language after each
 * test.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "app/core/view/list/event_log.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

TEST(EventLog, StampsWithWholeSecondsSince1970) {
    platform::FakeClock clock;  // 2024-01-01 00:00:00 UTC
    clock.advance(1500ms);
    model::Item item;
    add_log_line(item, "Started", clock);
    ASSERT_EQ(item.log.size(), 1u);
    // 1500 ms after the clock's start is cut to one whole second: 1704067200 + 1.
    EXPECT_EQ(item.log[0], (model::LogEntry{1704067201, "Started"}));
}

// The stamp is unsigned, so a time before 1970 has to be held at 0; converted as it is, it would
// wrap to a huge number.
TEST(EventLog, ClockBefore1970StampsZero) {
    platform::FakeClock clock;
    clock.set_system(platform::Clock::SystemTime{} - 90s);
    model::Item item;
    add_log_entry(item, "Resumed", clock);
    EXPECT_EQ(item.log.at(0).first, 0u);
    EXPECT_EQ(log_time(platform::Clock::SystemTime{} - 1ns), 0u);
    // Parts of a second are dropped, not rounded: 999 ms is still 0, and only a full second gives
    // 1.
    EXPECT_EQ(log_time(platform::Clock::SystemTime{} + 999ms), 0u);
    EXPECT_EQ(log_time(platform::Clock::SystemTime{} + 1s), 1u);
}

TEST(EventLog, FiftyFirstAppendDropsTheOldest) {
    platform::FakeClock clock;
    model::Item item;
    for (int i = 0; i < 50; ++i) add_log_entry(item, "line " + std::to_string(i), clock);
    ASSERT_EQ(item.log.size(), 50u);
    add_log_entry(item, "newest", clock);
    ASSERT_EQ(item.log.size(), 50u);
    EXPECT_EQ(item.log.front().second, "line 1");
    EXPECT_EQ(item.log.back().second, "newest");
}

// A log that is already above 50 is not cut down at once: one entry leaves for the one that comes,
// so 53 stays 53.
TEST(EventLog, LongerLoadedLogShrinksByOnePerAppend) {
    platform::FakeClock clock;
    model::Item item;
    for (int i = 0; i < 53; ++i) item.log.emplace_back(i, "old " + std::to_string(i));
    add_log_line(item, "new", clock);
    EXPECT_EQ(item.log.size(), 53u);
    EXPECT_EQ(item.log.front().second, "old 1");
    EXPECT_EQ(item.log.back().second, "new");
}

// The stamps can't tell these two entries apart, so their order rests on the position in the log
// alone.
TEST(EventLog, AppendsInTheSameSecondKeepTheirOrder) {
    platform::FakeClock clock;
    model::Item item;
    add_log_line(item, "first", clock);
    clock.advance(10ms);
    add_log_line(item, "second", clock);
    ASSERT_EQ(item.log.size(), 2u);
    EXPECT_EQ(item.log[0].second, "first");
    EXPECT_EQ(item.log[1].second, "second");
    EXPECT_EQ(item.log[0].first, item.log[1].first);
}

class EventLogTexts : public ::testing::Test {
  protected:
    // Runs after a failed ASSERT too, so a test that stops halfway leaves no other language
    // behind.
    void TearDown() override { i18n::set_active_language(i18n::kEnglishIndex); }
};

TEST_F(EventLogTexts, EnglishLinesAreTheSourceTexts) {
    i18n::set_active_language(i18n::kEnglishIndex);
    struct Row {
        SourceLabel label;
        std::string line;
    };
    const Row rows[] = {
        {SourceLabel::Browser, "Added from the browser"},
        {SourceLabel::CommandLine, "Added from the command line"},
        {SourceLabel::AddUrl, "Added with Add URL"},
        {SourceLabel::PairedDevice, "Added from a paired device"},
        {SourceLabel::MagnetLink, "Added from a magnet link"},
        {SourceLabel::TorrentFile, "Added from a torrent file"},
        {SourceLabel::Page, "Added from a page (yt-dlp)"},
        {SourceLabel::LinkGrabber, "Added by Link grabber"},
        {SourceLabel::Batch, "Added by batch download"},
        {SourceLabel::Gallery, "Added from a gallery (gallery-dl)"},
        {SourceLabel::Playlist, "Added from a playlist (yt-dlp)"},
    };
    for (const Row& row : rows) EXPECT_EQ(added_line(row.label), row.line);
    EXPECT_EQ(started_line(false), "Started");
    EXPECT_EQ(started_line(true), "Resumed");
    EXPECT_EQ(limit_waiting_line(), "Waiting: the download limit is reached (Scheduler)");
    EXPECT_EQ(address_waiting_line(), "Waiting for a new address from the browser");
    EXPECT_EQ(speed_limit_restart_line(), "Stopped: the speed limit changed; starting again with it");
}

TEST_F(EventLogTexts, LinesFollowTheInterfaceLanguage) {
    i18n::apply_language_choice("de");
    // Confirms that the switch took effect, so a wrong line below is a matter of the text and not
    // of the language.
    ASSERT_EQ(i18n::active_language_code(), "de");
    EXPECT_EQ(added_line(SourceLabel::Browser), "Hinzugefügt aus dem Browser");
    EXPECT_EQ(added_line(SourceLabel::LinkGrabber), "Hinzugefügt durch den Link-Sammler");
    EXPECT_EQ(started_line(true), "Fortgesetzt");
    EXPECT_EQ(limit_waiting_line(), "Wartet: die Download-Grenze ist erreicht (Zeitplaner)");

    i18n::apply_language_choice("ar");
    ASSERT_EQ(i18n::active_language_code(), "ar");
    // A right-to-left line isolates the label it takes in.
    EXPECT_EQ(i18n::strip_isolates(added_line(SourceLabel::Browser)), "أُضيف من المتصفح");
    // The raw line still carries the invisible isolates, so it must differ from the plain text
    // that matched once they were stripped.
    EXPECT_NE(added_line(SourceLabel::Browser), "أُضيف من المتصفح");
}

}  // namespace
}  // namespace kzo::app
