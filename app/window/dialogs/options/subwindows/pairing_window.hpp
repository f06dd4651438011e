#pragma once
// "Pair a device": what a phone needs to pair with the remote control, read from the server every frame: a
// QR code of the remote control's address with the code in it, the address to copy, the code in large
// digits with the time it still works, then the paired device's name; or only that the remote control
// cannot be reached. "New code" asks the door for a code made off the window thread.

#include <functional>
#include <memory>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/subwindow_bodies.hpp"

namespace kzo::window {

inline constexpr Vec2 kPairingSize{360, 420};

// Asks for a new code (the door's, off the window thread); the job making it.
using NewPairingCode = std::function<std::shared_ptr<app::PairingCodeJob>()>;

// One frame over `view`; `job` is the code being made (replaced by "New code"). Keep open, OK (paired and
// done: Done, Enter or Escape) or Cancel (Close or Escape while waiting).
SubwindowAnswer pairing_dialog(Ui& ui, const app::PairingWindowView& view,
                               std::shared_ptr<app::PairingCodeJob>& job, Vec2 o,
                               const NewPairingCode& new_code);

}  // namespace kzo::window
