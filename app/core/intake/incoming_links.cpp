#include "app/core/intake/incoming_links.hpp"

#include "app/core/app_core.hpp"
#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/api_actions.hpp"
#include "app/core/shutdown.hpp"
#include "platform/log.hpp"

namespace kzo::app {

namespace {
constexpr std::string_view kLogTarget = "kzo_app::intake";
}  // namespace

std::optional<std::string> take_incoming_links(AppCore& core, ipc::IpcRequest request) {
    if (request.exit) {
        run_command(core.command_context(), Command::plain(CommandKind::Exit));
        return std::nullopt;
    }
    // The window's steps (named windows, the video window, the link grabber, Download File Info) are not
    // taken here; without a window nothing else applies.
    if (!core.headless) return std::nullopt;
    if (request.start_queue) start_queue_downloads(core.command_context(), 0);
    if (!request.url) return std::nullopt;
    const std::string source = request_source(request);
    std::string answer = check_add_request(core, std::move(request));
    log::info(kLogTarget, "headless: added: " + answer + " (" + source + ")");
    return answer;
}

}  // namespace kzo::app
