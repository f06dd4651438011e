/*
 * Runs the follow-up steps of a background tick against a core built on an empty store with fake
 * ports. The helper cases park a download in helper_update_waits, write an answer into the slot it
 * shares with the test, and then run helper_update_step alone or a whole background_tick. What the
 * step did is read from the record, from the Finished lists it was handed, and from callbacks
 * hooked on the fakes. The waits and the retried_after_update marks live in
 * core->commands.starting and outlast a call. The other cases cover the rename of a completed
 * torrent and the sounds of one tick.
 */
#include "app/core/tick/follow_ups.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/commands/start_download.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tick/background_tick.hpp"
#include "platform/files/fs_helpers.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using model::DownloadStatus;
using namespace core_names;

// The clock is declared before the core because the build options carry its address: members are
// destroyed in reverse order, so the core goes first.
struct HelperUpdates : ::testing::Test {
    CoreFixture f;
    platform::FakeClock clock;
    std::unique_ptr<AppCore> core;
    std::vector<std::uint64_t> started;

    HelperUpdates() {
        BuildOptions o = f.options();
        o.clock = &clock;
        core = f.build(empty_store(), o);
        // A video's start reaches the helper runs, which record it.
        testing::fake_helpers(core->ports).on.start_video = [this](std::uint64_t id, bool) {
            started.push_back(id);
        };
    }
    // Relies on add_item putting the record last. The reference points into the list, so a later
    // change of the list may invalidate it; the tests look the record up again with find_item
    // instead.
    const model::Item& add(std::uint64_t id, DownloadStatus status) {
        model::Item item;
        item.id = id;
        item.url = "https://video.example.test/w" + std::to_string(id);
        item.file_name = "w" + std::to_string(id) + ".mp4";
        item.dest = f.dir.path() / item.file_name;
        item.status = status;
        // An empty spec is enough to make this a video download, so a restart reaches the
        // start_video hook and shows up in started.
        item.video.emplace();
        core->add_item(item);
        return core->items().back();
    }
    // The download parked as the outdated-helper check leaves it; the slot is the look-up's.
    std::shared_ptr<HelperLookupSlot> park(std::uint64_t id, ToolKind helper, std::string former) {
        // The wait and the caller hold the same slot, which lets a test answer after the wait has
        // been moved into the map. Parking an id twice replaces its earlier wait.
        auto slot = std::make_shared<HelperLookupSlot>();
        HelperUpdateWait wait;
        wait.helper = helper;
        wait.former_error = std::move(former);
        wait.slot = slot;
        core->commands.starting.helper_update_waits[id] = std::move(wait);
        return slot;
    }
    static void answer(HelperLookupSlot& slot, HelperLookupAnswer::Kind kind, std::string text = {},
                       std::optional<app::InstallFailure> failure = std::nullopt) {
        // The answer is written under the slot's mutex even though the tests write it from their
        // own thread, as the slot is shared with the step that reads it.
        std::lock_guard lock(slot.mutex);
        slot.answer = HelperLookupAnswer{kind, std::move(text), std::move(failure)};
    }
};

