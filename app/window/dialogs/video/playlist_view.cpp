// The video window's playlist part: the listing's status and note, the entries with their ticks, the
// buttons that tick all or none and list further, and the count of ticked entries.

#include <algorithm>
#include <array>

#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/video/video_parts.hpp"
#include "app/window/dialogs/video/video_window.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "tools/video/selectors.hpp"
#include "ui/kit/controls/button_face.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
// U+2068, FIRST STRONG ISOLATE: the title takes its direction from its own first strong character,
// so a right-to-left title doesn't reorder the counts that follow it.
constexpr char32_t kFirstStrong = 0x2068;

// A view of the part's entries for the row list. It holds a reference and copies nothing, so it
// must not outlive the part; entry_list makes a new one each frame.
class EntryRows : public RowModel {
  public:
    explicit EntryRows(const app::PlaylistPart& part) : part_(part) {}
    std::size_t count() const override { return part_.entries.size(); }
    std::string name(std::size_t row) const override {
        const tools::PlaylistEntry& e = part_.entries[row];
        // An entry of unknown length gives its title alone, without a trailing comma.
        if (!e.duration) return e.title;
        return e.title + ", " + tools::video_duration_text(*e.duration);
    }

  private:
    const app::PlaylistPart& part_;
};

// Picks one of four sentences: listing with or without a known total, stopped short of the total,
// or a plain count. An unknown total after the listing ends falls to the plain count.
std::string status_text(const app::PlaylistPart& part) {
    const std::uint64_t listed = part.entries.size();
    const std::string n = i18n::format_count(listed);
    if (app::part_listing(part)) {
        if (part.total)
            return i18n::format_named(i18n::translate("Listing the videos: {n} of {total}"),
                                      {{"n", n}, {"total", i18n::format_count(*part.total)}});
        return i18n::format_named(i18n::translate("Listing the videos: {n}"), {{"n", n}});
    }
    const std::string title = i18n::isolate_text(kFirstStrong, part.title);
    // The plural follows the total, not the number listed: 1 of 120 reads "1 of 120 videos
    // listed". When listed equals the total, the shorter sentence below is used.
    if (part.total && listed < *part.total) {
        const std::string total = i18n::format_count(*part.total);
        return i18n::format_named(i18n::plural_text(*part.total, "{title}: {listed} of {total} video listed",
                                                    "{title}: {listed} of {total} videos listed"),
                                  {{"title", title}, {"listed", n}, {"total", total}});
    }
    return i18n::format_named(i18n::plural_text(listed, "{title}: {count} video", "{title}: {count} videos"),
                              {{"title", title}, {"count", n}});
}

// `show_status` hides only the status text and its spinner; the note line below is drawn either
// way.
void status_lines(Ui& ui, const app::PlaylistPart& part, float x, float y, bool show_status, float right) {
    if (show_status) {
        const std::string text = status_text(part);
        float tx = x + 11;
        if (app::part_listing(part)) {
            // The spinner sits at x + 18, in the place where the text would begin, so the text
            // moves from x + 11 to x + 31 while the listing runs.
            paint_busy_spinner(ui, Vec2{mirror_x(x + 18), y + 66}, 6, ui.input().time());
            tx = x + 31;
        }
        readable_text(
            ui,
            label_with_hover(ui, tx, y + 70, text, theme::theme_colour(TR::Text), right, "playlist-status"),
            "playlist-status", text);
    }
    // The note and the cap message share one line and one hover id, so only one can show; the note
    // wins.
    if (part.note) {
        (void)label_with_hover(ui, x + 11, y + 86, app::playlist_note_text(*part.note),
                               theme::theme_colour(TR::Error), x + 489, "playlist-note");
    } else if (part.capped) {
        const std::string text = i18n::format_named(i18n::translate("Only the first {n} videos are listed."),
                                                    {{"n", i18n::format_count(tools::kMaxListedEntries)}});
        (void)label_with_hover(ui, x + 11, y + 86, text, theme::theme_colour(TR::TextMuted), x + 489,
                               "playlist-note");
    }
}

// An unavailable entry keeps the disabled colour even in the selected row, and has no tick box.
// Other entries take the selection's text colour only when the row is selected and the list has
// the focus.
void paint_entry(Ui& ui, const app::PlaylistPart& part, std::size_t i, Rect r, const RowLook& look) {
    const tools::PlaylistEntry& e = part.entries[i];
    const bool strong = look.selected && look.focused;
    const Rgba8 text = theme::theme_colour(e.unavailable ? TR::TextDisabled
                                           : strong      ? TR::SelectionText
                                                         : TR::Text);
    Painter p = ui.painter();
    // The box is only painted here. Clicks come back through the row list's outcome, and
    // entry_list does the toggling.
    if (!e.unavailable)
        paint_check_box(p, mirror(Rect{{r.min.x + 5, r.min.y + 2}, {r.min.x + 18, r.min.y + 15}}),
                        part.ticked[i], WidgetState::Normal);
    paint_file_icon(ui, p, FileIconSource{"video." + part.preset_ext}, r.min.x + 23, r.min.y + 0.5f, 16);
    // The title may run to 6 short of the row's end unless a duration takes room there. With a row
    // ending at 489 and a duration 40 wide, the title stops at 489 - 6 - 40 - 10 = 433, which
    // leaves a gap of 10 between them.
    float title_right = r.max.x - 6;
    if (e.duration) {
        const std::string d = tools::video_duration_text(*e.duration);
        const FittedLabel shown = paint_fitted_text(ui, r.max.x - 6, r.min.y + 13, d, text, r.min.x + 43);
        title_right = r.max.x - 6 - (shown.rect.max.x - shown.rect.min.x) - 10;
    }
    (void)short_label(ui, r.min.x + 43, r.min.y + 13, e.title, text, title_right);
}

