#pragma once
// The connection settings panel: the User-Agent with its hint, the request headers one a line, the number
// of connections, the proxy choice with its address and, for a site rule, the proxy login and the
// browser-like box. It edits a ConnectionForm in place (any edit clears its error) and shows the form's
// error under its last row. Drawn on the window thread inside a dialog body; every rectangle is mirrored
// under right-to-left layout.

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// The panel at (x, y), its first row `top` points down, every control disabled unless `enabled`; the offset
// from y just below its last row.
float connection_settings_panel(Ui& ui, app::ConnectionForm& form, float x, float y, float top, bool enabled);

}  // namespace kzo::window
