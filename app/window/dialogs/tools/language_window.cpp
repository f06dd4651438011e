/*
 * Runs the language window from request to applied choice. The step holds an optional picker state
 * in the context's memory, which is engaged exactly while the window is open; the dialog draws the
 * picker and its buttons, and the picker filters the languages, moves the selection and reports
 * keys and double clicks. A choice is a language code, or none for following the system, and it is
 * kept by code because the row numbers change with each search. When the window ends, the choice
 * goes to the settings first and then to the active language, and the fonts are loaded for the
 * result.
 */
#include "app/window/dialogs/tools/language_window.hpp"

#include <algorithm>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_names.hpp"
#include "i18n/language_table.hpp"
#include "i18n/message_format.hpp"
#include "i18n/negotiation.hpp"
#include "i18n/text_case.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/icons/flags.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/kit_image.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using Choice = std::optional<std::string>;

constexpr float kRowHeight = 26;
// The Unicode first-strong isolate lets a native name run in its own direction, and the
// left-to-right isolate below holds an English one; neither disturbs the text round it.
constexpr char32_t kFirstStrong = 0x2068;
constexpr char32_t kLeftToRight = 0x2066;

// Brings a search into the form matches() expects: " Deu " becomes "deu". Blanks inside the text
// stay.
std::string trimmed_lower(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return i18n::lower_text(text);
}

// The needle must already be in lower case, as only the row's names and code are lowered here. It
// may stand anywhere in any of the three, so "man" finds German as well as a native name that
// contains it.
bool matches(const i18n::LanguageRow& row, std::string_view needle) {
    if (needle.empty()) return true;
    return i18n::lower_text(row.native_name).contains(needle) ||
           i18n::lower_text(row.english_name).contains(needle) || i18n::lower_text(row.code).contains(needle);
}

// The catalogue's offered languages known to the name table: English first, the test language left out.
std::vector<const i18n::LanguageRow*> offered_languages() {
    const i18n::LanguageTable& table = i18n::language_table();
    std::vector<const i18n::LanguageRow*> out;
    for (std::size_t i = 0; i < table.size(); ++i) {
        // English stays even when its table entry is not embedded; any other language needs that,
        // and the pseudo language is left out in either case.
        if (i == i18n::kPseudoIndex || (i != i18n::kEnglishIndex && !table[i].embedded)) continue;
        if (const i18n::LanguageRow* row = i18n::find_language(table.code_of(i))) out.push_back(row);
    }
    return out;
}

}  // namespace

std::string current_language_code() {
    // Worked out at the first call and kept as long as the program runs, so the system row's name,
    // its flag and the comparison in apply_choice agree with each other. An index outside the
    // table falls back to English.
    static const std::string code = [] {
        const i18n::LanguageTable& table = i18n::language_table();
        const std::size_t index = i18n::system_language_index();
        return std::string(index < table.size() ? table.code_of(index) : i18n::kEnglishCode);
    }();
    return code;
}

std::vector<Choice> language_rows_for(std::string_view search, bool hide_system_row) {
    const std::string needle = trimmed_lower(search);
    std::vector<const i18n::LanguageRow*> kept;
    for (const i18n::LanguageRow* row : offered_languages())
        if (matches(*row, needle)) kept.push_back(row);
    // Sorted by the English name, so a language keeps its place whatever language the windows are
    // in.
    std::ranges::stable_sort(kept,
                             [](const auto* a, const auto* b) { return a->english_name < b->english_name; });
    std::vector<Choice> rows;
    // The system row comes first, and only in the unfiltered list: it has no name of its own to
    // search, so any search text hides it.
    if (!hide_system_row && needle.empty()) rows.emplace_back(std::nullopt);
    for (const i18n::LanguageRow* row : kept) rows.emplace_back(std::string(row->code));
    return rows;
}

// Gives a row something to show in each case: the system row names its language if the table knows
// it, and an unknown code appears as it is.
LanguageRowTexts language_row_texts(const Choice& code) {
    if (!code) {
        const i18n::LanguageRow* own = i18n::find_language(current_language_code());
        if (own == nullptr) return {std::string(i18n::translate("The system's language")), std::nullopt};
        return {i18n::format_named(i18n::translate("The system's language ({language})"),
                                   {{"language", std::string(own->native_name)}}),
                std::nullopt};
    }
    const i18n::LanguageRow* row = i18n::find_language(*code);
    if (row == nullptr) return {*code, std::nullopt};
    LanguageRowTexts texts{i18n::isolate_text(kFirstStrong, row->native_name), std::nullopt};
    // Left out where both names are the same, as it would only repeat the first.
    if (row->english_name != row->native_name)
        texts.second = i18n::isolate_text(kLeftToRight, row->english_name);
    return texts;
}

