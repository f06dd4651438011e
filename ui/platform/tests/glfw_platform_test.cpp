// The GLFW/X11 platform in real windows: each test starts its own Xvfb (with openbox where a window manager
// matters), drives the windows from outside with xdotool or a plain X client, and reads back what the
// server and the window manager hold with xprop and xwininfo.

#include "ui/platform/glfw_platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <X11/cursorfont.h>

#include "testing/xvfb_display.hpp"
#include "ui/core/context.hpp"
#include "ui/core/mesh_change.hpp"
#include "ui/core/tests/sample_dialog.hpp"
#include "ui/core/text_edit.hpp"
#include "ui/platform/tests/x_client.hpp"
#include "ui/platform/x11_clipboard.hpp"
#include "ui/testing/pump.hpp"

namespace kzo::ui {
namespace {

using namespace std::chrono_literals;
using kzo::testing::XvfbDisplay;
using std::chrono::steady_clock;

std::string trim_line(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// A value of xwininfo's report ("Absolute upper-left X:  300" -> "300").
std::string wininfo_field(const std::string& report, std::string_view label) {
    const auto at = report.find(label);
    if (at == std::string::npos) return {};
    auto from = at + label.size();
    while (from < report.size() && report[from] == ' ') ++from;
    const auto end = report.find('\n', from);
    return report.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

class GlfwWindows : public ::testing::Test {
  protected:
    void start(bool window_manager = true, std::optional<std::string> dpi = {}, GlfwOptions options = {}) {
        auto d = XvfbDisplay::start({.window_manager = window_manager});
        ASSERT_TRUE(d) << d.error();
        display_.emplace(std::move(*d));
        in_process_.emplace(display_->name());
        if (dpi) {
            auto merged = display_->run("xrdb", {"-merge"}, "Xft.dpi: " + *dpi + "\n");
            ASSERT_TRUE(merged) << merged.error();
        }
        auto p = GlfwPlatform::create(std::move(options));
        ASSERT_TRUE(p) << p.error();
        platform_ = p->get();
        ctx_ = std::make_unique<Context>(
            std::move(*p), ContextOptions{.root_size = {400, 300}, .root_title = "Kivo test main"});
        platform_->attach(*ctx_);
    }

    // Runs passes whenever input waits or a repaint is due, until `done` holds or `limit` (real time) passes.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        return ui::testing::pump_until(*ctx_, ui_, done, limit, [this] { ++passes_; });
    }
    // Two popups of `*size` drawn by `body`: `first` above, and below it, once `*twin` holds, `second`, for
    // comparing a window drawn in part with one drawn whole.
    void show_pair(ViewportId first, ViewportId second, const Vec2* size, const bool* twin,
                   std::function<void(Ui&)> body) {
        ui_ = [=](Ui& root) {
            WindowBuilder b;
            b.kind = WindowKind::PopupMenu;
            b.inner_size = *size;
            b.position = Vec2{500, 100};
            root.ctx().show_window(first, b, body);
            if (!*twin) return;
            b.position = Vec2{500, 300};
            root.ctx().show_window(second, b, body);
        };
    }
    // Until the windows are mapped, framed and focused and nothing more comes: 300 ms without a pass.
    void settle() {
        for (int round = 0; round < 30; ++round) {
            const int before = passes_;
            pump_until([] { return false; }, 300ms);
            if (passes_ == before) return;
        }
        FAIL() << "the windows never settled";
    }

    unsigned long x_window(ViewportId id) const {
        const ViewportInfo* i = ctx_->info(id);
        return i != nullptr ? i->native.window : 0;
    }
    std::string run(std::string_view program, std::vector<std::string> args) {
        auto out = display_->run(program, std::move(args));
        EXPECT_TRUE(out) << out.error();
        return out ? *out : std::string();
    }

    void ask_window_manager_to_close(unsigned long window) {
        ASSERT_TRUE(test_x::ask_window_manager_to_close(display_->name(), window));
    }

    // The window's place and size as the X server has it (px); with its frame: grown by the extents the
    // window manager put on it.
    Rect server_rect(unsigned long window, bool frame = false) {
        const std::string r = run("xwininfo", {"-id", std::to_string(window)});
        auto num = [&](std::string_view label) { return std::stof(wininfo_field(r, label)); };
        Rect out = Rect::from_size({num("Absolute upper-left X:"), num("Absolute upper-left Y:")},
                                   {num("Width:"), num("Height:")});
        if (!frame) return out;
        // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 5": left, right, top, bottom.
        const std::string p = run("xprop", {"-id", std::to_string(window), "_NET_FRAME_EXTENTS"});
        float e[4] = {0, 0, 0, 0};
        std::size_t at = p.find('=');
        for (float& v : e) {
            if (at == std::string::npos) break;
            v = std::stof(p.substr(at + 1));
            at = p.find(',', at + 1);
        }
        return Rect{{out.min.x - e[0], out.min.y - e[2]}, {out.max.x + e[1], out.max.y + e[3]}};
    }

    void TearDown() override { ctx_.reset(); }

    std::optional<XvfbDisplay> display_;
    std::optional<XvfbDisplay::ProcessDisplay> in_process_;
    GlfwPlatform* platform_ = nullptr;
    std::unique_ptr<Context> ctx_;
    std::function<void(Ui&)> ui_ = [](Ui&) {};
    int passes_ = 0;
};

TEST_F(GlfwWindows, SampleDialogInARealWindowAnswersOkWhenClicked) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    int oks = 0, cancels = 0;
    ui_ = [&](Ui& root) {
        const sample::Answer a = sample::sample_dialog(root);
        oks += a == sample::Answer::Ok;
        cancels += a == sample::Answer::Cancel;
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(sample::sample_key()) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());

    // Found from outside by its title: the window the platform made, mapped at 300 × 120 px (ppp 1).
    const std::string found = trim_line(run("xdotool", {"search", "--onlyvisible", "--name", "^Sample$"}));
    ASSERT_EQ(found, std::to_string(x_window(sample::sample_key())));
    const std::string geometry = run("xwininfo", {"-id", found});
    EXPECT_EQ(wininfo_field(geometry, "Width:"), "300");
    EXPECT_EQ(wininfo_field(geometry, "Height:"), "120");
    EXPECT_GE(platform_->draws(sample::sample_key()), 1);

    const Vec2 ok = sample::kOkRect.centre();
    run("xdotool", {"mousemove", "--window", found, std::to_string(static_cast<int>(ok.x)),
                    std::to_string(static_cast<int>(ok.y)), "click", "1"});
    ASSERT_TRUE(pump_until([&] { return oks > 0; })) << "the click never answered";
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(oks, 1);
    EXPECT_EQ(cancels, 0);
}

// A window put back from the taskbar is where the server has it once the window manager has framed it
// again: the frame's move alone (our window hears nothing) gives the pass that asks again.
TEST_F(GlfwWindows, ARestoredWindowReportsItsPlaceOnTheScreen) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return ctx_->info(Context::root())->focused; }))
        << "the main window never got the focus";
    ASSERT_NO_FATAL_FAILURE(settle());
    const unsigned long window = x_window(Context::root());
    run("xdotool", {"windowminimize", std::to_string(window)});
    ASSERT_TRUE(pump_until([&] { return ctx_->info(Context::root())->minimized; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    for (const auto kind : {WindowCommand::Visible, WindowCommand::Restore}) {
        WindowCommand cmd;
        cmd.kind = kind;
        cmd.flag = true;
        ctx_->command(Context::root(), cmd);
    }
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return !ctx_->info(Context::root())->minimized; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(ctx_->info(Context::root())->inner->min, server_rect(window).min);
}

TEST_F(GlfwWindows, PopupSitsExactlyWhereAskedAndNeverTakesTheFocus) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    const ViewportId popup = Id::from("popup").non_zero();
    bool show_popup = false;
    ui_ = [&](Ui& root) {
        if (!show_popup) return;
        WindowBuilder b;
        b.kind = WindowKind::PopupMenu;
        b.position = Vec2{300, 200};
        b.inner_size = Vec2{120, 80};
        root.ctx().show_window(popup, b, [](Ui& ui) { ui.painter().rect_crisp(ui.max_rect(), kWhite); });
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return ctx_->info(Context::root())->focused; }))
        << "the main window never got the focus";
    ASSERT_NO_FATAL_FAILURE(settle());
    const std::string main_window = std::to_string(x_window(Context::root()));

    show_popup = true;
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(popup) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());

    const std::string report = run("xwininfo", {"-id", std::to_string(x_window(popup))});
    EXPECT_EQ(wininfo_field(report, "Override Redirect State:"), "yes");
    EXPECT_EQ(wininfo_field(report, "Map State:"), "IsViewable");
    EXPECT_EQ(wininfo_field(report, "Absolute upper-left X:"), "300");
    EXPECT_EQ(wininfo_field(report, "Absolute upper-left Y:"), "200");
    EXPECT_EQ(wininfo_field(report, "Width:"), "120");
    EXPECT_EQ(wininfo_field(report, "Height:"), "80");
    EXPECT_EQ(trim_line(run("xdotool", {"getwindowfocus"})), main_window);
    EXPECT_TRUE(ctx_->info(Context::root())->focused);
    EXPECT_FALSE(ctx_->info(popup)->focused);
    // The popup's own rectangle, in points on the screen, as the menus place themselves with it.
    EXPECT_EQ(ctx_->info(popup)->inner, Rect::from_size({300, 200}, {120, 80}));

    // Clicking into it still leaves the focus where it was.
    run("xdotool", {"mousemove", "--window", std::to_string(x_window(popup)), "20", "20", "click", "1"});
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(trim_line(run("xdotool", {"getwindowfocus"})), main_window);
}

