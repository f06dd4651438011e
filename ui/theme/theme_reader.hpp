#pragma once
// The key reader of theme texts: what a theme table's keys do to a theme (seeds, contrast, colour tables,
// sizes, controls, icons). Built-in themes and theme files share it. A bad entry never stops it: it adds
// one lower-case note that begins with its section and key, changes nothing, and reading goes on.
//
// Tables are visited in byte order of their keys; of a key given twice the last value counts.

#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "ui/theme/resolved_theme.hpp"

namespace kzo::ui::theme {

using Notes = std::vector<std::string>;

// "seeds": for the light and then the dark variant, the seeds start from the variant's palette; the shared
// entries, then those of the variant's own sub-table, are applied; a variant that took a seed is replaced
// by derive. Notes are added once each.
void apply_seeds(const json::Value& seeds, ResolvedTheme& theme, Notes& notes);
// The high-contrast rules on one variant: edges in the text colour, focus and thumbs in the accent,
// muted and disabled inks raised, hover fills tinted with the accent.
void apply_high_contrast(Palette& p);
// A "light", "dark", "colors" or "colours" table: roles, ramps (one colour or 13) and flags.
void apply_colour_table(std::string_view section, const json::Value& table, Palette& p, Notes& notes);
// "sizes": numbers from 0 to kMaxSize under the size keys.
void apply_sizes(const json::Value& sizes, ThemeSizes& out, Notes& notes);
// "controls": each entry names a control and one of its styles.
void apply_controls(const json::Value& controls, ControlStyles& out, Notes& notes);

// Everything a theme table says after its identity: "seeds" first, then "contrast", then every key in
// byte order ("colors", "colours", "controls", "dark", "icon-set", "icons", "light", "sizes"). The keys
// handled elsewhere ("name", "inherits", "icon-mono") are skipped; any other key is noted.
void apply_theme_table(const json::Value& table, ResolvedTheme& theme, Notes& notes);

// The table's members in byte order of the keys, of a repeated key the last.
json::Members sorted_members(const json::Value& table);
// The value under the key among such members, or null.
const json::Value* member_value(const json::Members& members, std::string_view key);

}  // namespace kzo::ui::theme