namespace {

// Gives the list control its row count and the accessible names. It holds a reference, so the
// vector must outlive it; in language_picker both are locals and the vector is declared first.
class PickerRows : public RowModel {
  public:
    explicit PickerRows(const std::vector<Choice>& rows) : rows_(rows) {}
    std::size_t count() const override { return rows_.size(); }
    std::string name(std::size_t row) const override {
        const LanguageRowTexts t = language_row_texts(rows_[row]);
        return t.second ? t.name + ", " + *t.second : t.name;
    }

  private:
    const std::vector<Choice>& rows_;
};

// An empty result means that the choice is not in the rows. An empty `selected` is something else,
// the system row, and is found like any other value.
std::optional<std::size_t> index_of(const std::vector<Choice>& rows, const Choice& selected) {
    const auto it = std::ranges::find(rows, selected);
    if (it == rows.end()) return std::nullopt;
    return static_cast<std::size_t>(it - rows.begin());
}

// The list's keys while the search box has the focus (the list takes its own when it has it).
std::optional<std::size_t> key_target(FrameInput& in, std::optional<std::size_t> at, std::size_t count,
                                      std::size_t visible) {
    // Without rows there is no last one, and count - 1 would wrap round.
    if (count == 0) return std::nullopt;
    std::optional<std::size_t> to;
    const std::size_t last = count - 1;
    // With nothing selected both arrows go to the first row; at either end the selection stays
    // where it is.
    if (in.consume_key({}, Key::Up) > 0) to = at ? (*at > 0 ? *at - 1 : 0) : 0;
    if (in.consume_key({}, Key::Down) > 0) to = at ? std::min(*at + 1, last) : 0;
    // With 10 rows visible, page up goes from row 12 to row 2 and from row 5 to row 0. Without a
    // selection the page keys are not consumed.
    if (at && in.consume_key({}, Key::PageUp) > 0) to = *at > visible ? *at - visible : 0;
    if (at && in.consume_key({}, Key::PageDown) > 0) to = std::min(*at + visible, last);
    // These need Ctrl, which leaves plain Home and End to the search box's cursor.
    if (in.consume_key(Modifiers{.ctrl = true}, Key::Home) > 0) to = 0;
    if (in.consume_key(Modifiers{.ctrl = true}, Key::End) > 0) to = last;
    return to;
}

void paint_row(Ui& ui, const Choice& code, Rect r, const RowLook& look, float list_bottom) {
    // The inactive selection is a pale fill: its texts keep the plain colours.
    const bool strong = look.selected && look.focused;
    const Rgba8 text = theme::theme_colour(strong ? TR::SelectionText : TR::Text);
    const Rgba8 muted = theme::theme_colour(strong ? TR::SelectionMuted : TR::TextMuted);
    // The system row carries the flag of the language the system gives.
    const std::string flag_code = code.value_or(current_language_code());
    // The flag ends 20.5 pt below the row's top. It is left out of a last row that is cut off
    // above that point, so that it does not run over the list's lower edge.
    if (r.min.y + 20.5f <= list_bottom - 1)
        if (const std::optional<ImageSource> flag = language_flag(flag_code))
            (void)paint_image(ui, Rect::from_size({r.min.x + 8, r.min.y + 5.5f}, {20, 15}), flag->address,
                              flag->bytes);
    const LanguageRowTexts t = language_row_texts(code);
    Context& ctx = ui.ctx();
    float second_width = 0;
    if (t.second) {
        second_width = text_width(ctx, ui_font(), *t.second);
        (void)paint_fitted_text(ui, r.max.x - 8, r.min.y + 17, *t.second, muted, r.min.x + 6);
    }
    // What the native name may take: from 36, past the flag and its gap, to 12 pt before the
    // English name. In a row 350 pt wide with an English name of 60 that is 234 pt; a very long
    // English name gives zero instead of a negative width.
    const float room = std::max(0.0f, (r.max.x - 8 - (t.second ? second_width + 12 : 0)) - (r.min.x + 36));
    (void)caption_at(ui, r.min.x + 36, r.min.y + 17, fit_text(ctx, ui_font(), t.name, room), text);
}

}  // namespace