// A framed window the program opens by itself (a download's completion) is shown without activation: the
// window manager maps it, and the keyboard focus stays in the window the user is typing in. One the user
// asked for takes it.
TEST_F(GlfwWindows, AWindowOpenedWithoutActivationLeavesTheKeyboardFocusWhereItWas) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    const ViewportId dialog = Id::from("unasked").non_zero();
    std::optional<bool> activate;
    ui_ = [&](Ui& root) {
        if (!activate) return;
        WindowBuilder b;
        b.kind = WindowKind::Dialog;
        b.title = "Opened by itself";
        b.inner_size = Vec2{240, 120};
        b.activate = *activate;
        root.ctx().show_window(dialog, b, [](Ui& ui) { ui.painter().rect_crisp(ui.max_rect(), kWhite); });
    };
    for (const bool asked : {false, true}) {
        SCOPED_TRACE(asked ? "activated" : "not activated");
        activate.reset();
        ctx_->request_repaint();
        ASSERT_NO_FATAL_FAILURE(settle());
        const std::string main_window = std::to_string(x_window(Context::root()));
        run("xdotool", {"windowactivate", "--sync", main_window});
        ASSERT_TRUE(pump_until([&] { return ctx_->info(Context::root())->focused; }))
            << "the main window never got the focus";

        activate = asked;
        ctx_->request_repaint();
        ASSERT_TRUE(pump_until([&] { return x_window(dialog) != 0; }));
        ASSERT_NO_FATAL_FAILURE(settle());
        const std::string shown = std::to_string(x_window(dialog));
        EXPECT_EQ(wininfo_field(run("xwininfo", {"-id", shown}), "Map State:"), "IsViewable");
        EXPECT_EQ(trim_line(run("xdotool", {"getwindowfocus"})), asked ? shown : main_window);
        EXPECT_EQ(ctx_->info(Context::root())->focused, !asked);
    }
}

TEST_F(GlfwWindows, TaskbarButtonsFollowKindAndBuilder) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    struct Case {
        const char* key;
        WindowKind kind;
        std::optional<bool> taskbar;
        const char* type;
        bool skip_taskbar;
    };
    const Case cases[] = {
        {"utility", WindowKind::Utility, std::nullopt, "_NET_WM_WINDOW_TYPE_UTILITY", true},
        {"dialog", WindowKind::Dialog, std::nullopt, "_NET_WM_WINDOW_TYPE_DIALOG", false},
        {"hidden-button", WindowKind::Dialog, false, "_NET_WM_WINDOW_TYPE_DIALOG", true},
    };
    ui_ = [&](Ui& root) {
        float x = 20;
        for (const auto& c : cases) {
            WindowBuilder b;
            b.title = c.key;
            b.kind = c.kind;
            b.taskbar = c.taskbar;
            b.inner_size = Vec2{150, 100};
            b.position = Vec2{x, 400};
            x += 200;
            root.ctx().show_window(Id::from(c.key).non_zero(), b, [](Ui&) {});
        }
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(Id::from("hidden-button").non_zero()) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Read after openbox managed the window: _NET_WM_STATE is then the window manager's own list.
        const std::string props = run("xprop", {"-id", std::to_string(x_window(Id::from(c.key).non_zero())),
                                                "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE"});
        EXPECT_NE(props.find(std::string("= ") + c.type), std::string::npos) << props;
        EXPECT_EQ(props.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos, c.skip_taskbar) << props;
    }
    const std::string main_props = run("xprop", {"-id", std::to_string(x_window(Context::root())),
                                                 "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "WM_CLASS"});
    EXPECT_NE(main_props.find("_NET_WM_WINDOW_TYPE_NORMAL"), std::string::npos) << main_props;
    EXPECT_EQ(main_props.find("SKIP_TASKBAR"), std::string::npos) << main_props;
    EXPECT_NE(main_props.find("\"kivodownloadmanager\""), std::string::npos) << main_props;
}

TEST_F(GlfwWindows, IdleRunsNoPassAndDrawsNothing) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    ui_ = [](Ui& root) { (void)sample::sample_dialog(root); };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(sample::sample_key()) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    const int draws_root = platform_->draws(Context::root()),
              draws_sample = platform_->draws(sample::sample_key());

    passes_ = 0;
    pump_until([] { return false; }, 1000ms);
    EXPECT_EQ(passes_, 0);
    EXPECT_EQ(platform_->draws(Context::root()), draws_root);
    EXPECT_EQ(platform_->draws(sample::sample_key()), draws_sample);
}

