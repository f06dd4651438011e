#pragma once
// A bare application object for the command tests, and a run that records what was asked of it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/commands/stop_commands.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tests/fake_face.hpp"
#include "app/core/tests/fakes/fake_ports.hpp"
#include "model/item.hpp"

namespace kzo::app::testing {

class FakeRun final : public OtherRun, public LimitedRun {
  public:
    void stop() override { ++stops; }
    bool ended() const override { return false; }
    bool restarts_for_limits() const override { return restartable; }
    bool may_stop_for_restart() const override { return stoppable; }
    void set_speed_limit(bool on, std::uint64_t rate) override { limit = std::pair{on, rate}; }

    std::atomic<int> stops{0};
    bool restartable = true;
    bool stoppable = true;
    std::optional<std::pair<bool, std::uint64_t>> limit;
};

inline model::Queue queue(std::string name, std::vector<std::uint64_t> items = {}) {
    model::Queue q;
    q.name = std::move(name);
    q.items = std::move(items);
    return q;
}

inline model::TorrentSpec torrent(std::string hash) {
    model::TorrentSpec t;
    t.hash = std::move(hash);
    return t;
}

struct CommandCore {
    std::shared_ptr<RecordingFace> face = std::make_shared<RecordingFace>();
    std::unique_ptr<AppCore> core = std::make_unique<AppCore>();

    CommandCore() {
        core->face = face;
        core->load({}, {queue("Main queue"), queue("Synchronisation")}, 1);
    }

    // Puts a download in the list as if it was read with it (no change: the revision stays); `shape`
    // finishes the record before it joins the list.
    const model::Item& add(std::uint64_t id, model::DownloadStatus status = model::DownloadStatus::Stopped,
                           std::string name = {}, const std::function<void(model::Item&)>& shape = {}) {
        model::Item item;
        item.id = id;
        item.file_name = name.empty() ? "file" + std::to_string(id) + ".bin" : std::move(name);
        item.url = "http://example.test/" + item.file_name;
        item.status = status;
        if (shape) shape(item);
        std::vector<model::Item> items = core->items();
        items.push_back(std::move(item));
        core->load(std::move(items), core->queues(), core->next_id());
        return *core->find_item(id);
    }

    // A run that never ends on its own.
    std::shared_ptr<FakeRun> run(std::uint64_t id) {
        auto fake = std::make_shared<FakeRun>();
        RunningTask task;
        task.other = fake;
        core->jobs.tasks[id] = std::move(task);
        return fake;
    }
};

}  // namespace kzo::app::testing

// The names the command tests use bare.
namespace kzo::app::command_names {

namespace fs = std::filesystem;
using model::DownloadStatus;
using testing::CommandCore;
using testing::eventually;

}  // namespace kzo::app::command_names