// The rows are built twice in a pass, once before the search box to find out where a list key
// leads, and again after it because typing may have changed them.
LanguagePickResult language_picker(Ui& ui, LanguagePickerState& s, Vec2 o, PickerLayout l) {
    Context& ctx = ui.ctx();
    // Each row draws its language's own name, so every script's fonts are wanted while the list shows.
    fonts::load_fonts(ctx, true);
    LanguagePickResult out;
    const float x = o.x + l.x, y = o.y + l.y;
    const Rect caption = caption_at(ui, x, y + 12, i18n::translate("Search:"), theme::theme_colour(TR::Text));
    const Rect box{{x + caption.width() + 8, y}, {x + l.width, y + 21}};
    // The box's id follows its place, which moves when the fonts arrive or the language changes: the focus
    // it had goes with it.
    const Id box_id = text_box_id(ui, mirror(box));
    if (s.search_box && *s.search_box != box_id && ctx.focused() == *s.search_box) ctx.request_focus(box_id);
    s.search_box = box_id;
    // The list's keys are taken before the search box would move its cursor with them.
    const bool typing = ctx.focused() == box_id;
    const std::vector<Choice> shown = language_rows_for(s.search, s.hide_system_row);
    const Rect list{{x, y + 28}, {x + l.width, y + l.height}};
    // Needed ahead of the list itself, by the page keys and by the first scroll position.
    const std::size_t visible = rows_that_fit(list.height(), kRowHeight);
    std::optional<std::size_t> moved;
    if (typing) moved = key_target(ui.input(), index_of(shown, s.selected), shown.size(), visible);
    const Response search = framed_text_box(ui, mirror(box), s.search, true, false);
    if (search.changed) s.announce_selection = false;
    // Gives the search box the focus in the first pass only, so that the user can move on to the
    // list or the buttons.
    if (!std::exchange(s.focus_requested, true)) ctx.request_focus(search.id);
    const std::vector<Choice> rows = language_rows_for(s.search, s.hide_system_row);
    out.empty = rows.empty();
    // When a search filters the selected language out, the first match takes over, so OK has
    // something to choose. With no match the selection is left alone and is still there if the
    // next edit shows its row again.
    if (!rows.empty() && !index_of(rows, s.selected)) s.selected = rows.front();
    // Taken after that replacement, so `changed` reports a move made by key or in the list, not
    // one forced by the search.
    const Choice before = s.selected;
    // The row number is derived anew from the code, as the same language stands at another index
    // after filtering.
    s.list.selected = index_of(rows, s.selected);
    if (!std::exchange(s.initial_scroll_done, true) && s.list.selected) {
        // Puts the selected row near the middle, within the ends of the list. With 40 rows and 13
        // visible, row 30 gives a first row of 24, row 38 gives 27, the furthest possible, and row
        // 4 gives 0.
        const std::size_t most = rows.size() > visible ? rows.size() - visible : 0;
        const std::size_t half = visible / 2;
        s.list.first = std::min(most, *s.list.selected > half ? *s.list.selected - half : 0);
    }
    // Read after the search box and before the list and the dialog's buttons, which come later in
    // the pass.
    out.enter = enter_pressed(ctx);
    out.escape = escape_pressed(ctx);
    // The target is an index into the rows before the edit, so it is dropped if the search text
    // changed them in the same pass.
    if (moved && rows == shown) {
        s.list.selected = *moved;
        s.list.reveal = true;
        s.announce_selection = true;
    }
    s.list.label = std::string(i18n::translate("Language"));
    PickerRows model(rows);
    const RowListOutcome picked = row_list(ui, "language-list", list, kRowHeight, s.list, model,
                                           [&](Ui& u, std::size_t i, Rect r, const RowLook& look) {
                                               paint_row(u, rows[i], r, look, list.max.y);
                                           });
    // Carries the list's selection back into the code that outlives the pass. The bounds check
    // also covers an empty list.
    if (s.list.selected && *s.list.selected < rows.size()) s.selected = rows[*s.list.selected];
    out.activated = picked.double_clicked.has_value();
    if (rows.empty()) {
        const std::string_view none = i18n::translate("No language matches.");
        const Rect line =
            caption_at(ui, list.min.x + 10, list.min.y + 20, none, theme::theme_colour(TR::TextMuted));
        accessible_text_line(ui, line, "language-none", none);
    }
    out.changed = s.selected != before;
    if (out.changed) ctx.request_repaint();
    return out;
}

