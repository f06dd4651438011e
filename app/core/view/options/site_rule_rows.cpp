/*
 * Joins the settings' rule list and connection-count list into single rows, edits one row at a
 * time, and splits the rows back into the two lists. Data goes from site_rule_rows into an editor
 * made by new_site_rule_editor or edit_site_rule_editor, through accept_site_rule into the rows,
 * and reaches the settings in apply_site_rule_rows. Sites are matched with same_site throughout,
 * so case and outer spaces don't make a second site. An editor keeps a copy of the row it began
 * from, because the rows may change while it is open.
 */
#include "app/core/view/options/site_rule_rows.hpp"

#include <algorithm>

#include "app/core/view/options/options_copy.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "model/site_rules.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

bool has_space(std::string_view text) {
    // Any character the trim would take, found by trimming from it on.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // For "a b" the rest at index 1 is " b", which the trim shortens, so the space is found.
        const std::string_view rest = text.substr(i);
        if (platform::trim_unicode_space_start(rest).size() != rest.size()) return true;
    }
    return false;
}

// The first problem wins: a missing or spaced site, then a site another row has, then the form's
// own fields. None means the row may be stored.
std::optional<ConnectionProblem> refusal(const std::vector<SiteRuleRow>& rows, const SiteRuleEditor& editor,
                                         std::string_view site, std::uint32_t cap) {
    // The caller has already trimmed the site, so a space found here lies inside it, as in "a b".
    if (site.empty() || has_space(site)) return FormRefusal::SiteMissing;
    const std::optional<std::size_t> own = edited_row_now(rows, editor);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // An edit may keep its own site. For a new rule `own` is empty and equals no index, so
        // each row is compared.
        if (own == i) continue;
        if (same_site(rows[i].rule.site, site)) return FormRefusal::SiteTaken;
    }
    ConnectionForm form = editor.form;
    form.download_form = false;
    const auto checked = check_connection_fields(form, cap);
    if (!checked) return checked.error();
    return std::nullopt;
}

}  // namespace

std::uint32_t site_rules_default_connections(std::string_view connections_text,
                                             std::uint32_t max_connections) {
    // The limit given to the read keeps the value within 32 bits, so the cast cuts nothing off.
    return static_cast<std::uint32_t>(read_unsigned(connections_text, UINT32_MAX).value_or(max_connections));
}

SiteRuleEditor new_site_rule_editor(std::uint32_t default_connections, std::uint32_t cap) {
    return SiteRuleEditor{std::nullopt, "", site_rule_form({}, default_connections, cap), std::nullopt};
}

SiteRuleEditor edit_site_rule_editor(const std::vector<SiteRuleRow>& rows, std::size_t row,
                                     std::uint32_t default_connections, std::uint32_t cap) {
    // Throws std::out_of_range when `row` is past the end, so the caller must pass a row that
    // exists.
    const SiteRuleRow& began = rows.at(row);
    return SiteRuleEditor{row, began.rule.site, site_rule_form(began, default_connections, cap), began};
}

std::optional<std::size_t> edited_row_now(const std::vector<SiteRuleRow>& rows,
                                          const SiteRuleEditor& editor) {
    if (!editor.row) return std::nullopt;
    // Without a kept row there is nothing to compare, so the position counts as long as it is in
    // range.
    if (!editor.began) return *editor.row < rows.size() ? editor.row : std::nullopt;
    // The old position is tried before the search because two rows can be equal: with rows A, A
    // and an edit of index 1, the search alone would land on index 0.
    if (*editor.row < rows.size() && rows[*editor.row] == *editor.began) return editor.row;
    const auto it = std::ranges::find(rows, *editor.began);
    if (it == rows.end()) return std::nullopt;
    return static_cast<std::size_t>(it - rows.begin());
}

std::vector<std::string> site_rule_cells(const SiteRuleRow& row) {
    const model::SiteRule& r = row.rule;
    std::vector<std::string> cells;
    cells.push_back(i18n::isolate_text(i18n::kLri, r.site));
    cells.push_back(row.connections ? i18n::format_count(*row.connections) : "");
    cells.push_back(r.user_agent.empty() ? "" : i18n::isolate_text(i18n::kLri, r.user_agent));
    cells.push_back(r.headers.empty() ? "" : i18n::format_count(r.headers.size()));
    cells.emplace_back(r.browser_like ? i18n::translate("Yes") : "");
    // An unset proxy gives a blank cell, while one set to an empty string means a direct
    // connection and is named as such.
    cells.push_back(!r.proxy           ? ""
                    : r.proxy->empty() ? std::string(i18n::translate("No proxy"))
                                       : i18n::isolate_text(i18n::kLri, *r.proxy));
    return cells;
}