// A frame that changes a few pixels draws only those over the window's kept frame: the server then shows
// what a whole draw of the same frame shows, here a second window drawn once.
TEST_F(GlfwWindows, AFrameThatChangesAFewPixelsShowsWhatAWholeDrawShows) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    float figure = 30;
    bool second = false;
    const auto body = [&](Ui& ui) {
        Painter p = ui.painter();
        p.rect_crisp(ui.max_rect(), Rgba8::opaque(230, 230, 230));
        p.circle({10, 10}, 6.5f, Rgba8::opaque(0, 120, 0));
        p.rect({{20.3f, 10.2f}, {figure, 30.7f}}, {}, Rgba8::opaque(0, 0, 200));
        p.rect_crisp({{0, 20}, {120, 26}}, Rgba8{100, 0, 0, 128});  // over the figure, blended
        p.rect_crisp({{90, 40}, {110, 50}}, kBlack);
    };
    const ViewportId changed = Id::from("changed").non_zero(), whole = Id::from("whole").non_zero();
    const Vec2 size{120, 60};
    show_pair(changed, whole, &size, &second, body);
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(changed) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    const std::shared_ptr<const Mesh> before = ctx_->mesh(changed);
    const int draws = platform_->draws(changed);

    figure = 47.6f;
    second = true;
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(whole) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_GT(platform_->draws(changed), draws);
    const std::vector<Rect> areas = changed_areas(*before, *ctx_->mesh(changed));
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_LT(areas[0].width() * areas[0].height(), 120 * 60 / 4) << "a few pixels changed";
    const test_x::WindowPixels shown = test_x::window_pixels(display_->name(), x_window(changed));
    ASSERT_EQ(shown.width, 120);
    EXPECT_EQ(shown, test_x::window_pixels(display_->name(), x_window(whole)));
}

// On the software renderer a frame that changes a few pixels sends only those to the server: what another
// client painted elsewhere in the window stays, and the changed pixels show the new frame.
TEST_F(GlfwWindows, AFrameThatChangesAFewPixelsSendsOnlyThoseOnTheSoftwareRenderer) {
    KZO_SKIP_WITHOUT_XVFB(false);
    ASSERT_NO_FATAL_FAILURE(start(false));
    if (platform_->renderer_name().find("llvmpipe") == std::string::npos)
        GTEST_SKIP() << "drawn on " << platform_->renderer_name();
    float figure = 30;
    const ViewportId win = Id::from("partial").non_zero(), whole = Id::from("whole").non_zero();
    bool second = false;
    const auto body = [&](Ui& ui) {
        Painter p = ui.painter();
        p.rect_crisp(ui.max_rect(), Rgba8::opaque(230, 230, 230));
        p.rect_crisp({{10, 10}, {figure, 20}}, Rgba8::opaque(0, 0, 200));
    };
    const Vec2 size{120, 60};
    show_pair(win, whole, &size, &second, body);
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(win) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_TRUE(test_x::fill_black(display_->name(), x_window(win), 80, 40, 20, 10));
    const int draws = platform_->draws(win);
    figure = 47;
    second = true;
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(whole) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_GT(platform_->draws(win), draws);
    const test_x::WindowPixels shown = test_x::window_pixels(display_->name(), x_window(win)),
                               drawn = test_x::window_pixels(display_->name(), x_window(whole));
    ASSERT_EQ(shown.width, 120);
    ASSERT_EQ(drawn.width, 120);
    EXPECT_EQ(shown.rgb[45 * 120 + 90], 0u) << "the other client's paint is not drawn over";
    EXPECT_EQ(drawn.rgb[45 * 120 + 90], 0xe6e6e6u);
    for (int x = 30; x < 47; ++x) EXPECT_EQ(shown.rgb[15 * 120 + x], 0x0000c8u) << "the figure grew at " << x;
}

// A progress window's title carries its figure, so it changes several times a second: such a pass asks the
// server nothing about the windows (their place, states, frame, the monitors), before or after.
TEST_F(GlfwWindows, APassThatRetitlesAWindowSendsLittleMoreThanTheNewTitle) {
    KZO_SKIP_WITHOUT_XVFB(false);
    ASSERT_NO_FATAL_FAILURE(start());
    float figure = 30;
    std::string title = "30% file.iso";
    const ViewportId win = Id::from("retitled").non_zero();
    ui_ = [&](Ui& root) {
        WindowBuilder b;
        b.title = title;
        b.inner_size = Vec2{200, 80};
        root.ctx().show_window(win, b, [&](Ui& ui) {
            Painter p = ui.painter();
            p.rect_crisp(ui.max_rect(), Rgba8::opaque(230, 230, 230));
            p.rect_crisp({{10, 10}, {figure, 20}}, Rgba8::opaque(0, 0, 200));
        });
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(win) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    void* display = ctx_->info(win)->native.display;
    // The requests of one pass that moves the bar, with or without a new title, and of the pass after.
    const auto sent = [&](bool retitle) {
        figure += 2;
        if (retitle) title = std::to_string(static_cast<int>(figure)) + "% file.iso";
        const unsigned long before = test_x::next_request(display);
        const int passes = passes_;
        ctx_->request_repaint();
        EXPECT_TRUE(pump_until([&] { return passes_ > passes; }));
        return test_x::next_request(display) - before;
    };
    const unsigned long bar = sent(false), retitled = sent(true), next = sent(false);
    EXPECT_LE(retitled, bar + 12) << "the title's few properties, no questions about the windows";
    EXPECT_LE(next, bar + 1) << "the title's own property events ask nothing either";
    EXPECT_EQ(trim_line(run("xdotool", {"getwindowname", std::to_string(x_window(win))})), title);
}

// A glide moves several small places (the bar, each segment of the map): they are shown as one area, one
// put and one wait for the server, not one of each per place.
TEST_F(GlfwWindows, AFrameThatChangesSeveralNearPlacesShowsThemAtOnce) {
    KZO_SKIP_WITHOUT_XVFB(false);
    ASSERT_NO_FATAL_FAILURE(start(false));
    if (platform_->renderer_name().find("llvmpipe") == std::string::npos)
        GTEST_SKIP() << "drawn on " << platform_->renderer_name();
    float grown = 2;
    const ViewportId win = Id::from("segments").non_zero();
    ui_ = [&](Ui& root) {
        WindowBuilder b;
        b.kind = WindowKind::PopupMenu;
        b.inner_size = Vec2{400, 60};
        b.position = Vec2{100, 100};
        root.ctx().show_window(win, b, [&](Ui& ui) {
            Painter p = ui.painter();
            p.rect_crisp(ui.max_rect(), Rgba8::opaque(230, 230, 230));
            for (int i = 0; i < 6; ++i) {
                const float x = 10 + 60 * static_cast<float>(i);
                p.rect_crisp({{x, 20}, {x + grown, 30}}, Rgba8::opaque(0, 0, 200));
            }
        });
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(win) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    void* display = ctx_->info(win)->native.display;
    const int draws = platform_->draws(win);
    grown = 6;
    const unsigned long before = test_x::next_request(display);
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return platform_->draws(win) > draws; }));
    EXPECT_LE(test_x::next_request(display) - before, 4u) << "six places, one area shown";
    const test_x::WindowPixels shown = test_x::window_pixels(display_->name(), x_window(win));
    ASSERT_EQ(shown.width, 400);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(shown.rgb[25 * 400 + 10 + 60 * i + 5], 0x0000c8u) << "place " << i;
}

