#pragma once
// The frame every secondary window runs in, around the dialog host. Before the window is shown: its size
// (32 pt more for a caption row of our own, drawn when the theme's caption style is not "system"; held
// within the room on the main window's monitor, the body scrolled when cut), its first place, its builder
// (undecorated under our own caption; owned by the main window when the main window, or a window it owns,
// was in front when the window first came), its request, and on each opening a new "dialog-opening" count
// for its text boxes. After: the title bar's light or dark variant for the window manager, one lift over
// other programs' windows once shown (no focus taken), a window someone else hid shown again after 1.5 s,
// a window found off every monitor brought back, and on the frame it closes the main window brought
// forward (or flashed) when the dialog was its own and nobody else's window is in front. In the offscreen
// test mode nothing is lifted, shown again, moved or flashed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"
#include "ui/host/dialog_host.hpp"

namespace kzo::window {

inline constexpr float kDialogCaption = 32;  // pt, our own caption row

// What one opening of a window has found out so far; dropped when it closes or misses a pass.
struct DialogWindowState {
    std::uint64_t last_pass = 0;  // the main window's pass after the one it was last shown in; 0: never
    bool owned = false;  // the main window is its owner: it, or a window it owns, was in front at the opening
    int lift_tries = 0;  // 30: lifted or nothing to lift
    bool seen_visible = false;
    std::optional<double> hidden_since;  // s, input clock
};
using DialogWindows = std::map<std::string, DialogWindowState, std::less<>>;

struct SecondaryWindow {
    std::string_view id;
    std::string title;  // prepared for native use
    Vec2 size;          // pt, the body's
    bool minimize = false;
    int cascade = 0;           // the window's step among the open ones of its kind (window_numbers)
    bool own_caption = false;  // our caption row whatever the theme's caption style
    bool on_top = false;       // above the other windows while it is open
    // Opened by the program, not by the user: shown without taking the focus, so keys typed elsewhere
    // stay there.
    bool unasked = false;
};

// This pass's builder and host request for a window.
struct SecondaryFrame {
    WindowBuilder builder;
    DialogRequest request;
};

// The window's inner size within the `room` a window may take (window_room_at; none: as asked), never below
// 120 pt a side: a side that is cut shows a scroll bar, which the other side grows by.
Vec2 fit_dialog_size(Vec2 size, std::optional<Vec2> room);

struct WindowsState;
// A pass that does not draw the open window (another window's animation, a progress bar's glide) leaves it
// as it was: still open, its last frame shown, its body not run. True when it was so kept.
bool keep_undrawn_window(Context& ctx, WindowsState& state, const SecondaryWindow& w);
SecondaryFrame begin_secondary_window(Context& ctx, WindowsState& state, const SecondaryWindow& w);
// The caption row of our own over the top of the window: true when its close button was pressed.
bool secondary_caption_row(Ui& ui, const DialogRequest& request);
// The steps after the window's pass; `closing` on the frame in which it closes.
void end_secondary_window(Context& ctx, WindowsState& state, const SecondaryWindow& w, bool closing);

// The whole frame of a secondary window: its body's frame, closed also by our caption's close button.
// `closes` tells from the body's result whether the window goes in this frame. A frame kept undrawn comes
// back with `kept` set: its caller acts on nothing.
template <class Body, class Closes>
auto run_secondary_window(Ui& root, WindowsState& state, const SecondaryWindow& w, Body&& body,
                          Closes&& closes)
    -> DialogFrame<std::invoke_result_t<Body, Ui&, float, float, float>> {
    Context& ctx = root.ctx();
    if (keep_undrawn_window(ctx, state, w)) return {.kept = true};
    SecondaryFrame f = begin_secondary_window(ctx, state, w);
    const HostedWindow hosted = note_dialog_window(ctx, w.id, f.request);
    auto frame = ctx.show_window(hosted.id, f.builder, [&](Ui& ui) {
        auto out = dialog_viewport_content(ui, f.request, std::forward<Body>(body));
        if (f.request.has_caption && secondary_caption_row(ui, f.request)) out.closed = true;
        return out;
    });
    end_secondary_window(ctx, state, w, frame.closed || closes(frame.result));
    return frame;
}

}  // namespace kzo::window
