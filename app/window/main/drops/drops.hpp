#pragma once
// What is dropped on the main window: the window's drop target (an XDND proxy of our own, so addresses
// arrive as they were dragged) and the sorting of the dropped items: lists of addresses are imported,
// single links, magnet links and .torrent files go to the intake, several links to the link grabber, the
// rest earns a notice.
//
// The frame calls, once a frame: register_drop_target for the main window, then handle_dropped_items with
// what it returned when that is not empty.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/core/context.hpp"
#include "ui/core/input.hpp"
#include "ui/platform/xdnd_target.hpp"

namespace kzo::window {

struct PendingImport;

struct DropTargetSlot {
    std::unique_ptr<XdndDropTarget> target;
    unsigned long window = 0;
};

// Registers the window once it has a native window (retried each frame until then) and returns the items
// dropped since the last call; keeps the layout's drag-over highlight.
std::vector<std::string> register_drop_target(DropTargetSlot& slot, bool& hover, Context& ctx,
                                              ViewportId window);
// What a source that passed our drop target by (sending to the window itself, not to its XdndProxy) left
// with the toolkit's own receiver: its decoded items, taken rather than lost.
std::vector<std::string> toolkit_dropped_items(const FrameInput& input);
void handle_dropped_items(WindowModel& door, std::vector<PendingImport>& imports,
                          const std::vector<std::string>& items);
// A paste on the list (Ctrl+V with no text box focused): one link goes to the intake, several to the link
// grabber as "Pasted"; a text without links earns a notice.
void handle_pasted_text(WindowModel& door, std::string_view text);

}  // namespace kzo::window
