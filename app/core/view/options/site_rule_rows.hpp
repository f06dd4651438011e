#pragma once
// The Site rules window's rows over the two settings lists it edits: each row a site rule with an optional
// connections count. Built from `site_rules` (each with the count of the first exception for the same site)
// then the exceptions no row names; written back as the rules that set something and the rows' counts; the
// rule editor's form of a row, and its OK, which checks the site and the form before it stores the row.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/commands/connection_fields.hpp"
#include "model/settings.hpp"

namespace kzo::app {

struct SiteRuleRow {
    model::SiteRule rule;
    std::optional<std::uint32_t> connections;
    bool operator==(const SiteRuleRow&) const = default;
};

// Both trimmed, ASCII letters without case.
bool same_site(std::string_view a, std::string_view b);

std::vector<SiteRuleRow> site_rule_rows(const model::Settings& settings);
// OK of the Site rules window: `site_rules` and `conn_exceptions` rebuilt in row order.
void apply_site_rule_rows(model::Settings& settings, const std::vector<SiteRuleRow>& rows);

// The editor's form of a row; `default_connections` shows when it has no count.
ConnectionForm site_rule_form(const SiteRuleRow& row, std::uint32_t default_connections, std::uint32_t cap);

struct SiteRuleEditor {
    std::optional<std::size_t> row;  // none: a new rule
    std::string site;
    ConnectionForm form;
    std::optional<SiteRuleRow> began;  // an edit: the row as it was when the edit began
    bool operator==(const SiteRuleEditor&) const = default;
};

// The count new rules and rules without one show: the Options window's connections text when it reads as
// a 32-bit number, else `max_connections`.
std::uint32_t site_rules_default_connections(std::string_view connections_text,
                                             std::uint32_t max_connections);
// New: an empty site and the form of an empty rule. Edit: the row's site and form, and the row kept.
SiteRuleEditor new_site_rule_editor(std::uint32_t default_connections, std::uint32_t cap);
SiteRuleEditor edit_site_rule_editor(const std::vector<SiteRuleRow>& rows, std::size_t row,
                                     std::uint32_t default_connections, std::uint32_t cap);
// Where an edit lands now: its position while that still holds the row it began from, else wherever that
// row has gone; none (append) when it is gone or for a new rule.
std::optional<std::size_t> edited_row_now(const std::vector<SiteRuleRow>& rows, const SiteRuleEditor& editor);
// The list's six cells: site, connections, User-Agent, headers, "Yes" for browser-like, proxy ("No proxy"
// for none); names and addresses isolated left to right.
std::vector<std::string> site_rule_cells(const SiteRuleRow& row);

// The editor's OK: the row stored (an edit where its row now is, a new one or an edit whose row is gone
// last and selected) and true, or false with the form's error set and the site text trimmed.
bool accept_site_rule(std::vector<SiteRuleRow>& rows, std::optional<std::size_t>& selected,
                      SiteRuleEditor& editor, std::uint32_t cap);

}  // namespace kzo::app
