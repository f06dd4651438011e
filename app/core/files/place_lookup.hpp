#pragma once
// Where a download about to start is to be placed, settled beside the loop: the look at the disk and at
// the other downloads of its folder runs on a short thread "video place", and the loop applies each answer
// on its next pass and starts the download that waited for it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/core/commands/command_parts.hpp"
#include "app/core/commands/start_state.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/list/list_state.hpp"
#include "model/item.hpp"

namespace kzo::app {

// The core's path tables, the item and the other items of its folder -> a new destination, or none when it
// stays.
using PlaceChooser = std::function<std::optional<std::filesystem::path>(
    const engine::PathTables&, const model::Item&, const std::vector<model::Item>&)>;

class PlaceLookups {
  public:
    explicit PlaceLookups(PlaceChooser chooser)
        : chooser_(std::move(chooser)), answers_(std::make_shared<Answers>()) {}
    // `wake` asks the loop for a pass once an answer is in.
    void set_wake(std::function<void()> wake) { wake_ = std::move(wake); }

    // Starts a look-up for the download unless one for its current destination runs.
    void start(const ListState& list, StartState& starting, std::uint64_t id,
               std::shared_ptr<const engine::PathTables> paths);
    // Applies the answers that came in and starts the downloads that waited for them.
    void apply(const Starter& starter);

  private:
    struct Answer {
        std::uint64_t id = 0;
        std::filesystem::path looked_for;
        std::optional<std::filesystem::path> place;
    };
    struct Answers {
        std::mutex mutex;
        std::vector<Answer> list;
    };
    void apply_one(const Starter& starter, const Answer& answer);

    PlaceChooser chooser_;
    std::shared_ptr<Answers> answers_;
    std::function<void()> wake_;
    std::map<std::uint64_t, std::filesystem::path> looking_;  // id -> the destination looked up for
    OwnedThreads threads_;                                    // last: joined before the rest goes
};

}  // namespace kzo::app
