/*
 * Draws the options page that gives each of four events a sound file and a tick to switch it on.
 * The row number ties everything together: it indexes kEvents, the edited sounds, the list's
 * selection and the chooser's key. sounds_page paints the header, lets the list call paint_row per
 * row, and only then acts on the keys and clicks the list reports. A chosen file arrives later
 * through the key that browse used. A sound is a pair: first is whether it is on, second its path,
 * empty for none.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/edit_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr std::string_view kTitle = "Sound settings";
// The order must match the edited sounds array, since one row number indexes both.
constexpr std::array<std::string_view, 4> kEvents{
    "Download complete", "Download failed", "Queue processing started", "Queue processing stopped/finished"};

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// A key per row keeps the choosers' answers apart, so a file picked for one event can't land on
// another.
std::string pick_key(std::size_t row) {
    return "sound-" + std::to_string(row);
}

// Gives the list its row count and the translated event names; the painting is left to paint_row.
struct EventRows : RowModel {
    std::size_t count() const override { return kEvents.size(); }
    std::string name(std::size_t row) const override { return std::string(i18n::translate(kEvents[row])); }
};

// A row's tick, announced with its event.
void sound_tick(Ui& ui, Rect box, bool& on, std::size_t row) {
    Context& ctx = ui.ctx();
    const Id id = Id::of("sound").with(row);
    // The negative shrink makes the clickable area larger than the painted box of 13 points.
    const Response r = ui.interact(mirror(box.shrunk(-2)), id, Sense{true, true, false, false});
    // Flipped before the node is filled and the box painted, so both show the new state in this
    // pass.
    if (r.clicked_by[0]) on = !on;
    // The box is painted by hand, so its role, label, state and bounds must be handed to
    // accessibility here as well.
    auto& node = ctx.access().node(id);
    node.role = Role::CheckBox;
    node.label = i18n::translate(kEvents[row]);
    node.checked = on;
    node.bounds = mirror(box);
    Painter p = ui.painter();
    paint_check_box(p, mirror(box), on, box_state(true, r));
}

// paint_row opens the copy menu under this id and sounds_page stores the menu's position under it,
// so both must get it from here.
Id path_cell_id(std::size_t row) {
    return Id::of("copyable", "sound-path", row);
}

// Where the event column ends: 225, or further right so the longest event name is whole (the file column
// keeps 110 points).
float event_column_end(Context& ctx) {
    float widest = 0;
    for (const std::string_view event : kEvents)
        widest = std::max(widest, text_width(ctx, ui_font(), i18n::translate(event)));
    // 57 is where the names start and 4 the gap before the line. A widest name of 200.3 gives 262;
    // one of 240 would give 301 and is held at 289.
    return std::clamp(std::ceil(57 + widest + 4), 225.0f, 399.0f - 110);
}

// Paints a row, its columns split at `split`; true when the pointer is over its file cell.
bool paint_row(Ui& ui, model::EventSound& sound, std::size_t row, Rect r, Vec2 o, float split,
               const RowLook& look) {
    Painter p = ui.painter();
    // A row is 17 points tall: 16 for the content and the last one for this line. The column line
    // below stops at 16 so that the two don't overlap.
    p.rect_crisp(mirror(Rect{{r.min.x, r.min.y + 16}, {r.max.x, r.min.y + 17}}), colour(TR::GroupLine));
    p.rect_crisp(mirror(Rect{{o.x + split, r.min.y}, {o.x + split + 1, r.min.y + 16}}),
                 colour(TR::GroupLine));
    sound_tick(ui, Rect::from_size({o.x + 39, r.min.y + 2}, {13, 13}), sound.first, row);
    const Rgba8 ink = colour(look.focused ? TR::SelectionText : TR::Text);
    const std::string event(i18n::translate(kEvents[row]));
    (void)elided_text(ui, o.x + 57, r.min.y + 12, event, event, ink, o.x + split - 4,
                      "sound-event-" + std::to_string(row));
    // Without a file there is no cell to hover over or copy from, so a right click there opens no
    // menu.
    if (sound.second.empty()) return false;
    const std::string name = std::filesystem::path(sound.second).filename().string();
    (void)elided_text(ui, o.x + split + 6, r.min.y + 12, name, sound.second, ink, r.max.x - 4,
                      "sound-path-" + std::to_string(row));
    // The cell's full path on hover, and its copy menu once a right click asked for it (sounds_page).
    const Rect cell = mirror(Rect{{o.x + split + 1, r.min.y}, {r.max.x, r.min.y + 16}});
    // Only hovering is sensed, which leaves clicks on the cell to the list, so they still select
    // the row.
    const Response copy = ui.interact(cell, path_cell_id(row), Sense::hover_only());
    copy.hover_text(sound.second);
    menu::copy_menu(ui, copy.id, sound.second);
    return copy.contains_pointer;
}

// Asks the desktop for a WAV file for `row`; one chooser per row at a time.
void browse(Ui& ui, OptionsState& s, std::size_t row) {
    host::FileDialogRequest request;
    request.chooser.kind = platform::ChooserKind::Open;
    request.chooser.title = i18n::translate(kEvents[row]);
    request.chooser.filters = {{std::string(i18n::translate("Sounds")), {"*.wav"}}};
    (void)host::start_file_dialog(ui, pick_key(row), std::move(request),
                                  s.chooser ? s.chooser : host::desktop_chooser());
}

void buttons(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door) {
    Context& ctx = ui.ctx();
    const std::optional<std::size_t> row = s.sounds.selected;
    const float wb = std::clamp(caption_button_width(ctx, "Browse...", 73), 73.0f, 212.0f);
    // The button keeps its centre while it widens from 73, but stays between 21 and 233. A width
    // of 101 gives 106 - 14 = 92, ending at 193; the full 212 would start at 36 and is moved to
    // 21, ending at 233.
    const float bx = std::max(21.0f, std::min(std::floor(106 + (73 - wb) / 2), 233 - wb));
    const float right = bx + wb;
    // "Play" may use what "Browse..." leaves up to 404, less a gap of 8. With "Browse..." ending
    // at 233 that is 163 wide, starting at 241; at the plain width of 73 it also starts at 241.
    const float wp = button_width(ctx, "Play", 73, std::max(73.0f, 404 - (right + 8)));
    const float px = std::max(right + 8, std::min(std::floor(241 + (73 - wp) / 2), 404 - wp));
    // The tick isn't asked about, so a sound that is switched off can still be tried out. Testing
    // row first keeps an empty selection from being dereferenced.
    const bool can_play = row && !s.open.edited.sounds[*row].second.empty();
    if (push_button(ui, Rect{{o.x + bx, o.y + 371}, {o.x + right, o.y + 392}}, i18n::translate("Browse..."),
                    row ? ButtonKind::Normal : ButtonKind::Disabled, false)
            .clicked() &&
        row)
        browse(ui, s, *row);
    if (push_button(ui, Rect{{o.x + px, o.y + 371}, {o.x + px + wp, o.y + 392}}, i18n::translate("Play"),
                    can_play ? ButtonKind::Normal : ButtonKind::Disabled, false)
            .clicked() &&
        can_play)
        door.options().play_sound(s.open.edited.sounds[*row].second);
}

}  // namespace

void sounds_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door) {
    Context& ctx = ui.ctx();
    std::array<model::EventSound, 4>& sounds = s.open.edited.sounds;
    Painter p = ui.painter();
    paint_outline_icon(ui, p, OutlineIcon::PageSounds,
                       mirror(Rect{{o.x + 21, o.y + 54}, {o.x + 53, o.y + 86}}), true);
    page_header(ui, o, kTitle, 406 - text_width(ctx, ui_font_bold(), kTitle), 61, 406);
    group_box(ui, o, {{25, 102}, {408, 401}}, "Select sounds for Kivo Download Manager events");
    p.rect_crisp(mirror(Rect{{o.x + 33, o.y + 112}, {o.x + 399, o.y + 137}}), colour(TR::FieldBorder));
    // Inset by one point at the left, top and right but not at the bottom, so the header's frame
    // stays open towards the list that starts at 137.
    p.rect_crisp(mirror(Rect{{o.x + 34, o.y + 113}, {o.x + 398, o.y + 137}}), colour(TR::Window));
    (void)caption_at(ui, o.x + 41, o.y + 129, i18n::translate("Event"), colour(TR::Text));
    // Worked out once and passed to each row, so the header's column line and the rows' lines
    // follow the same split.
    const float split = event_column_end(ctx);
    (void)caption_at(ui, o.x + split + 6, o.y + 129, i18n::translate("Sound file"), colour(TR::Text));
    p.rect_crisp(mirror(Rect{{o.x + split - 1, o.y + 114}, {o.x + split, o.y + 136}}), colour(TR::GroupLine));
    s.sounds.label = i18n::translate("Sounds");
    EventRows rows;
    std::optional<std::size_t> over_file;
    const RowListOutcome out =
        typed_row_list(ui, "sounds", Rect{{o.x + 33, o.y + 137}, {o.x + 399, o.y + 362}}, 17, s.sounds, rows,
                       [&](Ui& row_ui, std::size_t row, Rect r, const RowLook& look) {
                           if (paint_row(row_ui, sounds[row], row, r, o, split, look)) over_file = row;
                       });
    // Read after the list has run, so the keys below act on a selection made in this same pass.
    const std::optional<std::size_t> row = s.sounds.selected;
    // A right click on a file cell selects its row (the list's) and opens the cell's copy menu.
    if (out.secondary_clicked && over_file && ctx.input().pointer().pos)
        ctx.memory().put(path_cell_id(*over_file).with("copy-menu"), *ctx.input().pointer().pos);
    if (row && out.space) sounds[*row].first = !sounds[*row].first;
    // Deleting empties the row, switching the sound off and clearing its path; the event itself
    // stays in the list.
    if (row && out.deleted) sounds[*row] = {false, {}};
    // Uses the row that was double-clicked, not the selection.
    if (out.double_clicked) browse(ui, s, *out.double_clicked);
    // Enter on the focused list opens the selected row's file dialog instead of pressing OK.
    if (row && ctx.focused() == Id::of("row-list", "sounds") &&
        ui.input().consume_key(Modifiers{}, Key::Enter) > 0) {
        s.enter_taken = true;
        browse(ui, s, *row);
    }
    buttons(ui, s, o, door);
    // A file picked for a row is taken when that row is selected; choosing one switches its sound on.
    if (row) {
        if (const auto picked = host::take_pick_answer(ui, pick_key(*row))) {
            sounds[*row] = {true, picked->string()};
            // The list was painted before the file was stored, so its name and tick need another
            // pass to show.
            ctx.request_repaint();
        }
    }
}

}  // namespace kzo::window