// A window that grows draws its new size whole: it then shows what a window opened at that size shows.
TEST_F(GlfwWindows, AWindowThatGrowsShowsWhatAWindowOpenedAtItsSizeShows) {
    KZO_SKIP_WITHOUT_XVFB(false);
    ASSERT_NO_FATAL_FAILURE(start(false));
    Vec2 size{120, 60};
    bool second = false;
    const auto body = [](Ui& ui) {
        Painter p = ui.painter();
        p.rect_crisp(ui.max_rect(), Rgba8::opaque(230, 230, 230));
        p.rect_crisp({{10, 10}, {ui.max_rect().max.x - 10, 20}}, Rgba8::opaque(0, 0, 200));
        p.rect_crisp({{10, ui.max_rect().max.y - 12}, {40, ui.max_rect().max.y - 4}}, kBlack);
    };
    const ViewportId grown = Id::from("grown").non_zero(), whole = Id::from("whole").non_zero();
    show_pair(grown, whole, &size, &second, body);
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(grown) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    size = Vec2{160, 80};
    second = true;
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(whole) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    const test_x::WindowPixels shown = test_x::window_pixels(display_->name(), x_window(grown));
    ASSERT_EQ(shown.width, 160);
    ASSERT_EQ(shown.height, 80);
    EXPECT_EQ(shown, test_x::window_pixels(display_->name(), x_window(whole)));
}

TEST_F(GlfwWindows, RepaintFromAnotherThreadEndsTheWait) {
    KZO_SKIP_WITHOUT_XVFB(false);
    ASSERT_NO_FATAL_FAILURE(start(false));
    ctx_->request_repaint();
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_FALSE(ctx_->pass_wanted());
    const ContextHandle handle = ctx_->handle();
    std::thread other([handle] { handle.request_repaint(); });
    // Far beyond any test's run: returning before it means the wake did it.
    const auto far = steady_clock::now() + 120s;
    while (!ctx_->pass_wanted() && steady_clock::now() < far) platform_->wait_events(far);
    other.join();
    EXPECT_TRUE(ctx_->pass_wanted());
    EXPECT_LT(steady_clock::now(), far);
}

TEST_F(GlfwWindows, CloseRequestIsReportedToItsOwnWindowAndNotActedOn) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    int sample_requests = 0, root_requests = 0;
    ui_ = [&](Ui& root) {
        root_requests += root.ctx().info(Context::root())->close_requested;
        (void)sample::sample_dialog(root);
        if (const ViewportInfo* i = root.ctx().info(sample::sample_key()))
            sample_requests += i->close_requested;
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(sample::sample_key()) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());

    const unsigned long dialog = x_window(sample::sample_key());
    ask_window_manager_to_close(dialog);
    ASSERT_TRUE(pump_until([&] { return sample_requests > 0; })) << "the request never arrived";
    ASSERT_NO_FATAL_FAILURE(settle());
    // Seen in one pass only, by that window only; the window is still there, mapped, the same one.
    EXPECT_EQ(sample_requests, 1);
    EXPECT_EQ(root_requests, 0);
    EXPECT_EQ(x_window(sample::sample_key()), dialog);
    EXPECT_TRUE(ctx_->info(sample::sample_key())->visible);
    EXPECT_EQ(wininfo_field(run("xwininfo", {"-id", std::to_string(dialog)}), "Map State:"), "IsViewable");

    ask_window_manager_to_close(x_window(Context::root()));
    ASSERT_TRUE(pump_until([&] { return root_requests > 0; }));
    EXPECT_EQ(sample_requests, 1);
    EXPECT_TRUE(ctx_->info(Context::root())->visible);
}

// Xlib's default handler would end the process on the first request that names the gone window.
TEST_F(GlfwWindows, AWindowAnotherClientDestroysIsReportedClosedAndTheRestGoesOn) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    bool show = true;
    int sample_requests = 0;
    ui_ = [&](Ui& root) {
        if (!show) return;
        (void)sample::sample_dialog(root);
        if (const ViewportInfo* i = root.ctx().info(sample::sample_key()))
            sample_requests += i->close_requested;
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(sample::sample_key()) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());

    const unsigned long dialog = x_window(sample::sample_key());
    ASSERT_TRUE(test_x::destroy_window(display_->name(), dialog));
    // Moves and repaints make the platform ask the server about its windows, the gone one among them.
    for (int i = 0; i < 5 && sample_requests == 0; ++i) {
        run("xdotool", {"mousemove", std::to_string(10 + i), "10"});
        ctx_->request_repaint();
        pump_until([&] { return sample_requests > 0; }, 1s);
    }
    EXPECT_EQ(sample_requests, 1) << "the gone window was never reported closed";

    // Its opener drops it; the dialog opened again is a new window, drawn and mapped.
    show = false;
    ctx_->request_repaint();
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(x_window(sample::sample_key()), 0u);
    show = true;
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(sample::sample_key()) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    const unsigned long again = x_window(sample::sample_key());
    EXPECT_NE(again, dialog);
    EXPECT_GE(platform_->draws(sample::sample_key()), 1);
    EXPECT_EQ(wininfo_field(run("xwininfo", {"-id", std::to_string(again)}), "Map State:"), "IsViewable");
}

TEST_F(GlfwWindows, PixelsPerPointComeFromXftDpi) {
    KZO_SKIP_WITHOUT_XVFB(false);
    ASSERT_NO_FATAL_FAILURE(start(false, "144"));
    EXPECT_FLOAT_EQ(platform_->default_native_ppp(), 1.5f);
    ui_ = [](Ui& root) { (void)sample::sample_dialog(root); };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(sample::sample_key()) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_FLOAT_EQ(ctx_->info(sample::sample_key())->native_ppp, 1.5f);
    EXPECT_FLOAT_EQ(ctx_->ppp(sample::sample_key()), 1.5f);
    // 300 × 120 pt at 1.5 px per point, and reported back in points.
    const std::string report = run("xwininfo", {"-id", std::to_string(x_window(sample::sample_key()))});
    EXPECT_EQ(wininfo_field(report, "Width:"), "450");
    EXPECT_EQ(wininfo_field(report, "Height:"), "180");
    EXPECT_EQ(ctx_->info(sample::sample_key())->inner->size(), (Vec2{300, 120}));

    // A click at the OK button's centre in px lands on it in points.
    int oks = 0;
    ui_ = [&](Ui& root) { oks += sample::sample_dialog(root) == sample::Answer::Ok; };
    const Vec2 ok = sample::kOkRect.centre() * 1.5f;
    run("xdotool",
        {"mousemove", "--window", std::to_string(x_window(sample::sample_key())),
         std::to_string(static_cast<int>(ok.x)), std::to_string(static_cast<int>(ok.y)), "click", "1"});
    EXPECT_TRUE(pump_until([&] { return oks > 0; }));
}

// A window open across a zoom change keeps its size in points: its pixels follow the new zoom, both ways.
// The main window keeps its pixels (the user sized it).
TEST_F(GlfwWindows, AnOpenWindowFollowsAZoomChange) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    ui_ = [](Ui& root) { (void)sample::sample_dialog(root); };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(sample::sample_key()) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    const auto size_px = [&](ViewportId id) {
        const std::string report = run("xwininfo", {"-id", std::to_string(x_window(id))});
        return wininfo_field(report, "Width:") + "x" + wininfo_field(report, "Height:");
    };
    ASSERT_EQ(size_px(sample::sample_key()), "300x120");
    ASSERT_EQ(size_px(Context::root()), "400x300");
    for (const auto& [zoom, dialog] : {std::pair{1.5f, "450x180"}, std::pair{1.0f, "300x120"}}) {
        ctx_->set_zoom(zoom);
        ASSERT_TRUE(pump_until([&] { return size_px(sample::sample_key()) == dialog; }))
            << zoom << ": " << size_px(sample::sample_key());
        ASSERT_NO_FATAL_FAILURE(settle());
        EXPECT_EQ(ctx_->info(sample::sample_key())->inner->size(), (Vec2{300, 120})) << zoom;
        EXPECT_EQ(size_px(Context::root()), "400x300") << zoom;
    }
}

