/*
 * Takes tracker addresses for one torrent download as lines of text and passes them on once they
 * have all been checked. In each frame add_trackers_step turns a waiting request into the state
 * kept in the context's memory, then draws the body through run_secondary_window.
 * show_add_trackers answers StillOpen, Ok or Cancelled, and a refused line stays in the state for
 * message_row to show. When the window ends, the state is dropped, and only an Ok hands the list
 * to the door.
 */
#include "app/window/dialogs/torrent/add_trackers_window.hpp"

#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/multiline_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr std::string_view kHint = "Kept with the torrent, after the trackers it has.";

// The hint and the refusal share this place below the text box; a refusal replaces the hint.
void message_row(Ui& ui, const AddTrackersState& s, Vec2 o) {
    const bool refused = s.refusal.has_value();
    const std::string text =
        refused ? app::tracker_refusal_text(*s.refusal) : std::string(i18n::translate(kHint));
    const Rgba8 colour = theme::theme_colour(refused ? TR::Error : TR::TextDisabled);
    float x = o.x + 14;
    // The colour decides whether there is a mark. With one, the text starts at 34 instead of 14 to
    // make room for it.
    if (const StatusMark mark = mark_for_colour(colour); mark != StatusMark::None) {
        Painter p = ui.painter();
        paint_status_mark(ui, p, o.x + 14, o.y + 178, mark);
        x = o.x + 34;
    }
    (void)wrapped_text(ui, x, o.y + 190, text, colour, o.x + 446, 14);
    const Rect line{{x, o.y + 178}, {o.x + 446, o.y + 206}};
    // A hover-only area over the text, which gives it an id under which it can be described as a
    // label.
    const Response r = ui.interact(mirror(line), Id::of(kAddTrackersId).with("message"), Sense::hover_only());
    describe_widget(ui.ctx(), r, Role::Label, text, true);
}

}  // namespace

AddTrackersAnswer show_add_trackers(Ui& ui, AddTrackersState& s, Rect content,
                                    const std::function<bool(std::string_view)>& is_public) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    const bool escape = escape_pressed(ctx);
    MirrorScope span(o.x, o.x + kAddTrackersWidth);
    // The name is isolated with its own direction, so a right-to-left name doesn't reorder the
    // sentence around it.
    const std::string heading =
        i18n::format_named(i18n::translate("Trackers to add to {name}, one address a line:"),
                           {{"name", i18n::isolate_text(i18n::kFsi, s.name)}});
    (void)show_fitted_label(ui, o.x + 14, o.y + 24, heading, theme::theme_colour(TR::Text), o.x + 446,
                            kAddTrackersId);
    // The box edits s.text in place, so a copy is needed to tell whether this frame changed it.
    const std::string before = s.text;
    const Rect box{{o.x + 14, o.y + 32}, {o.x + 446, o.y + 172}};
    const Response r = multiline_text_box(ui, mirror(box), s.text, kAddTrackersId, true);
    a11y_text(ctx, r.id, heading);
    if (!s.focused) {
        ctx.request_focus(r.id);
        s.focused = true;
    }
    // A refusal stays until the text is edited.
    if (s.text != before) s.refusal.reset();
    // Drawn after the edit test, so a refusal cleared by typing is gone in the same frame.
    message_row(ui, s, o);
    const auto button = [&](float x0, float x1) {
        return Rect{{o.x + x0, o.y + 218}, {o.x + x1, o.y + 239}};
    };
    const bool ok =
        push_button(ui, button(288, 365), i18n::translate("OK"), ButtonKind::Default, true).clicked();
    const bool cancel =
        push_button(ui, button(371, 448), i18n::translate("Cancel"), ButtonKind::Normal, false).clicked();
    // Cancel and Escape are tested before OK, so they win if both come in one frame, and the text
    // isn't checked.
    if (cancel || escape) return {AddTrackersAnswer::Kind::Cancelled, {}};
    if (!ok) return {};
    // The lines are checked only on OK. Either the whole list passes or a refusal comes back and
    // the window stays open with the text untouched.
    auto checked = app::check_tracker_lines(s.text, is_public);
    if (!checked) {
        s.refusal = std::move(checked.error());
        // message_row has already drawn this frame without the new refusal, so another one is
        // needed to show it.
        ctx.request_repaint();
        return {};
    }
    return {AddTrackersAnswer::Kind::Ok, std::move(*checked)};
}

namespace {

// The state is fetched with this key at the start of the step and again when it is cleared; both
// must name the same entry.
Id state_key() {
    return Id::of(kAddTrackersId).with("state");
}

// The last request for a torrent download in the list; it replaces an open window.
std::optional<AddTrackersState> asked_state(WindowModel& door, WindowsState& windows) {
    std::optional<AddTrackersState> made;
    for (const app::WindowRequest& r : windows.waiting) {
        if (r.kind != app::WindowKind::AddTrackers || !r.item) continue;
        const model::Item* item = door.find_item(*r.item);
        if (!item || !item->torrent) continue;
        // Begins a fresh state for each match, so a later request leaves nothing of an earlier
        // one: after requests for items 3 and 8, only 8 remains.
        made.emplace();
        made->id = item->id;
        made->name = item->file_name;
    }
    // Also removes the requests passed over above, such as one whose item is gone; left in the
    // list, they would be looked at again in the next frame.
    std::erase_if(windows.waiting,
                  [](const app::WindowRequest& r) { return r.kind == app::WindowKind::AddTrackers; });
    return made;
}

}  // namespace

void add_trackers_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    auto& open = ctx.memory().get_or<std::optional<AddTrackersState>>(state_key());
    if (std::optional<AddTrackersState> asked = asked_state(door, windows)) {
        // Replaces the whole state, so text typed for the earlier torrent goes with it.
        open = std::move(asked);
        ctx.request_repaint();
    }
    if (!open) return;
    AddTrackersState& s = *open;
    const Vec2 size{kAddTrackersWidth, kAddTrackersHeight};
    const SecondaryWindow w{kAddTrackersId, native_bidi_text(i18n::translate("Add trackers")), size};
    const auto is_public = [&](std::string_view address) {
        return door.torrents().tracker_is_public(address);
    };
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) {
            return show_add_trackers(ui, s, Rect::from_size({x, y}, {cw, size.y}), is_public);
        },
        [](const AddTrackersAnswer& a) { return a.kind != AddTrackersAnswer::Kind::StillOpen; });
    // A kept window leaves the state as it is for a later frame.
    if (frame.kept) return;
    if (!frame.closed && frame.result.kind == AddTrackersAnswer::Kind::StillOpen) return;
    // A window closed from its frame counts as cancelled, whatever the body answered.
    const bool ok = !frame.closed && frame.result.kind == AddTrackersAnswer::Kind::Ok;
    // Copied out first, because `s` refers into the state that the reset below destroys.
    const std::uint64_t id = s.id;
    std::vector<std::string> trackers = frame.result.trackers;
    ctx.memory().get_or<std::optional<AddTrackersState>>(state_key()).reset();
    ctx.request_repaint();
    if (ok) door.torrents().add_torrent_trackers(id, std::move(trackers));
}

}  // namespace kzo::window
