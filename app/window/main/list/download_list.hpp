#pragma once
// The download list: header, rows, filters, scrolling and the gestures on them, drawn every frame. It
// changes only its own view state; what the user asked for comes back in a ListOutcome for the caller.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/list_gestures.hpp"
#include "app/window/main/list/list_row.hpp"
#include "model/item.hpp"
#include "ui/core/geometry.hpp"
#include "ui/core/ui.hpp"

namespace kzo::window {

struct RowMenuRequest {
    std::optional<std::size_t> row;  // none: a click in the empty part of the list
    Vec2 position;
};

struct ListOutcome {
    std::optional<std::size_t> double_clicked;
    std::optional<std::size_t> drag_out;
    bool open_focus = false;        // plain Enter
    bool properties_focus = false;  // Alt+Enter
    std::optional<std::size_t> focus;
    std::optional<RowMenuRequest> menu;
    std::optional<app::SelectAction> select;
    Rect rows_rect;
    std::optional<Vec2> header_menu;
    bool sort_changed = false;
};

ListOutcome download_list(Ui& ui, Rect rect, app::ListView& view, ListGestures& gestures,
                          std::span<const ListRow> rows, std::span<const bool> selected,
                          std::optional<std::size_t> focus, std::span<const std::uint64_t> visible_ids,
                          std::span<const model::Item> items);
// The same over rows made on demand: only the rows painted, exposed, searched or measured are asked for.
ListOutcome download_list(Ui& ui, Rect rect, app::ListView& view, ListGestures& gestures, RowSource& rows,
                          std::span<const bool> selected, std::optional<std::size_t> focus,
                          std::span<const std::uint64_t> visible_ids, std::span<const model::Item> items);

}  // namespace kzo::window