TEST_F(GlfwWindows, WithoutXftDpiAPointIsAPixel) {
    KZO_SKIP_WITHOUT_XVFB(false);
    ASSERT_NO_FATAL_FAILURE(start(false));
    EXPECT_FLOAT_EQ(platform_->default_native_ppp(), 1.0f);
    const auto monitors = platform_->monitors();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0].area, Rect::from_size({0, 0}, {1280, 800}));
}

TEST_F(GlfwWindows, PasteShortcutDeliversTheClipboardToTheFocusedWindow) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<std::string> pastes;
    int copies = 0;
    ui_ = [&](Ui& root) {
        for (const Event& e : root.ctx().input().events()) {
            if (const auto* p = std::get_if<Event::Paste>(&e.what)) pastes.push_back(p->utf8);
            copies += std::holds_alternative<Event::Copy>(e.what);
        }
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return ctx_->info(Context::root())->focused; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    platform_->set_clipboard("from the clipboard");
    run("xdotool", {"key", "--clearmodifiers", "ctrl+v", "ctrl+c"});
    ASSERT_TRUE(pump_until([&] { return !pastes.empty() && copies > 0; }));
    EXPECT_EQ(pastes, std::vector<std::string>{"from the clipboard"});
    EXPECT_EQ(copies, 1);
}

}  // namespace
}  // namespace kzo::ui

namespace kzo::ui {
namespace {

// Text and paste events of the main window, in order, as "text:x" and "paste:...".
std::function<void(Ui&)> record_text(std::vector<std::string>& seen) {
    return [&seen](Ui& root) {
        for (const Event& e : root.ctx().input().events()) {
            if (const auto* p = std::get_if<Event::Paste>(&e.what)) seen.push_back("paste:" + p->utf8);
            if (const auto* t = std::get_if<Event::Text>(&e.what)) seen.push_back("text:" + t->utf8);
        }
    };
}

TEST_F(GlfwWindows, AClipboardOwnerThatNeverAnswersHoldsOnlyThePasteAndOnlyForTheLimit) {
    KZO_SKIP_WITHOUT_XVFB(true);
    // A limit far above a pass, so "the windows kept running meanwhile" is seen without timing anything.
    ASSERT_NO_FATAL_FAILURE(start(true, {}, GlfwOptions{.clipboard_limit = 3s}));
    std::vector<std::string> seen;
    ui_ = record_text(seen);
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return ctx_->info(Context::root())->focused; }));
    ASSERT_NO_FATAL_FAILURE(settle());

    std::optional<test_x::SilentClipboardOwner> owner(std::in_place, display_->name());
    ASSERT_TRUE(owner->owns());
    EXPECT_EQ(x11::read_clipboard_text(display_->name(), 200ms), std::nullopt) << "no answer: nothing read";

    run("xdotool", {"key", "--clearmodifiers", "ctrl+v", "x"});
    ASSERT_TRUE(pump_until([&] { return platform_->clipboard_read_pending(); }));
    const int before = passes_;
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return passes_ > before; })) << "a pass runs while the owner is silent";
    EXPECT_TRUE(platform_->clipboard_read_pending()) << "the read is still waiting";
    EXPECT_TRUE(seen.empty()) << "the x typed after Ctrl+V waits behind the paste";

    // The limit passes: no paste, and what was typed after it comes, in order.
    ASSERT_TRUE(pump_until([&] { return !seen.empty(); }, 30s));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(seen, std::vector<std::string>{"text:x"});
    EXPECT_FALSE(platform_->clipboard_read_pending());

    // Once the silent owner is gone, our own text is pasted again: the reader is not stuck.
    owner.reset();
    seen.clear();
    platform_->set_clipboard("after the silent one");
    run("xdotool", {"key", "--clearmodifiers", "ctrl+v", "y"});
    ASSERT_TRUE(pump_until([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"paste:after the silent one", "text:y"}));
}

TEST_F(GlfwWindows, MovesAndResizesReachTheServerAndTheCoreSeesThem) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    const ViewportId vp = Id::from("mover").non_zero();
    std::optional<Rect> inner, outer;
    int buttons = 0;
    ui_ = [&](Ui& root) {
        WindowBuilder b;
        b.title = "Mover";
        b.inner_size = Vec2{200, 150};
        b.position = Vec2{100, 100};
        root.ctx().show_window(vp, b, [&](Ui& ui) {
            for (const Event& e : ui.ctx().input().events())
                buttons += std::holds_alternative<Event::ButtonE>(e.what);
            if (const ViewportInfo* i = ui.ctx().info(vp)) {
                inner = i->inner;
                outer = i->outer;
            }
        });
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(vp) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    const unsigned long win = x_window(vp);
    ASSERT_TRUE(inner);
    EXPECT_EQ(*inner, server_rect(win));
    EXPECT_EQ(inner->size(), (Vec2{200, 150}));

    // From outside, as a user or another program would.
    const Rect was = *inner;
    run("xdotool", {"windowmove", std::to_string(win), "420", "260"});
    ASSERT_TRUE(pump_until([&] { return inner && inner->min != was.min; })) << "the core never saw the move";
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(*inner, server_rect(win));
    EXPECT_EQ(inner->size(), was.size());
    run("xdotool", {"windowsize", std::to_string(win), "320", "240"});
    ASSERT_TRUE(pump_until([&] {
        return inner && inner->size() == Vec2{320, 240};
    })) << "the core never saw the resize";
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(*inner, server_rect(win));

    // Through the core's commands: the frame goes where asked, the inside gets the size asked for.
    auto command = [&](WindowCommand::Kind kind, Vec2 value = {}) {
        WindowCommand c;
        c.kind = kind;
        c.value = value;
        ctx_->command(vp, c);
    };
    command(WindowCommand::OuterPosition, {500, 300});
    command(WindowCommand::InnerSize, {260, 180});
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] {
        return inner && inner->size() == Vec2{260, 180} && outer && outer->min == Vec2{500, 300};
    })) << "commands never showed";
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(server_rect(win, true).min, (Vec2{500, 300})) << "the frame's top left";
    EXPECT_EQ(server_rect(win).size(), (Vec2{260, 180}));
    EXPECT_EQ(*outer, server_rect(win, true));

    // A caption drag handed to the window manager: press, StartMove, move the pointer, release.
    const Rect before_drag = *inner;
    run("xdotool", {"mousemove", "--window", std::to_string(win), "30", "30", "mousedown", "1"});
    ASSERT_TRUE(pump_until([&] { return buttons > 0; }));
    command(WindowCommand::StartMove);
    ctx_->request_repaint();
    ASSERT_NO_FATAL_FAILURE(settle());
    run("xdotool", {"mousemove_relative", "--sync", "60", "40"});
    run("xdotool", {"mousemove_relative", "--sync", "20", "10"});
    run("xdotool", {"mouseup", "1"});
    ASSERT_TRUE(pump_until([&] {
        return inner && inner->min == before_drag.min + Vec2{80, 50};
    })) << "the window did not follow the drag";
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(*inner, server_rect(win));
}

