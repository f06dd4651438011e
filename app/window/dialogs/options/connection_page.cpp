/*
 * Draws the connections page: the default connection count, the per-server exceptions, the
 * download limits and the DNS choice. Check boxes and the DNS list write straight to
 * s.open.edited, while the number boxes edit strings in s.open.texts. Buttons that need a further
 * window only fill in s.request, and a later request in the same frame replaces an earlier one.
 * The page draws from top to bottom for the most part, and several parts rely on a check box above
 * them having already updated the settings.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/option_widgets.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "i18n/message_format.hpp"
#include "i18n/number_format.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/text_row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// The highest count while many_connections is off. The spin box's upper limit, the trimming in
// cap_connections and the number in the check box's caption all use it, so they change together.
constexpr std::uint32_t kPlainCap = 32;

// "Download no more than {mb} MBytes / every {hours} hours": each line's text, then its box, then the rest.
void limits_sentence(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    const bool on = s.open.edited.limits_on;
    const std::array<std::string_view, 2> fields{"mb", "hours"};
    const std::string tmpl(i18n::translate("Download no more than {mb} MBytes\nevery {hours} hours"));
    const std::vector<SentenceLine> lines = split_words(tmpl, fields);
    const std::vector<std::string> names = wrap_words(tmpl, fields);
    const Rgba8 c = theme::theme_colour(on ? TR::Text : TR::TextDisabled);
    Painter p = ui.painter();
    // There are positions for two lines only, so further lines in a translation are not drawn.
    for (std::size_t i = 0; i < lines.size() && i < 2; ++i) {
        const float top = i == 0 ? 330 : 351, baseline = i == 0 ? 343 : 364, gap = i == 0 ? 8 : 11;
        float x = 178;
        bool before = true;
        for (const SentencePiece& piece : lines[i]) {
            if (piece.kind == SentencePiece::Text) {
                const float w = text_width(ctx, ui_font(), piece.text);
                // Text ahead of the line's first box is right-aligned to end at 170, leaving 8
                // points before the box at 178. A 120-point text starts at 50 and the box stays at
                // 178. A 180-point text would start at -10, so it is held at 21 and pushes the box
                // to 204.
                if (before) {
                    const float start = std::max(21.0f, 170 - w);
                    caption_at(ctx, p, o.x + start, o.y + baseline, piece.text, c);
                    x = std::max(178.0f, start + w + 3);
                } else {
                    caption_at(ctx, p, o.x + x, o.y + baseline, piece.text, c);
                    x += w;
                }
                continue;
            }
            // The field's name, not its place, picks the string and the range, so a translation
            // may put the boxes in another order.
            const bool mb = piece.text == "mb";
            std::string& text = mb ? s.open.texts.limit_mb : s.open.texts.limit_hours;
            const Response r = number_box(ui, mirror(Rect::from_size({o.x + x, o.y + top}, {36, 20})), text,
                                          1, mb ? 999999 : 999, on);
            a11y_text(ctx, r.id, names[mb ? 0 : 1]);
            x += 36 + gap;
            before = false;
        }
    }
}

// The per-server counts: the list, then New, Delete and Edit; Delete and Edit act on the row selected
// when the frame began (a Down in the same frame moves the cursor only).
void exceptions(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    std::vector<model::ConnException>& list = s.open.edited.conn_exceptions;
    // Only the user's own rows can be edited; the learnt "(auto)" rows follow them.
    const std::optional<std::size_t> chosen =
        s.exceptions.selected && *s.exceptions.selected < list.size() ? s.exceptions.selected : std::nullopt;
    // The size check above also drops learnt rows: with two user rows and three learnt ones, index
    // 1 is kept and index 3 becomes empty, so list[*chosen] stays in range.
    Painter p = ui.painter();
    caption_at(ctx, p, o.x + 33, o.y + 180, i18n::translate("Exceptions:"), theme::theme_colour(TR::Text));
    const std::array<RowText, 3> texts{{{"New", 73}, {"Delete", 73}, {"Edit", 73}}};
    float w = 73;
    // The three buttons share the widest caption's width, between 73 and 92. At 73 the list ends
    // at 311; at 92 it ends at 292, just past the Number column's edge at 291, so a higher cap
    // would cut into that column.
    for (const RowTextSlot& slot : measure_row_texts(ctx, texts, 0, 0, 92)) w = std::max(w, slot.width);
    w = std::min(w, 92.0f);
    const float bx = 392 - w;
    s.exceptions.label = i18n::translate("Exceptions:");
    std::array<RowListColumn, 2> columns{{{"Server", 241}, {"Number", 291}}};
    fit_column_headers(ui, columns);
    const TextRowListOutcome out =
        text_row_list(ui, o.x, Rect{{o.x + 30, o.y + 184}, {o.x + bx - 8, o.y + 284}}, columns,
                      app::exception_rows(list, s.open.learned), s.exceptions, false, "opt-exceptions");
    const auto button = [&](float y) { return Rect{{o.x + bx, o.y + y}, {o.x + 392, o.y + y + 21}}; };
    // New sets no row, host or began, only a starting count of 1; Edit below fills them all in.
    if (push_button(ui, button(195), i18n::translate("New"), ButtonKind::Normal, false).clicked()) {
        OptionsSubwindow r;
        r.kind = OptionsSubwindow::Kind::Exception;
        r.text = "1";
        s.request = r;
    }
    const ButtonKind on_row = chosen ? ButtonKind::Normal : ButtonKind::Disabled;
    // The list can report a deletion or activation while a learnt row is selected, so both results
    // are checked against chosen before anything is done.
    const bool remove =
        push_button(ui, button(224), i18n::translate("Delete"), on_row, false).clicked() || out.deleted;
    const bool edit =
        push_button(ui, button(254), i18n::translate("Edit"), on_row, false).clicked() || out.activated;
    // Delete wins if both arrive in one frame. Editing after the erase would read the row that
    // moved into the place, or run past the end. The selection is cleared for the same reason.
    if (remove && chosen) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(*chosen));
        s.exceptions.selected.reset();
    } else if (edit && chosen) {
        // The request carries the row's index along with its present values. For a row of
        // "example" and 4, host and began both start as "example" and text as "4".
        OptionsSubwindow r;
        r.kind = OptionsSubwindow::Kind::Exception;
        r.row = chosen;
        r.host = list[*chosen].first;
        r.text = std::to_string(list[*chosen].second);
        r.began = list[*chosen].first;
        s.request = r;
    }
}

// The "Download limits" area, its top edge open where the check box sits on it.
void limits_frame(Ui& ui, Vec2 o) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    // The top edge resumes 3 points after the caption of the check box that connection_page puts
    // at x 37. A 90-point caption gives 37 + 18 + 90 + 3 = 148. Moving that check box means
    // changing this sum too.
    const float gap_end = 37 + 18 + text_width(ctx, ui_font(), i18n::translate("Download limits")) + 3;
    const Rgba8 line = theme::theme_colour(TR::GroupLine);
    // Both end points are included, hence the added 1: an edge from x 21 to x 21 still fills a
    // line one point wide, and the edges meet at the corners.
    const auto edge = [&](float x0, float y0, float x1, float y1) {
        fill_rect_snapped(p, mirror(Rect{{o.x + x0, o.y + y0}, {o.x + x1 + 1, o.y + y1 + 1}}), line);
    };
    edge(21, 315, 34, 315);
    edge(gap_end, 315, 401, 315);
    edge(21, 397, 401, 397);
    edge(21, 315, 21, 397);
    edge(401, 315, 401, 397);
}

// Shared by the DNS list and the "Settings..." button. The window's state is built from the edited
// settings, so it must be called after a new choice has been applied to them.
void ask_dns_window(OptionsState& s) {
    OptionsSubwindow r;
    r.kind = OptionsSubwindow::Kind::Dns;
    r.dns = app::dns_dialog_state(s.open.edited);
    s.request = r;
}

// The DNS choice, its "Settings...", and "Site rules..." with its note.
void dns_and_site_rules(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    model::Settings& e = s.open.edited;
    Painter p = ui.painter();
    const Rgba8 text = theme::theme_colour(TR::Text);
    caption_at(ctx, p, o.x + 21, o.y + 421, i18n::translate("DNS:"), text);
    // The order must match the indexes that dns_entry_of gives and choose_dns_entry takes. A
    // missing name would still compile and leave an empty entry at the end.
    constexpr std::array<std::string_view, app::kDnsEntryCount> kEntries{
        "The system's DNS", "Cloudflare", "Google", "Quad9", "AdGuard", "NextDNS", "Another DNS..."};
    const menu::ComboResult dns = menu::combo_box(ui, Rect{{o.x + 70, o.y + 406}, {o.x + 281, o.y + 427}},
                                                  kEntries, {}, app::dns_entry_of(e), true, "opt-dns");
    if (dns.changed && app::choose_dns_entry(e, dns.index)) ask_dns_window(s);
    // Read after choose_dns_entry, so the button follows a choice made in this same frame.
    const ButtonKind settings_kind = e.dns_mode == 0 ? ButtonKind::Disabled : ButtonKind::Normal;
    if (push_button(ui, Rect{{o.x + 289, o.y + 406}, {o.x + 392, o.y + 427}}, i18n::translate("Settings..."),
                    settings_kind, false)
            .clicked())
        ask_dns_window(s);
    const std::string rules(i18n::translate("Site rules..."));
    // A 90.4-point caption gives 91 + 24 = 115, and a 60-point one is raised to 103. The note
    // beside the button starts 8 points after this width, so it moves along with it.
    const float w = std::clamp(std::ceil(text_width(ctx, ui_font(), rules)) + 24, 103.0f, 250.0f);
    if (push_button(ui, Rect::from_size({o.x + 21, o.y + 437}, {w, 21}), rules, ButtonKind::Normal, false)
            .clicked()) {
        OptionsSubwindow r;
        r.kind = OptionsSubwindow::Kind::SiteRules;
        r.rules.rows = app::site_rule_rows(s.open.edited);
        s.request = std::move(r);
    }
    (void)show_fitted_label(ui, o.x + 21 + w + 8, o.y + 452, i18n::translate("Connection settings by site"),
                            text, o.x + 404, "site-rules-about");
}

}  // namespace

// Brings the default count and the exceptions down to kPlainCap; lower values stay as they are. A
// default of "128" becomes "32", while an empty or unreadable text is left alone.
void cap_connections(app::OptionsOpening& open) {
    if (const auto n = app::read_unsigned(open.texts.connections, UINT64_MAX); n && *n > kPlainCap)
        open.texts.connections = std::to_string(kPlainCap);
    for (auto& [host, count] : open.edited.conn_exceptions) count = std::min(count, kPlainCap);
}

void connection_page(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    model::Settings& e = s.open.edited;
    page_header(ui, o, OutlineIcon::PageConnection, "Connections and Limits",
                398 - text_width(ctx, ui_font_bold(), "Connections and Limits"), 58, 398);
    group_box(ui, o, {{21, 102}, {401, 297}}, "Max. connections number");
    Painter p = ui.painter();
    // The caption ends 5 points before the box where it can: 200 points wide, it starts at 63. A
    // short one starts no further right than 130, and a very long one no further left than 30.
    const std::string caption(i18n::translate("Default max. conn. number"));
    // Kept as the window's last caption: the box after it takes it as its name.
    (void)caption_at(ui, o.x + std::max(30.0f, std::min(130.0f, 263 - text_width(ctx, ui_font(), caption))),
                     o.y + 126, caption, theme::theme_colour(TR::Text));
    // An empty box means the default on OK: the box's settling to its least value when it loses the focus
    // (to a click on OK, say) would store 1 instead.
    const bool was_empty = s.open.texts.connections.empty();
    const Response conns =
        spin_box(ui, mirror(Rect{{o.x + 268, o.y + 112}, {o.x + 369, o.y + 133}}), s.open.texts.connections,
                 1, e.many_connections ? 128 : kPlainCap, true, "opt-conns");
    // was_empty is taken before the box runs because the box may write its least value into the
    // same string. A box that held a number keeps what it settled to.
    if (was_empty && conns.lost_focus) s.open.texts.connections.clear();
    const std::string allow =
        i18n::format_named(i18n::translate("Allow more than {n} connections"),
                           {{"n", i18n::format_integer(*i18n::number_formatter(), kPlainCap)}});
    // Only the change from on to off trims the counts. It happens before exceptions builds its
    // rows, so the list shows the lowered numbers in the same frame.
    const bool many_before = e.many_connections;
    (void)check_box(ui, o.x + 33, o.y + 142, e.many_connections, allow);
    if (many_before && !e.many_connections) cap_connections(s.open);
    etched_separator(p, o.x + 30, o.y + 163, 359);
    exceptions(ui, s, o);
    limits_frame(ui, o);
    (void)check_box(ui, o.x + 37, o.y + 310, e.limits_on, "Download limits");
    limits_sentence(ui, s, o);
    dns_and_site_rules(ui, s, o);
    (void)check_box(ui, o.x + 37, o.y + 376, e.limits_warn, "Show warning before stopping downloads",
                    e.limits_on);
}

}  // namespace kzo::window
