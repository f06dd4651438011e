// "Pair a device" over the fake door, opened by the Remote page's "Pair a device...": a fresh code in its
// first frame, its states (waiting, run out with "New code", paired, not reachable), Enter only after
// pairing, every way of closing withdrawing the code; the QR code read back from the window's screenshot
// by zbarimg; the looks at 1 and 1.25 and in Arabic.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_subwindows.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/process.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"
#include "ui/core/images/image.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

// Has to agree with the place of the Remote page in Options, since the helpers click a button that
// is found there.
constexpr std::size_t kRemotePage = 11;

// As the pairing window is opened from the Remote page, the window driven here is Options, already
// turned to that page.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &options_step;
    static app::WindowRequest request() { return {app::WindowKind::Options, kRemotePage}; }
    static ViewportId vp() { return dialog_window_id(kOptionsId); }
};

// A viewport of its own, apart from Options, so the tests can tell which of the two a key, a dump
// or a close is meant for.
ViewportId pair_vp() {
    return dialog_window_id("opt-pair");
}

bool pairing_open(const Harness& h) {
    const std::vector<ViewportId> open = h.open_windows();
    return std::ranges::find(open, pair_vp()) != open.end();
}

// A running server with two addresses and no code yet; the Options window on its Remote page.
void open_remote(Harness& h, Window& w) {
    // The switch is set before Options opens, so its edited settings have it on; the first test
    // checks that these are the settings put into force.
    w.door.change_settings([](model::Settings& s) { s.remote_on = true; });
    app::RemoteView server;
    server.status.kind = remote::RemoteStatus::Kind::Listening;
    // Two addresses, so that a test can see the window show the first one and leave out the
    // second.
    server.addresses = {"https://192.168.1.20:8463/", "https://[fd00::5]:8463/"};
    w.door.remote = server;
    // The same addresses as the server's, with no code, no seconds left and no paired device: a
    // code can then only come from opening the window.
    w.door.pairing = app::PairingWindowView{server.addresses, std::nullopt, 0, std::nullopt};
    w.open(h);
}

// "Pair a device..." and the window's first frame.
void pair(Harness& h, Window& w) {
    h.click_node("button:" + std::string(i18n::translate("Pair a device...")));
    // A single frame: the window has to be there in the frame of the click, not one later.
    h.run(w.frame(), 1);
    // Returns from this helper alone, which is why the tests call it inside
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_TRUE(pairing_open(h));
    // Sends the keys that follow to the pairing window instead of Options.
    h.focus_window(pair_vp(), true);
    w.settle(h);
}

std::string dump(const Harness& h) {
    return h.access_dump(pair_vp());
}

