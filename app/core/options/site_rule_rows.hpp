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

#include "app/core/commands/connection_fields.hpp"
#include "app/model/settings.hpp"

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
    bool operator==(const SiteRuleEditor&) const = default;
};

// The editor's OK: the row stored (a new one last and selected) and true, or false with the form's error
// set and the site text trimmed.
bool accept_site_rule(std::vector<SiteRuleRow>& rows, std::optional<std::size_t>& selected,
                      SiteRuleEditor& editor, std::uint32_t cap);

}  // namespace kzo::app
