/*
 * Draws the body where a download's address is entered, with an optional login, and turns its
 * buttons and keys into an outcome. `AddUrlState` carries the fields, the history, the refused
 * mark and the last suggested login from pass to pass. Each pass reads Enter and Escape first,
 * then runs the address field, the login group and the buttons, and decides last. A refused
 * address only leaves a mark, which the next pass draws as an error line. The clipboard and the
 * saved logins fill the same state through functions of their own, which leave alone what the user
 * typed.
 */
#include "app/window/dialogs/download/add_url_dialog.hpp"

#include <algorithm>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/combo_field.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr Rect kAddressField{{68, 11}, {464, 32}};

Rect at(float x, float y, Rect r) {
    return r.translated({x, y});
}

// The group frame's etched edge, its top line broken for the caption between `gap`.
void group_frame(Ui& ui, Rect r, std::pair<float, float> gap) {
    // Each strip is mirrored by itself, so in a right to left layout the gap moves to the other
    // side along with the caption. This needs the `MirrorScope` that `add_url_dialog` opens.
    Painter p = ui.painter();
    const Rgba8 line = theme::theme_colour(TR::GroupLine);
    auto crisp = [&](Rect e) { p.rect_crisp(mirror(e), line); };
    crisp({{r.min.x, r.min.y}, {gap.first, r.min.y + 1}});
    crisp({{gap.second, r.min.y}, {r.max.x, r.min.y + 1}});
    crisp({{r.min.x, r.max.y - 1}, {r.max.x, r.max.y}});
    crisp({{r.min.x, r.min.y}, {r.min.x + 1, r.max.y}});
    crisp({{r.max.x - 1, r.min.y}, {r.max.x, r.max.y}});
}

// Steps 1 to 7: the address field, its focus on opening, the arrow, the history keys and the list.
// Returns whether the list was open while the keys were read.
bool address_field(Ui& ui, AddUrlState& s, float x, float y) {
    Context& ctx = ui.ctx();
    caption_at(ui, x + 12, y + 25, i18n::translate("Address"), theme::theme_colour(TR::Text));
    const Rect field = at(x, y, kAddressField);
    // With the list closed the history keys change the address directly, before the box is drawn,
    // so the box shows the new text in this pass. The text is trimmed for the lookup, so " a "
    // still matches the entry "a". When nothing matches, `current` is 0 as well, and only `found`
    // tells that apart from the first entry.
    if (!s.history_open) {
        const std::string trimmed(platform::trim_unicode_space(s.address));
        const auto match = std::ranges::find(s.history, trimmed);
        const bool found = match != s.history.end();
        const std::size_t current = found ? static_cast<std::size_t>(match - s.history.begin()) : 0;
        if (auto step = history_key_step(ui, combo_edit_id(ui, field), s.history.size(), found, current)) {
            s.address = s.history[*step];
            s.address_refused = false;
        }
    }
    const Response box = combo_edit_box(ui, field, s.address);
    if (box.changed) {
        s.address_refused = false;
        ctx.request_repaint();  // the saved login for the new address comes in the next pass
    }
    // Asks only while nothing has the focus, so it does not take it from the login boxes or the
    // buttons.
    if (!ctx.focused()) ctx.request_focus(box.id);
    const Response arrow = combo_arrow_button(ui, field, kAddUrlId, s.history_open);
    if (arrow.clicked() || combo_open_keys(ui, box)) s.history_open = !s.history_open;
    // The arrow keys stay with the box for the caret and the history. Escape is held only while
    // the list is open.
    if (box.has_focus) {
        ctx.lock_focus_keys(
            box.id, FocusLock{.horizontal_arrows = true, .vertical_arrows = true, .escape = s.history_open});
    }
    // Taken before the popup runs, as the popup is handed the flag itself. The caller needs to
    // know that the list was open, so that the Enter or Escape meant for it does not also answer
    // the dialog.
    const bool was_open = s.history_open;
    if (s.history_open) {
        const std::string placeholder(i18n::translate("No addresses yet"));
        if (auto picked =
                combo_list_popup(ui, "add-url-history", field, s.history, placeholder, s.history_open)) {
            s.address = s.history[*picked];
            ctx.request_focus(box.id);
        }
    }
    return was_open;
}

void authorization_group(Ui& ui, AddUrlState& s, float x, float y) {
    group_frame(ui, at(x, y, {{11, 45}, {464, 85}}), [&] {
        auto [l, r] = caption_width(ui, 20, 124, "Use authorization");
        return std::pair{x + l, x + r};
    }());
    check_box(ui, x + 20, y + 39, s.use_authorization, "Use authorization");
    const Rgba8 caption = theme::theme_colour(s.use_authorization ? TR::Text : TR::TextDisabled);
    // A longer translation ends before its box instead of running under it.
    const auto before_box = [&](float designed, float box, std::string_view text) {
        // For Login, designed at 84 with its box at 116, a text 25 wide stays at 84, while one 40
        // wide starts at 75 and ends at 115, 1 pt short of the box.
        return x + std::min(designed, box - 1 - text_width(ui.ctx(), ui_font(), text));
    };
    const std::string_view login = i18n::translate("Login");
    caption_at(ui, before_box(84, 116, login), y + 69, login, caption);
    framed_text_box(ui, mirror(at(x, y, {{116, 55}, {233, 78}})), s.login, s.use_authorization, false);
    const std::string_view password = i18n::translate("Password");
    caption_at(ui, before_box(289, 342, password), y + 69, password, caption);
    framed_text_box(ui, mirror(at(x, y, {{342, 55}, {455, 78}})), s.password, s.use_authorization, true);
}