LanguageDialogOutcome language_dialog(Ui& ui, LanguagePickerState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    MirrorScope span(o.x, o.x + kLanguageWidth);
    // The number of lines depends on the translation, and the layout below follows it.
    const std::size_t lines =
        wrapped_text(ui, o.x + 12, o.y + 20,
                     i18n::translate("Choose the language Kivo Download Manager shows its windows in:"),
                     theme::theme_colour(TR::Text), o.x + 368, 13);
    // A caption of more lines pushes the search field down; the list still ends above the buttons.
    const float below = 13 * static_cast<float>(std::max<std::size_t>(lines, 1) - 1);
    // The picker's top and height change by opposite amounts, so its lower end stays at 402, above
    // the buttons at 419: a caption of three lines gives a top of 60 and a height of 342. Zero
    // lines count as one, which keeps the subtraction above from wrapping.
    const LanguagePickResult picked = language_picker(ui, s, o, {12, 34 + below, 356, 368 - below});
    const Response ok =
        push_button(ui, Rect::from_size({o.x + 214, o.y + 419}, {73, 21}), i18n::translate("OK"),
                    picked.empty ? ButtonKind::Disabled : ButtonKind::Default, false);
    hover_text_if(ctx, ok, picked.empty, i18n::translate("No language matches the search"));
    const bool cancel = push_button(ui, Rect::from_size({o.x + 295, o.y + 419}, {73, 21}),
                                    i18n::translate("Cancel"), ButtonKind::Normal, false)
                            .clicked();
    using K = LanguageDialogOutcome::Kind;
    // Enter is read a second time here, after the buttons: a focused Cancel that took the key has
    // consumed it by now, and the press must not choose a language as well. Without a match none
    // of the three ways chooses anything.
    if (!picked.empty && (ok.clicked() || (picked.enter && enter_pressed(ctx)) || picked.activated))
        return {K::Chosen, s.selected};
    if (cancel || picked.escape) return {K::Cancelled, std::nullopt};
    return {};
}

namespace {

Id state_key() {
    return Id::of(kLanguageId).with("picker");
}

// Removes all waiting language requests at once and tells whether there was one.
bool asked_for(WindowsState& windows) {
    const auto asks = [](const app::WindowRequest& r) { return r.kind == app::WindowKind::Language; };
    return std::erase_if(windows.waiting, asks) > 0;
}

// The settings' language in the name table's spelling; none when it names none or one the table lacks.
Choice chosen_language(const model::Settings& settings) {
    if (!settings.language) return std::nullopt;
    const i18n::LanguageRow* row = i18n::find_language(*settings.language);
    return row ? Choice(std::string(row->code)) : std::nullopt;
}

// A choice of the language the system gives anyway, made before the question was ever answered, keeps
// following the system.
void apply_choice(WindowModel& door, Choice code) {
    // Read before the change below sets the flag, or every choice would look like a later one.
    const bool asked_before = door.settings()->language_asked;
    // If the system gives "de" and the first answer is "de", no language is stored; the same
    // choice made once the question was answered stores "de" and no longer follows the system.
    if (code && !asked_before && *code == current_language_code()) code.reset();
    door.change_settings([&](model::Settings& s) {
        s.language = code;
        s.language_asked = true;
    });
    // Takes the code after the possible reset, so the language shown agrees with the setting just
    // stored.
    i18n::apply_language_choice(code ? std::optional<std::string_view>(*code) : std::nullopt);
}

}  // namespace

void language_window_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    auto& open = ctx.memory().get_or<std::optional<LanguagePickerState>>(state_key());
    // The requests are taken first, even while the window is open; the other way round, a request
    // made meanwhile would stay waiting and open the window again after it closed.
    if (asked_for(windows) && !open) {
        open.emplace();
        // A stored language the name table lacks starts the picker on the system row.
        open->selected = chosen_language(*door.settings());
        ctx.request_repaint();
    }
    if (!open) return;
    const SecondaryWindow w{
        kLanguageId, native_bidi_text(i18n::translate("Language")), {kLanguageWidth, kLanguageHeight}};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) {
            return language_dialog(ui, *open, {x, y});
        },
        [](const LanguageDialogOutcome& a) { return a.kind != LanguageDialogOutcome::Kind::Open; });
    if (frame.kept) return;
    // The window's own close control counts as Cancel, whatever the body returned.
    const LanguageDialogOutcome out =
        frame.closed ? LanguageDialogOutcome{LanguageDialogOutcome::Kind::Cancelled, std::nullopt}
                     : frame.result;
    if (out.kind == LanguageDialogOutcome::Kind::Open) return;
    // The state can go before the choice is applied, because the outcome holds its own copy of the
    // code.
    open.reset();
    if (out.kind == LanguageDialogOutcome::Kind::Chosen) {
        apply_choice(door, out.code);
    } else if (!door.settings()->language_asked) {
        // Cancelling answers the question too, without touching the language. A later choice of
        // the system's own language is then stored as a fixed one.
        door.change_settings([](model::Settings& s) { s.language_asked = true; });
    }
    // Back to the fonts of the language now shown, which may be the one just chosen.
    fonts::load_fonts(ctx, false);
    door.repaint()();
    // The next pass no longer asks for the window, which closes it.
    ctx.request_repaint();
}

}  // namespace kzo::window
