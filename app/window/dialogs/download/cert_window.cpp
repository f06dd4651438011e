/*
 * Shows a refused certificate and turns a button, Escape or the close box into one answer.
 * cert_question_step takes the question the door holds, cert_warning_window words it and runs it
 * as a secondary window, and certificate_dialog lays the texts out from the top down with the
 * buttons below them. The height travels between passes: the body records under the window's id
 * how much more room its texts need, and a later pass reads that back before it sizes the window.
 */
#include "app/window/dialogs/download/cert_window.hpp"

#include <algorithm>
#include <cctype>

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_blocks.hpp"
#include "app/window/frames/window_numbers.hpp"
#include "engine/net/error_texts.hpp"
#include "i18n/message_format.hpp"
#include "i18n/text_case.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr float kLine = 15;             // pt, the site and problem lines
constexpr float kFingerprintLine = 14;  // pt

// Read out as painted: wrapped texts are no widgets of their own.
void readable(Ui& ui, std::string_view id, std::string_view text, Rect r) {
    auto& node = ui.ctx().access().node(Id::of(ui.viewport(), "cert-text", id));
    node.role = Role::Label;
    node.label = std::string(text);
    // Callers pass design coordinates, so the bounds are mirrored here to lie over the text as
    // drawn. This relies on the MirrorScope of the calling body being alive.
    node.bounds = mirror(r);
}

}  // namespace

std::string cert_window_id(std::uint32_t window_number) {
    // Numbers 0 and 1 give the same plain id, because 0 is raised to 1 first; 3 gives
    // "cert-warning-3".
    return numbered_title(std::max<std::uint32_t>(window_number, 1), "cert-warning");
}

CertPromptAnswer certificate_dialog(Ui& ui, const CertPromptTexts& texts, std::string_view window_id,
                                    float grown, float x, float y) {
    Context& ctx = ui.ctx();
    MirrorScope span(x, x + kCertWindowSize.x);
    const bool escape = escape_pressed(ctx);
    const Rgba8 ink = theme::theme_colour(TR::Text);
    const float left = x + 14, right = x + 446;
    float top = y + 18;
    const std::string site = i18n::format_named(i18n::translate("Site: {site}"),
                                                {{"site", i18n::isolate_text(i18n::kLri, texts.site)}});
    // The line count returned here places everything below: a site on one line moves top by 15 + 6
    // = 21 pt, one on two lines by 36 pt.
    std::size_t lines = wrapped_text(ui, left, top, site, ink, right, kLine);
    readable(ui, "site", site, {{left, top - 12}, {right, top + static_cast<float>(lines) * kLine}});
    top += static_cast<float>(lines) * kLine + 6;
    lines = wrapped_text(ui, left, top, texts.problem, ink, right, kLine);
    readable(ui, "problem", texts.problem,
             {{left, top - 12}, {right, top + static_cast<float>(lines) * kLine}});
    top += static_cast<float>(lines) * kLine + 8;
    const std::string print =
        i18n::format_named(i18n::translate("Certificate (SHA-256): {fingerprint}"),
                           {{"fingerprint", i18n::isolate_text(i18n::kLri, texts.fingerprint)}});
    lines = wrapped_text(ui, left, top, print, ink, right, kFingerprintLine);
    const Rect print_rect{{left, top - 12},
                          {right, top + static_cast<float>(lines - 1) * kFingerprintLine + 4}};
    // What gets copied is the bare fingerprint, without the caption and the direction marks that
    // the drawn line carries. The window's id is part of the row's id, which keeps numbered
    // windows apart.
    copyable_text_row(ui, print_rect, std::string("cert-fingerprint-") += window_id, texts.fingerprint,
                      false);
    readable(ui, "fingerprint", print, print_rect);
    top += static_cast<float>(lines) * kFingerprintLine + 10;
    const std::string question(i18n::translate("Continue anyway?"));
    caption_at(ui, left, top, question, ink);
    // Positive only when the texts pass 130 pt. With one line each, top ends at y + 86 and the sum
    // is 86 + 20 - 130 = -24; with a second line for the site and for the fingerprint, top is y +
    // 115 and the window needs 5 pt more.
    grow_window(ctx, window_id, top + 20 - y - 130);
    // Uses the growth this pass's window was sized with, not the one just recorded, so the buttons
    // keep their distance from the bottom edge: 174 - 138 - 22 = 14 pt.
    const float row = y + 138 + grown;
    const CaptionSlot slots[] = {
        {"Continue once", 14, 118}, {"Always for this site", 140, 150}, {"Cancel", 368, 78}};
    const std::vector<ButtonSlot> fitted = fit_button_row(ui, slots, 14, 446, 190);
    auto button = [&](std::size_t i, ButtonKind kind) {
        const Rect r{{x + fitted[i].left, row}, {x + fitted[i].left + fitted[i].width, row + 22}};
        return push_button(ui, r, i18n::translate(slots[i].caption), kind, false).clicked();
    };
    // All three buttons run before an answer is returned, because the call that reads a click also
    // draws the button. Cancel and Escape are tested first, so a refusal wins over another click
    // in the same pass.
    const bool once = button(0, ButtonKind::Normal);
    const bool always = button(1, ButtonKind::Normal);
    const bool cancel = button(2, ButtonKind::Default);
    if (cancel || escape) return CertPromptAnswer::Cancel;
    if (once) return CertPromptAnswer::ContinueOnce;
    if (always) return CertPromptAnswer::Always;
    return CertPromptAnswer::StillOpen;
}

CertPromptAnswer cert_warning_window(Ui& root, WindowsState& windows, std::uint32_t window_number,
                                     const app::CertQuestion& question) {
    const std::string id = cert_window_id(window_number);
    // Until a growth has been recorded for this id the window has its base height.
    const float grown = grown_height(root.ctx(), id).value_or(0);
    // Worded each frame: a change of language shows at once. The problem, worded to follow a colon in the
    // download's failure, stands as a sentence of its own here.
    const CertPromptTexts texts{
        site_text(question.info.host, question.info.port),
        i18n::sentence_start(net::cert_problem_text(&question.info, question.problem)),
        fingerprint_text(question.info.sha256)};
    const SecondaryWindow w{id,
                            native_bidi_text(i18n::translate("Security Alert")),
                            {kCertWindowSize.x, kCertWindowSize.y + grown},
                            false,
                            cascade_step(window_number)};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) { return certificate_dialog(ui, texts, id, grown, x, y); },
        [](CertPromptAnswer a) { return a != CertPromptAnswer::StillOpen; });
    if (frame.kept) return CertPromptAnswer::StillOpen;
    // The close box ends the window without an answer from the body, so it counts as a refusal.
    if (frame.closed) return CertPromptAnswer::Cancel;
    return frame.result;
}

void cert_question_step(FileInfoDoor& door, WindowsState& windows, Ui& root) {
    const app::CertQuestion* asked = door.cert_question();
    if (asked == nullptr) return;
    const app::CertQuestion question = *asked;  // the answer drops it
    const CertPromptAnswer answer = cert_warning_window(root, windows, 0, question);
    if (answer == CertPromptAnswer::StillOpen) return;
    door.answer_cert_question(answer == CertPromptAnswer::ContinueOnce ? app::CertAnswer::ContinueOnce
                              : answer == CertPromptAnswer::Always     ? app::CertAnswer::Always
                                                                       : app::CertAnswer::Cancel);
    // The next pass either shows the door's next question or, with none left, no longer runs the
    // window.
    root.ctx().request_repaint();
}

}  // namespace kzo::window
