// The tray frame on made-up frames: closing and minimizing to the tray, clicks and the tray panel, the
// hidden start, a tray that goes away, and memory given back while hidden.

#include "app/window/main/tray/tray_frame.hpp"

#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using platform::TrayPresence;
using W = WindowAction;

// The last field, the download's id, stays 0: the kinds sent in these tests name no download. `at`
// is the click's place before the frame's scale is divided out.
app::TrayCommand command(app::TrayCommandKind kind,
                         std::optional<std::pair<std::int32_t, std::int32_t>> at = {}) {
    return app::TrayCommand{kind, at, 0};
}

// An icon that was made and an area that shows it are separate facts: has_tray is true throughout,
// while presence varies by test. A focused window is the default, so a click hides it; nullopt
// leaves the focus unknown, as for a hidden window.
TrayFrameFacts with_tray(TrayPresence presence, std::optional<bool> focused = true) {
    TrayFrameFacts f;
    f.has_tray = true;
    f.presence = presence;
    f.window.focused = focused;
    return f;
}

// tray_frame takes the time as an argument, so the tests add offsets to this one base and wait for
// nothing.
const TrayClock::time_point t0 = TrayClock::now();

TEST(TrayFrame, ClosingHidesToTheTrayOrMinimizesWhenNoTrayShowsTheIcon) {
    // The settings are, in order, minimize to tray, close to tray and tray panel: here only
    // closing hides.
    const TrayFrameSettings settings{false, true, false};
    TrayFrameState state;
    auto facts = with_tray(TrayPresence::There);
    facts.close_requested = true;
    auto out = tray_frame(state, settings, facts, {}, t0);
    EXPECT_TRUE(out.cancel_close);
    EXPECT_EQ(out.window, std::vector<W>{W::Hide});
    EXPECT_TRUE(state.hidden_to_tray);

    // A fresh state, because the first one is already hidden; the facts still carry the close
    // request.
    TrayFrameState gone;
    facts.presence = TrayPresence::Gone;
    out = tray_frame(gone, settings, facts, {}, t0);
    EXPECT_TRUE(out.cancel_close);
    EXPECT_EQ(out.window, std::vector<W>{W::Minimize});
    EXPECT_FALSE(gone.hidden_to_tray) << "closing keeps the window";
    EXPECT_EQ(out.log_lines,
              std::vector<std::string>{"close: no visible tray icon; minimizing to the taskbar"});
}

TEST(TrayFrame, AfterQuittingNothingHidesAnyMore) {
    // Closing is not set to hide, so the request quits. Minimizing is, so the second frame would
    // hide the window if the state did not remember the quit.
    const TrayFrameSettings settings{true, false, false};
    TrayFrameState state;
    auto facts = with_tray(TrayPresence::There);
    facts.close_requested = true;
    auto out = tray_frame(state, settings, facts, {}, t0);
    EXPECT_FALSE(out.cancel_close);
    EXPECT_EQ(out.log_lines, std::vector<std::string>{"close: quitting"});
    // The request is withdrawn so that the second frame tests the minimize alone.
    facts.close_requested = false;
    facts.minimized_now = true;
    out = tray_frame(state, settings, facts, {}, t0 + 1s);
    EXPECT_TRUE(out.window.empty());
    EXPECT_FALSE(state.hidden_to_tray);
}

TEST(TrayFrame, MinimizingHidesToTheTrayWhileOneShowsTheIcon) {
    const TrayFrameSettings settings{true, false, false};
    // Unknown counts as no tray: a window hidden without a visible icon would leave the user
    // nothing to click to bring it back.
    for (auto [presence, hides] :
         {std::pair{TrayPresence::There, true}, std::pair{TrayPresence::Unknown, false},
          std::pair{TrayPresence::Gone, false}}) {
        TrayFrameState state;
        auto facts = with_tray(presence, false);
        facts.minimized_now = true;
        const auto out = tray_frame(state, settings, facts, {}, t0);
        EXPECT_EQ(state.hidden_to_tray, hides) << platform::presence_name(presence);
    }
}

TEST(TrayFrame, AClickHidesTheWindowAndTheNextShowsIt) {
    const TrayFrameSettings settings;
    TrayFrameState state;
    auto out = tray_frame(state, settings, with_tray(TrayPresence::There),
                          {command(app::TrayCommandKind::Click, std::make_pair(5, 5))}, t0);
    EXPECT_EQ(out.window, std::vector<W>{W::Hide});
    EXPECT_EQ(out.log_lines, std::vector<std::string>{"tray: Click(Some((5, 5)))"});
    out = tray_frame(state, settings, with_tray(TrayPresence::There, std::nullopt),
                     {command(app::TrayCommandKind::Click)}, t0 + 2s);
    EXPECT_EQ(out.window, std::vector<W>{W::Show});
    EXPECT_FALSE(state.hidden_to_tray);
}

