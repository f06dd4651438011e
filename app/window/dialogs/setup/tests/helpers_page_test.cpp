// The welcome window's video helpers page drawn alone over the fake door: which rows offer what, the
// all-helpers button, the installs it starts, their progress and results in the status line.

#include "app/window/dialogs/setup/helpers_page.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/runtime/thread.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::FakeWindowModel;
using testing::Harness;
using tools::ToolKind;

// A page whose probe has answered, over a tools folder of its own.
HelpersStepState answered(bool ytdlp, bool ffmpeg, bool node, bool needs_runtime) {
    HelpersStepState s;
    s.tools_folder = std::filesystem::temp_directory_path() / "kzo-helpers-page-none";
    s.has_ytdlp = ytdlp;
    s.has_ffmpeg = ffmpeg;
    s.has_own_node = node;
    s.needs_runtime = needs_runtime;
    return s;
}

struct Page {
    FakeWindowModel door;
    HelpersStepState state;
    float need = 0;
    std::function<void(Ui&)> frame() {
        return [this](Ui& ui) { need = helpers_page(state, ui, door, 0, 0); };
    }
    std::string dump(const Harness& h) const { return h.access_dump(Context::root()); }
    bool shows(const Harness& h, std::string_view text) const {
        return dump(h).find(text) != std::string::npos;
    }
};