// The window's info is asked of the server again only after an X event that may change it: changes made
// by other clients to properties alone (no move, no resize, nothing of ours) must still show.
TEST_F(GlfwWindows, FrameAndWorkAreaChangedFromOutsideShowInTheInfo) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    const ViewportId vp = Id::from("watched").non_zero();
    std::optional<ViewportInfo> seen;
    ui_ = [&](Ui& root) {
        WindowBuilder b;
        b.title = "Watched";
        b.inner_size = Vec2{200, 150};
        b.position = Vec2{100, 100};
        root.ctx().show_window(vp, b, [&](Ui& ui) {
            if (const ViewportInfo* i = ui.ctx().info(vp)) seen = *i;
        });
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(vp) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_TRUE(seen && seen->inner && seen->work_area);
    const Rect inner = *seen->inner;
    const std::string win = std::to_string(x_window(vp));
    // Property changes wake no pass of their own: each pass the loop asks for is a plain repaint.
    auto shows = [&](const std::function<bool(const ViewportInfo&)>& holds) {
        for (int round = 0; round < 100; ++round) {
            ctx_->request_repaint();
            if (pump_until([&] { return seen && holds(*seen); }, 50ms)) return true;
        }
        return false;
    };

    run("xprop",
        {"-id", win, "-f", "_NET_FRAME_EXTENTS", "32c", "-set", "_NET_FRAME_EXTENTS", "3, 4, 25, 6"});
    EXPECT_TRUE(shows([&](const ViewportInfo& i) {
        return i.outer == Rect{inner.min - Vec2{3, 25}, inner.max + Vec2{4, 6}};
    })) << "the new frame extents never showed";
    EXPECT_EQ(*seen->inner, inner);

    run("xprop", {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0, 40, 1000, 500"});
    EXPECT_TRUE(shows([&](const ViewportInfo& i) {
        return i.work_area == Rect::from_size({0, 40}, {1000, 500});
    })) << "the new work area never showed";
}

TEST_F(GlfwWindows, TheCursorFollowsTheHoveredWidget) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    std::string text = "edit me";
    const Rect corner{{300, 200}, {360, 260}};
    const Rect handle{{300, 80}, {360, 140}};
    ui_ = [&](Ui& root) {
        (void)text_edit(root, Rect{{20, 20}, {220, 44}}, Id::from("edit"), text,
                        TextEditOptions{FontId{11, {}}});
        if (root.interact(corner, Id::from("corner"), Sense{}).hovered)
            root.ctx().set_cursor(CursorIcon::ResizeNwSe);
        if (root.interact(handle, Id::from("handle"), Sense{}).hovered)
            root.ctx().set_cursor(CursorIcon::OpenHand);
    };
    const std::string name = display_->name();
    const auto xterm = test_x::font_cursor_look(name, XC_xterm);
    const auto nw_se = test_x::font_cursor_look(name, XC_bottom_right_corner);
    const auto open_hand = test_x::font_cursor_look(name, XC_hand1);
    ASSERT_TRUE(xterm && nw_se && open_hand);
    ASSERT_NE(*xterm, *nw_se);
    ASSERT_NE(*open_hand, *nw_se);
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return ctx_->info(Context::root())->focused; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    const std::string win = std::to_string(x_window(Context::root()));
    const auto cursor_is = [&](CursorIcon icon) {
        return platform_->cursor(Context::root()).value_or(CursorIcon::Default) == icon;
    };

    run("xdotool", {"mousemove", "--window", win, "150", "150"});
    ASSERT_TRUE(pump_until([&] { return cursor_is(CursorIcon::Default); }));
    ASSERT_NO_FATAL_FAILURE(settle());
    const auto plain = test_x::pointer_cursor(name);
    ASSERT_TRUE(plain);
    EXPECT_NE(*plain, *xterm);

    run("xdotool", {"mousemove", "--window", win, "100", "32"});
    ASSERT_TRUE(pump_until([&] { return cursor_is(CursorIcon::Text); }))
        << "the edit never asked for the I-beam";
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(test_x::pointer_cursor(name), xterm) << "the I-beam over the edit";

    run("xdotool", {"mousemove", "--window", win, "330", "230"});
    ASSERT_TRUE(pump_until([&] { return cursor_is(CursorIcon::ResizeNwSe); }));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(test_x::pointer_cursor(name), nw_se) << "the diagonal one GLFW lacks, from X's cursor font";

    run("xdotool", {"mousemove", "--window", win, "330", "110"});
    ASSERT_TRUE(pump_until([&] { return cursor_is(CursorIcon::OpenHand); }));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(test_x::pointer_cursor(name), open_hand) << "the open hand, from X's cursor font too";

    run("xdotool", {"mousemove", "--window", win, "150", "150"});
    ASSERT_TRUE(pump_until([&] { return cursor_is(CursorIcon::Default); }));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(test_x::pointer_cursor(name), plain) << "the arrow back where nothing asks";
}

TEST_F(GlfwWindows, AnXdndDropOfAUriListGivesTheWindowItsPaths) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    const ViewportId closed = Id::from("no-drops").non_zero();
    std::vector<std::vector<std::string>> root_drops, closed_drops;
    ui_ = [&](Ui& root) {
        auto collect = [](Ui& ui, std::vector<std::vector<std::string>>& into) {
            for (const Event& e : ui.ctx().input().events()) {
                if (const auto* d = std::get_if<Event::FilesDropped>(&e.what)) into.push_back(d->items);
            }
        };
        collect(root, root_drops);
        WindowBuilder b;
        b.title = "No drops";
        b.inner_size = Vec2{150, 100};
        b.position = Vec2{600, 100};
        b.file_drop = false;
        root.ctx().show_window(closed, b, [&](Ui& ui) { collect(ui, closed_drops); });
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(closed) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());

    auto drop = [&](ViewportId vp, const std::string& list) {
        const Rect r = *ctx_->info(vp)->inner;
        std::atomic<int> result{-1};
        std::thread source([&, win = x_window(vp), name = display_->name()] {
            result = static_cast<int>(test_x::drop_uri_list(name, win, static_cast<int>(r.min.x) + 40,
                                                            static_cast<int>(r.min.y) + 40, list, 20s));
        });
        const bool ended = pump_until([&] { return result.load() >= 0; }, 30s);
        source.join();
        EXPECT_TRUE(ended);
        return static_cast<test_x::DropResult>(result.load());
    };
    EXPECT_EQ(drop(Context::root(), "file:///tmp/kzo%20drop/a.txt\r\nfile:///srv/b.zip\r\n"),
              test_x::DropResult::Finished);
    ASSERT_TRUE(pump_until([&] { return !root_drops.empty(); }));
    EXPECT_EQ(root_drops, (std::vector<std::vector<std::string>>{{"/tmp/kzo drop/a.txt", "/srv/b.zip"}}))
        << "one drop, its paths decoded, in order";

    // A window that takes no drops lets the source finish but hands nothing on.
    EXPECT_EQ(drop(closed, "file:///tmp/c.txt\r\n"), test_x::DropResult::Finished);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(closed_drops.empty());
    EXPECT_EQ(root_drops.size(), 1u);
}

