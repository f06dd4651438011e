#include "app/window/frames/dialog_frame.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/dialog_placement.hpp"
#include "app/window/frames/open_windows.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "app/window/frames/window_fitting.hpp"
#include "i18n/active_language.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "ui/menu/caption.hpp"
#include "ui/platform/x11_dialog_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

constexpr std::string_view kTarget = "kzo_app::windows";
constexpr int kLiftDone = 30;
constexpr double kHiddenFor = 1.5;  // s before a window someone hid is shown again

bool offscreen() {
    return platform::offscreen_test_mode();
}

WindowCommand command_of(WindowCommand::Kind kind, bool flag = false) {
    WindowCommand c;
    c.kind = kind;
    c.flag = flag;
    return c;
}

std::string point_text(Vec2 v) {
    return std::to_string(static_cast<long>(std::lround(v.x))) + "," +
           std::to_string(static_cast<long>(std::lround(v.y)));
}

bool on_x11(const ViewportInfo& info) {
    return info.native.display != nullptr && info.native.window != 0;
}

// The native main window, when it exists on the same display.
unsigned long main_native(Context& ctx) {
    const ViewportInfo* main = ctx.info(Context::root());
    return main != nullptr ? main->native.window : 0;
}

// Once shown, one lift over the windows of other programs: tried on the next frames while the window
// manager has not mapped it yet, at most 30 of them.
void lift_once(Context& ctx, DialogWindowState& st, const ViewportInfo& info, std::string_view title) {
    if (st.lift_tries >= kLiftDone || !info.visible || !on_x11(info)) return;
    switch (x11::lift_if_behind(info.native.display, info.native.window)) {
        case x11::Lift::Absent:
            ++st.lift_tries;
            ctx.request_repaint_after(std::chrono::milliseconds(50));
            return;
        case x11::Lift::Lifted:
            log::info(kTarget, "window " + std::string(title) + " shown behind another program's: lifted");
            break;
        case x11::Lift::NothingToDo:
            break;
    }
    st.lift_tries = kLiftDone;
}

// A window that someone else hid (not minimised) comes back after 1.5 s, without the focus.
void show_hidden_again(Context& ctx, DialogWindowState& st, const ViewportInfo& info,
                       const SecondaryWindow& w) {
    if (info.visible) {
        st.seen_visible = true;
        st.hidden_since.reset();
        return;
    }
    if (!st.seen_visible || info.minimized) return;
    const double now = ctx.input().time();
    if (!st.hidden_since) st.hidden_since = now;
    if (now - *st.hidden_since >= kHiddenFor) {
        log::warn(kTarget, "window " + w.title + " was hidden: shown again");
        ctx.command(dialog_window_id(w.id), command_of(WindowCommand::Visible, true));
        st.hidden_since.reset();
        st.lift_tries = 0;
    }
    ctx.request_repaint_after(std::chrono::milliseconds(500));
}

// A window found where it shows too little of itself on every monitor is put back over the main window.
void bring_onto_a_monitor(Context& ctx, WindowsState& state, const ViewportInfo& info,
                          const SecondaryWindow& w) {
    if (!info.visible || info.minimized || !info.outer) return;
    const std::vector<Monitor> monitors = monitors_in_points(ctx);
    const Vec2 size = info.outer->size();
    if (monitors.empty() || shows_enough(info.outer->min, size, monitors)) return;
    const ViewportInfo* main = ctx.info(Context::root());
    const DialogPlacement placement{main != nullptr ? main->outer : std::nullopt, size, 0,
                                    i18n::active_language_is_right_to_left(), info.outer->min};
    const Vec2 at = dialog_position(placement, monitors);
    log::info(kTarget, "window " + w.title + " at " + point_text(info.outer->min) + " put at " +
                           point_text(at) + ": it was off every screen");
    WindowCommand move = command_of(WindowCommand::OuterPosition);
    move.value = at;
    ctx.command(dialog_window_id(w.id), move);
    state.placed.insert_or_assign(std::string(w.id), at);
}

// The dialog closes: the main window comes forward when the dialog was its own and only our windows, the
// desktop or a panel are in front; when the window manager keeps it back, its attention is asked for.
void bring_main_back(Context& ctx, const DialogWindowState& st, const ViewportInfo& info) {
    if (offscreen() || !st.owned || !on_x11(info)) return;
    const unsigned long main = main_native(ctx);
    if (main == 0 || !x11::may_raise(info.native.display, main)) return;
    ctx.command(Context::root(), command_of(WindowCommand::Focus));
    (void)x11::flash_window(info.native.display, main);
}

}  // namespace