TEST(HelpersPage, WhatEachStateOffers) {
    struct Case {
        const char* what;
        HelpersStepState state;
        int installed;
        std::vector<std::string> buttons;
        bool all_button;
        const char* status;
    } cases[] = {
        {"everything there",
         answered(true, true, true, true),
         3,
         {},
         false,
         "Not now? Get them later from Tasks → Download video from a page."},
        {"only ffmpeg missing",
         answered(true, false, false, false),
         1,
         {"Install ffmpeg"},
         false,
         "Not now? Get them later"},
        {"nothing there, a runtime needed",
         answered(false, false, false, true),
         0,
         {"Install yt-dlp", "Install ffmpeg", "Install Node.js"},
         true,
         "Not now? Get them later"},
        {"no tools folder", HelpersStepState{}, 0, {}, false, "Not now? Get them later"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h({.gpu = false});
        Page page;
        page.state = std::move(c.state);
        h.run(page.frame(), 2);
        const std::string dump = page.dump(h);
        std::size_t installed = 0;
        for (std::size_t at = dump.find("\"Installed\""); at != std::string::npos;
             at = dump.find("\"Installed\"", at + 1))
            ++installed;
        EXPECT_EQ(installed, static_cast<std::size_t>(c.installed)) << dump;
        for (const std::string& b : c.buttons)
            EXPECT_TRUE(page.shows(h, "button \"" + b + "\"")) << b << dump;
        EXPECT_EQ(page.shows(h, "Yes, download them (recommended)"), c.all_button) << dump;
        EXPECT_TRUE(page.shows(h, c.status)) << dump;
    }
}

TEST(HelpersPage, AllHelpersInstallAndTheirResultsShow) {
    Harness h({.gpu = false});
    Page page;
    page.state = answered(false, false, false, false);
    h.run(page.frame(), 2);
    h.click_node("button:Yes, download them (recommended)");
    h.run(page.frame(), 2);
    ASSERT_EQ(page.door.setup_installs.size(), 2u);
    EXPECT_EQ(page.door.setup_installs[0].first, ToolKind::YtDlp);
    EXPECT_EQ(page.door.setup_installs[1].first, ToolKind::Ffmpeg);
    EXPECT_TRUE(page.shows(h, "They keep downloading if you close this window.")) << page.dump(h);
    EXPECT_TRUE(page.shows(h, "Starting...")) << page.dump(h);
    EXPECT_FALSE(page.shows(h, "button \"Install yt-dlp\""));

    // yt-dlp fails without advice, ffmpeg succeeds.
    page.door.setup_installs[0].second->put(std::unexpected(
        app::InstallFailure{tools::InstallError::http("the signature does not match"), "yt-dlp", {}}));
    page.door.setup_installs[1].second->put({});
    h.run(page.frame(), 2);
    EXPECT_TRUE(page.state.installed_here);
    EXPECT_TRUE(page.state.jobs.empty());
    EXPECT_TRUE(page.shows(h, "yt-dlp could not be downloaded: the signature does not match"))
        << page.dump(h);
    EXPECT_TRUE(
        page.shows(h, "Check your connection, then try again, or get them later from the video window."));

    // Once the repeated probe has found both, the line says all is set.
    page.state.probe.reset();
    page.state.failure.reset();
    page.state.has_ytdlp = page.state.has_ffmpeg = true;
    h.run(page.frame(), 2);
    EXPECT_TRUE(page.shows(h, "All set: on a page with a video, use Tasks → Download video from a page."))
        << page.dump(h);
}

TEST(HelpersPage, ANewInstallOfTheFailedHelperClearsItsFailure) {
    Harness h({.gpu = false});
    Page page;
    page.state = answered(false, true, false, false);
    page.state.failure = SetupInstallFailure{
        app::InstallFailure{tools::InstallError::plain(tools::InstallKind::BadChecksum), "yt-dlp", {}},
        ToolKind::YtDlp};
    h.run(page.frame(), 2);
    EXPECT_TRUE(page.shows(h, "Try again later, or download yt-dlp yourself")) << page.dump(h);
    h.click_node("button:Install yt-dlp");
    h.run(page.frame(), 2);
    ASSERT_EQ(page.door.setup_installs.size(), 1u);
    EXPECT_FALSE(page.state.failure);
    EXPECT_FALSE(page.shows(h, "Try again later")) << page.dump(h);
}

// The page drawn and the one install `button` asks for under way: its slot, none when none or more began.
std::shared_ptr<SetupInstallSlot> install_under_way(Harness& h, Page& page, const std::string& button) {
    h.run(page.frame(), 2);
    h.click_node(button);
    h.run(page.frame(), 2);
    return page.door.setup_installs.size() == 1 ? page.door.setup_installs[0].second : nullptr;
}

// Holds the threads started meanwhile (here: the helper probe) at their start until a test lets them go.
std::atomic<bool> g_probes_held{false};
void hold_probe_threads() {
    while (g_probes_held.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A failed install looks for the helpers again on a thread of its own; the page comes back for the answer
// with no input at all, so the user is never left with empty columns and nothing to press.
TEST(HelpersPage, AfterAFailedInstallTheRowsComeBackOnTheirOwn) {
    using std::chrono::milliseconds;
    Harness h({.gpu = false});
    Page page;
    page.state = answered(false, true, false, false);
    // The rows' pictures are made on other threads and ask for a frame when ready: they settle first.
    h.run(page.frame(), 2);
    std::this_thread::sleep_for(milliseconds(300));
    h.run_until_idle(page.frame());
    const std::shared_ptr<SetupInstallSlot> slot = install_under_way(h, page, "button:Install yt-dlp");
    ASSERT_TRUE(slot);
    g_probes_held = true;
    platform::set_thread_start_hook(hold_probe_threads);
    slot->put(std::unexpected(
        app::InstallFailure{tools::InstallError::http("the signature does not match"), "yt-dlp", {}}));
    // The frames asked for while it ran fall due; the one that takes the result asks the probe again.
    h.advance(milliseconds(200));
    const bool asked_again = page.state.probe.has_value();
    // While the probe is out the next frame is at most 50 ms away (the running install's frames were 150).
    const auto next = h.ctx().next_deadline();
    const bool comes_back = next && *next - h.clock().steady_now() <= milliseconds(50);
    g_probes_held = false;
    for (int i = 0; i < 300 && page.state.probe; ++i) {
        std::this_thread::sleep_for(milliseconds(10));
        h.advance(milliseconds(60));
    }
    platform::set_thread_start_hook(nullptr);
    ASSERT_TRUE(asked_again) << "the helpers are looked for again";
    EXPECT_TRUE(comes_back) << "no frame comes to take the probe's answer";
    EXPECT_FALSE(page.state.probe);
    // Whatever this computer has, each row then shows "Installed" or its install button.
    const std::string dump = page.dump(h);
    int shown = 0;
    for (const char* what : {"\"Installed\"", "button \"Install yt-dlp\"", "button \"Install ffmpeg\""})
        for (std::size_t at = dump.find(what); at != std::string::npos; at = dump.find(what, at + 1)) ++shown;
    EXPECT_EQ(shown, 2) << dump;
    EXPECT_TRUE(page.shows(h, "yt-dlp could not be downloaded: the signature does not match")) << dump;
}

// The status line and its advice are worded as the page draws them: a change of language while they show
// follows at once.
TEST(HelpersPage, AFailureShownFollowsAChangeOfLanguage) {
    Harness h({.gpu = false});
    Page page;
    page.state = answered(false, true, false, false);
    const std::shared_ptr<SetupInstallSlot> slot = install_under_way(h, page, "button:Install yt-dlp");
    ASSERT_TRUE(slot);
    slot->put(std::unexpected(
        app::InstallFailure{tools::InstallError::plain(tools::InstallKind::BadChecksum), "yt-dlp", {}}));
    const std::vector<std::string> english{
        "yt-dlp could not be downloaded: the downloaded program doesn't match its signed checksum",
        "Try again later, or download yt-dlp yourself"};
    const std::vector<std::string> german{
        "yt-dlp konnte nicht heruntergeladen werden: das heruntergeladene Programm passt nicht zu seiner "
        "signierten Prüfsumme",
        "Versuchen Sie es später noch einmal oder laden Sie yt-dlp selbst herunter"};
    const auto expect_shown = [&](const std::vector<std::string>& texts) {
        h.run(page.frame(), 2);
        for (const std::string& text : texts)
            EXPECT_TRUE(page.shows(h, text)) << text << "\n" << page.dump(h);
    };
    expect_shown(english);
    {
        kit_testing::LanguageScope scope("de");
        expect_shown(german);
    }
    expect_shown(english);
}

}  // namespace
}  // namespace kzo::window
