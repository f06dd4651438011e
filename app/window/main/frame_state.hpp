#pragma once
// What the main window's frame keeps between frames: the zoom it last saw, the window's placement and
// visibility, the first-frame report and the secondary windows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/files_exist_window.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "app/window/main/drops/clipboard_offers.hpp"
#include "app/window/main/launcher_progress.hpp"
#include "app/window/main/looks/look_follow.hpp"
#include "app/window/main/names/named_state.hpp"
#include "app/window/main/settled_trim.hpp"
#include "app/window/main/tray/main_tray.hpp"
#include "platform/runtime/owned_threads.hpp"

namespace kzo::window {

struct FrameState {
    std::optional<float> last_zoom;
    bool window_fitted = false;
    std::string told_language;
    bool maximized = false;
    // Hidden to the tray (or by a hidden start) until shown again.
    bool hidden = false;
    bool quitting = false;
    // Frames that ask for the window to come forward (a second start, Show main window).
    bool raise_wanted = false;
    bool was_focused = false;  // the main window had the focus in the last frame
    // Show main window was asked for by a command; the next frame shows it.
    bool show_wanted = false;
    bool first_frame_reported = false;
    // The start's freed memory, given back a little after the first frame.
    SettledTrim settled_trim;
    // The notification-area icon shows: closing and minimising may hide the window there.
    bool tray_icon_shown = false;
    MainTray tray;
    WindowsState windows;
    // What windows opened by name asked of windows not drawn yet.
    NamedWindowState named;
    // The "Files already there" question, open while present.
    std::optional<ExistingFilesRequest> existing_files;
    // The progress on the launcher icon, and the bus it goes out on (opened by the first frame).
    LauncherProgress launcher;
    std::unique_ptr<LauncherEntry> launcher_entry;
    LookFollow look;
    // The clipboard watcher and the copied links that wait for the user.
    ClipboardOffers clipboard;
    // The raises still asking the window manager ("bring forward"); last, so joined first as the frame goes.
    std::unique_ptr<platform::OwnedThreads> raises = std::make_unique<platform::OwnedThreads>();
};

}  // namespace kzo::window
