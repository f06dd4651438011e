#pragma once
// What the window reads of the desktop: whether the user is busy, so the program's own pop-ups wait, and
// what it asks of the desktop, and the renderers it draws with, Mesa's software one among them, the
// failures the next start remembers and the restart after a lost device, and the tray's menu.

#include "app/core/view/desktop/busy_state.hpp"
#include "app/core/view/desktop/desktop_asks.hpp"
#include "app/core/view/desktop/lost_device.hpp"
#include "app/core/view/desktop/renderer_failures.hpp"
#include "app/core/view/desktop/renderer_records.hpp"
#include "app/core/view/desktop/software_renderer.hpp"
#include "app/core/view/desktop/tray_menu.hpp"
