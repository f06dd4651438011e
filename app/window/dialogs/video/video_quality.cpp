// The video window's quality list: one row per choice of the look-up, with its icon, label and size.

#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/video/video_parts.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// Shows the choices of the look-up as a list and carries the user's pick back into the page.
// `video_quality_list` first brings the list's remembered state in line with `page.chosen`, then
// lets the list draw through `ChoiceRows` and `paint_choice`, and last compares the two again to
// find a new pick. The size wording made here serves both the painted row and the row's name, so
// they agree on unknown and approximate sizes.
std::string size_text(const tools::Choice& choice) {
    if (!choice.size) return std::string(i18n::translate("size unknown"));
    const std::string size = i18n::format_size(*choice.size);
    if (!choice.approx) return size;
    return i18n::format_named(i18n::translate("about {size}"), {{"size", size}});
}

// Borrows the vector, which must outlive the model. It is built anew for each drawing of the list.
class ChoiceRows : public RowModel {
  public:
    explicit ChoiceRows(const std::vector<tools::Choice>& rows) : rows_(rows) {}
    std::size_t count() const override { return rows_.size(); }
    std::string name(std::size_t row) const override {
        return app::choice_label(rows_[row].label) + ", " + size_text(rows_[row]);
    }

  private:
    const std::vector<tools::Choice>& rows_;
};

void paint_choice(Ui& ui, const tools::Choice& choice, Rect r, const RowLook& look) {
    const bool strong = look.selected && look.focused;
    const Rgba8 text = theme::theme_colour(strong ? TR::SelectionText : TR::Text);
    const Rgba8 muted = theme::theme_colour(strong ? TR::SelectionMuted : TR::TextMuted);
    Painter p = ui.painter();
    paint_file_icon(ui, p, FileIconSource{"video." + choice.ext}, r.min.x + 4, r.min.y + 0.5f, 16);
    const std::string size = size_text(choice);
    Context& ctx = ui.ctx();
    // The size takes at most 150 points and the label gets the rest: in a row 478 wide with a size
    // of 60, the size starts at 412 and the label must end by 402.
    const float size_w = std::min(text_width(ctx, ui_font(), size), 150.0f);
    (void)paint_fitted_text(ui, r.max.x - 6, r.min.y + 13, size, muted, r.max.x - 6 - size_w);
    (void)short_label(ui, r.min.x + 24, r.min.y + 13, app::choice_label(choice.label), text,
                      r.max.x - size_w - 16);
}

}  // namespace

void video_quality_list(Ui& ui, app::VideoPage& page, Vec2 o) {
    Context& ctx = ui.ctx();
    RowListState& state = ctx.memory().get_or<RowListState>(Id::of("video-choices").with("view"));
    state.label = std::string(i18n::translate("Quality"));
    const std::size_t count = page.result ? page.choices.size() : 0;
    // Without a result nothing is listed, even if `page.choices` still holds rows, and the old
    // selection and scroll place are dropped.
    if (count == 0) {
        state.selected.reset();
        state.first = 0;
    } else if (state.selected != page.chosen) {
        // The page decides: a choice set outside the list is brought in before drawing, along with
        // the page's scroll place, and scrolled into view.
        state.selected = page.chosen;
        state.first = page.list_top;
        state.reveal = true;
    }
    // `rows` is a reference, so the empty case needs a vector that lives on.
    static const std::vector<tools::Choice> kNone;
    const std::vector<tools::Choice>& rows = count == 0 ? kNone : page.choices;
    ChoiceRows model(rows);
    const Rect box{{o.x + 11, o.y + kVideoListTop}, {o.x + 489, o.y + kVideoListTop + 150}};
    const RowListOutcome out = typed_row_list(
        ui, "video-choices", box, 17, state, model,
        [&](Ui& u, std::size_t i, Rect r, const RowLook& look) { paint_choice(u, rows[i], r, look); });
    page.list_top = state.first;
    // Both were equal before the list ran, so a difference here comes from this frame's input.
    if (count == 0 || !state.selected || *state.selected == page.chosen) return;
    if (!out.changed && !out.clicked) return;
    page.chosen = std::min(*state.selected, count - 1);
    // Runs after `page.chosen` is set, so the name follows the new choice.
    app::refresh_video_file_name(page);
    ctx.request_repaint();
}

}  // namespace kzo::window
