// The helper programs window over the fake door, pass by pass: how it looks with four rows (access tree,
// shapes and pictures, left to right and in Arabic), which job each button asks for and that every button
// waits while one runs, a job's failure in the message line, the update line's three days, and the keys
// that close it.

#include "app/window/dialogs/helpers/helpers_window.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "app/core/helpers/jobs.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using app::HelpersJob;
using kit_testing::LanguageScope;
using testing::Harness;
using tools::Installed;
using tools::ToolKind;

// Gives every test the same four rows. The constructor puts the scan into the fake door before the
// window opens, so the first frame already has something to draw. It goes through the windows'
// step like the real window, and `vp` names the viewport the harness looks at.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &helpers_windows_step;
    static app::WindowRequest request() { return app::named_window("helpers"); }
    static ViewportId vp() { return dialog_window_id(kVideoHelpersId); }

    // The folder the own copies are said to lie in. The constructor only composes paths below it
    // and writes no program there. The member shares its name with the namespace `tools`, but
    // `tools::` still finds the namespace, because a lookup before `::` passes over variables.
    kzo::testing::TempDir tools{"helpers-window"};
    // yt-dlp's own copy with an earlier one and a newer release known, the system's ffmpeg, no gallery-dl
    // and the own Node.js.
    Window() {
        app::HelpersState scan;
        scan.ytdlp = Installed{"2025.03.01", tools.path() / "yt-dlp" / "2025.03.01" / "yt-dlp"};
        // `own` is indexed by tool: 0 is yt-dlp here and 3 the JavaScript runtime. Entries 1 and 2
        // stay empty, so ffmpeg is known only as the system's program and gallery-dl not at all.
        scan.own[0].installed = scan.ytdlp;
        scan.own[0].previous = Installed{"2025.01.15", tools.path() / "yt-dlp" / "2025.01.15" / "yt-dlp"};
        // Later than the installed 2025.03.01, which is what gives the row its "Update yt-dlp"
        // button; the `previous` entry above gives it "Go back to 2025.01.15".
        scan.updates.tools["yt-dlp"].latest = "2025.04.01";
        scan.ffmpeg = Installed{"system", "/usr/bin/ffmpeg"};
        scan.runtime = tools::FoundProgram{tools.path() / "node" / "22.11.0" / "bin" / "node", "22.11.0",
                                           tools::RuntimeOrigin::Own, tools::RuntimeKind::Node};
        // Has to name the same program as `runtime`, and reads its path from there, so it must
        // come before the scan is moved into the door.
        scan.own[3].installed = Installed{"22.11.0", scan.runtime->exe};
        door.helpers_tools = tools.path();
        door.helpers_scan = std::move(scan);
    }
};

// Reads the state from the one line of the access dump that holds `part`. Callers pass a button's
// name with its quotation marks, so that a longer name which merely contains the same words does
// not match.
bool disabled(const std::string& dump, std::string_view part) {
    return testing::line_with(dump, part).find("disabled") != std::string::npos;
}

void check_look(float ppp, bool arabic) {
    // Declared first and so destroyed last: the language holds while the window opens, is drawn
    // and is compared.
    const testing::ArabicScope language(arabic);
    // Leaves the harness's `gpu` setting at its default, unlike the other tests here, which turn
    // it off because they read only the access dump.
    Harness h({.native_ppp = ppp});
    Window w;
    w.open(h);
    const std::string name = testing::look_name("dialogs/helpers", ppp, arabic);
    testing::expect_look(h, Window::vp(), name);
}

