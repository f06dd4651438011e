// Where a video goes, settled beside the loop: one look-up per destination however often the video is
// started, the start once the answer is applied at the new place, and answers that no longer apply dropped.

#include "app/core/files/place_lookup.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/tests/core_fixture.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using namespace core_names;

class PlaceLookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core = f.build(empty_store());
        testing::fake_places(core->ports).on.start_place_lookup = [this](std::uint64_t id) {
            places.start(*core, core->commands.starting, id, core->jobs.paths);
        };
        testing::fake_helpers(core->ports).on.start_video = [this](std::uint64_t id, bool show) {
            started.push_back({id, show});
        };
    }
    std::uint64_t add_video(const fs::path& dest) {
        NewDownload d;
        d.url = "https://video.example/v1";
        d.dest = dest;
        const std::uint64_t id =
            add_to_list(core->command_context().store, core->command_context().settings, std::move(d));
        const model::Item* item = core->find_item(id);
        core->edit(item->id, [&](model::Item& held) {
            held.video = model::VideoSpec{};
            held.video->selector = "b";
            held.number_at_start = true;
        });
        return id;
    }
    // The chooser answers with the item's folder and "free.mp4" once the test lets it.
    std::optional<fs::path> choose(const model::Item& item) {
        std::unique_lock lock(mutex);
        ++asked;
        return item.dest.parent_path() / "free.mp4";
    }
    bool all_answered(int count) {
        return eventually([&] {
            std::lock_guard lock(mutex);
            return asked >= count;
        });
    }

    CoreFixture f;
    std::unique_ptr<AppCore> core;
    std::mutex mutex;
    int asked = 0;
    PlaceLookups places{[this](const engine::PathTables&, const model::Item& item,
                               const std::vector<model::Item>&) { return choose(item); }};
    std::vector<std::pair<std::uint64_t, bool>> started;
};

TEST_F(PlaceLookupTest, AVideoStartsOnceItsPlaceIsAppliedAndOnlyThen) {
    const fs::path folder = f.dir.path() / "Downloads";
    const std::uint64_t id = add_video(folder / "clip.mp4");
    {
        std::lock_guard hold(mutex);  // the look-up waits until both starts were asked for
        start_download(core->command_context().starter(), id, false);
        start_download(core->command_context().starter(), id, true);
        EXPECT_TRUE(started.empty());
        EXPECT_TRUE(core->commands.starting.pending_starts.at(id));
    }
    ASSERT_TRUE(all_answered(1));
    // An answer is taken on the loop's pass, not on the look-up's thread.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(started.empty());
    ASSERT_TRUE(eventually([&] {
        places.apply(core->command_context().starter());
        return !started.empty();
    }));
    EXPECT_EQ(asked, 1);  // one look-up for both starts
    EXPECT_EQ(started, (std::vector<std::pair<std::uint64_t, bool>>{{id, true}}));
    const model::Item* item = core->find_item(id);
    EXPECT_EQ(item->dest, folder / "free.mp4");
    EXPECT_EQ(item->file_name, "free.mp4");
    EXPECT_FALSE(item->number_at_start);
    EXPECT_FALSE(core->commands.starting.place_known.contains(id));
    EXPECT_FALSE(core->commands.starting.pending_starts.contains(id));
    EXPECT_FALSE(core->commands.starting.looking.contains(id));
}

TEST_F(PlaceLookupTest, AnswersThatNoLongerApplyStartNothingThere) {
    const fs::path folder = f.dir.path() / "Downloads";
    const std::uint64_t moved = add_video(folder / "moved.mp4");
    const std::uint64_t removed = add_video(folder / "removed.mp4");
    {
        std::lock_guard hold(mutex);
        start_download(core->command_context().starter(), moved, false);
        start_download(core->command_context().starter(), removed, false);
        // Moved while its look-up runs; the other leaves the list.
        core->edit(moved, [&](model::Item& held) { held.dest = f.dir.path() / "Other" / "moved.mp4"; });
        core->edit_items([&](std::vector<model::Item>& items) {
            return std::erase_if(items, [&](const model::Item& item) { return item.id == removed; }) > 0;
        });
    }
    ASSERT_TRUE(all_answered(2));
    // The moved one is looked up again at its new place and starts there; the removed one starts nothing.
    ASSERT_TRUE(eventually([&] {
        places.apply(core->command_context().starter());
        return !started.empty();
    }));
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(started, (std::vector<std::pair<std::uint64_t, bool>>{{moved, false}}));
    EXPECT_EQ(core->find_item(moved)->dest, f.dir.path() / "Other" / "free.mp4");
    EXPECT_FALSE(core->commands.starting.pending_starts.contains(removed));
}

}  // namespace
}  // namespace kzo::app
