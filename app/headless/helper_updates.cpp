#include "app/headless/helper_updates.hpp"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>

#include "app/core/debrid/debrid_jobs.hpp"
#include "engine/task/network_options.hpp"
#include "platform/log.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/update_state.hpp"

namespace kzo::headless {

namespace {
constexpr std::string_view kLogTarget = "kzo_app::helpers";
}

asio::awaitable<void> helpers_auto_update_task(tools::UpdateContext context,
                                               std::shared_ptr<app::HelperUpdateJob> job) {
    auto checking = tools::update_all_helpers(context);
    auto outcomes = co_await std::move(checking);
    for (const auto& [kind, outcome] : outcomes)
        log::info(kLogTarget, "helper update check: " + std::string(tools::state_key(kind)) + ": " +
                                  tools::outcome_debug_text(outcome));
    job->running.store(false);
}

std::shared_ptr<engine::LinkUnlocker> HeadlessServices::find_unlocker(const model::Settings& settings,
                                                                      const net::Url& address) {
    if (!settings.debrid_on) return nullptr;
    debrid_->refresh(settings, engine::download_options_from(settings, engine::published_adapter_binding()));
    return debrid_->find_unlocker(settings, address);
}

void HeadlessServices::remove_from_service_list(const std::string& url) {
    auto link = net::Url::parse(url);
    if (link && runtime_) runtime_->spawn(app::remove_from_service_list(*link, debrid_->accounts()));
}

std::optional<std::filesystem::path> HeadlessServices::helper_tools_folder() {
    return tools::tools_dir();
}

void HeadlessServices::start_helper_updates(const std::filesystem::path& tools,
                                            const model::Settings& settings,
                                            std::shared_ptr<app::HelperUpdateJob> job) {
    tools::UpdateContext context;
    context.runtime = runtime_.get();
    context.tools = tools;
    context.options = engine::download_options_from(settings, engine::published_adapter_binding());
    engine::set_user_agent(context.options, std::string(tools::kToolsUserAgent));
    context.sources = tools::release_sources_from_process();
    context.now = tools::read_unix_time();
    // One strand: the task's HTTP clients belong to the executor they were made on.
    asio::co_spawn(asio::make_strand(runtime_->executor()), helpers_auto_update_task(std::move(context), job),
                   [job](std::exception_ptr thrown) {
                       if (thrown)
                           log::warn(kLogTarget, "helper update check ended early: " +
                                                     platform::describe_exception(thrown));
                       job->running.store(false);
                   });
}

}  // namespace kzo::headless
