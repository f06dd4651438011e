#pragma once
// The headless server's side of the helper updates: the tools folder and the automatic update task, which
// puts staged versions in use, checks every own helper copy that is due and logs each outcome.

#include <asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/core/intake/update_schedule.hpp"
#include "app/core/ports/app_services.hpp"
#include "platform/runtime.hpp"
#include "tools/helpers/autoupdate.hpp"

namespace kzo::headless {

asio::awaitable<void> helpers_auto_update_task(tools::UpdateContext context,
                                               std::shared_ptr<app::HelperUpdateJob> job);

class HeadlessServices : public app::AppServices {
  public:
    explicit HeadlessServices(std::shared_ptr<platform::Runtime> runtime) : runtime_(std::move(runtime)) {}
    std::optional<std::filesystem::path> helper_tools_folder() override;
    void start_helper_updates(const std::filesystem::path& tools, const model::Settings& settings,
                              std::shared_ptr<app::HelperUpdateJob> job) override;

  private:
    std::shared_ptr<platform::Runtime> runtime_;
};

}  // namespace kzo::headless