// The part owns the focus and the scroll position. They are copied into the list's state before it
// runs and back after it.
void entry_list(Ui& ui, app::PlaylistPart& part, float x, float y) {
    RowListState& state = ui.ctx().memory().get_or<RowListState>(Id::of("playlist-rows").with("view"));
    state.label = std::string(i18n::translate("Videos"));
    state.selected = part.focus;
    state.first = part.top;
    EntryRows model(part);
    // The list is 120 high with rows of 17, so seven whole rows fit.
    const RowListOutcome out = row_list(
        ui, "playlist-rows", {{x + 11, y + 94}, {x + 489, y + 214}}, 17, state, model,
        [&](Ui& u, std::size_t i, Rect r, const RowLook& look) { paint_entry(u, part, i, r, look); });
    // Without these copies back, the next frame would overwrite the list's state with the old
    // values and undo each move or scroll.
    part.focus = state.selected;
    part.top = state.first;
    // One toggle a frame, by a click or by Space.
    if (out.clicked)
        app::toggle_entry(part, *out.clicked);
    else if (out.space && state.selected)
        app::toggle_entry(part, *state.selected);
}

// Shows two fixed buttons, a third that depends on the listing, and the count at the right. A
// running listing offers "Stop listing" even when part.more is set; with no listing and nothing
// more to fetch there is no third button.
void button_row(Ui& ui, app::PlaylistPart& part, float x, float y) {
    Context& ctx = ui.ctx();
    const bool listing = app::part_listing(part);
    std::string_view third;
    if (listing)
        third = "Stop listing";
    else if (part.more)
        third = part.paged ? "Load more" : "List the rest";
    std::vector<RowText> texts{{"Select all", 90}, {"Select none", 90}};
    // The third slot exists only when this text is added, so the third button must test `third`
    // before it reads slots[2].
    if (!third.empty()) texts.push_back({third, 100});
    const std::vector<RowTextSlot> slots = measure_row_texts(ctx, texts, x + 11, 8, 150);
    const auto at = [&](const RowTextSlot& s) { return Rect{{s.x, y + 222}, {s.x + s.width, y + 243}}; };
    if (push_button(ui, at(slots[0]), i18n::translate("Select all"), ButtonKind::Normal, false).clicked())
        app::select_all_entries(part);
    if (push_button(ui, at(slots[1]), i18n::translate("Select none"), ButtonKind::Normal, false).clicked())
        app::select_no_entries(part);
    if (!third.empty() &&
        push_button(ui, at(slots[2]), i18n::translate(third), ButtonKind::Normal, false).clicked()) {
        // Uses the value read at the top, the same one that chose the label, so a click does what
        // the button said.
        if (listing)
            app::stop_part_listing(part);
        else
            app::list_more(part);
        // The click changes the listing after the status line and the label were drawn, so another
        // frame is needed to show it.
        ctx.request_repaint();
    }
    // Formatted after the list and the buttons have handled their clicks, so the count reads the
    // ticks as they stand at the end of this frame.
    const std::string count = i18n::format_named(
        i18n::translate("{n} of {total} chosen"),
        {{"n", i18n::format_count(part.ticked_count)}, {"total", i18n::format_count(part.entries.size())}});
    // The count is aligned to the right, so its width is needed to find its start. With a clip 12
    // narrower than kVideoWidth, `right` is x + 477; a clip as wide or wider leaves it at x + 489.
    const float w = text_width(ctx, ui_font(), count);
    // A listing that grows the page gives it a scroll bar, which takes its width from the row's end.
    const float right = x + 489 - std::max(kVideoWidth - ui.clip().width(), 0.0f);
    readable_text(ui,
                  label_with_hover(ui, right - w, y + 236, count, theme::theme_colour(TR::TextMuted), right,
                                   "playlist-count"),
                  "playlist-count", count);
}

}  // namespace

// Polls first, so that the status, the rows and the buttons all draw from the entries that have
// arrived by this frame.
void playlist_view(Ui& ui, app::PlaylistPart& part, float x, float y, bool show_status, float status_right) {
    (void)app::poll_playlist_part(part);
    status_lines(ui, part, x, y, show_status, status_right);
    entry_list(ui, part, x, y);
    button_row(ui, part, x, y);
}

}  // namespace kzo::window
