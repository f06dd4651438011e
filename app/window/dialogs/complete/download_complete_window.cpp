#include "app/window/dialogs/complete/download_complete_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/complete/snooze_button.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "ui/core/access.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/platform/x11_drag_out.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr std::string_view kTarget = "kzo_app::dragout";
constexpr float kDragDistance = 4;  // pt the pointer moves with the button down before a drag starts

// The answer in the slot when it is for `file`: true when the desktop opened it.
std::optional<bool> open_answer(ProgressDoor::OpenSlot& slot, const std::filesystem::path& file) {
    std::lock_guard lock(slot.mutex);
    if (!slot.key || *slot.key != file) return std::nullopt;
    return slot.answer;
}

// The size line, the warning or the notes; what a screen reader reads of them.
void complete_texts(Ui& ui, const app::CompleteWindowState& s, Vec2 o) {
    const Rgba8 text = theme::theme_colour(TR::Text);
    const Rect head = caption_at(ui, o.x + 51, o.y + 21, i18n::translate("Download complete"), text);
    const std::string size =
        i18n::format_named(i18n::translate("Downloaded {size} ({bytes} Bytes)"),
                           {{"size", i18n::isolate_text(i18n::kLri, i18n::format_size(s.size))},
                            {"bytes", i18n::isolate_text(i18n::kLri, i18n::format_count(s.size))}});
    (void)caption_at(ui, o.x + 51, o.y + 34, size, text);
    std::string said = std::string(i18n::translate("Download complete")) + ", " + size;
    const std::string id = std::to_string(s.id);
    if (s.checksum_text) {
        Painter p = ui.painter();
        paint_status_mark(ui, p, o.x + 51, o.y + 40, StatusMark::Warn);
        (void)elided_text(ui, o.x + 71, o.y + 52, *s.checksum_text, *s.checksum_text,
                          theme::theme_colour(TR::Warning), o.x + 444, "complete-warning-" + id);
        said += ", " + *s.checksum_text;
    } else if (!s.notes.empty()) {
        std::string joined;
        for (const std::string& note : s.notes) joined += (joined.empty() ? "" : " ") + note;
        (void)elided_text(ui, o.x + 51, o.y + 52, joined, joined, theme::theme_colour(TR::Error), o.x + 444,
                          "complete-notice-" + id);
        said += ", " + joined;
    }
    readable_text(ui, head, "complete-summary", said);
}

void complete_fields(Ui& ui, const app::CompleteWindowState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    const Rgba8 text = theme::theme_colour(TR::Text);
    (void)caption_at(ui, o.x + 11, o.y + 72, i18n::translate("Address"), text);
    const Response address = readonly_field(ui, mirror(Rect{{o.x + 11, o.y + 78}, {o.x + 445, o.y + 101}}),
                                            s.address, "complete-url");
    a11y_text(ctx, address.id, i18n::translate("Address"));
    (void)caption_at(ui, o.x + 11, o.y + 117, i18n::translate("The file saved as"), text);
    const Response saved = readonly_field(ui, mirror(Rect{{o.x + 11, o.y + 124}, {o.x + 445, o.y + 147}}),
                                          display_path(s.path), "complete-saved");
    a11y_text(ctx, saved.id, i18n::translate("The file saved as"));
}

// The file dragged out of this window on the "drag out" thread; the drop's moves come back marked as this
// window's.
void start_complete_drag(Ui& ui, const app::CompleteWindowState& s) {
    Context& ctx = ui.ctx();
    const ViewportInfo* info = ctx.info(ui.viewport());
    const auto display = platform::env_var("DISPLAY");
    if (info == nullptr || info->native.display == nullptr || !display) {
        log::warn(kTarget, "drag out: window not found");
        return;
    }
    x11::DragOutRequest request;
    request.display = *display;
    request.window_display = info->native.display;
    request.paths = {s.path};
    request.target.downloads = {{s.id, s.path}};
    request.target.from_complete_window = true;
    request.target.wake = [handle = ctx.handle()] { handle.request_repaint(); };
    request.on_drag_end = [handle = ctx.handle()] { handle.request_repaint(); };
    if (!x11::start_drag_out(std::move(request))) log::info(kTarget, "drag out: another drag is running");
}