Vec2 fit_dialog_size(Vec2 size, std::optional<Vec2> room) {
    if (!room) return size;
    const Vec2 max{std::max(room->x, 120.0f), std::max(room->y, 120.0f)};
    Vec2 out = size;
    if (size.x > max.x) out.y += kDialogBar;
    if (size.y > max.y) out.x += kDialogBar;
    return {std::min(out.x, max.x), std::min(out.y, max.y)};
}

bool keep_undrawn_window(Context& ctx, WindowsState& state, const SecondaryWindow& w) {
    if (ctx.window_drawn(dialog_window_id(w.id))) return false;
    auto at = state.frames.find(w.id);
    const std::uint64_t pass = ctx.pass().root_pass;
    if (at == state.frames.end() || at->second.last_pass == 0 || pass > at->second.last_pass) return false;
    // Shown in this pass as far as the next one can tell: not opened anew.
    at->second.last_pass = pass + 1;
    note_open_window(w.id);
    return true;
}

SecondaryFrame begin_secondary_window(Context& ctx, WindowsState& state, const SecondaryWindow& w) {
    DialogWindowState& st = state.frames[std::string(w.id)];
    const ViewportInfo* main = ctx.info(Context::root());
    const std::uint64_t pass = ctx.pass().root_pass;
    // A window not shown in the pass before is opened anew.
    if (st.last_pass == 0 || pass > st.last_pass) {
        st = DialogWindowState{};
        // Text boxes start each opening with fresh edit state.
        const Id opening = dialog_window_id(w.id).with("dialog-opening");
        const auto* count = ctx.memory().get<std::uint64_t>(opening);
        ctx.memory().put(opening, (count != nullptr ? *count : 0) + 1);
        // Asked before the window exists, so the owner is there when it is first mapped.
        if (main != nullptr && on_x11(*main))
            st.owned = x11::main_in_front(main->native.display, main->native.window);
    }
    st.last_pass = pass + 1;
    const bool framed = w.own_caption || menu::own_caption();
    const std::optional<Vec2> room =
        main != nullptr && main->outer ? window_room_at(ctx, main->outer->centre()) : std::nullopt;
    const Vec2 size = fit_dialog_size({w.size.x, w.size.y + (framed ? kDialogCaption : 0)}, room);
    place_secondary_window(ctx, state, w.id, size, w.cascade);
    SecondaryFrame f{secondary_window_builder(state, w.id, w.title, size), dialog_request(w.title, w.size)};
    f.request.width = size.x;
    f.builder.decorated = !framed;
    f.builder.minimize_button = w.minimize;
    if (w.on_top) f.builder.always_on_top = true;
    if (w.unasked) f.builder.activate = false;
    if (st.owned && !framed) f.builder.owner = Context::root();
    f.request.has_caption = framed;
    f.request.has_minimize = w.minimize;
    f.request.caption_height = framed ? kDialogCaption : 0;
    note_open_window(w.id);
    return f;
}

bool secondary_caption_row(Ui& ui, const DialogRequest& request) {
    const Rect panel = ui.max_rect();
    std::array<menu::CaptionButton, 2> buttons{menu::CaptionButton{menu::CaptionKind::Close, true},
                                               menu::CaptionButton{menu::CaptionKind::Minimize, true}};
    const std::size_t count = request.has_minimize ? 2 : 1;
    const menu::CaptionResult r =
        menu::paint_window_frame(ui, {panel.min, {panel.min.x + request.width, panel.min.y + kDialogCaption}},
                                 request.title, std::span(buttons.data(), count));
    if (r.clicked == menu::CaptionKind::Minimize)
        ui.ctx().command(ui.viewport(), command_of(WindowCommand::Minimize));
    return r.clicked == menu::CaptionKind::Close;
}

void end_secondary_window(Context& ctx, WindowsState& state, const SecondaryWindow& w, bool closing) {
    auto at = state.frames.find(w.id);
    if (at == state.frames.end()) return;
    DialogWindowState& st = at->second;
    const ViewportInfo* found = ctx.info(dialog_window_id(w.id));
    const ViewportInfo info = found != nullptr ? *found : ViewportInfo{};
    if (closing) {
        bring_main_back(ctx, st, info);
        state.frames.erase(at);
        // The next pass no longer asks for the window, which closes it: without that pass an idle window
        // would keep showing it.
        ctx.request_repaint();
        return;
    }
    if (found == nullptr) return;
    // Our own caption row has the theme's caption colour; the window manager's follows the theme's variant.
    if (on_x11(info) && !menu::own_caption())
        (void)x11::set_theme_variant(info.native.display, info.native.window, theme::dark_mode_active());
    if (offscreen()) return;
    lift_once(ctx, st, info, w.title);
    show_hidden_again(ctx, st, info, w);
    bring_onto_a_monitor(ctx, state, info, w);
}

}  // namespace kzo::window