// Only a Newer answer starts the download again. The other kinds give the parked error text back
// to the record and add its id to the failed list. In both outcomes the wait is gone, one line
// tells the reason in the log and the list revision moves.
TEST_F(HelperUpdates, AnAnsweredLookUpRestartsOnceOrGivesTheFailureBack) {
    struct Case {
        const char* name;
        ToolKind helper;
        HelperLookupAnswer::Kind kind;
        std::string text;
        std::string line;
        bool restarts;
        std::optional<app::InstallFailure> failure;
    };
    // A typed failure that comes with an empty text: the log line then has to be worded from the
    // failure itself, as the last case expects.
    const app::InstallFailure mismatch{tools::InstallError::plain(tools::InstallKind::BadChecksum),
                                       "gallery-dl", std::nullopt};
    const Case cases[] = {
        {"newer", ToolKind::YtDlp, HelperLookupAnswer::Kind::Newer, "2025.01.02",
         "yt-dlp 2025.01.02 is in: trying again with it", true, std::nullopt},
        {"none newer", ToolKind::YtDlp, HelperLookupAnswer::Kind::NoNewer, "",
         "No newer yt-dlp than this one", false, std::nullopt},
        {"look-up failed", ToolKind::GalleryDl, HelperLookupAnswer::Kind::Failed, "offline",
         "Couldn't look for a newer gallery-dl: offline", false, std::nullopt},
        {"the fetch failed", ToolKind::GalleryDl, HelperLookupAnswer::Kind::Failed, "",
         "Couldn't look for a newer gallery-dl: the downloaded program doesn't match its signed checksum. "
         "Try "
         "again later, or download gallery-dl yourself and choose it in Helpers \u2192 Use another program.",
         false, mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One core serves all the cases, so the list is emptied and id 1 can be added again. The
        // mark left by the first case would otherwise make the later contains(1) checks see a
        // restart that never happened.
        core->load({}, core->queues(), core->next_id());
        core->commands.starting.retried_after_update.clear();
        started.clear();
        add(1, DownloadStatus::Downloading);
        auto slot = park(1, c.helper, "ERROR: Unable to extract");
        answer(*slot, c.kind, c.text, c.failure);
        // Taken after the add and the parking, so that only the step can account for a different
        // revision.
        const std::uint64_t revision = core->list_revision();
        // The second list is the failed one. Download 5 stands for another failure of the same
        // tick: the step must append to the list, giving {5, 1}, or leave it at {5} when 1
        // restarts.
        Finished finished{{}, {5}, {}};
        helper_update_step(core->command_context().starter(), core->tick, finished);

        const model::Item& item = *core->find_item(1);
        EXPECT_TRUE(core->commands.starting.helper_update_waits.empty());
        ASSERT_FALSE(item.log.empty());
        EXPECT_EQ(item.log.back().second, c.line);
        EXPECT_NE(core->list_revision(), revision);
        EXPECT_EQ(core->commands.starting.retried_after_update.contains(1), c.restarts);
        EXPECT_EQ(started, c.restarts ? std::vector<std::uint64_t>{1} : std::vector<std::uint64_t>{});
        if (c.restarts) {
            EXPECT_EQ(finished.failed, (std::vector<std::uint64_t>{5}));
        } else {
            EXPECT_EQ(finished.failed, (std::vector<std::uint64_t>{5, 1}));
            EXPECT_EQ(item.status, DownloadStatus::Error);
            EXPECT_EQ(item.error, "ERROR: Unable to extract");
        }
    }
}

// Three waits in one step: 1 is answered but its record is Stopped, 2 has no answer yet, and 9 is
// answered but has no record. The waits of 1 and 9 are dropped without a restart or a failure, and
// only 2 stays parked. Download 3 has no wait at all.
TEST_F(HelperUpdates, AnAnswerForADownloadThatMovedOnIsDroppedAndAnOpenOneKeepsItsWait) {
    add(1, DownloadStatus::Stopped);  // the user stopped it meanwhile
    add(2, DownloadStatus::Downloading);
    add(3, DownloadStatus::Downloading);
    auto stopped = park(1, ToolKind::YtDlp, "old");
    auto open = park(2, ToolKind::YtDlp, "old");
    auto gone = park(9, ToolKind::YtDlp, "old");
    answer(*stopped, HelperLookupAnswer::Kind::NoNewer);
    answer(*gone, HelperLookupAnswer::Kind::Newer, "1");
    Finished finished;
    // Cleared first, so that the 250 ms found below can only come from this step, which asks for
    // another frame while the answer for 2 is still open.
    core->tick.frame_after.reset();
    helper_update_step(core->command_context().starter(), core->tick, finished);
    EXPECT_TRUE(finished.failed.empty());
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(core->find_item(1)->status, DownloadStatus::Stopped);
    EXPECT_EQ(core->commands.starting.helper_update_waits.size(), 1u);
    EXPECT_TRUE(core->commands.starting.helper_update_waits.contains(2));
    EXPECT_EQ(core->tick.frame_after, std::chrono::steady_clock::duration(250ms));
}

// Two whole ticks over one failure. The first parks it, leaving the record Downloading with no
// sound and no count; the second finds the answer NoNewer and lets the failure through, with one
// sound and a count of 1.
TEST_F(HelperUpdates, AParkedFailureIsNeitherCountedNorSoundedUntilItsLookUpFails) {
    add(1, DownloadStatus::Downloading);
    change_settings(*core, [&](model::Settings& s) {
        s.sounds[model::kSoundFailed] = {true, "/sounds/failed.ogg"};
    });
    std::vector<std::string> sounds;
    testing::fake_desktop(core->ports).on.play_sound = [&](const std::filesystem::path& file) {
        sounds.push_back(file.string());
    };
    std::shared_ptr<HelperLookupSlot> slot;
    testing::fake_helpers(core->ports).on.check_helper_failure = [&](std::uint64_t id) {
        // A download that was already retried uses up its mark and gets true at once, so it isn't
        // parked a second time.
        if (core->commands.starting.retried_after_update.erase(id)) return true;
        const model::Item& item = *core->find_item(id);
        // The error text goes into the wait before the edit below clears it. In the other order
        // the wait would hold an empty text, and the second tick could not give the failure back.
        slot = park(id, ToolKind::YtDlp, item.error.value_or(""));
        core->edit(item.id, [&](model::Item& held) {
            held.error.reset();
            held.status = DownloadStatus::Downloading;
        });
        return false;
    };
    // A video run that fails once.
    class FailedRun final : public OtherRun {
      public:
        void stop() override {}
        bool ended() const override { return true; }
    };
    // The run reports itself ended from the start, so the very first tick settles it, with the
    // Failed snapshot hooked below as its outcome.
    core->jobs.tasks[1].other = std::make_shared<FailedRun>();
    testing::fake_views(core->ports).on.other_run_snapshot = [](std::uint64_t) {
        engine::Snapshot snap;
        snap.state = engine::RunState::Failed;
        snap.error = engine::RunError::Words{"ERROR: Unable to extract"};
        return std::optional<engine::Snapshot>(snap);
    };
    background_tick(core->tick_context());
    // A filled slot proves that the tick asked the hook; without it the answer below would have
    // nothing to write to.
    ASSERT_TRUE(slot);
    EXPECT_EQ(core->find_item(1)->status, DownloadStatus::Downloading);
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(core->tick.failure_counts.contains(1));

    answer(*slot, HelperLookupAnswer::Kind::NoNewer);
    background_tick(core->tick_context());
    EXPECT_EQ(core->find_item(1)->status, DownloadStatus::Error);
    EXPECT_EQ(sounds, (std::vector<std::string>{"/sounds/failed.ogg"}));
    // Exactly 1: the failure is counted when it is let through, not also in the tick that parked
    // it.
    EXPECT_EQ(core->tick.failure_counts[1].count, 1u);
}

// The first list holds the completed ids. Completing 1 removes its mark, so a later failure may be
// looked up again, while 2 keeps its mark because it did not complete.
TEST_F(HelperUpdates, ACompletedRetryMayBeCheckedAgainNextTime) {
    core->commands.starting.retried_after_update = {1, 2};
    Finished finished{{1}, {}, {}};
    helper_update_step(core->command_context().starter(), core->tick, finished);
    EXPECT_EQ(core->commands.starting.retried_after_update, (std::set<std::uint64_t>{2}));
}

// The rename takes two steps: completed_follow_ups sets it going for the ids it is given, and
// rename_reports later brings the result into the record. The file inside the folder shows that
// the contents moved along.
TEST(TorrentRenameOnCompletion, TheTorrentServicesRenameItsFolderAndTheRecordFollows) {
    CoreFixture f;
    std::unique_ptr<AppCore> core = f.build(empty_store(), f.options());
    const std::filesystem::path folder = f.dir.path() / "Show";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(platform::write_text_file(folder / "e1.mkv", "e1"));
    model::Item item;
    item.id = 3;
    item.status = DownloadStatus::Complete;
    item.dest = folder;
    item.file_name = "Show";
    item.rename_on_complete = "Show S01";
    item.torrent = model::TorrentSpec{};
    item.torrent->hash = "abc";
    item.torrent->folder = folder;
    item.torrent->create_subfolder = true;
    core->add_item(item);
    int through_services = 0;
    testing::fake_torrents(core->ports).on.move_torrent_files = [&](std::uint64_t id, std::filesystem::path,
                                                                    std::filesystem::path, FileMove move,
                                                                    FileMoveDone done) {
        EXPECT_EQ(id, 3u);
        ++through_services;
        // The fake does the move itself and reports its result before returning, so the folder
        // really changes its name on disk.
        done(move(), std::nullopt);
        return true;
    };
    completed_follow_ups(core->command_context().store, *core->settings, core->face, *core->ports.debrid,
                         *core->ports.torrents, core->default_download_folder, core->tick, {3});
    // The result is collected by polling, since the record keeps its old dest until a
    // rename_reports call has taken the report.
    ASSERT_TRUE(testing::eventually([&] {
        rename_reports(core->command_context().store, *core->settings, core->face, *core->ports.torrents,
                       core->tick);
        return core->find_item(3)->dest != folder;
    }));
    EXPECT_EQ(through_services, 1);
    const model::Item& renamed = *core->find_item(3);
    EXPECT_EQ(renamed.dest, f.dir.path() / "Show S01");
    EXPECT_EQ(renamed.torrent->folder, f.dir.path() / "Show S01");
    // The wish is used up with the rename, so nothing is left to rename again.
    EXPECT_FALSE(renamed.rename_on_complete);
    EXPECT_EQ(platform::read_file(f.dir.path() / "Show S01" / "e1.mkv").value_or(""), "e1");
}

// The sounds of one tick go to the player in one ask, so neither cuts the other off: one of each kind,
// "Download complete" first, and none for an event whose sound is off or has no file.
TEST(EventSounds, OneTickAsksForEachKindOnceCompleteFirst) {
    struct Case {
        const char* what;
        std::vector<std::uint64_t> completed, failed;
        model::EventSound complete, failed_sound;
        std::vector<std::vector<std::string>> asks;
    };
    const model::EventSound done{true, "/sounds/done.wav"}, bad{true, "/sounds/bad.wav"};
    const std::vector<Case> cases = {
        {"five completions", {1, 2, 3, 4, 5}, {}, done, bad, {{"/sounds/done.wav"}}},
        {"a completion and a failure", {1}, {2}, done, bad, {{"/sounds/done.wav", "/sounds/bad.wav"}}},
        {"a failure alone", {}, {2, 3}, done, bad, {{"/sounds/bad.wav"}}},
        {"the completion's sound off", {1}, {2}, {false, "/sounds/done.wav"}, bad, {{"/sounds/bad.wav"}}},
        {"no file for the failure", {1}, {2}, done, {true, ""}, {{"/sounds/done.wav"}}},
        {"nothing ended", {}, {}, done, bad, {}},
    };
    // Each case gets its own core, so neither settings nor hooks carry over.
    for (const Case& c : cases) {
        CoreFixture f;
        auto core = f.build(empty_store(), f.options());
        change_settings(*core, [&](model::Settings& s) {
            s.sounds[model::kSoundComplete] = c.complete;
            s.sounds[model::kSoundFailed] = c.failed_sound;
        });
        std::vector<std::vector<std::string>> asks;
        testing::fake_desktop(core->ports).on.play_sounds =
            [&](const std::vector<std::filesystem::path>& files) {
                // One inner list per call: {{a, b}} is a single ask for two files, whereas two
                // asks would give {{a}, {b}}. When nothing is to be heard, asks must stay empty,
                // so even a call with no files would be noticed.
                asks.emplace_back();
                for (const auto& file : files) asks.back().push_back(file.string());
            };
        Finished finished;
        finished.completed = c.completed;
        finished.failed = c.failed;
        event_sounds(*core->settings, core->ports, finished);
        EXPECT_EQ(asks, c.asks) << c.what;
    }
}

}  // namespace
}  // namespace kzo::app
