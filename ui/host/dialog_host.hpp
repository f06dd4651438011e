#pragma once
// The dialog host: every dialog's body runs inside it, in a native window of its own. Each pass it names the
// window for assistive technology, fills it, lays the body out at its design size and, when that does not
// fit, adds the kit's scroll bars, scrolls by wheel and follows the keyboard focus; Ctrl with 0, Plus, =,
// Minus or the wheel changes the interface size. Right to left, the vertical bar stands on the left and the
// content is aligned to the right edge.
//
// State lives in per-id memory under the window's base: "pane" (the offsets, written only while a bar
// shows, so a reopened dialog comes back where it was) and "pane-focus" (the focused widget the host last
// saw, so a widget is brought into view once, when it gains the focus). Widget ids inside the body come
// from unscrolled design coordinates, so focus, caret and undo survive scrolling. The body is drawn once per
// pass at the offsets known at its start; when they move, one more pass is asked for.
//
// The program's own caption row comes with the window frame; until then every caption style draws as the
// window manager's (dialog_request leaves has_caption off and reserves no caption height).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ui/core/context.hpp"

namespace kzo::ui {

inline constexpr float kDialogBar = 17;         // pt, bar thickness and corner square
inline constexpr float kDialogLine = 16;        // pt, one wheel line and the bars' line step
inline constexpr float kDialogFocusMargin = 4;  // pt, a newly focused widget is scrolled this far in

// The window-key rule: a dialog's window id is the id of its fixed name ("add-url", "notice"); every value
// the window keeps in memory hangs under its base, the id of ("dialog-pos", name).
ViewportId dialog_window_id(std::string_view name);
Id dialog_base(std::string_view name);

struct DialogRequest {
    std::string title;  // prepared for native use (native_bidi_text); also the accessible name
    Rgba8 fill;         // the whole window's background
    float width = 0;    // pt, the window's inner width: the outer mirror span from the panel's left
    bool has_caption = false;
    bool has_minimize = false;
    Id base;
    float caption_height = 0;  // pt reserved above the body
    Vec2 content_size;         // pt, the design size the body lays itself out in
};

// A request for a dialog of `content_size` in a window as wide: the theme's "window" fill, no caption row of
// our own. The base is filled in by show_dialog.
DialogRequest dialog_request(std::string title, Vec2 content_size);

// The body: (its area, clipped to what is visible; the content width; the content's top-left corner, already
// shifted by the scroll offsets).
using DialogBodyFn = std::function<void(Ui& body, float content_width, Vec2 origin)>;

// Closed, or the body's result of this pass.
template <class R>
struct DialogFrame {
    bool closed = false;
    R result{};
    // The pass did not draw the window (another window's own pass): its body did not run, so `result`
    // answers nothing and must not be acted on.
    bool kept = false;
};

// Runs the host in the panel `ui`; true when the window must go (its caption's close button).
bool run_dialog_host(Ui& ui, const DialogRequest& request, const DialogBodyFn& body);
// The native window's whole content: names it, fills it, hosts the body; true also on a close request.
bool run_dialog_viewport_content(Ui& ui, const DialogRequest& request, const DialogBodyFn& body);

template <class Body>
auto dialog_host(Ui& ui, const DialogRequest& request, Body&& body)
    -> DialogFrame<std::invoke_result_t<Body, Ui&, float, float, float>> {
    DialogFrame<std::invoke_result_t<Body, Ui&, float, float, float>> out;
    out.closed =
        run_dialog_host(ui, request, [&](Ui& b, float cw, Vec2 o) { out.result = body(b, cw, o.x, o.y); });
    return out;
}

template <class Body>
auto dialog_viewport_content(Ui& ui, const DialogRequest& request, Body&& body)
    -> DialogFrame<std::invoke_result_t<Body, Ui&, float, float, float>> {
    DialogFrame<std::invoke_result_t<Body, Ui&, float, float, float>> out;
    out.closed = run_dialog_viewport_content(
        ui, request, [&](Ui& b, float cw, Vec2 o) { out.result = body(b, cw, o.x, o.y); });
    return out;
}

// The window's own accessible node gets the title (nothing when it is empty).
void label_window_node(Ui& ui, std::string_view title);
// Whether the desktop asked to close the window whose pass is running.
bool viewport_close_requested(Context& ctx);

// What a widget handling the keys on an item's behalf leaves under ("keys-with", window id).
struct KeysWith {
    Id item;
    std::uint64_t pass = 0;  // the window's pass it was written in
};
// Tells assistive technology which item a popup menu ("menu-lit-item") or a keyboard-driven list lit.
void publish_active_descendant(Context& ctx);

// Ctrl+0 (100 %), Ctrl+Plus or Ctrl+= (one step up), Ctrl+Minus (one step down), consumed from this
// window's input; at the ends of the steps nothing changes.
void keyboard_zoom(Context& ctx);
// Ctrl with the wheel: one step per turn, up when turned away from the user; the turns are consumed.
void wheel_zoom(Context& ctx);
// The step after `current` (snapped to a step first), up or down, held within 100 ... 200.
std::uint16_t next_zoom_step(float zoom, bool up);

// How far to scroll so that `widget` comes into `visible` with the focus margin; a widget taller or wider
// than the view keeps its top (or leading) edge in view. Right to left, dx runs from the right edge.
Vec2 scroll_into_view_delta(Rect widget, Rect visible, bool rtl);

// A dialog window's id and memory base.
struct HostedWindow {
    ViewportId id;
    Id base;
};
// Fills in the request's base and keeps the window's native handle under the base's "hwnd" once the window
// exists; used by show_dialog.
HostedWindow note_dialog_window(Context& ctx, std::string_view name, DialogRequest& request);

// Shows the dialog `name` as a native window for this pass, with `builder` (title, size ...) and the host
// around `body`.
template <class Body>
auto show_dialog(Ui& root, std::string_view name, const WindowBuilder& builder, DialogRequest request,
                 Body&& body) -> DialogFrame<std::invoke_result_t<Body, Ui&, float, float, float>> {
    const HostedWindow w = note_dialog_window(root.ctx(), name, request);
    return root.ctx().show_window(w.id, builder, [&](Ui& ui) {
        return dialog_viewport_content(ui, request, std::forward<Body>(body));
    });
}

}  // namespace kzo::ui
