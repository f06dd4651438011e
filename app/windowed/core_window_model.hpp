#pragma once
// The door over the running program's core: the one place the window's code meets the application object.
// The list part is here; each family's door is a member of its own (core_<family>_door.hpp).

#include "app/window/base/window_namespace.hpp"
#include "app/windowed/core_file_info_door.hpp"
#include "app/windowed/core_main_door.hpp"
#include "app/windowed/core_options_door.hpp"
#include "app/windowed/core_progress_door.hpp"
#include "app/windowed/core_question_door.hpp"
#include "app/windowed/core_rss_door.hpp"
#include "app/windowed/core_scheduler_door.hpp"
#include "app/windowed/core_setup_door.hpp"
#include "app/windowed/core_tool_door.hpp"
#include "app/windowed/core_torrent_door.hpp"
#include "app/windowed/core_tray_door.hpp"
#include "app/windowed/core_video_door.hpp"
#include "app/windowed/window_model_records.hpp"

namespace kzo::app {
struct AppCore;
}

namespace kzo::window {

class WindowFace;

class CoreWindowModel final : public WindowModel {
  public:
    // `face`: the window's face of the core, whose requests and notices the door hands on (none: nothing).
    explicit CoreWindowModel(app::AppCore& core, WindowFace* face = nullptr);
    // A copy is a new door over the same core and face.
    CoreWindowModel(const CoreWindowModel& other) : CoreWindowModel(other.core_, other.face_) {}

    const app::ListState& list() const override;
    app::Selection& selection() override;
    const app::ListView& list_view() const override;
    app::ListView& list_view() override;
    void store_layout() override;
    std::shared_ptr<const model::Settings> settings() const override;
    std::shared_ptr<const engine::PathTables> path_tables() const override;
    geo::GeoLoader& geo_loader() override;
    bool is_running(std::uint64_t id) const override;
    std::optional<RunningFigures> running(std::uint64_t id) const override;
    bool anything_running() const override;
    void run(const app::Command& command, std::optional<std::uint64_t> target) override;
    void cancel(std::uint64_t id) override;
    void change_settings(const std::function<void(model::Settings&)>& edit) override;
    void draw_next_start_with(model::RendererKind kind, bool software) override;
    void notify(app::Notice notice) override;
    std::vector<app::WindowRequest> take_window_requests() override;
    std::optional<app::Notice> take_notice() override;
    void request_window(const app::WindowRequest& request) override;
    void window_shown() override;
    void quit() override;
    app::Repaint repaint() const override;

  private:
    app::AppCore& core_;
    WindowFace* face_ = nullptr;
    CoreFileInfoDoor file_info_{core_};
    CoreProgressDoor progress_{core_};
    CoreOptionsDoor options_{core_};
    CoreTorrentDoor torrents_{core_};
    CoreVideoDoor videos_{core_};
    CoreSchedulerDoor scheduler_{core_};
    CoreRssDoor feeds_{core_};
    CoreSetupDoor setup_{core_};
    CoreQuestionDoor questions_{core_};
    CoreToolDoor tool_windows_{core_};
    CoreTrayDoor tray_{core_};
    CoreMainDoor main_window_{core_};
};

}  // namespace kzo::window