TEST(HelpersWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
// A scale that does not land on whole pixels: 500 x 402 points become 625 x 502.5 pixels, so
// rounding of edges and text shows here and not at scale 1.
TEST(HelpersWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(HelpersWindow, ArabicIsMirrored) {
    check_look(1, true);
}

TEST(HelpersWindow, EachButtonAsksForItsJobAndEveryButtonWaitsForIt) {
    struct Case {
        std::string node;
        HelpersJob job;
    };
    using K = HelpersJob::Kind;
    // Install serves two rows: gallery-dl, which is missing, and ffmpeg, where an own copy takes
    // the place of the system's. "Check for updates" names just yt-dlp and the runtime, the two
    // tools with an own copy in the scan. The switch names no tool; its last argument is the new
    // value, false because the click turns it off.
    const std::vector<Case> cases{
        {"button:Update yt-dlp", HelpersJob::of(K::Updates, {ToolKind::YtDlp})},
        {"button:Go back to 2025.01.15 of yt-dlp", HelpersJob::of(K::GoBack, {ToolKind::YtDlp})},
        {"button:Install gallery-dl", HelpersJob::of(K::Install, {ToolKind::GalleryDl})},
        {"button:Use KZO's own copy of ffmpeg", HelpersJob::of(K::Install, {ToolKind::Ffmpeg})},
        {"button:Check for updates", HelpersJob::of(K::Updates, {ToolKind::YtDlp, ToolKind::JsRuntime})},
        {"check-box:Keep KZO's helpers up to date automatically",
         HelpersJob::of(K::AutoSwitch, {}, {}, false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        // Checked before the click, so that a disabled button afterwards can be put down to the
        // job and not to how the window opened.
        ASSERT_FALSE(disabled(w.dump(h), "\"Use another program for gallery-dl...\""));
        h.click_node(c.node);
        w.settle(h);
        ASSERT_EQ(w.door.helpers_jobs.size(), 1u);
        // Each entry pairs the job asked for with the slot its answer goes into. Nothing is put
        // into the slot here, so the job counts as running for the rest of the case.
        EXPECT_EQ(w.door.helpers_jobs[0].first, c.job);
        const std::string dump = w.dump(h);
        // For the switch only its own waiting state is checked; the list of buttons and the second
        // press below are left to the other jobs.
        if (c.job.kind == K::AutoSwitch) {
            EXPECT_TRUE(disabled(dump, "Keep KZO's helpers up to date automatically")) << dump;
            continue;
        }
        for (std::string_view button : {"\"Use another program for yt-dlp...\"", "\"Install gallery-dl\"",
                                        "\"Update yt-dlp\"", "\"Check for updates\""})
            EXPECT_TRUE(disabled(dump, button)) << button << "\n" << dump;
        h.click_node(c.node);  // pressed again while it runs: nothing more
        w.settle(h);
        EXPECT_EQ(w.door.helpers_jobs.size(), 1u);
    }
}

TEST(HelpersWindow, AFailedJobShowsInTheMessageLineAndFreesTheButtons) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    h.click_node("button:Install gallery-dl");
    w.settle(h);
    ASSERT_EQ(w.door.helpers_jobs.size(), 1u);
    // The same message line first tells of the running job; the failure put into the slot below
    // then takes its place.
    EXPECT_NE(w.dump(h).find("Downloading KZO's own copy..."), std::string::npos) << w.dump(h);
    w.door.helpers_jobs[0].second->put(
        std::unexpected(app::HelperFailure(engine::RunError::Words{"the release has no gallery-dl"})));
    w.settle(h);
    const std::string dump = w.dump(h);
    EXPECT_NE(testing::line_with(dump, "the release has no gallery-dl"), "") << dump;
    EXPECT_FALSE(disabled(dump, "\"Use another program for yt-dlp...\"")) << dump;
}

// The window opened and the one job `button` asks for under way: its slot, none when no job or more began.
app::HelperJobSlot job_under_way(Harness& h, Window& w, const std::string& button) {
    w.open(h);
    h.click_node(button);
    w.settle(h);
    return w.door.helpers_jobs.size() == 1 ? w.door.helpers_jobs[0].second : nullptr;
}

// The message line is worded as the window draws it: a change of language while it shows follows at once.
TEST(HelpersWindow, AFailureShownFollowsAChangeOfLanguage) {
    // Asked from the error category at run time, since the wording belongs to the system. It
    // stands unchanged in both languages, with only the words before it translated.
    const std::string eagain = std::make_error_code(std::errc::resource_unavailable_try_again).message();
    struct Case {
        std::string what;
        app::HelperFailure failure;
        std::string english, german;
    };
    // Two different kinds of failure, each worded in its own way: an install failure starts with
    // the name of its tool, a thread failure with a sentence about the job.
    const std::vector<Case> cases{
        {"an install step's",
         app::InstallFailure{tools::InstallError::plain(tools::InstallKind::BadChecksum), "yt-dlp", {}},
         "yt-dlp: the downloaded program doesn't match its signed checksum",
         "yt-dlp: das heruntergeladene Programm passt nicht zu seiner signierten Prüfsumme"},
        {"no thread given",
         platform::ThreadStartFailure{std::make_error_code(std::errc::resource_unavailable_try_again)},
         "The job couldn't start: " + eagain, "Der Auftrag konnte nicht starten: " + eagain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h({.gpu = false});
        Window w;
        const app::HelperJobSlot slot = job_under_way(h, w, "button:Check for updates");
        ASSERT_TRUE(slot);
        // The one answer of this test. The window must keep the failure itself and not its text,
        // or the German and the second English check would still find the first wording.
        slot->put(std::unexpected(c.failure));
        w.settle(h);
        EXPECT_NE(testing::line_with(w.dump(h), c.english), "") << w.dump(h);
        {
            // The scope ends with this block and brings English back, so the last check sees the
            // same failure worded a third time.
            LanguageScope german("de");
            w.settle(h);
            EXPECT_NE(testing::line_with(w.dump(h), c.german), "") << w.dump(h);
        }
        w.settle(h);
        EXPECT_NE(testing::line_with(w.dump(h), c.english), "") << w.dump(h);
    }
}

TEST(HelpersWindow, EscapeEnterAndCloseCloseIt) {
    const std::vector<std::pair<std::string, std::function<void(Harness&)>>> cases{
        {"Escape", [](Harness& h) { h.key(Key::Escape); }},
        {"Enter", [](Harness& h) { h.key(Key::Enter); }},
        {"Close", [](Harness& h) { h.click_node("button:Close"); }},
        {"the close box", [](Harness& h) { h.close_window(Window::vp()); }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        ASSERT_TRUE(Window::is_open(h));
        act(h);
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h));
        EXPECT_TRUE(w.door.helpers_jobs.empty());
    }
}

// The body at a fixed time: an update recorded `age` seconds before it.
std::string update_line_at(std::int64_t age) {
    // The body is called directly with this time, because `helpers_windows_step` has no parameter
    // for the time and a limit exact to the second needs a fixed one.
    constexpr std::int64_t kNow = 1'800'000'000;
    Harness h({.gpu = false});
    Window w;
    // The window `w` is never opened here; it only lends its door and scan. The update record goes
    // into this state's own scan, which must be present, as it is dereferenced without a check.
    app::HelpersWindowState s = w.door.setup().new_helpers_window();
    s.view.scan->updates.tools["yt-dlp"].updated = tools::Updated{"2025.01.15", "2025.03.01", kNow - age};
    WindowsState windows;
    // Uses the real window's id, so that `Window::vp()` finds this window's dump.
    const SecondaryWindow look{kVideoHelpersId, "Helpers", {kHelpersWidth, kHelpersHeight}};
    const auto frame = [&](Ui& root) {
        (void)run_secondary_window(
            root, windows, look,
            [&](Ui& ui, float, float x, float y) {
                return helpers_window(ui, w.door, s, kVideoHelpersId, {x, y}, kNow);
            },
            [](bool close) { return close; });
    };
    h.run(frame, 3);
    h.run_until_idle(frame);
    return h.access_dump(Window::vp());
}

TEST(HelpersWindow, TheUpdateLineShowsUpdatedToForUnderThreeDays) {
    // Three days are 3 x 86400 = 259200 seconds. One second less still shows the finished update;
    // at exactly 259200 the line turns to the newer release known from the scan, 2025.04.01.
    EXPECT_NE(update_line_at(259199).find("Updated to 2025.03.01"), std::string::npos);
    const std::string later = update_line_at(259200);
    EXPECT_EQ(later.find("Updated to"), std::string::npos) << later;
    EXPECT_NE(later.find("Version 2025.04.01 available"), std::string::npos) << later;
}

}  // namespace
}  // namespace kzo::window