// The handle the file is dragged from: a press that moves far enough starts one drag.
void drag_handle(Ui& ui, const app::CompleteWindowState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    const Rect r = mirror(Rect{{o.x + 414, o.y + 187}, {o.x + 441, o.y + 207}});
    Painter p = ui.painter();
    p.rect(r, Radii{}, theme::theme_colour(TR::Field));
    p.rect_stroke(r, {}, Stroke{1, theme::theme_colour(TR::ListFrame)});
    const Vec2 c = r.centre();
    paint_outline_icon(ui, p, OutlineIcon::DragOut, Rect{{c.x - 8, c.y - 8}, {c.x + 8, c.y + 8}}, true);
    const Id id = Id::of("drag-out", std::to_string(s.id));
    const Response handle = ui.interact(r, id, Sense{true, true, true, false});
    (void)handle.hover_text(i18n::translate("Drag the file into a folder or an app"));
    (void)handle.cursor(CursorIcon::OpenHand);
    bool& started = ctx.memory().get_or<bool>(id, false);
    const PointerState& pointer = ui.input().pointer();
    if (!handle.down_on) {
        started = false;
        return;
    }
    if (started || !pointer.press_origin || !pointer.pos) return;
    const Vec2 d{pointer.pos->x - pointer.press_origin->x, pointer.pos->y - pointer.press_origin->y};
    if (std::hypot(d.x, d.y) < kDragDistance) return;
    started = true;
    start_complete_drag(ui, s);
}

struct RowClicks {
    bool open = false, open_with = false, folder = false, close = false;
};

RowClicks button_row(Ui& ui, Vec2 o) {
    const std::array<CaptionSlot, 4> slots{{{"Open", o.x + 12, 90},
                                            {"Open with...", o.x + 115, 90},
                                            {"Open folder", o.x + 219, 90},
                                            {"Close", o.x + 354, 90}}};
    const std::vector<ButtonSlot> row = fit_button_row(ui, slots, 13, o.x + 444, 200);
    const auto at = [&](std::size_t i) {
        return Rect::from_size({row[i].left, o.y + 157}, {row[i].width, 21});
    };
    RowClicks out;
    out.open = access_key_button(ui, at(0), "Open", ButtonKind::Default, true, false, 0).clicked();
    out.open_with =
        access_key_button(ui, at(1), "Open with...", ButtonKind::Normal, false, false, 0).clicked();
    out.folder = access_key_button(ui, at(2), "Open folder", ButtonKind::Normal, false, false, 0).clicked();
    out.close = access_key_button(ui, at(3), "Close", ButtonKind::Normal, false, false, 0).clicked();
    return out;
}

}  // namespace

std::string complete_window_id(std::uint64_t id) {
    return "complete-" + std::to_string(id);
}

