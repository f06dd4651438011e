/*
 * Draws the options page for debrid accounts and applies its changes to the edited settings held
 * in `OptionsState`. The page reads the state of the sign-in store once per frame and hands it to
 * the account list, whose buttons reorder or remove entries in place, while adding one is only
 * requested as a subwindow. Below the list come the two switches and the notes, placed by how many
 * lines the text above them took. While the store is still being checked, the page asks for
 * another frame and leaves its last note out.
 */
#include <array>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/text_row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr std::string_view kTitle = "Debrid service accounts";

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// The accounts in their order of use, with Add, Remove, Up and Down acting on the row selected when the
// frame began.
void accounts(Ui& ui, OptionsState& s, Vec2 o, app::SignInStore store, WindowModel& door) {
    std::vector<model::DebridAccount>& list = s.open.edited.debrid_accounts;
    // An index equal to the list's size stands for "no row". With three accounts, no selection
    // gives 3, and so does a selection left beyond the end, so nothing below indexes outside the
    // list.
    const std::size_t chosen = std::min(s.accounts.selected.value_or(list.size()), list.size());
    s.accounts.label = i18n::translate(kTitle);
    constexpr std::array<RowListColumn, 3> kColumns{{{"Service", 110}, {"Account", 205}, {"State", 387}}};
    const Rect box{{o.x + 21, o.y + 93}, {o.x + 404, o.y + 217}};
    const auto listed = [&door](const model::DebridAccount& a) {
        return door.options().account_sign_in_listed(a);
    };
    const TextRowListOutcome out = text_row_list(
        ui, o.x, box, kColumns, app::account_rows(list, store, listed), s.accounts, false, "opt-accounts");
    if (list.empty()) {
        Painter p = ui.painter();
        (void)icon_label(ui, p, mirror(box), EmptyStateIcon::Accounts, i18n::translate("No accounts yet"),
                         i18n::translate("Add one to download file-host links through it."), std::nullopt,
                         "opt-accounts-empty");
    }
    // All four buttons share one row and differ in their left and right edges. A click counts only
    // while the button is enabled.
    const auto button = [&](float l, float r, std::string_view text, bool enabled) {
        return push_button(ui, Rect{{o.x + l, o.y + 225}, {o.x + r, o.y + 246}}, i18n::translate(text),
                           enabled ? ButtonKind::Normal : ButtonKind::Disabled, false)
                   .clicked() &&
               enabled;
    };
    const bool on_row = chosen < list.size();
    if (button(21, 111, "Add...", true)) {
        OptionsSubwindow r;
        r.kind = OptionsSubwindow::Kind::Account;
        r.account = app::new_account_dialog_state();
        s.request = std::move(r);
    }
    // The button stands before the `||` so that it is drawn in every frame; the other way round, a
    // deletion from the list would skip it. That path needs its own `on_row` check, which the
    // button already has.
    const bool remove = button(117, 207, "Remove", on_row) || (out.deleted && on_row);
    const bool up = button(213, 303, "Up", on_row && chosen > 0);
    // With three accounts, row 2 gives 2 + 1 < 3, which is false, so the last row cannot move
    // down. All buttons are drawn before the list changes, so their states fit the rows shown.
    const bool down = button(309, 404, "Down", on_row && chosen + 1 < list.size());
    // At most one change per frame, since `chosen` is only right for the list as it was before.
    if (remove) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(chosen));
        s.accounts.selected.reset();
    } else if (up) {
        std::swap(list[chosen], list[chosen - 1]);
        // The selection moves with the account, so pressing again carries the same one further.
        s.accounts.selected = chosen - 1;
    } else if (down) {
        std::swap(list[chosen], list[chosen + 1]);
        s.accounts.selected = chosen + 1;
    }
}

}  // namespace

void accounts_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door) {
    Context& ctx = ui.ctx();
    model::Settings& e = s.open.edited;
    Painter p = ui.painter();
    page_header(ui, o, OutlineIcon::PageLogins, kTitle, 398 - text_width(ctx, ui_font_bold(), kTitle), 58,
                398);
    // Read once, so that the rows' states and the note at the bottom rest on the same answer.
    const app::SignInStore store = door.options().sign_in_store();
    accounts(ui, s, o, store, door);
    paint_status_mark(ui, p, o.x + 21, o.y + 254, StatusMark::Warn);
    (void)wrapped_text(
        ui, o.x + 41, o.y + 266,
        i18n::translate("Experimental: built from the services' public API documentation, not yet "
                        "confirmed with real accounts."),
        colour(TR::Text), o.x + 404, 13);
    (void)check_box(ui, o.x + 21, o.y + 302, e.debrid_on,
                    "Download supported file-host links through these accounts");
    // A caption on two lines moves the notes under it down, their lines closer to make room.
    const int wraps =
        wrapping_check_box(ui, o.x + 21, o.y + 324, e.debrid_torrents,
                           "Send torrents and magnet links to the first account instead of to peers",
                           e.debrid_on, o.x + 404)
            .lines;
    const float top = o.y + 358 + caption_line() * static_cast<float>(wraps - 1),
                spacing = wraps == 1 ? 14 : 13;
    // The count of lines drawn places the store's note: five lines at 14 put it 5 x 14 + 6 = 76
    // points below `top`, whatever the translation's length.
    const std::size_t lines = wrapped_text(
        ui, o.x + 21, top,
        i18n::translate(
            "A debrid service downloads a file host's link with your own paid account and gives KZO a "
            "direct link. Use only your own account: sharing an account or its links breaks the "
            "services' terms and can get it suspended. Downloads the browser already started stay as "
            "they are."),
        colour(TR::Text), o.x + 404, spacing);
    // The repaint lets the answer appear without any input from the user.
    if (store == app::SignInStore::Checking) {
        ctx.request_repaint_after(std::chrono::milliseconds(200));
        return;
    }
    (void)wrapped_text(ui, o.x + 21, top + static_cast<float>(lines) * spacing + 6,
                       app::sign_in_store_note(store), colour(TR::Text), o.x + 404, spacing);
}

}  // namespace kzo::window
