/*
 * Carries out the commands that act on the list's view, by writing straight into the view the door
 * hands out, and passes Find next on to the search or to its window. Payloads are checked before
 * use: one of the wrong type or with a column out of range leaves the view untouched. Kinds it
 * does not know are ignored.
 */
#include "app/window/main/list/list_commands.hpp"

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/find_file.hpp"

namespace kzo::window {

using K = app::CommandKind;

void run_list_command(WindowModel& door, ListGestures& list, const app::Command& command) {
    app::ListView& view = door.list_view();
    switch (command.kind) {
        case K::Arrange: {
            // Two levels of absence: a null pointer means the payload has another type, while an
            // empty optional is a valid request to clear the sort. A column given here always
            // starts ascending.
            const auto* column = std::get_if<std::optional<std::size_t>>(&command.payload);
            if (column == nullptr || (*column && **column >= app::kColumns)) return;
            view.sort = *column ? std::optional<app::SortSpec>(app::SortSpec{**column, true}) : std::nullopt;
            break;
        }
        case K::ToggleColumn: {
            const auto* column = std::get_if<std::size_t>(&command.payload);
            if (column == nullptr || *column >= app::kColumns) return;
            view.visible[*column] = !view.visible[*column];
            break;
        }
        case K::ResetColumns: {
            // The sort and the filters stay.
            const app::ListView fresh = app::default_list_view();
            view.order = fresh.order;
            view.widths = fresh.widths;
            view.visible = fresh.visible;
            view.status_fits = fresh.status_fits;
            break;
        }
        case K::ClearFilters:
            view.filters = {};
            break;
        case K::FindNext:
            // A search kept from before runs again without asking.
            if (list.last_search)
                find_next(door, list, *list.last_search);
            else
                door.request_window({app::WindowKind::Find});
            break;
        default:
            break;
    }
}

void store_list_layout(WindowModel& door) {
    door.store_layout();
}

}  // namespace kzo::window
