/*
 * Shows the site prompt for as long as the door reports one and turns the way it ends into a
 * single answer. The step keeps no state of its own: it asks the door for the prompt in each pass,
 * draws the body from copies of its site and count, and answers once a button, Escape or the close
 * control ends it. An unanswered prompt is simply drawn again in the next pass.
 */
#include "app/window/dialogs/tools/cnl_site_window.hpp"

#include <array>

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/button_row.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

// Line breaks and other controls of a site name stay out of the question; its isolate keeps the name's own
// direction from turning the sentence.
std::string flattened(std::string_view name) {
    std::string out;
    // One space per control byte, so "a\r\nb" becomes "a", two spaces and "b". The cast keeps the
    // bytes of UTF-8 letters, which are negative where char is signed, from counting as below
    // 0x20.
    for (char c : name) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
    return out;
}

}  // namespace

std::string cnl_site_question(const std::optional<std::string>& site, std::uint64_t count) {
    if (!site)
        return i18n::plural_text(count,
                                 i18n::translate("An unknown site wants to send {n} link to Link grabber."),
                                 i18n::translate("An unknown site wants to send {n} links to Link grabber."));
    const std::string text =
        i18n::plural_text(count, i18n::translate("{site} wants to send {n} link to Link grabber."),
                          i18n::translate("{site} wants to send {n} links to Link grabber."));
    // The name goes in last, after the plural form is chosen, so nothing in a name the site
    // supplied passes through plural_text.
    return i18n::format_named(text, {{"site", i18n::isolate_text(i18n::kFsi, flattened(*site))}});
}

CnlSiteChoice cnl_site_dialog(Ui& ui, float width, const std::optional<std::string>& site,
                              std::uint64_t count, float left, float top) {
    // Read before the buttons are drawn, so that a focused widget cannot take the key first.
    const bool escape = escape_pressed(ui.ctx());
    MirrorScope span(left, left + width);
    const std::string question = cnl_site_question(site, count);
    const std::size_t rows = wrapped_text(ui, left + 11, top + 21, question,
                                          theme::theme_colour(theme::Role::Text), left + 409, 14);
    // The accessible rectangle grows with the wrapped text at 14 pt a line: two lines reach from
    // top + 10 to top + 38.
    accessible_text_line(
        ui, mirror(Rect{{left + 11, top + 10}, {left + 409, top + 10 + 14 * static_cast<float>(rows)}}),
        "cnl-question", question);
    const std::string_view advice = i18n::translate(
        "Allow only sites you use. Nothing is looked up or downloaded before you add it in Link grabber.");
    const std::size_t advice_rows = wrapped_text(ui, left + 11, top + 48, advice,
                                                 theme::theme_colour(theme::Role::TextMuted), left + 409, 14);
    accessible_text_line(
        ui,
        mirror(Rect{{left + 11, top + 37}, {left + 409, top + 37 + 14 * static_cast<float>(advice_rows)}}),
        "cnl-advice", advice);
    // The order here is the order of the responses read below; moving a button means moving its
    // index too.
    const std::array<DialogButton, 3> buttons{{{"Allow", true}, {"Block", false}, {"Not now", false}}};
    // The row ends at 409, which leaves the same 11 pt margin on the right of the 420 pt window as
    // the text has on the left.
    const std::vector<Response> row = dialog_button_row(ui, left, top, 409, 84, buttons);
    if (row[0].clicked()) return CnlSiteChoice::Allow;
    if (row[1].clicked()) return CnlSiteChoice::Block;
    if (row[2].clicked() || escape) return CnlSiteChoice::NotNow;
    return CnlSiteChoice::Open;
}

void cnl_site_step(SchedulerDoor& door, WindowsState& windows, Ui& root) {
    const app::CnlSitePrompt* prompt = door.cnl_site_prompt();
    if (prompt == nullptr) return;
    // Site and count are copied, so the body does not read through the door's pointer while it is
    // drawn.
    const std::optional<std::string> site = prompt->site;
    const std::uint64_t count = prompt->count;
    const SecondaryWindow w{kCnlSiteId, native_bidi_text(i18n::translate("Click'n'Load")), kCnlSiteSize};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) { return cnl_site_dialog(ui, cw, site, count, x, y); },
        [](CnlSiteChoice c) { return c != CnlSiteChoice::Open; });
    if (frame.kept) return;
    // The close control is looked at first: with it the prompt is answered even though the body
    // still says Open.
    if (!frame.closed && frame.result == CnlSiteChoice::Open) return;
    // Closing the window is the mild answer, the same as Not now, so the site is neither allowed
    // nor blocked by it.
    const app::CnlAnswer answer = frame.closed                           ? app::CnlAnswer::NotNow
                                  : frame.result == CnlSiteChoice::Allow ? app::CnlAnswer::Allow
                                  : frame.result == CnlSiteChoice::Block ? app::CnlAnswer::Block
                                                                         : app::CnlAnswer::NotNow;
    door.answer_cnl_prompt(answer);
    // The next site's prompt, or none, from the next pass on.
    root.ctx().request_repaint();
}

}  // namespace kzo::window
