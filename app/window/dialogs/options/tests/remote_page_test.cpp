// The Options window's Remote page over the fake door: its look with a running server and two devices (left
// to right at two sizes and in Arabic), "Pair a device..." off until the switch is on and then putting the
// edited settings into force at once (Cancel leaves them running), Remove forgetting the selected
// device at once, and OK storing the switch, the address and the typed port.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "app/core/view/options/remote_options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/translate.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;

// The page is chosen by its position in the Options window, which the request passes on when the
// window opens. Inserting or moving a page before this one means changing the number, or every
// test here opens another page.
constexpr std::size_t kRemotePage = 11;
// Nodes are looked up as role, colon, label. The label is the English text shown, so a rewording
// of the switch has to be repeated here.
constexpr const char* kSwitch = "check-box:Let phones and computers on the local network control KZO";

// Passes itself to DoorWindow as the template argument, so the shared fixture finds the step, the
// request and the viewport as static members. The names and the static form are therefore part of
// the contract.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &options_step;
    static app::WindowRequest request() { return {app::WindowKind::Options, kRemotePage}; }
    static ViewportId vp() { return dialog_window_id(kOptionsId); }
};

// The user's own formats: year-month-day on a 24-hour clock.
model::Regional ymd() {
    model::Regional r;
    r.custom = true;
    r.clock24 = true;
    r.order = model::DateOrder::Ymd;
    return r;
}

