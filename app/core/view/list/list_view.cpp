/*
 * Converts between the column layout saved with the list and the view the window works on. The
 * saved layout first passes through model::apply_saved_layout, so the default view is the view of
 * no layout at all; the way back leaves the filters out.
 */
#include "app/core/view/list/list_view.hpp"

#include <algorithm>

namespace kzo::app {

bool ListView::any_filter_set() const {
    return std::any_of(filters.begin(), filters.end(), [](const ColumnFilter& f) { return f.is_set(); });
}

ListView list_view_from_layout(const std::optional<model::Layout>& saved) {
    model::Layout layout = model::apply_saved_layout(saved);
    ListView view;
    view.order = layout.order;
    for (std::size_t i = 0; i < kColumns; ++i) {
        // Widths or visibility flags missing at the end give default widths and shown columns.
        view.widths[i] = i < layout.widths.size() ? layout.widths[i] : model::kDefaultColumnWidths[i];
        view.visible[i] = i < layout.visible.size() ? layout.visible[i] : true;
    }
    // A sort on an unknown column is dropped, which means order of addition.
    if (layout.sort && layout.sort->first < kColumns)
        view.sort = SortSpec{layout.sort->first, layout.sort->second};
    view.status_fits = layout.status_fits.value_or(true);
    return view;
}

ListView default_list_view() {
    return list_view_from_layout(std::nullopt);
}

model::Layout layout_from_view(const ListView& view) {
    model::Layout layout;
    layout.order = view.order;
    layout.widths.assign(view.widths.begin(), view.widths.end());
    layout.visible.assign(view.visible.begin(), view.visible.end());
    if (view.sort)
        layout.sort = std::pair{static_cast<std::uint32_t>(view.sort->column), view.sort->ascending};
    layout.status_fits = view.status_fits;
    return layout;
}

}  // namespace kzo::app