CompleteOutcome download_complete_dialog(Ui& ui, WindowModel& door, float width, app::CompleteWindowState& s,
                                         std::shared_ptr<ProgressDoor::OpenSlot>& pending, float left,
                                         float top) {
    Context& ctx = ui.ctx();
    const Vec2 o{left, top};
    // Read before the widgets: a focused widget takes its own Enter. The program opened the window by itself,
    // so Enter opens the file only once the user has come to the window.
    const bool enter = enter_pressed(ctx) && s.had_focus;
    const bool escape = escape_pressed(ctx);
    MirrorScope span(left, left + width);
    Painter p = ui.painter();
    paint_file_icon(ui, p, OpenFolderIcon{}, o.x + 10, o.y + 11, 32);
    complete_texts(ui, s, o);
    complete_fields(ui, s, o);
    const RowClicks clicks = button_row(ui, o);
    const std::uint8_t snooze = snooze_button(ui, left, top, 191, s.dont_show_again, left + 406);
    if (snooze != kNoSnooze) s.choice = snooze;
    drag_handle(ui, s, o);
    // The release that ended a drag is no click, nor is a key pressed just after.
    const bool dragging = x11::drag_out_busy();
    bool opened = false;
    if (pending) {
        if (const std::optional<bool> answer = open_answer(*pending, s.path)) {
            opened = *answer;
            pending.reset();
        }
    }
    if (!pending && !opened && (clicks.open || (enter && !dragging))) {
        pending = std::make_shared<ProgressDoor::OpenSlot>();
        door.progress().open_file_asked(pending, s.path, s.moved_away,
                                        [handle = ctx.handle()] { handle.request_repaint(); });
    }
    if (opened || s.choice != app::kNoChoice) return CompleteOutcome::Close;
    if (clicks.open_with) {
        door.progress().open_file_with(s.path, s.moved_away);
        return CompleteOutcome::Close;
    }
    if (clicks.folder) {
        show_in_folder(door, s.path, s.moved_away);
        return CompleteOutcome::Close;
    }
    if (clicks.close || (escape && !dragging)) return CompleteOutcome::Close;
    return CompleteOutcome::Keep;
}

namespace {

struct ShownWindows {
    std::set<std::uint64_t> shown;  // a window once shown stays while the user is busy
    std::map<std::uint64_t, std::shared_ptr<ProgressDoor::OpenSlot>> pending;
};

// One window's frame; true once it closed (also by its frame's close box). `cascade`: how many of these
// windows show before it, so that several opened together do not cover one another.
bool complete_window(WindowModel& door, WindowsState& windows, Ui& root, app::CompleteWindowState& s,
                     ShownWindows& kept, int cascade) {
    Context& ctx = root.ctx();
    const std::string id = complete_window_id(s.id);
    SecondaryWindow w{id, native_bidi_text(i18n::translate("Download complete")), kCompleteSize, false,
                      cascade};
    w.unasked = true;
    std::shared_ptr<ProgressDoor::OpenSlot>& pending = kept.pending[s.id];
    // Marked after the body: a key that comes with the focus itself (a window manager's, on mapping) is no
    // deliberate press of Open.
    const ViewportInfo* info = ctx.info(dialog_window_id(id));
    const bool focused = info != nullptr && info->focused;
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) {
            return download_complete_dialog(ui, door, cw, s, pending, x, y);
        },
        [](CompleteOutcome out) { return out == CompleteOutcome::Close; });
    if (focused) s.had_focus = true;
    return !frame.kept && (frame.closed || frame.result == CompleteOutcome::Close);
}

}  // namespace

void download_complete_windows(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    std::erase_if(windows.waiting,
                  [](const app::WindowRequest& r) { return r.kind == app::WindowKind::Complete; });
    ShownWindows& kept = ctx.memory().get_or<ShownWindows>(Id::of("complete-windows"));
    const PopupHold::Time now = frame_time(windows);
    std::vector<std::uint64_t> closed;
    std::set<std::uint64_t> drawn;
    bool held = false;
    int showing = 0;
    for (app::CompleteWindowState& s : door.progress().complete_windows()) {
        // A download finished again while its window is open gets its next window once that one closes.
        if (!drawn.insert(s.id).second) continue;
        if (!kept.shown.contains(s.id) && !may_show_popup(windows.hold, {kCompleteHoldKind, s.id}, now)) {
            held = true;
            continue;
        }
        kept.shown.insert(s.id);
        if (complete_window(door, windows, root, s, kept, showing++)) closed.push_back(s.id);
    }
    for (std::uint64_t id : closed) {
        door.progress().close_complete_window(id);
        kept.shown.erase(id);
        kept.pending.erase(id);
    }
    // The next pass no longer draws the closed windows, which closes them.
    if (!closed.empty()) ctx.request_repaint();
    // Held windows are let out by the clock.
    if (held) ctx.request_repaint_after(std::chrono::milliseconds(250));
}

}  // namespace kzo::window