// Device times in UTC, wherever the test runs.
class UtcTime {
  public:
    UtcTime() {
        // Copied into a string at once, because the setenv that follows may change or free the
        // text that getenv pointed to.
        if (const char* tz = std::getenv("TZ")) before_ = tz;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // Puts back exactly what was there: a TZ that was set gets its old text, even an empty one,
    // and a TZ that was not set is removed again. The tzset afterwards makes the C library read
    // the variable anew, so later tests see the machine's own zone.
    ~UtcTime() {
        if (before_) {
            ::setenv("TZ", before_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    // A copy would restore the zone a second time, and would do it as soon as the first of the two
    // went out of scope.
    UtcTime(const UtcTime&) = delete;
    UtcTime& operator=(const UtcTime&) = delete;

  private:
    // No value means TZ was not set at all, which differs from a TZ set to the empty string.
    std::optional<std::string> before_;
};

app::RemoteView listening_server() {
    app::RemoteView v;
    v.status.kind = remote::RemoteStatus::Kind::Listening;
    v.addresses = {"https://192.168.1.20:8463/"};
    v.fingerprint = "3F:A1:09:7C:55:E2:10:BB:4D:6A:91:0E:C3:77:28:5F";
    // 1735689600 is 2025-01-01 00:00:00 UTC and 1735776000 is one day later. 1735700000 lies 10400
    // seconds after the first, so 02:53:20 on the same day. The iPad's second time is 0, which
    // shows as an empty cell, so its row has one time only.
    v.devices = {{"d1", "Pixel 8", 1735689600, 1735776000, "h1"}, {"d2", "iPad", 1735700000, 0, "h2"}};
    return v;
}

// The list item of the server's device `name` in the formats of `regional`: its cells joined, as the list
// names its rows.
std::string device_item(std::string_view name, const model::Regional& regional) {
    // The label is built through device_rows instead of being spelled out, so it follows the given
    // formats and the time zone in force at the call. Row i belongs to device i, which is why the
    // index found by name picks the row.
    const app::RemoteView v = listening_server();
    for (std::size_t i = 0; i < v.devices.size(); ++i) {
        if (v.devices[i].name != name) continue;
        const std::vector<std::vector<std::string>> rows = app::device_rows(v.devices, regional);
        std::string label;
        // Empty cells are skipped together with their comma. The iPad in the year-month-day format
        // becomes "iPad, 2025-01-01 02:53:20", with nothing trailing after the time.
        for (const std::string& cell : rows[i])
            if (!cell.empty()) label += (label.empty() ? "" : ", ") + cell;
        return "list-item:" + label;
    }
    return "list-item:?";
}

// Fills the door before the window opens, so the first frame already has the switch and the
// server's state. It replaces the door's whole remote view, so a test that wants another state has
// to change it after this call.
void open_remote(Harness& h, Window& w, bool on) {
    w.door.change_settings([&](model::Settings& s) { s.remote_on = on; });
    w.door.remote = listening_server();
    w.open(h);
}

void check_look(float ppp, bool arabic) {
    // Declared first and so destroyed last: the zone stays UTC while the window is drawn and until
    // it is gone. Without it the times in the golden files would depend on the machine.
    UtcTime utc;
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.regional = ymd(); });
    open_remote(h, w, true);
    // Selects a row, so the recorded look includes a selected device. The query needs the same
    // formats as the settings above, or the label would not match the row.
    h.click_node(device_item("Pixel 8", ymd()));
    w.settle(h);
    const std::string name = testing::look_name("dialogs/options_remote", ppp, arabic);
    // The access tree is compared before the GPU check, so the text is still tested on machines
    // that cannot draw the picture.
    testing::expect_golden_text(h.access_dump(Window::vp()), name + "_access.txt");
    KZO_SKIP_WITHOUT_GPU(h);
    testing::expect_golden(h.screenshot(Window::vp()), name + ".png");
}

TEST(RemotePage, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(RemotePage, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(RemotePage, ArabicIsMirrored) {
    check_look(1, true);
}

TEST(RemotePage, PairingWaitsForTheSwitchThenRunsTheEditedSettingsWhichCancelLeavesRunning) {
    Harness h({.gpu = false});
    Window w;
    open_remote(h, w, false);
    // The click lands on a disabled button, so nothing may reach the door: remote_runs_on must
    // still be without a value.
    h.click_node("button:Pair a device...");
    w.settle(h);
    EXPECT_FALSE(w.door.remote_runs_on) << "disabled while the remote control is off";

    h.click_node(kSwitch);
    w.settle(h);
    // Puts the port into the page's text field directly, as raw text. The leading space is
    // deliberate: " 9123" has to be read as 9123 further down.
    open_options_state(h.ctx())->open.texts.remote_port = " 9123";
    h.click_node("button:Pair a device...");
    w.settle(h);
    // Stops the test when pairing handed nothing over, since the following lines look inside the
    // optional.
    ASSERT_TRUE(w.door.remote_runs_on);
    EXPECT_TRUE(w.door.remote_runs_on->remote_on);
    EXPECT_EQ(w.door.remote_runs_on->remote_port, 9123);
    EXPECT_FALSE(w.door.settings()->remote_on) << "nothing stored before OK";

    // Escape takes the Cancel way out. The door's running settings and its stored settings are
    // then compared separately: the first keep the switch on and port 9123, the second still have
    // the switch off.
    h.key(Key::Escape);
    w.settle(h);
    EXPECT_FALSE(Window::is_open(h));
    ASSERT_TRUE(w.door.remote_runs_on);
    EXPECT_TRUE(w.door.remote_runs_on->remote_on) << "Cancel leaves the server running as paired";
    EXPECT_EQ(w.door.remote_runs_on->remote_port, 9123);
    EXPECT_FALSE(w.door.settings()->remote_on) << "while the settings keep it off";
    // Shows that no OK reached the door, so the running server comes from the pairing button
    // alone.
    EXPECT_EQ(w.door.options_confirmed, 0);
}

TEST(RemotePage, RemoveForgetsTheSelectedDeviceAtOnceAndCancelKeepsItGone) {
    Harness h({.gpu = false});
    Window w;
    open_remote(h, w, true);
    h.click_node("button:Remove");
    w.settle(h);
    EXPECT_EQ(w.door.remote->devices.size(), 2u) << "nothing selected";
    // This test sets neither formats nor a time zone. It works because the label is made from the
    // door's own regional settings and in the same zone in which the page draws its rows.
    h.click_node(device_item("iPad", w.door.settings()->regional));
    w.settle(h);
    h.click_node("button:Remove");
    w.settle(h);
    ASSERT_EQ(w.door.remote->devices.size(), 1u);
    EXPECT_EQ(w.door.remote->devices[0].name, "Pixel 8");
    // Device removal is not part of the edited settings, so leaving by Cancel has nothing to bring
    // back: the count stays at 1.
    h.key(Key::Escape);
    w.settle(h);
    EXPECT_EQ(w.door.remote->devices.size(), 1u);
}

// The devices' times follow the settings' regional choice from one pass to the next.
TEST(RemotePage, DeviceTimesFollowASwapOfTheRegionalFormats) {
    UtcTime utc;
    Harness h({.gpu = false});
    Window w;
    const auto shown = [&](std::string_view row) {
        // The quotes on both sides make the match cover the whole label. A row with an additional
        // cell or a trailing comma would not be found.
        return w.dump(h).find("list-item \"" + std::string(row) + "\"") != std::string::npos;
    };
    w.door.change_settings([](model::Settings& s) { s.regional = ymd(); });
    open_remote(h, w, true);
    EXPECT_TRUE(shown("Pixel 8, 2025-01-01 00:00:00, 2025-01-02 00:00:00")) << w.dump(h);
    // Only the order of the date differs from the first formats, so 2025-01-02 turning into
    // 01/02/2025 can come from nothing else.
    model::Regional mdy = ymd();
    mdy.order = model::DateOrder::Mdy;
    w.door.change_settings([&](model::Settings& s) { s.regional = mdy; });
    w.settle(h);
    EXPECT_TRUE(shown("Pixel 8, 01/01/2025 00:00:00, 01/02/2025 00:00:00")) << w.dump(h);
    EXPECT_TRUE(shown("iPad, 01/01/2025 02:53:20")) << w.dump(h);
}

TEST(RemotePage, OkStoresTheSwitchTheAddressAndTheTypedPort) {
    struct Case {
        // "9000" is taken as typed. "80" is a number but is not accepted, and "port" is no number:
        // both end as 8463, a port this test never sets itself.
        std::string typed;
        std::uint16_t stored;
    } cases[] = {{"9000", 9000}, {"80", 8463}, {"port", 8463}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Harness h({.gpu = false});
        Window w;
        // An address that none of the adapters has. The page must still offer it, as the last
        // entry of the list and marked as not connected, and must not swap it for another on OK.
        w.door.change_settings([](model::Settings& s) { s.remote_listen = "10.9.8.7"; });
        open_remote(h, w, false);
        h.click_node(kSwitch);
        w.settle(h);
        // The pointer leads into the state of the open window, so it is used only up to the click
        // on OK. After that the results are read from the door.
        OptionsState* s = open_options_state(h.ctx());
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(app::listen_entries(s->adapters, s->open.edited.remote_listen).back().text,
                  "10.9.8.7 (not connected)");
        s->open.texts.remote_port = c.typed;
        h.click_node("button:OK");
        w.settle(h);
        EXPECT_TRUE(w.door.settings()->remote_on);
        EXPECT_EQ(w.door.settings()->remote_port, c.stored);
        EXPECT_EQ(w.door.settings()->remote_listen, "10.9.8.7") << "an address that left is kept";
    }
}

// A start that failed keeps its step in the server's status: the line words it as it draws, so a change of
// language shows in the next frame.
TEST(RemotePage, AFailedStartIsWordedInTheLanguageOfTheFrame) {
    Harness h({.gpu = false});
    Window w;
    open_remote(h, w, true);
    // Clears what open_remote set up, so nothing of the listening state is left beside the
    // failure. The window is already open, and the change shows once more frames have run.
    w.door.remote->status = {};
    w.door.remote->status.kind = remote::RemoteStatus::Kind::Failed;
    // Only the step is given and the other fields stay empty. The sentence expected below
    // therefore has to come from the step alone.
    w.door.remote->status.failure = remote::StartFailure{remote::StartFailure::Step::KeyRead, {}, {}, {}};
    w.door.remote->addresses.clear();
    const auto shown = [&](std::string_view line) {
        // Settles before reading, because the text is put into words during drawing. Without new
        // frames the dump would still hold the previous language.
        w.settle(h);
        return h.shape_dump(Window::vp()).find(line) != std::string::npos;
    };
    EXPECT_TRUE(shown("\"It could not start: the key cannot be read\"")) << h.shape_dump(Window::vp());
    {
        // Lasts to the end of the block. The check after it shows that the line returns to English
        // once the scope has ended, so the German words were not kept anywhere.
        LanguageScope german("de");
        EXPECT_TRUE(shown("\"Sie konnte nicht starten: der Schl\u00fcssel ist nicht lesbar\""))
            << h.shape_dump(Window::vp());
    }
    EXPECT_TRUE(shown("\"It could not start: the key cannot be read\""));
}

TEST(RemotePage, APublicListenAddressIsWarnedAbout) {
    // Shortened to its room, the whole text on hover.
    constexpr std::string_view kWarning = "\"This address is public";
    for (const auto& [listen, warned] : {std::pair{"203.0.113.5", true}, std::pair{"192.168.1.20", false}}) {
        SCOPED_TRACE(listen);
        Harness h({.gpu = false});
        Window w;
        w.door.change_settings([&](model::Settings& s) { s.remote_listen = listen; });
        open_remote(h, w, true);
        EXPECT_EQ(h.shape_dump(Window::vp()).find(kWarning) != std::string::npos, warned);
    }
}

}  // namespace
}  // namespace kzo::window