void error_line(Ui& ui, float x, float y) {
    Context& ctx = ui.ctx();
    const std::string error(i18n::translate("Invalid address"));
    const float w = text_width(ctx, ui_font(), error);
    Painter p = ui.painter();
    // The error sits on the group frame's top line at 45, so a patch in the window's colour covers
    // that stretch first; the frame must already be drawn. A text 80 wide gets a patch from 137 to
    // 223, 3 pt beyond it on both sides. The cap of 325 is the room from 140 to 465.
    p.rect(mirror(at(x, y, {{137, 39}, {137 + std::min(w, 325.0f) + 6, 52}})), Radii{},
           theme::theme_colour(TR::Window));
    const Rect shown = label_with_hover(ui, x + 140, y + 49, error, theme::theme_colour(TR::Error), x + 465,
                                        "add-url-error");
    // Read out as the text it is, whole even when cut.
    AccessNode& node = ctx.access().node(Id::of("add-url-error"));
    node.role = Role::Label;
    node.label = error;
    node.bounds = shown;
}

AddUrlOutcome validate(Context& ctx, AddUrlState& s) {
    const std::optional<net::Url> url = app::accepted_entered_address(s.address);
    if (!url) {
        s.address_refused = true;
        ctx.request_repaint();  // the next pass shows it
        return {};
    }
    AddUrlOutcome out{AddUrlOutcome::Kind::Accepted, url->serialize(), std::nullopt};
    const app::EnteredLogin typed{s.login, s.password};
    // A login equal to the suggested one is left out of the outcome. With no suggestion any pair
    // counts as different, even an empty one.
    if (s.use_authorization && typed != s.suggested_login) out.credentials = typed;
    return out;
}

}  // namespace

AddUrlState new_add_url_state(std::vector<std::string> history, app::ClipboardOffer clipboard) {
    AddUrlState s;
    s.history = std::move(history);
    s.clipboard = std::move(clipboard);
    return s;
}

bool take_clipboard_offer(AddUrlState& state) {
    // The offer is taken before the address is looked at, so it is used up even when the user has
    // already typed something.
    app::ClipboardTake taken = app::take_clipboard_text_once(state.clipboard);
    const std::string* text = std::get_if<std::string>(&taken);
    if (text == nullptr || !state.address.empty()) return false;
    std::optional<std::string> address = app::clipboard_address_text(*text);
    if (!address) return false;
    state.address = std::move(*address);
    return true;
}

void suggest_site_login(AddUrlState& s, std::span<const model::SiteLogin> logins) {
    // Makes the call cheap to repeat each pass: the logins are searched only after the address has
    // changed.
    if (s.address == s.last_address) return;
    s.last_address = s.address;
    std::optional<app::EnteredLogin> found = app::saved_login_for(logins, s.address);
    if (found == s.suggested_login) return;
    // Boxes the user took over are never overwritten.
    const bool untouched = s.suggested_login ? s.use_authorization && s.login == s.suggested_login->login &&
                                                   s.password == s.suggested_login->password
                                             : !s.use_authorization && s.login.empty() && s.password.empty();
    if (untouched) {
        // When the new address has no saved login, this unticks the box and clears the old
        // suggestion.
        s.use_authorization = found.has_value();
        s.login = found ? found->login : std::string();
        s.password = found ? found->password : std::string();
    }
    // Recorded even when the boxes were kept, because `validate` compares against the login for
    // the current address. It comes last since `found` is moved from.
    s.suggested_login = std::move(found);
}

std::pair<float, float> caption_width(Ui& ui, float left, float default_right, std::string_view source) {
    const std::string shown(i18n::translate(source));
    // An untranslated caption keeps the designed edges. Otherwise the gap follows the text: from
    // 20, a text 100 wide ends it at 138.
    if (shown == source) return {left, default_right};
    return {left, left + 16 + text_width(ui.ctx(), ui_font(), shown) + 2};
}

AddUrlOutcome add_url_dialog(Ui& ui, AddUrlState& state, float x, float y, float width) {
    Context& ctx = ui.ctx();
    MirrorScope span(x, x + width);
    // Read before the widgets: a focused button takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    const bool list_was_open = address_field(ui, state, x, y);
    authorization_group(ui, state, x, y);
    const Response ok =
        push_button(ui, at(x, y, {{475, 12}, {554, 31}}), i18n::translate("OK"), ButtonKind::Default, false);
    const Response cancel = push_button(ui, at(x, y, {{475, 40}, {554, 61}}), i18n::translate("Cancel"),
                                        ButtonKind::Normal, false);
    if (state.address_refused) error_line(ui, x, y);
    // The order settles input that arrives together: Cancel wins over everything, an open list
    // leaves only a click on OK, and Escape wins over OK and Enter.
    if (cancel.clicked()) return {AddUrlOutcome::Kind::Closed, {}, {}};
    if (list_was_open) return ok.clicked() ? validate(ctx, state) : AddUrlOutcome{};
    if (escape) return {AddUrlOutcome::Kind::Closed, {}, {}};
    if (ok.clicked() || enter) return validate(ctx, state);
    return {};
}

}  // namespace kzo::window