TEST(TrayFrame, TheTrayPanelOpensAtTheClickAndAClickRightAfterItClosedDoesNotReopenIt) {
    const TrayFrameSettings settings{false, false, true};
    TrayFrameState state;
    auto facts = with_tray(TrayPresence::There);
    // The anchor is the click divided by the scale: 300 / 2 = 150 and 40 / 2 = 20.
    facts.scale = 2.0f;
    auto out = tray_frame(state, settings, facts,
                          {command(app::TrayCommandKind::Click, std::make_pair(300, 40))}, t0);
    EXPECT_EQ(out.panel, PanelAction::Open);
    EXPECT_EQ(out.panel_anchor, std::make_optional(std::make_pair(150.0f, 20.0f)));
    EXPECT_TRUE(out.window.empty());
    facts.panel_open = true;
    out = tray_frame(state, settings, facts, {command(app::TrayCommandKind::Click)}, t0 + 1s);
    EXPECT_EQ(out.panel, PanelAction::Close);
    facts.panel_open = false;
    // The panel closed by itself 300 ms before this click, so the click counts as part of that
    // closing and opens nothing.
    facts.panel_closed_at = t0 + 2s;
    out = tray_frame(state, settings, facts, {command(app::TrayCommandKind::Click)}, t0 + 2s + 300ms);
    EXPECT_EQ(out.panel, PanelAction::None);
    // A double click shows the main window even where single clicks belong to the panel.
    out = tray_frame(state, settings, facts, {command(app::TrayCommandKind::DoubleClick)}, t0 + 3s);
    EXPECT_EQ(out.window, std::vector<W>{W::Show});
}

TEST(TrayFrame, MenuCommandsGoToTheWindowsRouter) {
    TrayFrameState state;
    const auto out =
        tray_frame(state, {}, with_tray(TrayPresence::There),
                   {command(app::TrayCommandKind::Exit), command(app::TrayCommandKind::AddUrl)}, t0);
    // Both commands come out in the order they were given, and Exit leaves the window's own
    // actions empty: the caller runs it with the other menu choices.
    ASSERT_EQ(out.menu_commands.size(), 2u);
    EXPECT_EQ(out.menu_commands[0].kind, app::TrayCommandKind::Exit);
    EXPECT_TRUE(out.window.empty());
}

TEST(TrayFrame, AHiddenStartWithoutATrayEndsMinimizedAfterThirtySeconds) {
    TrayFrameState state;
    state.hidden_to_tray = true;
    state.hidden_start_since = t0;
    std::vector<std::string> lines;
    std::vector<W> window;
    // One frame a second from 0 to 31 s, so the last one falls after the 30 s limit and would
    // reveal a second fallback.
    for (auto at = 0s; at <= 31s; at += 1s) {
        // Read before the call, which may end the wait: the frame that does so must still ask for
        // a next one.
        const bool pending = state.hidden_start_since.has_value();
        auto out = tray_frame(state, {}, with_tray(TrayPresence::Unknown), {}, t0 + at);
        if (pending) {
            EXPECT_TRUE(out.frame_within.has_value()) << "a frame each second while it waits";
        }
        // Gathered over all the frames, so the comparisons below also prove that the fallback
        // happens once.
        lines.insert(lines.end(), out.log_lines.begin(), out.log_lines.end());
        window.insert(window.end(), out.window.begin(), out.window.end());
    }
    EXPECT_EQ(lines, std::vector<std::string>{"started with the session: no notification area within 30 s of "
                                              "the icon: minimized (30000 ms on)"});
    // Show comes before Minimize because the window starts out hidden, and it has to be on the
    // taskbar for the user to reach it.
    EXPECT_EQ(window, (std::vector<W>{W::Show, W::Minimize}));
    EXPECT_FALSE(state.hidden_to_tray);

    TrayFrameState found;
    found.hidden_to_tray = true;
    found.hidden_start_since = t0;
    // This changes only the wording of the log line, not the rule.
    found.started_from_browser = true;
    auto out = tray_frame(found, {}, with_tray(TrayPresence::There), {}, t0 + 1500ms);
    EXPECT_EQ(out.log_lines,
              std::vector<std::string>{"started from the browser: in the notification area (1500 ms on)"});
    EXPECT_TRUE(found.hidden_to_tray);
    // Finding the tray ends the wait, so the 30 s limit can no longer bring the window back.
    EXPECT_FALSE(found.hidden_start_since);
}

TEST(TrayFrame, AWindowHiddenToATrayThatWentAwayComesBackAfterTenSeconds) {
    TrayFrameState state;
    // Hiding and the first frame without a tray share t0, so the limit is exact: 9 s is too early,
    // 10 s is enough.
    hide_to_tray(state, t0);
    auto out = tray_frame(state, {}, with_tray(TrayPresence::Gone, std::nullopt), {}, t0);
    EXPECT_TRUE(out.window.empty());
    out = tray_frame(state, {}, with_tray(TrayPresence::Gone, std::nullopt), {}, t0 + 9s);
    EXPECT_TRUE(out.window.empty());
    out = tray_frame(state, {}, with_tray(TrayPresence::Gone, std::nullopt), {}, t0 + 10s);
    EXPECT_EQ(out.window, (std::vector<W>{W::Show, W::Minimize}));
    EXPECT_FALSE(state.hidden_to_tray);
}

TEST(TrayFrame, HiddenForTwentyFiveMinutesGivesMemoryBackOnItsSchedule) {
    TrayFrameState state;
    hide_to_tray(state, t0);
    std::vector<long long> at;
    for (auto s = 0s; s <= 1500s; s += 1s) {
        const auto out = tray_frame(state, {}, with_tray(TrayPresence::There, std::nullopt), {}, t0 + s);
        // A hidden window has to keep asking for frames, or its schedule would never advance.
        // ASSERT stops at the first miss instead of reporting up to 1501 of them.
        ASSERT_EQ(out.frame_within, std::make_optional<TrayClock::duration>(1s));
        if (out.give_memory_back) at.push_back(s.count());
    }
    // The first two come at 2 s and 120 s, then one every 600 s: 720 and 1320. The next would be
    // 1920, past the end of the loop at 1500.
    EXPECT_EQ(at, (std::vector<long long>{2, 120, 720, 1320}));
}

}  // namespace
}  // namespace kzo::window
