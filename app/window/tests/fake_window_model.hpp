#pragma once
// A stand-in for the window's door: a list and settings a test sets, running figures by id, and every ask
// recorded, so a window's code runs without the application object. Each family's stand-in is in
// fakes/; this one gathers them, so a test reads every family's records on one object.

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fakes/fake_file_info_door.hpp"
#include "app/window/tests/fakes/fake_main_door.hpp"
#include "app/window/tests/fakes/fake_options_door.hpp"
#include "app/window/tests/fakes/fake_progress_door.hpp"
#include "app/window/tests/fakes/fake_question_door.hpp"
#include "app/window/tests/fakes/fake_rss_door.hpp"
#include "app/window/tests/fakes/fake_scheduler_door.hpp"
#include "app/window/tests/fakes/fake_setup_door.hpp"
#include "app/window/tests/fakes/fake_tool_door.hpp"
#include "app/window/tests/fakes/fake_torrent_door.hpp"
#include "app/window/tests/fakes/fake_tray_door.hpp"
#include "app/window/tests/fakes/fake_video_door.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::testing {

class FakeWindowModel : public WindowModel,
                        public FakeFileInfoDoor,
                        public FakeProgressDoor,
                        public FakeOptionsDoor,
                        public FakeTorrentDoor,
                        public FakeVideoDoor,
                        public FakeSchedulerDoor,
                        public FakeRssDoor,
                        public FakeSetupDoor,
                        public FakeQuestionDoor,
                        public FakeToolDoor,
                        public FakeTrayDoor,
                        public FakeMainDoor,
                        public virtual FakeDoorState {
  public:
    // Made and ended in fake_window_model.cpp, which alone holds the virtual tables of the fake and of
    // each family's stand-in: inline, every test unit would compile all their bodies again.
    FakeWindowModel();
    ~FakeWindowModel() override;

    const app::ListState& list() const override { return state; }
    app::Selection& selection() override { return state.selection; }
    const app::ListView& list_view() const override { return view; }
    app::ListView& list_view() override { return view; }
    void store_layout() override { ++layouts_stored; }
    std::shared_ptr<const model::Settings> settings() const override { return live; }
    std::shared_ptr<const engine::PathTables> path_tables() const override { return tables; }
    geo::GeoLoader& geo_loader() override { return *countries; }
    bool is_running(std::uint64_t id) const override { return figures.contains(id); }
    std::optional<RunningFigures> running(std::uint64_t id) const override {
        const auto it = figures.find(id);
        if (it == figures.end()) return std::nullopt;
        return it->second;
    }
    bool anything_running() const override { return !figures.empty(); }
    void run(const app::Command& command, std::optional<std::uint64_t> target) override {
        ran.push_back({command, target});
    }
    void cancel(std::uint64_t id) override { cancelled.push_back(id); }
    void change_settings(const std::function<void(model::Settings&)>& edit) override { edit_settings(edit); }
    void draw_next_start_with(model::RendererKind kind, bool software) override {
        next_renderer = std::pair{kind, software};
    }
    void notify(app::Notice notice) override { notices.push_back(std::move(notice)); }
    std::vector<app::WindowRequest> take_window_requests() override { return std::exchange(core_asks, {}); }
    std::optional<app::Notice> take_notice() override { return std::exchange(core_notice, std::nullopt); }
    void request_window(const app::WindowRequest& request) override { windows.push_back(request); }
    void window_shown() override { ++shown; }
    void quit() override { quitting = true; }
    app::Repaint repaint() const override {
        return [r = repaints] { ++*r; };
    }
};

}  // namespace kzo::window::testing
