#pragma once
// The categories and queues tree left of the list: three branches with counts (all, unfinished, finished),
// each with the categories under it, and the queues. It chooses which downloads the list shows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/layout_frame.hpp"
#include "app/window/main/main_menus.hpp"

namespace kzo::window {

struct TreeRow {
    std::optional<std::uint64_t> count;
    std::string_view icon;           // the theme's icon id
    std::string_view classic;        // the built-in picture where the theme has no icons
    std::string_view classic_badge;  // drawn small over the built-in picture; empty: none
    std::string label;  // English for the branches and built-in categories, the user's text otherwise
    int depth = 0;
    bool badge = false;  // the theme's check badge: Finished, a synchronized queue
    bool selected = false;
    int expander = 2;                      // 0 collapsed, 1 open, 2 none
    std::optional<model::ViewFilter> key;  // none: the Queues folder
    int branch = 0;                        // 1 ... 4: the branch flag its expander flips
};

bool view_matches(const WindowModel& door, const model::ViewFilter& view, const model::Item& item);
std::vector<TreeRow> tree_rows(const WindowModel& door, const LayoutState& state);

// The width the pane shows in a window that wide before the user opens or closes a branch: the width the
// user dragged it to, else its widest entry's.
float categories_pane_width(Context& ctx, const WindowModel& door, float window_width);

// Draws the pane from below the toolbar to above the status strip; the list starts at left + 6 + the
// width returned + 4 (0 while the categories are hidden).
float draw_categories_tree(LayoutFrame& f, float pane_top);

// The tree's context menu for its target.
MainMenu tree_menu(const WindowModel& door, const ContextTarget& target);

}  // namespace kzo::window
