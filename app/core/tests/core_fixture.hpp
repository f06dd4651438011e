#pragma once
// Building an AppCore in a temporary folder: its list file, its autostart folder and a fake inhibitor.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/app_core.hpp"
#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/shutdown.hpp"
#include "app/core/tests/fake_face.hpp"
#include "app/core/tests/fakes/fake_ports.hpp"
#include "engine/request/running.hpp"
#include "engine/task/download.hpp"
#include "model/list_file.hpp"
#include "model/load_at_start.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/eventually.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app::testing {

class FakeInhibitor final : public SleepInhibitor {
  public:
    bool take(std::string_view reason) override {
        std::lock_guard lock(mutex);
        reasons.emplace_back(reason);
        ++held;
        return refuse ? (--held, false) : true;
    }
    void give_back() override {
        std::lock_guard lock(mutex);
        --held;
        ++given_back;
    }
    std::mutex mutex;
    std::vector<std::string> reasons;
    int held = 0;
    int given_back = 0;
    bool refuse = false;
};

// A list as a fresh start makes it: the built-in queues, no items.
inline model::LoadedList empty_store() {
    model::LoadedList list;
    model::repair_loaded_list(list, model::kListFileVersion);
    return list;
}

// The items of the list file at `list`; none when it cannot be read.
inline std::optional<std::vector<model::Item>> saved_items(const std::filesystem::path& list) {
    auto text = platform::read_file(list);
    if (!text) return std::nullopt;
    auto file = model::read_list_file(*text);
    if (!file) return std::nullopt;
    return file->items;
}

// An nginx holding each connection to 64 KiB/s, serving `name`: `mib` MiB of the byte `fill`, so a download
// of it is still running when the test acts on it.
inline std::expected<kzo::testing::NginxServer, std::string> slow_nginx_serving(const std::string& name,
                                                                                int mib, char fill) {
    kzo::testing::NginxOptions options;
    options.rate_limit = 64 * 1024;
    auto nginx = kzo::testing::NginxServer::start(options);
    if (!nginx) return nginx;
    std::ofstream out(nginx->root() / name, std::ios::binary);
    const std::string block(1024 * 1024, fill);
    for (int i = 0; i < mib; ++i) out << block;
    return nginx;
}

using kzo::testing::eventually;

// Cancels every download the core runs and waits until each has ended; other runs are asked to stop.
// Nothing of a test's downloads may outlive its folder.
inline void end_all_runs(JobState& jobs) {
    for (auto& [id, task] : jobs.tasks)
        if (task.download) task.download->cancel.cancel();
    for (auto& [id, task] : jobs.tasks) {
        if (task.download)
            EXPECT_TRUE(eventually(
                [&] { return engine::has_ended(engine::download_snapshot(*task.download).state); }));
        else if (task.other)
            task.other->stop();
    }
    jobs.tasks.clear();
}

// How the run of download `id` ended, waiting up to `wait` for it: none when it completed, else the
// failure's English text ("not started" with the item's last log line when no run began, "still running"
// when it did not end in time). Only the run is waited on, no pass of the core runs meanwhile, so the run
// stays in the jobs for the test to look at.
inline std::optional<std::string> wait_for_run_end(const Store& store, std::uint64_t id,
                                                   std::chrono::seconds wait = std::chrono::seconds(60)) {
    const auto task = store.jobs.tasks.find(id);
    if (task == store.jobs.tasks.end()) {
        const model::Item* item = store.list.find_item(id);
        return "not started" + (item && !item->log.empty() ? ": " + item->log.back().second : std::string());
    }
    const RunningTask& run = task->second;
    if (!eventually([&] { return run.ended(); }, wait)) return "still running";
    const std::optional<engine::Snapshot> snap = run.snapshot();
    if (snap && snap->state == engine::RunState::Complete) return std::nullopt;
    return snap && snap->error ? engine::run_error_log_text(*snap->error) : std::string("failed");
}

// Adds the download of `url` into `dest` through the commands, starts it and waits for its end as
// wait_for_run_end does: none when it completed, else the failure's text.
inline std::optional<std::string> run_download_to_end(const CommandContext& ctx, const std::string& url,
                                                      const std::filesystem::path& dest,
                                                      std::chrono::seconds wait = std::chrono::seconds(60)) {
    NewDownload d;
    d.url = url;
    d.dest = dest;
    const std::uint64_t id = add_to_list(ctx.store, ctx.settings, std::move(d));
    start_download(ctx.starter(), id, false);
    return wait_for_run_end(ctx.store, id, wait);
}

struct CoreFixture {
    kzo::testing::TempDir dir{"core"};
    std::shared_ptr<RecordingFace> face = std::make_shared<RecordingFace>();
    std::shared_ptr<FakeInhibitor> inhibitor = std::make_shared<FakeInhibitor>();
    std::shared_ptr<platform::Runtime> runtime =
        std::make_shared<platform::Runtime>(platform::RuntimeOptions{"core-rt", 2, "core-blk", 2, {}});
    std::optional<platform::Sender<ipc::IpcItem>> sink;

    std::filesystem::path list_path() const { return dir.path() / "downloads.json"; }
    StartupPlace place() const {
        return StartupPlace{dir.path() / "autostart", std::string(kStartupValueName),
                            std::filesystem::path("/opt/kzo/kivodownloadmanager")};
    }
    BuildOptions options(bool portable = false) const {
        BuildOptions o;
        o.list_path = list_path();
        o.portable = portable;
        o.startup_place = place();
        o.startup_place_given = true;
        o.inhibitor = inhibitor;
        o.default_download_folder = dir.path() / "Downloads";
        return o;
    }
    std::unique_ptr<AppCore> build(model::LoadedList store, BuildOptions o,
                                   StartMode mode = StartMode::Shown) {
        auto [tx, rx] = platform::make_channel<ipc::IpcItem>();
        sink = tx;
        return build_app_state(face, runtime, std::move(rx), std::move(tx), std::move(store), mode,
                               std::move(o));
    }
    std::unique_ptr<AppCore> build(model::LoadedList store) { return build(std::move(store), options()); }
};

// A test over a whole core with an empty list and its Downloads folder made; its runs end after each test.
class CoreWithDownloads : public ::testing::Test {
  protected:
    void SetUp() override {
        core = f.build(empty_store());
        downloads = f.dir.path() / "Downloads";
        std::filesystem::create_directories(downloads);
    }
    void TearDown() override { end_all_runs(core->jobs); }
    CoreFixture f;
    std::unique_ptr<AppCore> core;
    std::filesystem::path downloads;
};

}  // namespace kzo::app::testing

// The names the tests over a whole core use bare.
namespace kzo::app::core_names {

namespace fs = std::filesystem;
using testing::CoreFixture;
using testing::empty_store;
using testing::eventually;

}  // namespace kzo::app::core_names
