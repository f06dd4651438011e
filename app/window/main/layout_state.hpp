#pragma once
// What the main window's layout keeps between frames: the focus zones, the open menu and the Alt key, the
// toolbar's keyboard index, the tree's view and branches, the list's view state and the one context menu.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/core/view/commands.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/drops/drop_target_window.hpp"
#include "app/window/main/drops/drops.hpp"
#include "app/window/main/drops/file_results.hpp"
#include "app/window/main/list/filter_texts_ahead.hpp"
#include "app/window/main/list/row_cache.hpp"
#include "model/column_layout.hpp"
#include "model/settings.hpp"
#include "ui/core/geometry.hpp"

namespace kzo::window {

// The five zones that take the arrow keys; Tab walks them in this order.
enum class FocusZone : std::uint8_t { Toolbar, Tree, List, Preview, MenuBar };

// What a context menu is for.
struct ContextTarget {
    enum class Kind : std::uint8_t { Header, ListRow, TorrentButton, QueueButton, TreeRow, DropTarget };
    Kind kind = Kind::ListRow;
    std::optional<std::uint64_t> download;      // ListRow: the row under the pointer
    bool starting = true;                       // QueueButton: the start or the stop menu
    std::optional<model::ViewFilter> tree_key;  // TreeRow: none for the Queues folder
};

struct ContextMenuState {
    ContextTarget target;
    Vec2 anchor;
    std::uint64_t epoch = 0;
};

// The command a frame ends with: the last choice wins.
struct PendingCommand {
    app::Command command;
    std::optional<std::uint64_t> target;
};

// The preview pane's body: the download it showed last, its scroll offset and last content height.
struct PreviewState {
    std::optional<std::uint64_t> shown;
    float scroll = 0, content_height = 0;
};

struct LayoutState {
    // At most one zone has the keys.
    std::optional<FocusZone> zone;
    std::optional<std::size_t> open_menu;  // the menu-bar title whose drop-down is open
    std::size_t menubar_index = 0;         // the title the arrows are on while the menu bar has the keys
    bool alt_held = false, alt_tap_pending = false;
    std::size_t toolbar_index = 0;

    std::optional<ContextMenuState> context_menu;
    std::uint64_t context_menu_epoch = 0;

    // The tree: read from the settings on the first frame, written back when they differ. A choice the
    // settings got from elsewhere since (a search, "Show in list", a browser's request) is taken up.
    bool tree_loaded = false;
    bool show_categories = true;
    std::array<bool, 4> branches{true, false, false, false};
    model::ViewFilter view;
    model::ViewFilter stored_view;  // the choice last read from or written to the settings
    std::optional<model::ViewFilter> previous_view;
    std::size_t tree_row_widgets = 0;  // the tree's rows last drawn: their widgets belong to the tree's zone

    // The list's saved half, read from the list's layout on the first frame; filters live only here.

    // The list's shown ids and formatted rows, kept by a generation: a pass formats only the rows it paints.
    // The tick moves on with every pass while downloads run (their snapshots change their rows and live
    // sorts); the count of changes in the number running marks every row's limiter text.
    RowCache rows;
    // The whole list's sorted orders, while the sort and filters follow no snapshot.
    app::SortedOrders rows_orders;
    app::KeptFilter rows_filter;
    // The formatted columns' lowered texts for the filters, made ahead off this thread after a change.
    FilterTextsAhead rows_ahead;
    std::uint64_t rows_tick = 0;
    std::uint64_t rows_tasks_changed = 0;
    std::size_t rows_tasks = 0;
    // How often the shown ids were built; the selected flags of the shown rows, kept until the selection or
    // the shown ids change (made every pass, they walked all 100,000 ids).
    std::uint64_t rows_ids_built = 0;
    std::vector<char> selected_flags;
    std::vector<std::uint64_t> selected_flags_of;
    std::optional<std::uint64_t> selected_flags_ids;

    PreviewState preview;

    // List imports being read; their links go to the link grabber.
    std::vector<PendingImport> imports;

    // The main window's drop target, and whether it reports an accepted drag over the window.
    DropTargetSlot drop_target;
    bool drop_hover = false;
    // The floating drop target, while it is shown.
    std::optional<DropTargetWindow> drop_window;

    std::optional<PendingCommand> pending;
};

}  // namespace kzo::window
