#pragma once
// A download's "File Properties" window (id "properties-<id>") and the "Connection settings" window it
// opens ("properties-request-<id>"). The first shows the download's facts and edits what may still change:
// the save folder (Move), the address, the description, the referer, a login, the debrid routing and, in the
// second window, the download's own connection settings. Nothing reaches the download while the windows are
// open: the connection window's OK only keeps its checked settings in the properties window, and the
// properties window's OK hands one change record to the door. Several downloads may have theirs open; their
// states live in the context's memory in opening order, and the changes of one frame are applied in that
// order. A download that leaves the list closes its windows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/commands.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr float kPropertiesWidth = 477;   // pt
inline constexpr float kPropertiesHeight = 420;  // pt
inline constexpr float kConnectionWidth = 460;   // pt
inline constexpr float kConnectionHeight = 284;  // pt

// One open properties window.
struct PropertiesWindowState {
    app::PropertiesForm form;
    bool address_refused = false;  // OK refused the address: said in place of the Result line as it draws
    std::optional<app::ConnectionForm> connection;  // while the Connection settings window is open
    bool files_requested = false;
    bool connection_requested = false;
    bool open_requested = false;
};

PropertiesWindowState properties_window_state(const model::Item& item, const std::optional<app::Login>& login,
                                              const app::RunFacts& run);

// The window ids of a download's two windows.
std::string properties_window_key(std::uint64_t id);
std::string connection_window_key(std::uint64_t id);

// What the body shows of the running program.
struct PropertiesView {
    bool running = false;
    app::RunFacts run;
    std::optional<std::string> debrid_service;  // the signed-in service that would unlock the address
    geo::GeoLoader* countries = nullptr;        // the door's country table; none: no place is shown
};

enum class PropertiesAnswer : std::uint8_t { StillOpen, Accepted, Cancelled };

// One frame of the properties body at the content rectangle's corner.
PropertiesAnswer properties_dialog(Ui& ui, PropertiesWindowState& state, Rect content,
                                   const model::Item& item, const PropertiesView& view);
// One frame of the connection settings body; `enabled` while the download does not run.
PropertiesAnswer connection_dialog(Ui& ui, app::ConnectionForm& form, Rect content, bool enabled);

// The connection window's form made afresh from the window's settings, with the count the settings give the
// download's address.
void open_connection_window(PropertiesWindowState& state, const model::Item& item,
                            const model::Settings& settings);

// The windows' step of the main window's frame: the Properties requests open (or bring forward) windows,
// each open window is drawn, and the changes of its OK are handed to the door in opening order.
void properties_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window
