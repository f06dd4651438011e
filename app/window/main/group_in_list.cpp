#include "app/window/main/group_in_list.hpp"

#include <algorithm>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/find_file.hpp"
#include "app/window/main/window_showing.hpp"

namespace kzo::window {

void show_group_in_list(WindowModel& door, MainWindow& window, Ui& root,
                        const std::vector<std::uint64_t>& ids) {
    show_main_window(door, window, root);
    std::vector<std::uint64_t> left;
    for (std::uint64_t id : ids)
        if (door.find_item(id) != nullptr) left.push_back(id);
    if (left.empty()) return;
    const std::vector<std::uint64_t> shown = shown_download_ids(door);
    const bool hidden = std::ranges::any_of(
        left, [&](std::uint64_t id) { return std::ranges::find(shown, id) == shown.end(); });
    // The tree's own choice too: the layout writes it back to the settings every frame.
    if (hidden) {
        window.layout.view = model::ViewFilter{};
        door.change_settings([](model::Settings& s) { s.view = model::ViewFilter{}; });
    }
    // The first one scrolled to, then the whole group selected with it as the anchor.
    reveal_download_row(door, window.list, left.front());
    app::Selection& selection = door.selection();
    selection.selected = left;
    selection.focus = left.front();
    selection.anchor = left.front();
    selection.marquee_base.reset();
}

}  // namespace kzo::window
