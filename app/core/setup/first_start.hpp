#pragma once
// The first start's decision over this program's settings, tools folder and helpers (its rule and the
// language rules are the view layer's). The install the welcome window starts for a helper runs on the
// shared runtime and leaves its one result, the problem and its advice apart, in a slot the window reads.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/helpers/jobs.hpp"
#include "app/core/view/setup/first_start_need.hpp"
#include "engine/request/options.hpp"
#include "model/settings.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::app {

// The decision for this program: the settings, the tools folder and its helpers as the finders see them,
// and the extension when the browser integration is on, not refused for good, the copy is not portable and
// no extension was ever seen; logged as "first start's setup: Need { ... }" when something is asked.
FirstStart decide_first_start(const model::Settings& settings, bool portable, bool extension_offered);

using SetupInstallSlot = ResultSlot<std::expected<void, InstallFailure>>;
// The welcome window's install of one helper over `options` (the downloads' options of the core's network
// record), started on the runtime; false when none could start (no tools folder or no runtime).
bool start_setup_install(platform::Runtime* runtime, engine::DownloadOptions options, tools::ToolKind kind,
                         std::shared_ptr<SetupInstallSlot> slot);

}  // namespace kzo::app
