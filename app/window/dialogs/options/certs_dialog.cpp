#include <string>

#include "app/window/dialogs/options/subwindow_bodies.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {

namespace {

using TR = theme::Role;

struct CertNames : RowModel {
    const std::vector<app::CertRow>& rows;
    explicit CertNames(const std::vector<app::CertRow>& r) : rows(r) {}
    std::size_t count() const override { return rows.size(); }
    std::string name(std::size_t row) const override {
        return rows[row].site + ", " + rows[row].reason + ", " + rows[row].fingerprint;
    }
};

// Each column's left edge and right edge from the content's left.
constexpr float kColumns[][2] = {{17, 135}, {138, 225}, {228, 432}};

}  // namespace

SubwindowAnswer trusted_certs_dialog(Ui& ui, std::vector<app::CertRow>& rows, RowListState& list,
                                     std::vector<model::AllowedCert>& certs, Vec2 o) {
    const bool escape = escape_pressed(ui.ctx());
    MirrorScope span(o.x, o.x + kCertsDialogSize.x);
    const Rgba8 text = theme::theme_colour(TR::Text);
    (void)wrapped_text(ui, o.x + 14, o.y + 20,
                       i18n::translate("Sites whose security certificate you chose to trust. Each entry is "
                                       "pinned to that certificate's SHA-256 fingerprint."),
                       text, o.x + 446, 14);
    constexpr std::string_view kHeads[] = {"Site", "Reason", "Certificate (SHA-256)"};
    for (std::size_t c = 0; c < 3; ++c)
        (void)short_label(ui, o.x + kColumns[c][0], o.y + 68, i18n::translate(kHeads[c]),
                          theme::theme_colour(TR::TextMuted), o.x + kColumns[c][1]);
    list.label = i18n::translate("Allowed certificates");
    CertNames names(rows);
    const RowListOutcome out = row_list(
        ui, "opt-certs-list", Rect{{o.x + 14, o.y + 72}, {o.x + 446, o.y + 210}}, 17, list, names,
        [&](Ui& row_ui, std::size_t row, Rect r, const RowLook& look) {
            const Rgba8 c = theme::theme_colour(look.selected ? TR::SelectionText : TR::Text);
            const app::CertRow& cells = rows[row];
            // Names and fingerprints read left to right in every interface.
            const std::string texts[] = {i18n::isolate_text(i18n::kLri, cells.site), cells.reason,
                                         i18n::isolate_text(i18n::kLri, cells.fingerprint)};
            for (std::size_t col = 0; col < 3; ++col)
                (void)show_fitted_label(row_ui, o.x + kColumns[col][0], r.min.y + 13, texts[col], c,
                                        o.x + kColumns[col][1], "cert-" + std::to_string(row * 3 + col));
        });
    const bool chosen = list.selected && *list.selected < rows.size();
    const bool remove =
        push_button(ui, Rect{{o.x + 14, o.y + 222}, {o.x + 100, o.y + 243}}, i18n::translate("Remove"),
                    chosen ? ButtonKind::Normal : ButtonKind::Disabled, false)
            .clicked() ||
        (out.deleted && chosen);
    if (remove && chosen && app::remove_cert(certs, list.selected)) {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*list.selected));
        list.selected.reset();
    }
    const bool close = push_button(ui, Rect{{o.x + 368, o.y + 222}, {o.x + 446, o.y + 243}},
                                   i18n::translate("Close"), ButtonKind::Default, false)
                           .clicked();
    return close || escape ? SubwindowAnswer::Cancel : SubwindowAnswer::None;
}

}  // namespace kzo::ui
