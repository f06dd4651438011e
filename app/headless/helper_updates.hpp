#pragma once
// The headless server's side of the helper updates: the tools folder and the automatic update task, which
// puts staged versions in use, checks every own helper copy that is due and logs each outcome.

#include <asio/awaitable.hpp>

#include <filesystem>
#include <memory>
#include <optional>

#include "app/core/debrid/debrid_run.hpp"
#include "app/core/intake/update_schedule.hpp"
#include "app/core/ports/app_services.hpp"
#include "app/core/remote_link.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "platform/runtime.hpp"
#include "tools/helpers/autoupdate.hpp"

namespace kzo::headless {

asio::awaitable<void> helpers_auto_update_task(tools::UpdateContext context,
                                               std::shared_ptr<app::HelperUpdateJob> job);

// The headless server's services: its torrents, the helper updates here, the phone remote control when it
// has one, its debrid accounts.
class HeadlessServices : public app::TorrentServices {
  public:
    HeadlessServices(std::shared_ptr<platform::Runtime> runtime, std::shared_ptr<app::RemoteServices> remote)
        : TorrentServices(runtime),
          runtime_(std::move(runtime)),
          remote_(std::move(remote)),
          debrid_(std::make_shared<app::DebridRun>(runtime_)) {}
    std::optional<std::filesystem::path> helper_tools_folder() override;
    void start_helper_updates(const std::filesystem::path& tools, const model::Settings& settings,
                              std::shared_ptr<app::HelperUpdateJob> job) override;
    bool has_remote_control() const override { return remote_ && remote_->has_remote_control(); }
    void start_remote_control(const model::Settings& settings) override {
        if (remote_) remote_->start_remote_control(settings);
    }

    std::shared_ptr<engine::LinkUnlocker> find_unlocker(const model::Settings& settings,
                                                        const net::Url& address) override;
    void remove_from_service_list(const std::string& url) override;

  private:
    std::shared_ptr<platform::Runtime> runtime_;
    std::shared_ptr<app::RemoteServices> remote_;
    std::shared_ptr<app::DebridRun> debrid_;
};

}  // namespace kzo::headless