TEST(PairingWindow, PairADeviceOpensItWithAFreshCodeAndEnterDoesNothingWhileItWaits) {
    Harness h({.gpu = false});
    Window w;
    open_remote(h, w);
    // Must be set before the window opens, because opening it takes the code.
    w.door.next_code = "00042017";
    ASSERT_NO_FATAL_FAILURE(pair(h, w));
    EXPECT_EQ(w.door.codes_made, 1);
    // Stops the test when nothing was put into force, since the next line reads through the
    // optional.
    ASSERT_TRUE(w.door.remote_runs_on);
    EXPECT_TRUE(w.door.remote_runs_on->remote_on) << "the edited settings are put into force first";
    const std::string shown = dump(h);
    // The eight digits are shown in two groups of four, 00042017 as "0004 2017", inside isolates
    // that keep them left to right. A code handled as a number would lose its three leading zeros.
    EXPECT_NE(shown.find("\u20660004 2017\u2069"), std::string::npos) << "leading zeros stay\n" << shown;
    EXPECT_NE(shown.find("The code works for \u20669:59\u2069."), std::string::npos) << shown;
    EXPECT_NE(shown.find("https://192.168.1.20:8463/"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("fd00::5"), std::string::npos) << "the first address only\n" << shown;
    EXPECT_NE(shown.find("button \"Close\""), std::string::npos) << shown;
    // The count-down moves with no input: the window asks for a pass every half second.
    w.door.pairing->seconds_left = 598;
    // Moves the harness clock by the half second the window asks for, with no key or click that
    // could cause the redraw instead.
    h.advance(std::chrono::milliseconds(500));
    // 598 seconds are 9 * 60 + 58, hence 9:58.
    EXPECT_NE(dump(h).find("The code works for \u20669:58\u2069."), std::string::npos) << dump(h);
    h.key(Key::Enter);
    w.settle(h);
    EXPECT_TRUE(pairing_open(h)) << "Enter waits for a phone";
    EXPECT_EQ(w.door.withdrawals, 0);
}

TEST(PairingWindow, EveryWayOfClosingWithdrawsTheCode) {
    const struct Case {
        const char* how;
        bool paired;
        // A plain function pointer is enough, as the lambdas in the table capture nothing.
        void (*close)(Harness&);
    } cases[] = {
        {"Escape", false, [](Harness& h) { h.key(Key::Escape); }},
        {"Close", false, [](Harness& h) { h.click_node("button:Close"); }},
        {"Escape once paired", true, [](Harness& h) { h.key(Key::Escape); }},
        {"Enter once paired", true, [](Harness& h) { h.key(Key::Enter); }},
        {"Done", true, [](Harness& h) { h.click_node("button:Done"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Harness h({.gpu = false});
        Window w;
        open_remote(h, w);
        ASSERT_NO_FATAL_FAILURE(pair(h, w));
        // Puts the door into the state after a pairing: the code is used up and the device has a
        // name. The next half-second pass picks it up.
        if (c.paired) {
            w.door.pairing->code.reset();
            w.door.pairing->paired = "Pixel 8";
            h.advance(std::chrono::milliseconds(500));
            w.settle(h);
            EXPECT_NE(dump(h).find("\u2068Pixel 8\u2069 is paired. It can control KZO now."),
                      std::string::npos)
                << dump(h);
        }
        // Focused again just before the closing step, so that Escape or Enter reaches this window.
        h.focus_window(pair_vp(), true);
        c.close(h);
        w.settle(h);
        EXPECT_FALSE(pairing_open(h));
        // Exactly one: a second withdrawal on the way out would fail here just as a missing one
        // would.
        EXPECT_EQ(w.door.withdrawals, 1);
        // This tells most in the cases without pairing, where the code was still there until the
        // window closed.
        EXPECT_FALSE(w.door.pairing->code);
        EXPECT_TRUE(open_options_state(h.ctx())) << "the Options window stays";
    }
}

TEST(PairingWindow, ACodeThatRanOutOffersANewOneAndAnUnreachableServerOnlySaysSo) {
    Harness h({.gpu = false});
    Window w;
    open_remote(h, w);
    ASSERT_NO_FATAL_FAILURE(pair(h, w));
    // No code and no paired device together mean a code that has run out; with a device named, the
    // window would say it is paired.
    w.door.pairing->code.reset();
    h.advance(std::chrono::milliseconds(500));
    w.settle(h);
    std::string shown = dump(h);
    EXPECT_NE(shown.find("This code can't be used any more."), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Code:"), std::string::npos) << shown;
    w.door.next_code = "87654321";
    h.click_node("button:New code");
    w.settle(h);
    // One code from opening the window and one from the button; the count-down passes in between
    // have made none.
    EXPECT_EQ(w.door.codes_made, 2);
    shown = dump(h);
    EXPECT_NE(shown.find("\u20668765 4321\u2069"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("New code"), std::string::npos) << shown;

    // The code is still valid at this point, so its disappearance from the window comes from the
    // missing address alone.
    w.door.pairing->addresses.clear();
    h.advance(std::chrono::milliseconds(500));
    w.settle(h);
    shown = dump(h);
    EXPECT_NE(shown.find("KZO can't be reached on the network now: Options \u2192 Remote says why."),
              std::string::npos)
        << shown;
    // With no address a code or a link is of no use, so none of their parts may be left, not even
    // the first four digits.
    for (const char* gone : {"Code:", "8765", "https://", "On the phone"})
        EXPECT_EQ(shown.find(gone), std::string::npos) << gone << "\n" << shown;
    EXPECT_TRUE(pairing_open(h)) << "it waits for an address again";
    // Takes away the remote control itself, not just its addresses, and the window closes with no
    // key or click.
    w.door.remote.reset();
    w.door.pairing.reset();
    h.advance(std::chrono::milliseconds(500));
    w.settle(h);
    EXPECT_FALSE(pairing_open(h)) << "drawn only while there is a remote control";
    // The window withdraws its code when it goes by itself too, and still just once over the whole
    // test.
    EXPECT_EQ(w.door.withdrawals, 1);
}

TEST(PairingWindow, ClosingOptionsOverItWithdrawsTheCodeToo) {
    Harness h({.gpu = false});
    Window w;
    open_remote(h, w);
    ASSERT_NO_FATAL_FAILURE(pair(h, w));
    // Closes the parent window; the pairing window gets no close of its own, yet must go and
    // withdraw its code.
    h.close_window(Window::vp());
    w.settle(h);
    EXPECT_FALSE(open_options_state(h.ctx()));
    EXPECT_FALSE(pairing_open(h));
    EXPECT_EQ(w.door.withdrawals, 1);
    EXPECT_FALSE(w.door.pairing->code);
}

// The screenshot's QR code read back by zbarimg is the pairing link, at both sizes.
TEST(PairingWindow, TheQrCodeReadsAsThePairingLink) {
    // The reader is an outside program, so the test is skipped where it isn't installed.
    KZO_SKIP_IF_MISSING("/usr/bin/zbarimg", "zbarimg (zbar-tools)");
    for (const float ppp : {1.0f, 1.25f}) {
        SCOPED_TRACE(ppp);
        Harness h({.native_ppp = ppp});
        // A screenshot needs a GPU, so the check comes before the window is opened and a file
        // written.
        KZO_SKIP_WITHOUT_GPU(h);
        Window w;
        open_remote(h, w);
        w.door.next_code = "00042017";
        ASSERT_NO_FATAL_FAILURE(pair(h, w));
        // A folder for each scale, so a picture from the first round can't be read in the second.
        kzo::testing::TempDir folder("pairing-qr");
        const std::filesystem::path file = folder.path() / "pair.png";
        ASSERT_TRUE(write_png(file, h.screenshot(pair_vp())));
        platform::ProcessSpec spec;
        spec.program = "/usr/bin/zbarimg";
        // With --raw zbarimg prints the bare content without the "QR-Code:" prefix, so the output
        // can be compared as a whole.
        spec.args = {"--quiet", "--raw", file.string()};
        // Keeps a reader that hangs from holding up the test run.
        spec.time_limit = std::chrono::seconds(30);
        const auto read = platform::run_process(spec);
        // Says whether the program could be run at all; its exit code is a separate question,
        // checked next.
        ASSERT_TRUE(read) << read.error().text;
        EXPECT_EQ(read->exit_code, 0) << read->err;
        // The first address, then "#pair=" and the code without the space shown on screen, its
        // leading zeros kept. The line break is the reader's own.
        EXPECT_EQ(read->out, "https://192.168.1.20:8463/#pair=00042017\n");
    }
}

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    open_remote(h, w);
    ASSERT_NO_FATAL_FAILURE(pair(h, w));
    const std::string name = testing::look_name("dialogs/opt-pair", ppp, arabic);
    // The text form comes before the GPU check, so it is compared even on a machine that can't
    // draw the picture.
    testing::expect_golden_text(dump(h), name + "_access.txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(pair_vp()), name + ".png");
}

TEST(PairingWindowLooks, AtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(PairingWindowLooks, AtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(PairingWindowLooks, InArabic) {
    check_look(1, true);
}

}  // namespace
}  // namespace kzo::window
