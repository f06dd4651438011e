// The rename row: the name the finished file is to get, checked while typed, saved 3 s after the last
// change (at once with Confirm, Enter or a screen reader's set-value), marked "Saved".

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/progress/progress_parts.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/kit/window_utilities.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

// In seconds, the unit of the `now` that rename_row passes to changed() and timer().
constexpr double kSaveAfter = 3.0;  // s

using Checked = app::NameCheck;

bool is_fault(const Checked& c) {
    return std::holds_alternative<app::NameProblem>(c);
}
// A fault gives nullopt as well as a text without a name, so callers pair this with is_fault;
// alone, a faulty text would compare equal to a missing stored name.
std::optional<std::string> result_of(const Checked& c) {
    if (const auto* name = std::get_if<std::string>(&c)) return *name;
    return std::nullopt;
}

// Fills the box on the first pass. Later it does so only when the item's name differs from
// `saved_name` and neither an edit nor a save request is pending, so text still waiting to be
// stored is not overwritten by the older name.
void load(app::ProgressWindowState& w, const model::Item& item) {
    const bool differs = item.rename_on_complete != w.saved_name;
    if (w.rename_loaded && !(!w.edited_at && !w.rename_request && differs)) return;
    w.saved_name = item.rename_on_complete;
    w.rename_text = item.rename_on_complete.value_or(std::string());
    w.rename_saved = item.rename_on_complete.has_value();
    w.rename_loaded = true;
}

// Sets `saved_name` ahead of the item, so the row can show "Saved" at once, and clears `edited_at`
// so that timer() does not save again. The move comes after the lines that still read `result`.
void save(app::ProgressWindowState& w, std::optional<std::string> result) {
    w.saved_name = result;
    w.rename_saved = result.has_value();
    w.rename_request = std::move(result);
    w.edited_at.reset();
}

// Each change to a new passing name restarts the wait. With "a.zip" stored, typing "a.zipx" starts
// it; deleting the x cancels it and brings "Saved" back without a request.
void changed(app::ProgressWindowState& w, double now) {
    const Checked c = app::check_new_name(w.rename_text);
    if (is_fault(c)) {
        w.edited_at.reset();
        w.rename_saved = false;
    } else if (result_of(c) == w.saved_name) {
        w.edited_at.reset();
        w.rename_saved = w.saved_name.has_value();
    } else {
        w.rename_saved = false;
        w.edited_at = now;
    }
}

void timer(Ui& ui, app::ProgressWindowState& w, double now) {
    if (!w.edited_at) return;
    const Checked c = app::check_new_name(w.rename_text);
    if (is_fault(c)) {
        w.edited_at.reset();
        return;
    }
    if (result_of(c) == w.saved_name) {
        w.edited_at.reset();
        w.rename_saved = w.saved_name.has_value();
        return;
    }
    const double waited = std::floor(now - *w.edited_at);
    if (waited < kSaveAfter) {
        // Asks for a pass just after the wait ends, as an idle window may not get one otherwise: 1
        // s after the change this is 3 - 1 + 0.015 = 2.015 s.
        const double left = kSaveAfter - (now - *w.edited_at) + 0.015;
        ui.ctx().request_repaint_after(std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::duration<double>(std::max(left, 0.0))));
        return;
    }
    save(w, result_of(c));
}

// The commit of Confirm, Enter or set-value: a passing text saved at once (an empty box only clears a name).
void commit(app::ProgressWindowState& w) {
    const Checked c = app::check_new_name(w.rename_text);
    if (is_fault(c)) return;
    const auto result = result_of(c);
    // No name in the box and none stored: there is nothing to clear, so no request is made.
    if (!result && !w.saved_name) {
        w.edited_at.reset();
        return;
    }
    save(w, result);
}

// The English text, which the caller translates; empty when there is no fault.
std::string_view fault_text(const Checked& c) {
    if (const auto* p = std::get_if<app::NameProblem>(&c)) {
        switch (*p) {
            case app::NameProblem::Dots:
                return "A file name cannot end with a dot";
            case app::NameProblem::TooLong:
                return "The name is too long";
            case app::NameProblem::BadCharacter:
                return "This character is not allowed in a file name";
            case app::NameProblem::Reserved:
                return "This name is reserved by Windows";
        }
    }
    return {};
}

}  // namespace

void rename_row(Ui& ui, app::ProgressWindowState& w, const ProgressView& v, Vec2 o, float value_x) {
    Context& ctx = ui.ctx();
    load(w, v.item);
    const bool complete = v.item.status == model::DownloadStatus::Complete;
    const bool editable = !w.rename_blocker && !complete;
    const Rgba8 text = theme::theme_colour(theme::Role::Text);
    (void)caption_at(ui, o.x + 33, o.y + 184, i18n::translate("Rename"), text);
    const std::string_view saved_caption = i18n::translate("Saved");
    // Laid out from the right edge. With o.x = 0, a 30 wide "Saved" takes the minimum of 38 and
    // starts at 482; a 45 wide "Confirm" makes a button of 65, from 409 to 474, and the box ends
    // at 403. The "Saved" space is kept even while the mark is not drawn, so nothing shifts.
    const float saved_x = o.x + 520 - std::max(std::ceil(text_width(ctx, ui_font(), saved_caption)), 38.0f);
    if (w.rename_saved) (void)caption_at(ui, saved_x, o.y + 184, saved_caption, text);
    const std::string_view confirm = i18n::translate("Confirm");
    const float confirm_w = std::max(std::ceil(text_width(ctx, ui_font(), confirm)) + 20, 52.0f);
    const Rect button{{saved_x - 8 - confirm_w, o.y + 171}, {saved_x - 8, o.y + 192}};
    const float box_x =
        std::max(value_x, o.x + 39 + std::ceil(text_width(ctx, ui_font(), i18n::translate("Rename"))));
    const Rect box{{box_x, o.y + 171}, {box_x + std::max(100.0f, button.min.x - 6 - box_x), o.y + 192}};

    const std::string before = w.rename_text;
    const bool enter = editable && enter_pressed(ctx);
    const Response r = framed_text_box(ui, mirror(box), w.rename_text, editable, false);
    a11y_text(ctx, r.id, i18n::translate("Rename"));
    std::optional<std::string> asked = editable ? value_set_requested(ui, r.id) : std::nullopt;
    if (asked) w.rename_text = *asked;
    if (w.rename_text != before) changed(w, v.now);
    // Runs even when the row is no longer editable, so a name typed just before completion still
    // gets saved.
    timer(ui, w, v.now);

    const Checked c = app::check_new_name(w.rename_text);
    const bool blank = w.rename_text.find_first_not_of(" \t") == std::string::npos;
    const bool same = result_of(c) == w.saved_name;
    // Off when there is nothing to store: the text matches the stored name and is blank or already
    // marked "Saved".
    const bool confirm_on = editable && !is_fault(c) && !(same && (blank || w.rename_saved));
    const bool confirmed = button_if(ui, mirror(button), confirm, false, confirm_on).clicked();
    if (editable && ((confirmed && confirm_on) || (enter && r.has_focus) || asked)) commit(w);
    if (editable && is_fault(c))
        (void)r.hover_text(i18n::translate(fault_text(c)));
    else if (w.rename_blocker && !complete)
        (void)r.hover_text(i18n::translate(*w.rename_blocker));
}

}  // namespace kzo::window