// Two windows draw small images from the one shared page. When the images no longer fit, the page grows
// in the frame of whichever window draws first; the other window must then read it as grown too, not with
// the page height it last drew with (each window showed parts of other images in their places).
TEST_F(GlfwWindows, TwoWindowsDrawTheirImagesFromTheSharedPageAfterItGrows) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<std::pair<TextureId, std::uint32_t>> icons;  // each with its colour as the server shows it
    const auto add_icons = [&](int count) {
        for (int i = 0; i < count; ++i) {
            const auto n = static_cast<std::uint8_t>(icons.size());
            const Rgba8 c = Rgba8::opaque(200, n, static_cast<std::uint8_t>(255 - n));
            const TextureId id = ctx_->textures().load("icon " + std::to_string(n), Image(64, 64, c));
            icons.emplace_back(id, (200u << 16) | (std::uint32_t{n} << 8) | (255u - n));
        }
    };
    const auto cell = [](std::size_t i) {
        return Vec2{static_cast<float>(i % 16) * 16, static_cast<float>(i / 16) * 16};
    };
    const ViewportId first = Id::from("first").non_zero(), second = Id::from("second").non_zero();
    ui_ = [&](Ui& root) {
        const auto body = [&](Ui& ui) {
            Painter p = ui.painter();
            p.rect_crisp(ui.max_rect(), Rgba8::opaque(230, 230, static_cast<std::uint8_t>(icons.size())));
            for (std::size_t i = 0; i < icons.size(); ++i) {
                const Vec2 at = cell(i);
                p.image(icons[i].first, {at, {at.x + 16, at.y + 16}}, {{0, 0}, {1, 1}}, kWhite);
            }
        };
        WindowBuilder b;
        b.kind = WindowKind::PopupMenu;
        b.inner_size = Vec2{256, 64};
        b.position = Vec2{500, 100};
        root.ctx().show_window(first, b, body);
        b.position = Vec2{500, 300};
        root.ctx().show_window(second, b, body);
    };
    for (const int count : {2, 60}) {
        add_icons(count);
        ctx_->request_repaint();
        ASSERT_TRUE(pump_until([&] { return x_window(first) != 0 && x_window(second) != 0; }));
        ASSERT_NO_FATAL_FAILURE(settle());
        for (const ViewportId id : {first, second}) {
            const test_x::WindowPixels shown = test_x::window_pixels(display_->name(), x_window(id));
            ASSERT_EQ(shown.width, 256);
            for (std::size_t i = 0; i < icons.size(); ++i) {
                const Vec2 at = cell(i);
                const auto x = static_cast<std::size_t>(at.x) + 8, y = static_cast<std::size_t>(at.y) + 8;
                EXPECT_EQ(shown.rgb[y * 256 + x], icons[i].second)
                    << "image " << i << " of " << icons.size() << " in window " << (id == first ? 1 : 2);
            }
        }
    }
}

// Three dialog windows opened beside the main one, then closed: where the display has a frame configuration
// of its default visual (Xvfb has) they all draw in the root's one context with its one program; with a
// context each (KZO_TEST_WINDOW_CONTEXTS "own", or "refused": a driver that will not bind the root's
// context to a window) each links its own, and draws. Either way a closed window leaves none of its GL
// objects behind.
TEST_F(GlfwWindows, WindowsDrawInOneContextAndAClosedOneLeavesNoGlObjects) {
    KZO_SKIP_WITHOUT_XVFB(true);
    struct Case {
        const char* contexts;
        int open_contexts, programs_added;
    };
    for (const Case c : {Case{"", 1, 0}, Case{"own", 5, 3}, Case{"refused", 5, 3}}) {
        SCOPED_TRACE(std::string("KZO_TEST_WINDOW_CONTEXTS=") + c.contexts);
        ::setenv("KZO_TEST_WINDOW_CONTEXTS", c.contexts, 1);
        ASSERT_NO_FATAL_FAILURE(start(false));
        bool shown = false;
        const std::array<ViewportId, 3> ids{Id::from("one").non_zero(), Id::from("two").non_zero(),
                                            Id::from("three").non_zero()};
        ui_ = [&](Ui& root) {
            if (!shown) return;
            for (std::size_t i = 0; i < ids.size(); ++i) {
                WindowBuilder b;
                b.title = "Download complete";
                b.kind = WindowKind::Dialog;
                b.inner_size = Vec2{456, 220};
                b.position = Vec2{20.0f + 30.0f * static_cast<float>(i), 20};
                root.ctx().show_window(ids[i], b, [](Ui& ui) {
                    Painter p = ui.painter();
                    p.rect_crisp(ui.max_rect(), Rgba8::opaque(240, 240, 240));
                    p.text({10, 17}, ui.ctx().fonts().line("Downloaded 19.53 KB", FontId{11, {}}), kBlack);
                });
            }
        };
        ctx_->request_repaint();
        ASSERT_TRUE(pump_until([&] { return x_window(Context::root()) != 0; }));
        ASSERT_NO_FATAL_FAILURE(settle());
        const GlfwPlatform::GlCounts before = platform_->gl_counts();

        shown = true;
        ctx_->request_repaint();
        ASSERT_TRUE(pump_until([&] {
            return std::ranges::all_of(ids, [&](ViewportId id) { return platform_->draws(id) > 0; });
        }));
        const GlfwPlatform::GlCounts open = platform_->gl_counts();
        EXPECT_EQ(open.contexts, c.open_contexts);
        EXPECT_EQ(open.programs, before.programs + c.programs_added);
        EXPECT_GT(open.buffers, before.buffers);

        shown = false;
        ctx_->request_repaint();
        ASSERT_TRUE(pump_until(
            [&] { return std::ranges::none_of(ids, [&](ViewportId id) { return x_window(id) != 0; }); }));
        const GlfwPlatform::GlCounts closed = platform_->gl_counts();
        EXPECT_EQ(closed.contexts, before.contexts);
        EXPECT_EQ(closed.programs, before.programs);
        EXPECT_EQ(closed.buffers, before.buffers);
        EXPECT_EQ(closed.vertex_arrays, before.vertex_arrays);
        ctx_.reset();
        in_process_.reset();
        display_.reset();
    }
    ::unsetenv("KZO_TEST_WINDOW_CONTEXTS");
}

