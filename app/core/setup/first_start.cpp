#include "app/core/setup/first_start.hpp"

#include "app/core/setup/extension_status.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/strand.hpp>

#include <utility>

#include "ipc/browser_integration.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/helpers/finders.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::setup";

std::string_view flag(bool on) {
    return on ? "true" : "false";
}

bool helpers_missing(const FirstStartContext& c) {
    if (c.helpers_asked || !c.tools) return false;
    if (!c.has_ytdlp || !c.has_ytdlp(*c.tools)) return true;
    return !c.has_ffmpeg || !c.has_ffmpeg(*c.tools);
}

}  // namespace

bool any_need(const Need& need) {
    return need.language || need.helpers || need.extension;
}

std::string need_debug_text(const Need& need) {
    std::string out = "Need { language: ";
    out += flag(need.language);
    out += ", helpers: ";
    out += flag(need.helpers);
    out += ", extension: ";
    out += flag(need.extension);
    out += " }";
    return out;
}

std::optional<Need> first_start_need(const FirstStartContext& c) {
    if (c.language_asked && c.helpers_asked) return std::nullopt;
    Need need;
    need.language = !c.language_asked;
    need.helpers = helpers_missing(c);
    need.extension = !c.extension_offered && c.extension_step_needed && c.extension_step_needed();
    return need;
}

FirstStart decide_first_start(const model::Settings& settings, bool portable, bool extension_offered) {
    FirstStartContext c;
    c.language_asked = settings.language_asked;
    c.helpers_asked = settings.helpers_asked;
    c.extension_offered = extension_offered;
    c.tools = tools::tools_dir();
    c.has_ytdlp = [](const std::filesystem::path& t) {
        return tools::find_helper(t, tools::ToolKind::YtDlp).has_value();
    };
    c.has_ffmpeg = [](const std::filesystem::path& t) {
        return tools::find_helper(t, tools::ToolKind::Ffmpeg).has_value();
    };
    // The browser integration's own rule: on, not refused for good, not a portable copy, never connected.
    c.extension_step_needed = [&] {
        return extension_step_needed(ExtensionStepFacts{
            settings.extension_never_ask, settings.advanced_integration, portable, ipc::extension_seen()});
    };
    FirstStart out{first_start_need(c), c.tools};
    if (out.need) log::info(kLogTarget, "first start's setup: " + need_debug_text(*out.need));
    return out;
}

std::optional<std::string> language_to_send(std::optional<std::string> code, std::string_view current) {
    if (code && *code == current) return std::nullopt;
    return code;
}

bool language_changed(const std::optional<std::string>& picked, const std::optional<std::string>& reported) {
    return picked != reported;
}

bool start_setup_install(platform::Runtime* runtime, engine::DownloadOptions options, tools::ToolKind kind,
                         std::shared_ptr<SetupInstallSlot> slot) {
    std::optional<tools::InstallContext> install = window_install_context(runtime, std::move(options));
    if (!install) return false;
    tools::UpdateContext context;
    context.runtime = install->runtime;
    context.tools = std::move(install->tools);
    context.options = std::move(install->options);
    context.sources = std::move(install->sources);
    log::info(kLogTarget, "setup: installing " + std::string(helper_short_name(kind)));
    asio::co_spawn(asio::make_strand(runtime->executor()),
                   setup_install_task(std::move(context), kind, std::move(slot)), asio::detached);
    return true;
}

}  // namespace kzo::app
