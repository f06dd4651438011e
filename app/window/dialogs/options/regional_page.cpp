/*
 * Draws the page for how dates and times are written and for the preferred sound language of
 * videos, editing the settings copy in place. The date group applies its radios first, then draws
 * the rows of the user's own way, then the example, so the example already shows a choice made in
 * this frame. The rows share choice_row, which only reports an index; its caller turns that into
 * the stored value.
 */
#include <array>
#include <span>
#include <string>
#include <vector>

#include "app/core/view/options.hpp"
#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/option_widgets.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "model/regional.hpp"
#include "platform/runtime/clock.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr std::string_view kTitle = "Dates and times";

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// One labelled drop-down of the "Write dates and times" group; the index chosen in this frame, if any.
std::optional<std::size_t> choice_row(Ui& ui, Vec2 o, bool enabled, float y, std::string_view label,
                                      std::span<const std::string_view> items, std::size_t chosen,
                                      std::string_view id) {
    const FittedLabel fitted = paint_fitted_text(ui, o.x + 187 - 1, o.y + y + 15, i18n::translate(label),
                                                 colour(enabled ? TR::Text : TR::TextDisabled), o.x + 48);
    // A label too long for its space is cut, and hovering then gives the whole text. The hover's
    // id comes from the row's position, 168 giving "regional-label-168", so rows have to differ in
    // their whole-number y.
    if (fitted.cut)
        full_text_hover(ui, fitted.rect, "regional-label-" + std::to_string(static_cast<int>(y)),
                        i18n::translate(label));
    std::vector<std::string> texts;
    std::vector<std::string_view> shown;
    for (std::string_view item : items) texts.emplace_back(i18n::translate(item));
    // A second loop on purpose: the views are taken only once texts has stopped growing. Growth
    // moves the strings, and a view of a short one, whose characters lie inside the string object,
    // would be left dangling.
    for (const std::string& t : texts) shown.push_back(t);
    const menu::ComboResult r = menu::combo_box(ui, Rect{{o.x + 192, o.y + y}, {o.x + 392, o.y + y + 21}},
                                                shown, {}, chosen, enabled, id);
    if (r.changed) return r.index;
    return std::nullopt;
}

void own_way_rows(Ui& ui, model::Regional& r, Vec2 o) {
    // Positions in this list are cast to and from DateOrder, so it has to keep the enumerators'
    // order.
    constexpr std::array<std::string_view, 3> kOrders{"Day, month, year", "Month, day, year",
                                                      "Year, month, day"};
    constexpr std::array<std::string_view, 2> kClocks{"12-hour (9:41 PM)", "24-hour (21:41)"};
    constexpr std::array<std::string_view, 3> kWeeks{"Sunday", "Monday", "Saturday"};
    // With the system's way chosen the three rows are greyed but still show the user's own values,
    // which come back when that way is chosen again.
    const bool on = r.custom;
    if (const auto i = choice_row(ui, o, on, 168, "Date order:", kOrders, static_cast<std::size_t>(r.order),
                                  "regional-order"))
        r.order = static_cast<model::DateOrder>(*i);
    if (const auto i = choice_row(ui, o, on, 198, "Clock:", kClocks, r.clock24 ? 1 : 0, "regional-clock"))
        r.clock24 = *i == 1;
    // The list runs Sunday, Monday, Saturday, so its position is not used as the stored day; the
    // two app helpers convert in each direction and have to fit this order.
    if (const auto i = choice_row(ui, o, on, 228, "First day of the week:", kWeeks,
                                  app::week_start_item(r.week_start), "regional-week"))
        r.week_start = app::week_start_of_item(*i);
}

void dates_group(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    model::Regional& r = s.open.edited.regional;
    group_box(ui, o, {{16, 92}, {408, 342}}, "Write dates and times");
    const std::array<Response, 2> radios{
        radio_button(ui, o.x + 30, o.y + 112, !r.custom, "As the system's region writes them"),
        radio_button(ui, o.x + 30, o.y + 140, r.custom, "My own way:")};
    // Radio 1 is the user's own way. A move by the keys is taken before any click.
    if (const auto key = radio_group_keys(ui, radios))
        r.custom = *key == 1;
    else if (radios[0].clicked())
        r.custom = false;
    else if (radios[1].clicked())
        r.custom = true;
    own_way_rows(ui, r, o);
    const std::string example(i18n::translate("Example:"));
    (void)caption_at(ui, o.x + 48, o.y + 290, example, colour(TR::Text));
    // A clock set in the state replaces the system's. When no local time can be had, the caption
    // stands without an example.
    const auto now = s.local_time ? s.local_time() : app::local_now();
    if (now) {
        // Goes through effective_regional, so the example is right for both radios. The
        // left-to-right isolate keeps the digits and separators in order inside right-to-left
        // text.
        const std::string text = i18n::isolate_text(
            i18n::kLri, model::format_date_time(model::effective_regional(r), now->date, now->seconds));
        (void)window_label(ui, o.x + 48 + text_width(ctx, ui_font(), example) + 8, o.y + 290, text,
                           colour(TR::Text));
    }
    (void)window_label(ui, o.x + 30, o.y + 320,
                       i18n::translate("Used by the list of downloads and the Scheduler."),
                       colour(TR::TextDisabled));
}

void sound_group(Ui& ui, OptionsState& s, Vec2 o) {
    std::string& stored = s.open.edited.video_sound_language;
    const std::string_view interface_code = i18n::active_language_code();
    group_box(ui, o, {{16, 354}, {408, 464}}, "Videos' sound");
    const FittedLabel label = paint_fitted_text(
        ui, o.x + 187 - 1, o.y + 389, i18n::translate("Sound language:"), colour(TR::Text), o.x + 30);
    if (label.cut)
        full_text_hover(ui, label.rect, "sound-language-label", i18n::translate("Sound language:"));
    // These codes fill the list from its second item on, as the first is the videos' original
    // sound: codes[k] is item k + 1.
    const std::vector<std::string> codes = app::sound_language_list(interface_code, stored);
    std::vector<std::string> texts{std::string(i18n::translate("Each video's original"))};
    for (const std::string& code : codes)
        texts.push_back(app::sound_language_label(code, false, interface_code));
    // Made after the last label is added, for the views would not survive texts growing.
    const std::vector<std::string_view> items(texts.begin(), texts.end());
    const menu::ComboResult r =
        menu::combo_box(ui, Rect{{o.x + 192, o.y + 374}, {o.x + 392, o.y + 395}}, items, {},
                        app::shown_sound_language(codes, stored), true, "opt-sound-language");
    // The first item stores an empty string; any other steps back by one, so item 3 stores
    // codes[2]. Without the test for 0 the index would wrap round.
    if (r.changed) stored = r.index == 0 ? std::string() : codes[r.index - 1];
    (void)wrapped_text(ui, o.x + 30, o.y + 418,
                       i18n::translate("For videos whose sound comes in several languages (dubbed ones), and "
                                       "playlists. A video without it keeps its original sound."),
                       colour(TR::TextDisabled), o.x + 400, 13);
}

}  // namespace

void regional_page(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    paint_outline_icon(ui, p, OutlineIcon::PageRegional,
                       mirror(Rect{{o.x + 21, o.y + 54}, {o.x + 53, o.y + 86}}), true);
    page_header(ui, o, kTitle, 406 - text_width(ctx, ui_font_bold(), kTitle), 61, 406);
    dates_group(ui, s, o);
    sound_group(ui, s, o);
}

}  // namespace kzo::window
