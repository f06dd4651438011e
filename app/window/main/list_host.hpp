#pragma once
// The host of the download list: the rows of the current view after the column filters, the list placed
// between the tree and the preview pane, what its report asks for, the empty states, the header and list
// context menus, and the status strip along the bottom.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/layout_frame.hpp"
#include "app/window/main/list/list_row.hpp"
#include "app/window/main/main_menus.hpp"

namespace kzo::window {

struct ShownRows {
    std::vector<std::uint64_t> ids;
    std::vector<ListRow> rows;
};

// The extension after the last ".", lower case; empty without one.
std::string file_extension(std::string_view name);
// A finished torrent shows as sharing while its run or its live side has peers or sends; a run in an
// after-step (`facts`: verifying, merging) shows as checking.
StatusIconKind status_icon_kind(const model::Item& item, const app::LiveRow* live,
                                const app::ItemRuntime& run, const app::RunFacts& facts);
ShownRows list_rows(const WindowModel& door, const LayoutState& state);
// The selection narrowed to the shown ids, in display order; untouched while a rubber band runs.
void prune_selection(app::Selection& selection, std::span<const std::uint64_t> shown);

struct EmptyState {
    std::string_view title, text, button;
    app::Command command;
};
EmptyState empty_state(const WindowModel& door, const LayoutState& state);

// Between the tree (its left offset from the window's left) and the preview pane (its left edge or none).
void host_download_list(LayoutFrame& f, float left_offset, std::optional<float> preview_left, float top);
void draw_status_strip(LayoutFrame& f);
// "{n} downloads   {m} selected" and the right-hand parts, as the strip joins them.
std::string status_strip_left(std::size_t shown, std::size_t selected);
// "{count}, {speed}" over the downloads whose transfer runs, with their speeds as the door reads them now
// (the status strip's and the tray tooltip's); none when nothing runs.
std::optional<std::string> downloading_text(const WindowModel& door);

MainMenu header_menu(const app::ListView& view);
MainMenu list_menu(const WindowModel& door, const LayoutState& state, std::optional<std::uint64_t> row);

}  // namespace kzo::window
