#pragma once
// The Site rules window and its rule editor. The list shows the working rows (one per site, the order of
// precedence) with New, Edit, Delete and the two moves; New and Edit open the editor, a second window, and
// while it is open the list's buttons, OK and Cancel do nothing. The editor edits one row's site and its
// connection settings; the host checks its OK (app/core/options/site_rule_rows) before the row enters the
// list, and the list's OK writes the rows into the working copy's two lists.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/lists/row_list.hpp"

namespace kzo::window {

inline constexpr Vec2 kSiteRulesDialogSize{640, 316};
inline constexpr Vec2 kSiteRuleEditorSize{460, 390};

// The pair's state, kept in the Options window's request from frame to frame.
struct SiteRulesWindow {
    std::vector<app::SiteRuleRow> rows;
    RowListState list;
    std::optional<app::SiteRuleEditor> editor;
    std::uint32_t default_connections = 0;  // the count a new rule's form shows
    std::uint32_t cap = 32;                 // 128 with many connections on
    bool operator==(const SiteRulesWindow&) const = default;
};

// "Site rules": answers None while the editor is open, whatever was pressed.
DialogAnswer site_rules_dialog(Ui& ui, SiteRulesWindow& s, Vec2 o);
// "New site rule" / "Edit site rule": the site and the connection settings panel; OK always enabled.
DialogAnswer site_rule_editor(Ui& ui, std::string& site, app::ConnectionForm& form, std::uint32_t cap,
                              Vec2 o);

}  // namespace kzo::window