// Twenty "Download complete" windows open through passes that draw them again as they were: between draws
// their buffers hold no vertices, and each keeps one mesh of its own size (not the context's beside the
// platform's, nor what its vectors grew beyond it); once closed, both are back where they started.
TEST_F(GlfwWindows, OpenWindowsKeepOneMeshEachAndNoVerticesInTheirBuffers) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start(false));
    constexpr int kWindows = 20;
    std::vector<ViewportId> ids;
    for (int i = 0; i < kWindows; ++i)
        ids.push_back(Id::from("complete").with(static_cast<std::uint64_t>(i)).non_zero());
    bool shown = false;
    ui_ = [&](Ui& root) {
        if (!shown) return;
        for (int i = 0; i < kWindows; ++i) {
            WindowBuilder b;
            b.title = "Download complete";
            b.kind = WindowKind::Dialog;
            b.inner_size = Vec2{456, 220};
            b.position = Vec2{20.0f + 10.0f * static_cast<float>(i), 20};
            root.ctx().show_window(ids[static_cast<std::size_t>(i)], b, [i](Ui& ui) {
                Painter p = ui.painter();
                p.rect_crisp(ui.max_rect(), Rgba8::opaque(240, 240, 240));
                for (int line = 0; line < 6; ++line)
                    p.text({10, 17.0f + 20.0f * static_cast<float>(line)},
                           ui.ctx().fonts().line("/home/user/Downloads/n" + std::to_string(i) + ".bin",
                                                 FontId{11, {}}),
                           kBlack);
                p.rect({{10, 150}, {200, 180}}, {}, Rgba8::opaque(0, 0, 200));
            });
        }
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(Context::root()) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    const GlfwPlatform::GlCounts before = platform_->gl_counts();

    shown = true;
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until(
        [&] { return std::ranges::all_of(ids, [&](ViewportId id) { return platform_->draws(id) > 0; }); }));
    ASSERT_NO_FATAL_FAILURE(settle());
    // Whole passes that describe every window again, unchanged.
    for (int pass = 0; pass < 3; ++pass) {
        const std::uint64_t at = ctx_->pass().number;
        ctx_->request_repaint();
        ASSERT_TRUE(pump_until([&] { return ctx_->pass().number > at; }));
    }
    std::size_t one_each = 0;
    for (ViewportId id : ids) {
        const std::shared_ptr<const Mesh> mesh = ctx_->mesh(id);
        ASSERT_TRUE(mesh);
        one_each += mesh->vertices.size() * sizeof(Vertex) + mesh->indices.size() * sizeof(std::uint32_t) +
                    mesh->commands.size() * sizeof(DrawCommand);
    }
    const GlfwPlatform::GlCounts open = platform_->gl_counts();
    EXPECT_EQ(open.buffer_bytes, before.buffer_bytes);
    EXPECT_LE(open.mesh_bytes - before.mesh_bytes, one_each + one_each / 8);

    shown = false;
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until(
        [&] { return std::ranges::none_of(ids, [&](ViewportId id) { return x_window(id) != 0; }); }));
    const GlfwPlatform::GlCounts closed = platform_->gl_counts();
    EXPECT_EQ(closed.buffer_bytes, before.buffer_bytes);
    EXPECT_EQ(closed.mesh_bytes, before.mesh_bytes);
    EXPECT_EQ(closed.buffers, before.buffers);
}

// On the software renderer a secondary window not drawn for 3 s lets its drawable go while the loop sleeps
// (the pixels it holds twice over in the process), the main window keeps its; the window's next frame,
// which changes a few pixels, makes it anew and shows the window whole: what another client painted over
// it is drawn over again, and it shows what a window drawn whole shows.
TEST_F(GlfwWindows, AnIdleWindowLetsItsDrawableGoAndItsNextFrameShowsItWhole) {
    KZO_SKIP_WITHOUT_XVFB(false);
    ASSERT_NO_FATAL_FAILURE(start(false));
    if (platform_->renderer_name().find("llvmpipe") == std::string::npos)
        GTEST_SKIP() << "drawn on " << platform_->renderer_name();
    float figure = 30;
    bool second = false;
    const auto body = [&](Ui& ui) {
        Painter p = ui.painter();
        p.rect_crisp(ui.max_rect(), Rgba8::opaque(230, 230, 230));
        p.rect({{20.3f, 10.2f}, {figure, 30.7f}}, {}, Rgba8::opaque(0, 0, 200));
        p.rect_crisp({{90, 40}, {110, 50}}, kBlack);
    };
    const ViewportId idle = Id::from("idle").non_zero(), whole = Id::from("whole").non_zero();
    const Vec2 size{120, 60};
    show_pair(idle, whole, &size, &second, body);
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(idle) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_EQ(platform_->gl_counts().drawables, 1);

    platform_->wait_events(steady_clock::now() + 4s);
    EXPECT_EQ(platform_->gl_counts().drawables, 0);
    ASSERT_TRUE(test_x::fill_black(display_->name(), x_window(idle), 0, 0, 60, 60));

    const int draws = platform_->draws(idle);
    figure = 47.6f;
    second = true;
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(whole) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_GT(platform_->draws(idle), draws);
    EXPECT_EQ(platform_->gl_counts().drawables, 2);
    const test_x::WindowPixels shown = test_x::window_pixels(display_->name(), x_window(idle));
    ASSERT_EQ(shown.width, 120);
    EXPECT_EQ(shown, test_x::window_pixels(display_->name(), x_window(whole)));
}

// A paint the driver fails is reported after each such paint with the window's failures in a row and the
// seconds since it last painted; a good paint starts the count again. The main window and a popup alike.
TEST_F(GlfwWindows, PaintsThatFailAreCountedPerWindowUntilOneSucceeds) {
    KZO_SKIP_WITHOUT_XVFB(true);
    platform::FakeClock clock;
    ASSERT_NO_FATAL_FAILURE(start(true, {}, GlfwOptions{.clock = &clock}));
    struct Report {
        bool main_window;
        std::string error;
        std::uint32_t failures;
        std::uint64_t seconds;
    };
    std::vector<Report> reports;
    platform_->on_paint_failure(
        [&](bool main_window, const std::string& error, std::uint32_t failures, std::uint64_t seconds) {
            reports.push_back({main_window, error, failures, seconds});
        });
    float figure = 30;
    const ViewportId popup = Id::from("popup").non_zero();
    const auto body = [&](Ui& ui) { ui.painter().rect_crisp({{10, 10}, {figure, 40}}, kBlack); };
    ui_ = [&](Ui& root) {
        body(root);
        WindowBuilder b;
        b.kind = WindowKind::PopupMenu;
        b.inner_size = Vec2{120, 60};
        b.position = Vec2{500, 100};
        root.ctx().show_window(popup, b, body);
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(popup) != 0; }));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_TRUE(reports.empty());
    // A frame that changes both windows, drawn in both.
    const auto frame = [&] {
        const int main_draws = platform_->draws(Context::root()), popup_draws = platform_->draws(popup);
        figure += 5;
        ctx_->request_repaint();
        ASSERT_TRUE(pump_until([&] {
            return platform_->draws(Context::root()) > main_draws && platform_->draws(popup) > popup_draws;
        }));
    };
    // The reports of one window: failures 1, 2, ... in a row, the last `seconds` after its last good paint.
    const auto expect_run = [&](bool main_window, std::uint32_t at_least, std::uint64_t seconds) {
        SCOPED_TRACE(main_window ? "main window" : "popup");
        std::uint32_t expected = 1;
        const Report* last = nullptr;
        for (const Report& r : reports) {
            if (r.main_window != main_window) continue;
            EXPECT_EQ(r.error, "GL_OUT_OF_MEMORY (test)");
            EXPECT_EQ(r.failures, expected++);
            last = &r;
        }
        ASSERT_NE(last, nullptr);
        EXPECT_GE(last->failures, at_least);
        EXPECT_EQ(last->seconds, seconds);
    };
    platform_->fail_paints_for_tests(true);
    for (int i = 0; i < 3; ++i) {
        clock.advance(4s);
        ASSERT_NO_FATAL_FAILURE(frame());
    }
    expect_run(true, 3, 12);
    expect_run(false, 3, 12);
    platform_->fail_paints_for_tests(false);
    clock.advance(4s);
    ASSERT_NO_FATAL_FAILURE(frame());
    reports.clear();
    platform_->fail_paints_for_tests(true);
    clock.advance(1s);
    ASSERT_NO_FATAL_FAILURE(frame());
    platform_->fail_paints_for_tests(false);
    expect_run(true, 1, 1);
    expect_run(false, 1, 1);
}

}  // namespace
}  // namespace kzo::ui
