#pragma once
// The Options window's OK: the edited copy and the typed numbers become a finished record, only the keys the
// user changed reach the live settings (a key changed elsewhere meanwhile keeps its live value), and the few
// changes that act outside the record are applied at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/ports/app_face.hpp"
#include "app/core/ports/core_ports.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "app/core/setup/startup_entry.hpp"
#include "app/core/view/links/cnl_intake.hpp"
#include "app/core/view/list/list_state.hpp"
#include "app/core/view/options/options_copy.hpp"
#include "engine/task/network_options.hpp"
#include "model/settings.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::app {

// What confirmed settings change beyond the record; the references outlive it.
struct SettingsTargets {
    ListState& list;  // the settings are saved with it
    const std::shared_ptr<const model::Settings>& settings;
    engine::NetworkContext& network;  // the connection choices derived from `settings`
    // Makes the settings the snapshot, with what their changes need beyond the record (the object's step).
    std::function<void(model::Settings)> swap_settings;
    const CorePorts& ports;  // the remote control, Click'n'Load and the proxy script
    const std::shared_ptr<platform::Runtime>& runtime;
    bool portable;  // a portable copy never writes the startup entry
    const StartupPlace& startup_place;
    bool cnl_hold_off;  // Click'n'Load stays stopped whatever the settings say
    PendingCnl& pending_cnl;
    CnlIntakeState& cnl;
    std::optional<Notice>& pending_notice;  // the notice the next tick shows
};

// The edited copy with the typed numbers read into it; a field that does not read falls back as each key's
// rule says (`snapshot` is the copy taken when the window opened).
model::Settings settings_from_options(const model::Settings& edited, const model::Settings& snapshot,
                                      const OptionsTexts& texts);

// Replaces the live settings with `merged` and applies what acts outside the record: categories, the startup
// entry, the remote control, Click'n'Load, the proxy script, the speed limits; the list is marked for saving.
void apply_confirmed_settings(const SettingsTargets& to, model::Settings merged);

// The next start's renderer (llvmpipe when `software`): the markers of earlier attempts go, so a renderer
// that failed before is tried again, and the choice is kept in the settings.
void set_next_start_renderer(const model::Settings& live,
                             const std::function<void(model::Settings)>& swap_settings,
                             model::RendererKind kind, bool software);

// The whole OK: build, merge over the live settings, apply.
void confirm_options(const SettingsTargets& to, const model::Settings& snapshot,
                     const model::Settings& edited, const OptionsTexts& texts);

}  // namespace kzo::app
