/*
 * Draws the list of certificates the user has allowed and lets entries be removed from it. The
 * rows shown and the stored certs are separate vectors, so a removal has to take the entry out of
 * both. The list runs before the buttons because Remove depends on the selection it leaves behind.
 * A removal takes effect at once, and the answer returned only says whether to close.
 */
#include <array>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/subwindow_bodies.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/text_row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

// Each column's right edge from the content's left.
constexpr std::array<RowListColumn, 3> kColumns{
    {{"Site", 135}, {"Reason", 225}, {"Certificate (SHA-256)", 432}}};

// Names and fingerprints read left to right in every interface.
TextRows cert_cells(const std::vector<app::CertRow>& rows) {
    TextRows cells;
    cells.reserve(rows.size());
    for (const app::CertRow& row : rows)
        cells.push_back({i18n::isolate_text(i18n::kLri, row.site), row.reason,
                         i18n::isolate_text(i18n::kLri, row.fingerprint)});
    return cells;
}

}  // namespace

SubwindowAnswer trusted_certs_dialog(Ui& ui, std::vector<app::CertRow>& rows, RowListState& list,
                                     std::vector<model::AllowedCert>& certs, Vec2 o) {
    const bool escape = escape_pressed(ui.ctx());
    MirrorScope span(o.x, o.x + kCertsDialogSize.x);
    const Rgba8 text = theme::theme_colour(theme::Role::Text);
    (void)wrapped_text(ui, o.x + 14, o.y + 20,
                       i18n::translate("Sites whose security certificate you chose to trust. Each entry is "
                                       "pinned to that certificate's SHA-256 fingerprint."),
                       text, o.x + 446, 14);
    list.label = i18n::translate("Allowed certificates");
    const TextRowListOutcome out = text_row_list(ui, o.x, Rect{{o.x + 14, o.y + 56}, {o.x + 446, o.y + 210}},
                                                 kColumns, cert_cells(rows), list, false, "opt-certs-list");
    // Worked out after the list has run, so a row picked in this frame counts. The bound check
    // guards the erase below: with two rows, a selected index of 2 gives false.
    const bool chosen = list.selected && *list.selected < rows.size();
    const bool remove =
        push_button(ui, Rect{{o.x + 14, o.y + 222}, {o.x + 100, o.y + 243}}, i18n::translate("Remove"),
                    chosen ? ButtonKind::Normal : ButtonKind::Disabled, false)
            .clicked() ||
        (out.deleted && chosen);
    // The row goes only when remove_cert reports success, which keeps rows in step with certs. The
    // selection is cleared last because the erase still reads it, and its index would otherwise
    // pass to the next row.
    if (remove && chosen && app::remove_cert(certs, list.selected)) {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*list.selected));
        list.selected.reset();
    }
    const bool close = push_button(ui, Rect{{o.x + 368, o.y + 222}, {o.x + 446, o.y + 243}},
                                   i18n::translate("Close"), ButtonKind::Default, false)
                           .clicked();
    return close || escape ? SubwindowAnswer::Cancel : SubwindowAnswer::None;
}

}  // namespace kzo::window