bool same_site(std::string_view a, std::string_view b) {
    return platform::to_ascii_lower(platform::trim_unicode_space(a)) ==
           platform::to_ascii_lower(platform::trim_unicode_space(b));
}

std::vector<SiteRuleRow> site_rule_rows(const model::Settings& settings) {
    std::vector<SiteRuleRow> rows;
    // Takes the first match in list order: with a.com at 4 and A.com at 8, a rule for a.com shows
    // 4.
    const auto count_for = [&](std::string_view site) -> std::optional<std::uint32_t> {
        for (const auto& [name, count] : settings.conn_exceptions)
            if (same_site(name, site)) return count;
        return std::nullopt;
    };
    for (const model::SiteRule& rule : settings.site_rules) rows.push_back({rule, count_for(rule.site)});
    for (const auto& [name, count] : settings.conn_exceptions) {
        // Rows added by this loop are searched too, so of two exceptions for the same site only
        // the first becomes a row.
        if (std::ranges::any_of(rows, [&](const SiteRuleRow& r) { return same_site(r.rule.site, name); }))
            continue;
        SiteRuleRow row;
        row.rule.site = name;
        row.connections = count;
        rows.push_back(std::move(row));
    }
    return rows;
}

// A row goes to either list, to both, or to neither when it has no settings and no count. Both
// entries carry the same site text, by which site_rule_rows joins them again.
void apply_site_rule_rows(model::Settings& settings, const std::vector<SiteRuleRow>& rows) {
    settings.site_rules.clear();
    settings.conn_exceptions.clear();
    for (const SiteRuleRow& row : rows) {
        if (model::site_rule_has_settings(row.rule)) settings.site_rules.push_back(row.rule);
        if (row.connections) settings.conn_exceptions.emplace_back(row.rule.site, *row.connections);
    }
}

ConnectionForm site_rule_form(const SiteRuleRow& row, std::uint32_t default_connections, std::uint32_t cap) {
    ConnectionForm form;
    form.user_agent = row.rule.user_agent;
    form.headers = model::headers_text(row.rule.headers);
    form.connections = std::to_string(row.connections.value_or(default_connections));
    // The form shows the default as a number even when the row has no count. This flag keeps the
    // two apart, so that accept_site_rule doesn't store a shown default as the site's own count.
    form.own_connections = row.connections.has_value();
    form.proxy_mode = !row.rule.proxy           ? ProxyMode::AsInOptions
                      : row.rule.proxy->empty() ? ProxyMode::NoProxy
                                                : ProxyMode::ThisProxy;
    form.proxy = row.rule.proxy.value_or("");
    form.proxy_user = row.rule.proxy_user;
    form.proxy_password = row.rule.proxy_pass;
    form.browser_like = row.rule.browser_like;
    form.download_form = false;
    form.max_connections = cap;
    return form;
}

bool accept_site_rule(std::vector<SiteRuleRow>& rows, std::optional<std::size_t>& selected,
                      SiteRuleEditor& editor, std::uint32_t cap) {
    const std::string site(platform::trim_unicode_space(editor.site));
    if (auto message = refusal(rows, editor, site, cap)) {
        // A refusal changes the editor alone; the rows and the selection stay as they were.
        editor.site = site;
        editor.form.error = std::move(message);
        return false;
    }
    ConnectionForm form = editor.form;
    form.download_form = false;
    // Can be dereferenced because refusal has just passed the same fields with the same cap; both
    // clear download_form on their copy, and the two must stay alike.
    const CheckedConnectionSettings checked = *check_connection_fields(form, cap);
    SiteRuleRow row;
    row.rule.site = site;
    row.rule.user_agent = checked.user_agent.value_or("");
    row.rule.headers = checked.headers;
    row.rule.proxy = checked.proxy;
    // A login is kept only beside a proxy address; with the proxy unset or empty the row's user
    // and password stay blank.
    if (checked.proxy && !checked.proxy->empty()) {
        row.rule.proxy_user = checked.proxy_user;
        row.rule.proxy_pass = checked.proxy_password;
    }
    row.rule.browser_like = checked.browser_like;
    if (checked.own_connections) row.connections = checked.connections;
    // Looked up before the row is stored, while the list can still hold the row the edit began
    // from. Replacing leaves `selected` alone; appending moves it to the new last row.
    if (const std::optional<std::size_t> at = edited_row_now(rows, editor)) {
        rows[*at] = std::move(row);
    } else {
        rows.push_back(std::move(row));
        selected = rows.size() - 1;
    }
    return true;
}

}  // namespace kzo::app
