/*
 * Runs the settings client and the file chooser against real programs: a desktop portal and zenity
 * on a virtual X display, and a bare session bus that is taken away. The chooser calls block, so
 * they run in std::async while the test's thread plays the user with xdotool. Such a future waits
 * in its destructor, so a test that gives up must first end the chooser's wait by removing the
 * portal or the display. Settings changes pass through other processes and are polled for, not
 * expected at once.
 */
#include "platform/desktop/portal.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "platform/runtime/log.hpp"
#include "testing/eventually.hpp"
#include "testing/installed.hpp"
#include "testing/portal_harness.hpp"
#include "testing/session_bus.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_display.hpp"

namespace kzo::platform {
namespace {

using kzo::testing::eventually;
using kzo::testing::PortalHarness;
using kzo::testing::XvfbDisplay;

// Gives each test a fresh display and portal, so a setting changed in one does not show in the
// next. A skip or a failed assertion in SetUp keeps the test body from running, so bodies use both
// pointers unchecked.
class RealPortal : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_XVFB(false);
        if (auto missing = PortalHarness::missing_programs()) KZO_SKIP_MISSING() << *missing;
        auto display = XvfbDisplay::start({.window_manager = false});
        ASSERT_TRUE(display) << display.error();
        display_ = std::make_unique<XvfbDisplay>(std::move(*display));
        auto portal = PortalHarness::start(display_->name());
        ASSERT_TRUE(portal) << portal.error();
        portal_ = std::move(*portal);
    }

    // Declared before portal_, so the portal is destroyed first, while the display it was started
    // on is still up.
    std::unique_ptr<XvfbDisplay> display_;
    std::unique_ptr<PortalHarness> portal_;
};

// The portal's numbers are 0 for no preference, 1 for dark and 2 for light. The test walks through
// 0, 1 and 2 by changing the desktop's own setting underneath.
TEST_F(RealPortal, ReadsTheColourSchemeAndHearsItChange) {
    // Both the mutex and the list are declared before the client, so they outlive the callback
    // that refers to them.
    std::mutex mutex;
    std::vector<std::string> changes;
    auto settings =
        PortalSettings::connect(portal_->bus_address(), [&](const std::string& ns, const std::string& key) {
            std::lock_guard lock(mutex);
            changes.push_back(ns + " " + key);
        });
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->read_uint("org.freedesktop.appearance", "color-scheme"), 0u);
    ASSERT_TRUE(portal_->gsettings_set("org.gnome.desktop.interface", "color-scheme", "prefer-dark"));
    EXPECT_TRUE(eventually([&] {
        return settings->read_uint("org.freedesktop.appearance", "color-scheme") == 1u;
    })) << portal_->logs();
    // Searches the list instead of comparing it whole, as other keys may be reported too.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(mutex);
        return std::find(changes.begin(), changes.end(), "org.freedesktop.appearance color-scheme") !=
               changes.end();
    }));
    ASSERT_TRUE(portal_->gsettings_set("org.gnome.desktop.interface", "color-scheme", "prefer-light"));
    EXPECT_TRUE(
        eventually([&] { return settings->read_uint("org.freedesktop.appearance", "color-scheme") == 2u; }));
}

TEST_F(RealPortal, ValuesOfAnotherTypeAreSkipped) {
    auto settings = PortalSettings::connect(portal_->bus_address(), {});
    ASSERT_TRUE(settings);
    // color-scheme is a number, gtk-theme a text, high-contrast a flag: each asked for as another type.
    EXPECT_EQ(settings->read_bool("org.freedesktop.appearance", "color-scheme"), std::nullopt);
    EXPECT_EQ(settings->read_string("org.freedesktop.appearance", "color-scheme"), std::nullopt);
    EXPECT_EQ(settings->read_colour("org.freedesktop.appearance", "color-scheme"), std::nullopt);
    EXPECT_EQ(settings->read_uint("org.gnome.desktop.interface", "gtk-theme"), std::nullopt);
    // Reading the same key with its right type shows that the empty result above came from the
    // type and not from a missing key.
    EXPECT_EQ(settings->read_string("org.gnome.desktop.interface", "gtk-theme"), "Adwaita");
    EXPECT_EQ(settings->read_uint("org.gnome.desktop.a11y.interface", "high-contrast"), std::nullopt);
    EXPECT_EQ(settings->read_bool("org.gnome.desktop.a11y.interface", "high-contrast"), false);
    // An unknown namespace gives the same empty result as a wrong type, so callers cannot tell the
    // two apart.
    EXPECT_EQ(settings->read_uint("org.kzo.none", "missing"), std::nullopt);
}

