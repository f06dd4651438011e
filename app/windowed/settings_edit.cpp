#include "app/windowed/settings_edit.hpp"

#include "app/core/app_core.hpp"
#include "app/core/settings/settings_apply.hpp"
#include "app/window/base/window_namespace.hpp"
#include "model/settings_file/settings_merge.hpp"

namespace kzo::window {

void edit_core_settings(app::AppCore& core, const std::function<void(model::Settings&)>& edit) {
    const model::Settings snapshot = *core.settings;
    model::Settings edited = snapshot;
    edit(edited);
    // The merge the Options window's OK uses; what acts outside the record (the remote control, Click'n'Load,
    // the proxy script) is the Options window's to restart, not every window setting's.
    app::swap_settings(core, model::merge_edited_settings(*core.settings, snapshot, edited));
}

}  // namespace kzo::window
