/*
 * Draws one frame of the window that sets the download button over videos: a switch, a scale, a
 * style, a list of sites and the export and import of that list. The edits go straight into the
 * PanelsRequest it is handed. The switch is drawn first, so its new value already dims or enables
 * the size rows and the sites box below it in the same frame. The file buttons come after the
 * sites box and before the message, so a finished export or import is reported in the frame its
 * answer arrives.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/option_widgets.hpp"
#include "app/window/dialogs/options/subwindows/small_windows.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "i18n/number_format.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/multiline_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// In percent. A row picked in the scale box is an index into this array, and size_rows falls back
// to index 1, the 100, so the order matters.
constexpr std::array<std::uint16_t, 3> kScales{80, 100, 120};
// One key for each action: the key that starts a chooser must also take its answer, or an export's
// path would be read as an import.
constexpr std::string_view kExportKey = "pick-opt-panels-export", kImportKey = "pick-opt-panels-import";

Rgba8 dimmed(bool enabled) {
    return theme::theme_colour(enabled ? TR::Text : TR::TextDisabled);
}

// "Button size:", the scale box after it and the three sizes under them.
void size_rows(Ui& ui, app::PanelsRequest& s, Vec2 o) {
    std::array<std::string, 3> percents;
    std::array<std::string_view, 3> items;
    // The items only point into percents, which therefore has to stay in place until the combo box
    // is drawn. 80 is passed on as 0.8.
    for (std::size_t i = 0; i < kScales.size(); ++i) {
        percents[i] = i18n::format_percent(kScales[i] / 100.0, 0);
        items[i] = percents[i];
    }
    const float w = std::clamp(std::ceil(widest_text_width(items, ui) + 24), 68.0f, 96.0f);
    const std::string caption(i18n::translate("Button size:"));
    // The box's left edge is the caption's width plus 40, at least 110, and is held back so that
    // the box ends by 366. A 60 point caption gives 110; a 300 point one with w at 96 gives 270,
    // not 340.
    const float room = std::max(110.0f, text_width(ui.ctx(), ui_font(), caption) + 40);
    const float left = std::min(room, 366 - w);
    (void)caption_before(ui, o.x + 30, o.y + 52, caption, dimmed(s.on), o.x + left, o.x + 14,
                         "opt-panels-size");
    // A scale that is not in the list, say 90, shows as 100 percent but stays 90 until a row is
    // picked, since only a change writes it.
    const auto at = std::ranges::find(kScales, s.scale);
    const std::size_t current = at == kScales.end() ? 1 : static_cast<std::size_t>(at - kScales.begin());
    const menu::ComboResult scale =
        menu::combo_box(ui, Rect{{o.x + left, o.y + 39}, {o.x + left + w, o.y + 60}}, items, {}, current,
                        s.on, "opt-panel-scale");
    if (scale.changed && scale.index < kScales.size()) s.scale = kScales[scale.index];
    // The position of a name is the value stored in s.style, so reordering these changes what a
    // stored style means.
    constexpr std::array<std::string_view, 3> kSizes{"Automatic", "Full", "Compact"};
    std::array<Response, 3> buttons;
    float x = 30;
    for (std::size_t i = 0; i < kSizes.size(); ++i) {
        buttons[i] = radio_button(ui, o.x + x, o.y + 66, s.style == i, kSizes[i], s.on);
        if (s.on && buttons[i].clicked()) s.style = static_cast<std::uint8_t>(i);
        // A label 50 points wide moves the next button from 30 to 116, so longer translations push
        // the row along.
        x += text_width(ui.ctx(), ui_font(), i18n::translate(kSizes[i])) + 36;
    }
    // Read after the clicks, so an arrow key wins over a click in the same frame; with the switch
    // off the move is dropped.
    if (const auto moved = radio_group_keys(ui, buttons); moved && s.on)
        s.style = static_cast<std::uint8_t>(*moved);
}

// Export and Import: one chooser each at a time; the file is read or written in the frame its answer comes.
void file_buttons(Ui& ui, app::PanelsRequest& s, Vec2 o, const host::ChooserRunner& chooser) {
    // The slots fill the row up to the right margin: 212 + 73 + 8 = 293 and 293 + 73 = 366.
    const std::array<CaptionSlot, 2> slots{CaptionSlot{"Export...", o.x + 212, 73},
                                           CaptionSlot{"Import...", o.x + 293, 73}};
    const std::vector<ButtonSlot> placed = fit_button_row(ui, slots, 8, o.x + 366, 140);
    const auto button = [&](std::size_t i) {
        // Should the fitted row hold fewer entries than there are buttons, the button keeps its
        // own slot.
        const ButtonSlot b = i < placed.size() ? placed[i] : ButtonSlot{slots[i].left, slots[i].width};
        return push_button(ui, Rect{{b.left, o.y + 196}, {b.left + b.width, o.y + 217}},
                           i18n::translate(slots[i].caption), ButtonKind::Normal, false)
            .clicked();
    };
    const std::string filter(i18n::translate("TXT"));
    if (button(0))
        (void)host::start_file_dialog(
            ui, kExportKey,
            host::save_file_request(std::string(i18n::translate("Export")), "sites.txt", filter, "txt"),
            chooser);
    if (button(1))
        (void)host::start_file_dialog(
            ui, kImportKey, host::open_file_request(std::string(i18n::translate("Import")), filter, "txt"),
            chooser);
    if (const auto path = host::take_pick_answer(ui, kExportKey))
        s.message = app::export_site_file(*path, s.sites);
    if (const auto path = host::take_pick_answer(ui, kImportKey)) {
        // The import edits s.sites in place. Its message is set even when the list comes out the
        // same; the extra frame is asked for only when it differs.
        const std::string before = s.sites;
        s.message = app::import_site_file(*path, s.sites);
        // The box was drawn before the answer came: one more frame shows the merged list.
        if (s.sites != before) ui.ctx().request_repaint();
    }
}

}  // namespace

SubwindowAnswer video_button_dialog(Ui& ui, app::PanelsRequest& s, Vec2 o,
                                    const host::ChooserRunner& chooser) {
    // Has to be a named object: a temporary would be gone before the first mirror() call below.
    MirrorScope span(o.x, o.x + kPanelsSize.x);
    const Rgba8 text = theme::theme_colour(TR::Text);
    (void)check_box(ui, o.x + 14, o.y + 16, s.on, "Show a download button over videos in browsers", true,
                    o.x + 366);
    size_rows(ui, s, o);
    const std::string_view never = i18n::translate("Never show it on these sites:");
    (void)window_label(ui, o.x + 14, o.y + 107, never, dimmed(s.on));
    const Response sites = multiline_text_box(ui, mirror(Rect{{o.x + 14, o.y + 114}, {o.x + 366, o.y + 169}}),
                                              s.sites, "panel-sites", s.on);
    a11y_text(ui.ctx(), sites.id, never);
    (void)show_fitted_label(ui, o.x + 14, o.y + 185,
                            i18n::translate("(separate by spaces; * matches anything)"), text, o.x + 366,
                            "opt-panels-hint");
    // Drawn after the box, so an export writes the text as typed up to this frame, without waiting
    // for OK.
    file_buttons(ui, s, o, chooser);
    // The message stays until the next export or import replaces it. Its line ends at 205, short
    // of the Export slot at 212.
    if (s.message) {
        // Worded as it is drawn, so a change of language follows.
        const std::string message = app::site_file_text(*s.message);
        const Rect said =
            show_fitted_label(ui, o.x + 14, o.y + 211, message, text, o.x + 205, "opt-panels-said");
        accessible_text_line(ui, said, "opt-panels-said-text", message);
    }
    return ok_cancel_buttons(ui, o.x, o.y, 212, 232, true);
}

}  // namespace kzo::window