// Types a full path into the GTK chooser titled `title` (Ctrl+L opens its location field) and accepts it.
void answer_gtk_chooser(const XvfbDisplay& display, const std::string& title, const std::string& path) {
    std::string window;
    ASSERT_TRUE(eventually(
        [&] {
            // A search that finds nothing is normal while the chooser is still starting, so it
            // means "try again". xdotool prints one window id per line and the first is taken:
            // "123\n456" gives "123".
            auto found = display.run("xdotool", {"search", "--onlyvisible", "--name", title});
            if (!found || found->empty()) return false;
            window = found->substr(0, found->find('\n'));
            return true;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(100)))
        << "no window named " << title;
    // Sets the input focus directly, because the display runs without a window manager that could
    // activate the window.
    ASSERT_TRUE(display.run("xdotool", {"windowfocus", "--sync", window}));
    // xdotool cannot tell when the dialog is ready for keys, so fixed pauses separate the steps.
    // When they are too short, answered() repeats the whole sequence.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(display.run("xdotool", {"key", "--clearmodifiers", "ctrl+l"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(display.run("xdotool", {"type", "--delay", "5", path}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_TRUE(display.run("xdotool", {"key", "Return"}));
}

// A chooser that was not ready for the keys yet (a loaded machine) is given them again.
bool answered(std::future<ChooserAnswer>& answer, const XvfbDisplay& display, const std::string& title,
              const std::string& path) {
    // Up to three rounds, each waiting at most ten seconds for the answer. The future is only
    // waited on, never consumed, so the caller can still get() the answer.
    for (int attempt = 0; attempt < 3; ++attempt) {
        answer_gtk_chooser(display, title, path);
        if (answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
    }
    return false;
}

TEST_F(RealPortal, TheGtkChooserAnswersWithTheTypedFile) {
    // The space in the name makes the path pass through URI escaping and back before it is
    // compared.
    const std::filesystem::path file = std::filesystem::path(portal_->environment_home()) / "pick me.txt";
    // An Open chooser accepts only a file that exists. The temporary stream is closed at the end
    // of this statement.
    std::ofstream(file) << "x";
    ChooserRequest request;
    request.kind = ChooserKind::Open;
    request.title = "Kzo Pick One";
    auto answer =
        std::async(std::launch::async, [&] { return portal_choose(request, portal_->bus_address()); });
    if (!answered(answer, *display_, request.title, file.string())) {
        // The logs have to be copied before the harness that holds them is destroyed.
        const std::string logs = portal_->logs();
        portal_.reset();  // the portal leaving ends the wait
        FAIL() << "the chooser did not answer: " << logs;
    }
    const ChooserAnswer got = answer.get();
    EXPECT_EQ(got.outcome, ChooserOutcome::Chosen);
    EXPECT_EQ(got.paths, std::vector<std::filesystem::path>{file});
}

TEST(RealZenity, TheChooserAnswersWithTheTypedFile) {
    KZO_SKIP_WITHOUT_XVFB(false);
    KZO_SKIP_IF_MISSING("/usr/bin/zenity", "zenity");
    auto display = XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    kzo::testing::TempDir dir("kzo-zenity");
    const std::filesystem::path file = dir.path() / "chosen.bin";
    std::ofstream(file) << "x";
    ChooserRequest request;
    request.kind = ChooserKind::Open;
    request.title = "Kzo Zenity Pick";
    ChooserOptions options;
    // Skips the portal so that the request goes to the zenity program named below.
    options.try_portal = false;
    options.zenity = "/usr/bin/zenity";
    // DISPLAY puts the dialog on this test's own screen, where xdotool looks for it, and
    // GTK_USE_PORTAL=0 keeps GTK from handing the dialog to a portal.
    options.environment = {{"DISPLAY", display->name()},
                           {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                           {"NO_AT_BRIDGE", "1"},
                           {"GTK_USE_PORTAL", "0"}};
    auto answer = std::async(std::launch::async, [&] { return run_file_chooser(request, options); });
    if (!answered(answer, *display, request.title, file.string())) {
        display->stop();  // zenity ends with its display
        FAIL() << "zenity did not answer";
    }
    const ChooserAnswer got = answer.get();
    EXPECT_EQ(got.outcome, ChooserOutcome::Chosen);
    EXPECT_EQ(got.paths, std::vector<std::filesystem::path>{file});
}

// The session bus going away (the session ends, its daemon restarts) ends the client's bus thread and not
// the program: the library's own loop thread let the bus's error out of it, which ended the process.
TEST(PortalSettings, ABusThatGoesAwayEndsItsThreadAndNotTheProgram) {
    if (auto missing = kzo::testing::SessionBus::missing_program()) KZO_SKIP_MISSING() << *missing;
    auto bus = kzo::testing::SessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    // Installed before the client connects, so the line about the lost bus cannot be missed.
    log::Capture capture;
    auto settings = PortalSettings::connect((*bus)->address(), {});
    ASSERT_TRUE(settings);
    bus->reset();  // the daemon ends
    EXPECT_TRUE(eventually([&] {
        return capture.text().find("portal settings: off the bus: ") != std::string::npos;
    })) << capture.text();
    // Reading after the loss gives an empty value and does not throw.
    EXPECT_EQ(settings->read_uint("org.freedesktop.appearance", "color-scheme"), std::nullopt);
    settings.reset();  // its end still stops and joins what is left
}

TEST(PortalSettings, NoBusIsNoClient) {
    // A failed connection is reported as a null pointer, which callers must check for.
    EXPECT_EQ(PortalSettings::connect("unix:path=/nonexistent/kzo-no-bus", {}), nullptr);
}

}  // namespace
}  // namespace kzo::platform
