#pragma once
// The first start's decision and the language rules of the welcome window, without drawing: what the first
// start asks (the language, the video helpers, the browser extension), the line it is logged with, and which
// language choice is sent on. The install the welcome window starts for a helper runs on the shared runtime
// and leaves its one result, the problem and its advice apart, in a slot the window reads.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/helpers/jobs.hpp"
#include "engine/request/options.hpp"
#include "model/settings.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::platform {
class Runtime;
}  // namespace kzo::platform

namespace kzo::app {

// What the first start asks, in this order.
struct Need {
    bool language = false;
    bool helpers = false;
    bool extension = false;
    bool operator==(const Need&) const = default;
};
bool any_need(const Need& need);
// "Need { language: true, helpers: false, extension: true }".
std::string need_debug_text(const Need& need);

// What the decision reads; the finders run only when asked, in the order the rule needs them.
struct FirstStartContext {
    bool language_asked = false;
    bool helpers_asked = false;
    bool extension_offered = false;
    std::optional<std::filesystem::path> tools;  // none: the tools folder cannot be found
    std::function<bool(const std::filesystem::path&)> has_ytdlp;
    std::function<bool(const std::filesystem::path&)> has_ffmpeg;
    std::function<bool()> extension_step_needed;
};
// Nothing when both questions were asked already; else the flags: the language unless asked, the helpers
// unless asked or without a tools folder when yt-dlp or (after it) ffmpeg is missing, the extension when it
// was not offered in this run and its own rule wants it.
std::optional<Need> first_start_need(const FirstStartContext& context);

// The first start's answer the welcome window is built from.
struct FirstStart {
    std::optional<Need> need;  // none: nothing to ask
    std::optional<std::filesystem::path> tools;
};

// The decision for this program: the settings, the tools folder and its helpers as the finders see them,
// and the extension when the browser integration is on, not refused for good, the copy is not portable and
// no extension was ever seen; logged as "first start's setup: Need { ... }" when something is asked.
FirstStart decide_first_start(const model::Settings& settings, bool portable, bool extension_offered);

// A present code that names the language in effect anyway becomes none: the setting keeps following the
// system's language.
std::optional<std::string> language_to_send(std::optional<std::string> code, std::string_view current);
// Whether a picked language is another than the one reported last (a present code differs from none).
bool language_changed(const std::optional<std::string>& picked, const std::optional<std::string>& reported);

using SetupInstallSlot = ResultSlot<std::expected<void, InstallFailure>>;
// The welcome window's install of one helper over `options` (the downloads' options of the core's network
// record), started on the runtime; false when none could start (no tools folder or no runtime).
bool start_setup_install(platform::Runtime* runtime, engine::DownloadOptions options, tools::ToolKind kind,
                         std::shared_ptr<SetupInstallSlot> slot);

}  // namespace kzo::app
