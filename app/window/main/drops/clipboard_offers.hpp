#pragma once
// Copied links offered for download: the main window's frame keeps the clipboard watcher's switch on the
// option "Offer to download links copied to the clipboard", starts the watcher the first time the option
// is on (once per run, on the window's own X display), and hands each newly copied link to the intake.
// While the popup hold keeps windows back (the user is away), links wait and go in once the user is back.

#include <memory>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/popup_hold.hpp"
#include "ui/core/context.hpp"

namespace kzo::ui {
namespace x11 {
class ClipboardWatcher;
}
}  // namespace kzo::ui

namespace kzo::window {

struct ClipboardOffers {
    std::shared_ptr<x11::ClipboardWatcher> watcher;
    std::vector<std::string> waiting;
};

// Once a frame on the window thread.
void follow_clipboard(WindowModel& door, ClipboardOffers& offers, const PopupHold& hold, Context& ctx);

}  // namespace kzo::window
