/*
 * Tests the per-frame pass that brings running downloads up to date, settles those that ended,
 * queues their follow-ups, applies the traffic limit and hands the list to its saver. The loopback
 * tests fetch real files from a local nginx with engine runs and tick until a result shows. The
 * other tests build a core without a server, put fake runs or ids in place by hand, and mostly
 * steer time with a fake clock, so one tick is one exact step. Run state reaches such a tick
 * through a snapshot handler, and results are read from the records, the queues, the tick state
 * and the saver.
 */
#include "app/core/tick/background_tick.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <system_error>

#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/tests/archive_fixtures.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tick/follow_ups.hpp"
#include "engine/part/checksum.hpp"
#include "engine/task/download.hpp"
#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/in_language.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using namespace core_names;

// A list file that cannot be read gives an empty vector, so a caller that polls sees a wrong item
// count and tries again instead of failing on a file that is not written yet.
std::vector<model::Item> read_back(const fs::path& list) {
    return testing::saved_items(list).value_or(std::vector<model::Item>{});
}

// A change of what the list file holds, as any edit of the user's makes one.
void change_the_list(ListState& list) {
    // The edit touches no queue, yet it counts as a change: the list becomes unsaved just by
    // passing through this door.
    list.edit_queues([](std::vector<model::Queue>&) {});
}

// The status is Downloading, because the tests put a run beside the record themselves instead of
// having the core start it. The file name is read from item.dest, since the dest parameter has
// been moved from by then.
model::Item queued_item(std::uint64_t id, std::string url, fs::path dest) {
    model::Item item;
    item.id = id;
    item.url = std::move(url);
    item.dest = std::move(dest);
    item.file_name = item.dest.filename().string();
    item.status = model::DownloadStatus::Downloading;
    return item;
}

// Puts an engine run straight into the job table under the record's id, without the core's start
// commands. One connection and no retries make a failure end the run at its first error. The
// function returns void because ASSERT_TRUE needs that, and a failed assertion leaves only this
// helper, not the test that called it.
void start_engine_download(platform::Runtime& runtime, JobState& jobs, const model::Item& item,
                           std::optional<engine::Saved> checksum = {}) {
    engine::DownloadOptions options;
    options.connections = 1;
    options.retry_limit = 0;
    options.retry_delay = 10ms;
    options.checksum = std::move(checksum);
    auto url = net::Url::parse(item.url);
    ASSERT_TRUE(url);
    engine::Target target{{}, engine::DestKind::File, item.dest, *url};
    RunningTask task;
    task.download = engine::spawn_download(runtime, std::move(target), std::move(options));
    jobs.tasks.emplace(item.id, std::move(task));
}

// Ticks until the record's run has ended and been settled.
bool tick_until_settled(const TickContext& tick, std::uint64_t id) {
    // The tick drops a run from the job table when it settles the record, so the missing task is
    // the sign that status, sizes and error text are final. At least one tick is made even when
    // the task is already gone.
    return eventually([&] {
        background_tick(tick);
        return !tick.store.jobs.has_task(id);
    });
}

// The server is optional because it can only be started in SetUp, after the check whether nginx is
// there at all. The download folder is made up front under the fixture's own directory, so every
// test has fresh destinations.
struct TickOnLoopback : ::testing::Test {
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        auto started = kzo::testing::NginxServer::start({});
        ASSERT_TRUE(started) << started.error();
        nginx.emplace(std::move(*started));
        fs::create_directories(f.dir.path() / "Downloads");
    }
    fs::path download_path(std::string_view name) { return f.dir.path() / "Downloads" / name; }
    CoreFixture f;
    std::optional<kzo::testing::NginxServer> nginx;
};

// Both records fetch the same file from the same server, so the expected checksum alone decides
// that one completes and the other ends in an error.
TEST_F(TickOnLoopback, AFinishedDownloadIsRefreshedIntoItsRecordTheChecksumHoldsAndTheListIsSaved) {
    std::string body(300 * 1024, 'q');
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "file.bin", body));
    model::LoadedList store = empty_store();
    store.items.push_back(queued_item(1, nginx->url("/file.bin"), download_path("file.bin")));
    store.items.push_back(queued_item(2, nginx->url("/file.bin"), download_path("other.bin")));
    // Ids are given by hand here, so next_id is set one past the highest of them, as the other
    // tests with records do too.
    store.next_id = 3;
    auto core = f.build(std::move(store));

    engine::Hasher hasher(engine::HashAlgo::Sha256);
    hasher.update(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    auto bytes = hasher.finish();
    // The expected digest is held as raw bytes, not as hexadecimal text; the engine's Saved takes
    // it in this form.
    std::string digest(bytes.begin(), bytes.end());
    start_engine_download(*core->runtime, core->jobs, *core->find_item(1),
                          engine::Saved{engine::HashAlgo::Sha256, digest});
    std::string wrong(digest.size(), '\0');
    start_engine_download(*core->runtime, core->jobs, *core->find_item(2),
                          engine::Saved{engine::HashAlgo::Sha256, wrong});

    // Each tick serves all runs, so the wait for the first download may settle the second one as
    // well, and the next wait then ends after a single tick.
    ASSERT_TRUE(tick_until_settled(core->tick_context(), 1));
    ASSERT_TRUE(tick_until_settled(core->tick_context(), 2));
    const model::Item& good = *core->find_item(1);
    EXPECT_EQ(good.status, model::DownloadStatus::Complete);
    EXPECT_EQ(good.size, body.size());
    EXPECT_EQ(good.downloaded, body.size());
    EXPECT_TRUE(good.finished.has_value());
    EXPECT_EQ(platform::read_file(good.dest).value_or(""), body);

    const model::Item& bad = *core->find_item(2);
    EXPECT_EQ(bad.status, model::DownloadStatus::Error);
    ASSERT_TRUE(bad.error.has_value());
    EXPECT_NE(bad.error->find("SHA-256"), std::string::npos) << *bad.error;

    // The settled records reach the file within a second or so of fake-free ticking.
    ASSERT_TRUE(eventually([&] {
        // The tick only hands the list over and the write ends later, so each round gives the
        // saver up to a second. The result of the wait is ignored because the file's content
        // decides. Several rounds may be needed, since saves are spaced about a second apart and a
        // tick may come too early for the next one.
        background_tick(core->tick_context());
        core->list_saver->wait_saved(std::chrono::steady_clock::now() + 1s);
        auto saved = read_back(f.list_path());
        return saved.size() == 2 && saved[0].status == model::DownloadStatus::Complete &&
               saved[1].status == model::DownloadStatus::Error;
    }));
    EXPECT_FALSE(core->list_unsaved());
}

// The record is complete before its archive is unpacked: settling the run only queues the
// extraction, and further ticks carry it on. The check therefore first waits for the run and then
// for the unpacked file.
TEST_F(TickOnLoopback, AFinishedArchiveIsQueuedForExtractionAndExtracted) {
    fixtures::write_stored_zip(nginx->root() / "pack.zip", {{"inside.txt", "hello from the archive"}});
    model::LoadedList store = empty_store();
    store.settings.extract_auto = true;
    store.items.push_back(queued_item(1, nginx->url("/pack.zip"), download_path("pack.zip")));
    store.next_id = 2;
    auto core = f.build(std::move(store));
    start_engine_download(*core->runtime, core->jobs, *core->find_item(1));

    ASSERT_TRUE(tick_until_settled(core->tick_context(), 1));
    EXPECT_EQ(core->find_item(1)->status, model::DownloadStatus::Complete);
    ASSERT_TRUE(eventually([&] {
        background_tick(core->tick_context());
        // The extraction's own work folder may come and go while the folder is walked: then look again.
        std::error_code ec;
        // The walk covers all subfolders, so the test does not depend on the folder the extraction
        // chooses. An error in the constructor or in increment lands in ec and ends the loop,
        // which counts as not found yet.
        for (fs::recursive_directory_iterator it(f.dir.path() / "Downloads", ec), end; !ec && it != end;
             it.increment(ec))
            if (it->path().filename() == "inside.txt") return true;
        return false;
    }));
}

// A finished archive whose test places its damage is fetched again only there, from the server it came
// from, and tested again.
TEST_F(TickOnLoopback, ADamagedArchiveIsFetchedAgainWhereItIsDamagedAndPassesItsRetest) {
    const fs::path served = nginx->root() / "pack.zip";
    const std::string filler(64 * 1024, 'a');
    fixtures::write_stored_zip(served, {{"inside.bin", filler}});
    const std::string good = platform::read_file(served).value_or("");
    std::string bad = good;
    // The ZIP stores its entry uncompressed, so the filler stands in the archive as it is and can
    // be found by a plain search. One byte 5000 places into it changes, which breaks the entry's
    // CRC but neither the archive's structure nor its length.
    bad[bad.find(filler) + 5000] = 'X';
    // The time is kept and put back after each rewrite. nginx builds its ETag from modification
    // time and length, so the damaged and the good file look like the same version, and a later
    // request for single ranges is not taken for a changed file.
    const auto served_time = fs::last_write_time(served);
    ASSERT_TRUE(platform::write_text_file(served, bad));
    fs::last_write_time(served, served_time);
    model::LoadedList store = empty_store();
    store.settings.test_archives = true;
    store.items.push_back(queued_item(1, nginx->url("/pack.zip"), download_path("pack.zip")));
    store.next_id = 2;
    auto core = f.build(std::move(store));
    start_engine_download(*core->runtime, core->jobs, *core->find_item(1));
    // This waits on the engine without ticking. A tick would settle the run and drop the task, so
    // that at(1) would throw, and it could start the archive test before the server has the good
    // bytes again.
    ASSERT_TRUE(eventually([&] {
        return engine::download_snapshot(*core->jobs.tasks.at(1).download).state ==
               engine::RunState::Complete;
    }));
    // The server has the file right again, as it was when it was read: same length, same time.
    ASSERT_TRUE(platform::write_text_file(served, good));
    fs::last_write_time(served, served_time);

    // Looks the record up anew on each call and compares only the start of each log text, so the
    // part counts and sizes that follow do not matter.
    const auto logged = [&](std::string_view start) {
        return std::ranges::any_of(core->find_item(1)->log,
                                   [&](const auto& line) { return line.second.starts_with(start); });
    };
    // Stops on either outcome, the retest or the damaged mark, so a failed repair ends the wait
    // early and the checks below tell which of the two it was.
    ASSERT_TRUE(eventually(
        [&] {
            background_tick(core->tick_context());
            return logged("Tested again: ") || core->find_item(1)->damaged;
        },
        20s));
    EXPECT_TRUE(logged("Downloading the damaged parts again ("));
    EXPECT_TRUE(logged("Tested again: the archive has no errors now"));
    EXPECT_FALSE(core->find_item(1)->damaged);
    EXPECT_EQ(core->find_item(1)->status, model::DownloadStatus::Complete);
    EXPECT_EQ(platform::read_file(download_path("pack.zip")).value_or(""), good);
}

// The list holds no records here; the follow-ups move bare ids within the queues. The failure of 1
// turns {1, 2, 3} into {2, 3, 1}, and the completion of 2 then leaves {3, 1}. Queue "b" does not
// hold 1, so the failure leaves it alone.
TEST(BackgroundTick, FailedDownloadsGoToTheEndOfTheirQueuesAndCompletedOnesLeaveUnsyncedQueues) {
    CoreFixture f;
    auto core = f.build(empty_store());
    core->edit_queues([&](std::vector<model::Queue>& queues) { queues.clear(); });
    core->edit_queues([&](std::vector<model::Queue>& queues) {
        queues.push_back(model::Queue{"a", 0, {1, 2, 3}, false, {}});
    });
    core->edit_queues([&](std::vector<model::Queue>& queues) {
        // The true flag makes this a synced queue: its finished downloads stay listed, which is
        // why 2 is still in it at the end while it has left "a".
        queues.push_back(model::Queue{"b", 0, {2, 3}, true, {}});
    });
    failed_follow_ups(*core->clock, *core, core->tick, {1});
    EXPECT_EQ(core->queues()[0].items, (std::vector<std::uint64_t>{2, 3, 1}));
    completed_follow_ups(core->command_context().store, *core->settings, core->face, *core->ports.debrid,
                         *core->ports.torrents, core->default_download_folder, core->tick, {2});
    EXPECT_EQ(core->queues()[0].items, (std::vector<std::uint64_t>{3, 1}));
    EXPECT_EQ(core->queues()[1].items, (std::vector<std::uint64_t>{2, 3}));
    EXPECT_EQ(core->tick.failure_counts.at(1).count, 1u);
}

TEST(BackgroundTick, BotCheckWaitsGrowBySiteAndACompletionEndsThem) {
    CoreFixture f;
    model::LoadedList store = empty_store();
    store.items.push_back(queued_item(1, "https://www.site.example/a", "/dl/a"));
    store.next_id = 2;
    platform::FakeClock clock;
    BuildOptions o = f.options();
    o.clock = &clock;
    auto core = f.build(std::move(store), o);
    core->tick.runs[1].bot_check = true;
    std::vector<std::int64_t> waits;
    for (int i = 0; i < 5; ++i) {
        failed_follow_ups(*core->clock, *core, core->tick, {1});
        const SiteWait& wait = core->tick.site_waits.at("site.example");
        waits.push_back(
            std::chrono::duration_cast<std::chrono::seconds>(wait.next_try - clock.steady_now()).count());
        // The clock moves exactly to the next allowed try, so each failure happens when the wait
        // before it has run out and counts as a new step.
        clock.advance(std::chrono::seconds(waits.back()));
    }
    EXPECT_EQ(waits, (std::vector<std::int64_t>{120, 300, 900, 1800, 1800}));
    // One completed download from the site removes the whole entry, so a later bot check has no
    // earlier wait to grow from.
    completed_follow_ups(core->command_context().store, *core->settings, core->face, *core->ports.debrid,
                         *core->ports.torrents, core->default_download_folder, core->tick, {1});
    EXPECT_FALSE(core->tick.site_waits.contains("site.example"));
}

// Only a completion whose archive test is queued changes its record: the others leave the list as it was
// saved, so the pass makes no save due.
TEST(BackgroundTick, OnlyACompletionThatQueuesAnArchiveTestMakesASaveDue) {
    struct Case {
        const char* name;
        const char* file;
        bool test_archives;
        bool changed;  // the record is marked as testing and the list is due for saving
    };
    const Case cases[] = {
        {"not an archive", "notes.txt", true, false},
        {"tests are off", "pack.zip", false, false},
        {"an archive to test", "pack.zip", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CoreFixture f;
        fs::create_directories(f.dir.path() / "Downloads");
        const fs::path dest = f.dir.path() / "Downloads" / c.file;
        // Every case writes a real ZIP, also under the name notes.txt. The content is thus the
        // same throughout, and the first case shows that the file name decides whether an archive
        // test is queued.
        fixtures::write_stored_zip(dest, {{"inside.txt", "hello"}});
        model::LoadedList store = empty_store();
        store.settings.test_archives = c.test_archives;
        model::Item item = queued_item(1, "http://127.0.0.1:9/x", dest);
        item.status = model::DownloadStatus::Complete;
        store.items.push_back(std::move(item));
        store.next_id = 2;
        auto core = f.build(std::move(store));
        core->jobs.archive_tests = std::make_unique<ArchiveTests>(builtin_tester(std::nullopt), false);
        // Marks the present revision as saved, so that list_unsaved() below can only answer true
        // because of what the step itself changes.
        core->mark_list_saved(core->list_revision());

        std::vector<std::uint64_t> completed = {1, 7};  // 7 left the list meanwhile
        // The vector goes in with all completions and comes out with those that may go on at once.
        // An id whose test is queued is taken out, while 7, which has no record, passes through
        // untouched.
        archive_test_step(core->command_context().starter(), core->face, completed);
        EXPECT_EQ(core->list_unsaved(), c.changed);
        EXPECT_EQ(core->find_item(1)->testing, c.changed);
        // A download that waits for its test goes on once the test has ended.
        const std::vector<std::uint64_t> go_on =
            c.changed ? std::vector<std::uint64_t>{7} : std::vector<std::uint64_t>{1, 7};
        EXPECT_EQ(completed, go_on);
    }
}

// 40 frames of 50 ms make 2 seconds with a change in each. After the first save at time 0, the
// spacing of about a second leaves room for two more, not 40. requested() counts hand-overs, so
// the test need not wait for any write.
TEST(BackgroundTick, AChangingListIsHandedToTheSaverAboutOnceASecond) {
    CoreFixture f;
    platform::FakeClock clock;
    BuildOptions o = f.options();
    o.clock = &clock;
    auto core = f.build(empty_store(), o);
    background_tick(core->tick_context());  // the first save
    std::uint64_t before = core->list_saver->requested();
    for (int frame = 0; frame < 40; ++frame) {  // two seconds of 50 ms frames
        change_the_list(*core);
        clock.advance(50ms);
        background_tick(core->tick_context());
    }
    EXPECT_EQ(core->list_saver->requested() - before, 2u);
}

// One way to change what the list file holds, paired with the check that finds this change in the
// file read back. The change gets both the list and the settings door, because the settings are
// saved in the same file.
struct SavedChange {
    const char* name;
    std::function<void(ListState&, const SettingsDoor&)> change;
    std::function<bool(const model::ListFile&)> written;
};

// What each of the list's changers changes reaches the list file with the next save.
TEST(BackgroundTick, EachChangeOfTheListIsWrittenByTheNextSave) {
    const SavedChange cases[] = {
        {"a download's edit",
         [](ListState& list, const SettingsDoor&) {
             list.edit(1, [](model::Item& item) { item.description = "kept"; });
         },
         [](const model::ListFile& file) {
             return file.items.size() == 1 && file.items[0].description == "kept";
         }},
        {"a move to another queue", [](ListState& list, const SettingsDoor&) { list.move_to_queue(1, 1); },
         [](const model::ListFile& file) {
             // The size is tested first because the expressions after it index both queues. The
             // download must have left the first queue and be alone in the second; a copy in both
             // would fail.
             return file.queues.size() >= 2 && file.queues[0].items.empty() &&
                    file.queues[1].items == std::vector<std::uint64_t>{1};
         }},
        {"the column layout",
         [](ListState& list, const SettingsDoor&) {
             model::Layout layout = list.layout;
             layout.sort = std::pair<std::uint32_t, bool>{3, false};
             EXPECT_TRUE(list.set_layout(std::move(layout)));
         },
         [](const model::ListFile& file) {
             return file.columns &&
                    file.columns->sort == std::optional(std::pair<std::uint32_t, bool>{3, false});
         }},
        {"a settings swap",
         [](ListState&, const SettingsDoor& settings) {
             change_settings(settings, [](model::Settings& s) { s.limits_mb = 1234; });
         },
         [](const model::ListFile& file) { return file.settings.limits_mb == 1234u; }},
    };
    for (const SavedChange& c : cases) {
        SCOPED_TRACE(c.name);
        CoreFixture f;
        platform::FakeClock clock;
        BuildOptions o = f.options();
        o.clock = &clock;
        model::LoadedList store = empty_store();
        store.items.push_back(queued_item(1, "http://127.0.0.1:9/a.bin", f.dir.path() / "a.bin"));
        // The record has no run, so it is set to Stopped instead of the Downloading that
        // queued_item gives.
        store.items.back().status = model::DownloadStatus::Stopped;
        store.queues[0].items = {1};
        store.next_id = 2;
        auto core = f.build(std::move(store), o);
        background_tick(core->tick_context());  // the first save
        // The saver works in real time while the tick reads the fake clock, so the deadline comes
        // from the real steady clock. The first save has to be finished here, otherwise the
        // unsaved list seen after the change could be a leftover of it.
        ASSERT_TRUE(core->list_saver->wait_saved(std::chrono::steady_clock::now() + 10s));
        ASSERT_FALSE(core->list_unsaved());
        c.change(*core, core->command_context().settings);
        EXPECT_TRUE(core->list_unsaved());
        // Two seconds take the next tick well past the spacing between saves, so that a single
        // tick is enough to hand the change over.
        clock.advance(2s);
        background_tick(core->tick_context());
        ASSERT_TRUE(core->list_saver->wait_saved(std::chrono::steady_clock::now() + 10s));
        EXPECT_FALSE(core->list_unsaved());
        const auto text = platform::read_file(f.list_path());
        ASSERT_TRUE(text);
        const auto file = model::read_list_file(*text);
        ASSERT_TRUE(file);
        EXPECT_TRUE(c.written(*file));
    }
}

// An idle window draws no frame unless the tick asks for one: every change is handed over within about a
// second of its frame, whatever comes after it.
TEST(BackgroundTick, AChangeRightAfterASaveAsksForTheFrameThatSavesIt) {
    CoreFixture f;
    platform::FakeClock clock;
    BuildOptions o = f.options();
    o.clock = &clock;
    auto core = f.build(empty_store(), o);
    change_the_list(*core);
    background_tick(core->tick_context());  // the first save
    const std::uint64_t before = core->list_saver->requested();
    ASSERT_EQ(before, 1u);
    // The second change comes 300 ms after the first save, inside the one-second spacing. The tick
    // must hold it back and ask for a frame once the rest, roughly 700 ms, has passed.
    clock.advance(300ms);
    change_the_list(*core);  // an add over the IPC, then nothing more
    background_tick(core->tick_context());
    EXPECT_EQ(core->list_saver->requested(), before) << "too soon after the last save";
    ASSERT_TRUE(core->tick.frame_after.has_value()) << "the idle window must wake for the save";
    EXPECT_LE(*core->tick.frame_after, std::chrono::steady_clock::duration(1s));
    // The clock moves by exactly the time the tick asked for. If that were even slightly too
    // short, this tick would hold the change back again and the count below would stay as it was.
    clock.advance(*core->tick.frame_after);
    background_tick(core->tick_context());
    EXPECT_EQ(core->list_saver->requested(), before + 1);
    EXPECT_FALSE(core->list_unsaved());
}

// A run that transfers nothing and only remembers that it was told to stop. Its record is settled
// by the state in the snapshot, which a test supplies separately, so a run can be stopped here
// while its record still waits for the end.
class FakeRun final : public OtherRun {
  public:
    void stop() override { stopped = true; }
    bool ended() const override { return stopped; }
    bool stopped = false;
};

// A running download's row changes at most twice a second: each tick asks for the frame just after the next
// half-second mark, where the shown speed moves, and a second of such frames holds two ticks.
TEST(BackgroundTick, WhileADownloadRunsTheTicksComeJustAfterEachHalfSecondMark) {
    CoreFixture f;
    platform::FakeClock clock;
    model::LoadedList store = empty_store();
    store.items.push_back(queued_item(1, "https://example.com/a", "/dl/a"));
    store.next_id = 2;
    BuildOptions o = f.options();
    o.clock = &clock;
    auto core = f.build(std::move(store), o);
    RunningTask task;
    task.other = std::make_shared<FakeRun>();
    core->jobs.tasks.emplace(1, task);
    engine::Snapshot snapshot;
    snapshot.state = engine::RunState::Downloading;
    // The handler captures the snapshot by reference, so whatever the test writes into it later is
    // what the next tick reads. It answers alike for every id.
    testing::fake_views(core->ports).on.other_run_snapshot = [&](std::uint64_t) {
        return std::optional<engine::Snapshot>(snapshot);
    };
    // 100 ms past a half-second mark of the steady clock.
    const auto since_mark = clock.steady_now().time_since_epoch() % 500ms;
    // Goes to the next mark and 100 ms beyond it, wherever the clock stood. At 120 ms past a mark
    // it advances 480 ms: 380 to the mark and 100 more.
    clock.advance(500ms - since_mark + 100ms);

    background_tick(core->tick_context());
    ASSERT_TRUE(core->tick.frame_after.has_value());
    // From 100 ms past a mark, 400 ms remain to the next one. The other 5 ms put the frame just
    // behind the mark, so that the new half second has surely begun when it is drawn.
    EXPECT_NEAR(std::chrono::duration<double>(*core->tick.frame_after).count(), 0.405, 0.001);
    int ticks = 0;
    const auto end = clock.steady_now() + 1s;
    while (true) {
        clock.advance(*core->tick.frame_after);
        // Counted from the first tick, the frames come after 405 ms and 905 ms; the next would
        // come at 1405 ms, past the end of the second, and leaves the loop uncounted.
        if (clock.steady_now() > end) break;
        snapshot.bytes_done += 1000;
        background_tick(core->tick_context());
        ++ticks;
        ASSERT_TRUE(core->tick.frame_after.has_value());
    }
    EXPECT_EQ(ticks, 2);
}

TEST(BackgroundTick, TheDownloadLimitStopsRunningDownloadsAndMarksThemQueued) {
    CoreFixture f;
    platform::FakeClock clock;
    model::LoadedList store = empty_store();
    store.settings.limits_on = true;
    store.settings.limits_mb = 1;
    store.settings.limits_hours = 1;
    store.items.push_back(queued_item(1, "https://example.com/a", "/dl/a"));
    store.items.back().torrent = model::TorrentSpec{};  // its start reaches the torrent component
    store.next_id = 2;
    BuildOptions o = f.options();
    o.clock = &clock;
    auto core = f.build(std::move(store), o);
    auto run = std::make_shared<FakeRun>();
    RunningTask task;
    task.other = run;
    core->jobs.tasks.emplace(1, task);
    std::vector<std::uint64_t> started;
    testing::fake_torrents(core->ports).on.start_torrent = [&](std::uint64_t id, bool) {
        started.push_back(id);
    };

    background_tick(core->tick_context());
    // The first tick took the record at zero bytes. Writing 2 MiB into it makes the next tick
    // count that growth as traffic, which is over the limit of 1 MB within one hour.
    core->edit(1, [&](model::Item& held) { held.downloaded = 2 * 1024 * 1024; });
    clock.advance(1s);
    background_tick(core->tick_context());
    EXPECT_TRUE(run->stopped);
    EXPECT_EQ(core->find_item(1)->status, model::DownloadStatus::Queued);
    EXPECT_TRUE(core->jobs.limit.reached());

    // An hour on, the traffic has left the window and the download starts again.
    core->jobs.tasks.clear();
    clock.advance(1h + 1s);
    background_tick(core->tick_context());
    EXPECT_EQ(started, (std::vector<std::uint64_t>{1}));
    // The fake start only notes the id and creates no run, so the record does not become
    // Downloading. What counts is that it no longer stands as Queued for the limit.
    EXPECT_EQ(core->find_item(1)->status, model::DownloadStatus::Stopped);
}

// The stopped run ends a pass after the limit stopped it, as a real one does: the download still shows that
// it waits for the limit, not that the user stopped it.
TEST(BackgroundTick, ADownloadTheLimitStoppedStaysQueuedWhenItsRunEnds) {
    CoreFixture f;
    platform::FakeClock clock;
    model::LoadedList store = empty_store();
    store.settings.limits_on = true;
    store.settings.limits_mb = 1;
    store.settings.limits_hours = 1;
    store.items.push_back(queued_item(1, "https://example.com/a", "/dl/a"));
    store.next_id = 2;
    BuildOptions o = f.options();
    o.clock = &clock;
    auto core = f.build(std::move(store), o);
    auto run = std::make_shared<FakeRun>();
    RunningTask task;
    task.other = run;
    core->jobs.tasks.emplace(1, task);
    engine::Snapshot snapshot;
    snapshot.state = engine::RunState::Downloading;
    testing::fake_views(core->ports).on.other_run_snapshot = [&](std::uint64_t) {
        return std::optional<engine::Snapshot>(snapshot);
    };

    background_tick(core->tick_context());
    snapshot.bytes_done = 2 * 1024 * 1024;
    clock.advance(1s);
    background_tick(core->tick_context());
    ASSERT_TRUE(run->stopped);
    ASSERT_TRUE(core->jobs.limit.reached());

    // A stopped snapshot looks the same whether the user or the limit ended the run. The Queued
    // status given when the limit struck has to outlast the settling, or the download would not be
    // known to wait for the limit.
    snapshot.state = engine::RunState::Stopped;
    clock.advance(250ms);
    background_tick(core->tick_context());
    EXPECT_FALSE(core->jobs.tasks.contains(1));
    EXPECT_EQ(core->find_item(1)->status, model::DownloadStatus::Queued);
}

// The limit reads only the downloads with a run, yet a run that ends in a pass still counts the bytes it
// received last, and a long list's idle downloads count nothing.
TEST(BackgroundTick, TheLimitCountsTheLastBytesOfARunThatEndsInThePass) {
    CoreFixture f;
    platform::FakeClock clock;
    model::LoadedList store = empty_store();
    store.settings.limits_on = true;
    store.settings.limits_mb = 1;
    store.settings.limits_hours = 1;
    for (std::uint64_t id = 1; id <= 50; ++id)
        store.items.push_back(queued_item(id, "https://example.com/" + std::to_string(id), "/dl/f"));
    store.next_id = 51;
    BuildOptions o = f.options();
    o.clock = &clock;
    auto core = f.build(std::move(store), o);
    RunningTask task;
    task.other = std::make_shared<FakeRun>();
    core->jobs.tasks.emplace(30, task);
    engine::Snapshot snapshot;
    snapshot.state = engine::RunState::Downloading;
    testing::fake_views(core->ports).on.other_run_snapshot = [&](std::uint64_t) {
        return std::optional<engine::Snapshot>(snapshot);
    };

    background_tick(core->tick_context());
    EXPECT_FALSE(core->jobs.limit.reached());
    // Bytes of downloads without a run are no traffic.
    core->edit(7, [&](model::Item& held) { held.downloaded = 5 * 1024 * 1024; });
    // The last bytes and the end arrive in the same snapshot. The task is gone after this tick, so
    // its traffic has to be counted within this very pass; otherwise the sum would be 0 and the
    // limit not reached.
    snapshot.state = engine::RunState::Complete;
    snapshot.bytes_done = 2 * 1024 * 1024;
    snapshot.size = snapshot.bytes_done;
    clock.advance(1s);
    background_tick(core->tick_context());
    EXPECT_FALSE(core->jobs.tasks.contains(30));
    EXPECT_EQ(core->find_item(30)->status, model::DownloadStatus::Complete);
    std::uint64_t counted = 0;
    for (const LimitSample& sample : core->jobs.limit.samples()) counted += sample.bytes;
    EXPECT_EQ(counted, 2u * 1024 * 1024);
    EXPECT_TRUE(core->jobs.limit.reached());
}

// Only downloads with a run are refreshed, yet in list order as a walk of the whole list takes them: the
// failures of one pass go to the end of their queue in the list's order, whatever order the ids are in.
TEST(BackgroundTick, RunsThatEndTogetherAreTakenInListOrder) {
    // The rows give list sizes and numbers of runs, with all downloads running in one and a single
    // one in another. Expected orders are worked out from the same shuffled ids, so the test holds
    // whatever order a standard library's shuffle yields for a seed.
    struct Case {
        unsigned seed;
        std::size_t rows, runs;
    } cases[] = {{1, 6, 3}, {2, 40, 10}, {3, 40, 40}, {4, 25, 1}};
    for (const auto& c : cases) {
        std::mt19937 random(c.seed);
        std::vector<std::uint64_t> ids(c.rows);
        std::iota(ids.begin(), ids.end(), std::uint64_t{1});
        std::ranges::shuffle(ids, random);
        CoreFixture f;
        model::LoadedList store = empty_store();
        for (std::uint64_t id : ids) {
            const std::string name = "f" + std::to_string(id);
            store.items.push_back(queued_item(id, "https://example.com/" + name, "/dl/" + name));
        }
        store.next_id = c.rows + 1;
        auto core = f.build(std::move(store), f.options());
        core->edit_queues([&](std::vector<model::Queue>& queues) { queues.clear(); });
        core->edit_queues([&](std::vector<model::Queue>& queues) {
            queues.push_back(model::Queue{"a", 0, ids, false, {}});
        });
        std::vector<std::uint64_t> running = ids;
        // A second shuffle picks which downloads run and in what order their tasks are put in, so
        // that order matches neither the list nor the ids. Cutting the vector to c.runs keeps a
        // random subset.
        std::ranges::shuffle(running, random);
        running.resize(c.runs);
        for (std::uint64_t id : running) {
            RunningTask task;
            task.other = std::make_shared<FakeRun>();
            core->jobs.tasks.emplace(id, task);
        }
        testing::fake_views(core->ports).on.other_run_snapshot = [](std::uint64_t) {
            engine::Snapshot failed;
            failed.state = engine::RunState::Failed;
            failed.error = engine::RunError::Words{"refused"};
            return std::optional<engine::Snapshot>(failed);
        };
        // The whole list's walk: the untouched ones keep their places, the failed follow in list order.
        std::vector<std::uint64_t> wanted, failed;
        // Sorts each id into one of two vectors while keeping list order. For a list 3, 1, 2 with
        // runs for 3 and 2, wanted gets 1 and failed gets 3, 2, which joined give 1, 3, 2.
        for (std::uint64_t id : ids)
            (std::ranges::find(running, id) == running.end() ? wanted : failed).push_back(id);
        wanted.insert(wanted.end(), failed.begin(), failed.end());

        std::map<std::uint64_t, model::DownloadStatus> before;
        // The statuses are noted before the tick, so that the downloads without a run can be shown
        // to keep theirs, whatever it was.
        for (std::uint64_t id : ids) before[id] = core->find_item(id)->status;
        background_tick(core->tick_context());
        EXPECT_EQ(core->queues()[0].items, wanted) << "seed " << c.seed;
        EXPECT_TRUE(core->jobs.tasks.empty()) << "seed " << c.seed;
        for (std::uint64_t id : ids) {
            const bool ran = std::ranges::find(running, id) != running.end();
            EXPECT_EQ(core->find_item(id)->status, ran ? model::DownloadStatus::Error : before[id])
                << "seed " << c.seed << ", download " << id;
        }
    }
}

// The tick state remembers the last error told. The same error again makes no new notice, even
// after the first was taken away, while an empty error stands for a save that worked and clears
// the memory.
TEST(BackgroundTick, TheSameSaveErrorIsShownOnceUntilASuccessComesBetween) {
    CoreFixture f;
    auto core = f.build(empty_store());
    const platform::IoError full = platform::IoError::make(platform::IoErrorKind::StorageFull, "disk full");
    show_save_error(core->tick, full);
    ASSERT_TRUE(core->tick.pending_notice.has_value());
    EXPECT_EQ(core->tick.pending_notice->title, "Kivo Download Manager");
    // Takes the notice away as its display would, so that the next check sees only what the second
    // call adds.
    core->tick.pending_notice.reset();
    show_save_error(core->tick, full);
    EXPECT_FALSE(core->tick.pending_notice.has_value());
    show_save_error(core->tick, std::nullopt);
    show_save_error(core->tick, full);
    EXPECT_TRUE(core->tick.pending_notice.has_value());
}

// The saver's failure stays the error it was until the notice is shown: the window words it then, in the
// language of that moment, and the log in English.
TEST(BackgroundTick, AFailedListSaveIsToldInTheLanguageShownAtTheTime) {
    CoreFixture f;
    BuildOptions o = f.options();
    o.list_saver =
        model::FileSaver::synchronous("list saver", [](const model::SaveJob&, const model::FileSaver&) {
            return platform::IoResult<void>(std::unexpected(platform::IoError::because(
                platform::IoErrorKind::WriteZero, "failed to write whole buffer")));
        });
    auto core = f.build(empty_store(), o);
    change_the_list(*core);
    background_tick(core->tick_context());
    ASSERT_TRUE(core->tick.pending_notice.has_value());
    const NoticeText& said = core->tick.pending_notice->text;
    const std::string english =
        "The download list could not be saved: failed to write whole buffer. Changes are kept while KZO "
        "runs.";
    EXPECT_EQ(said.shown(), english);
    // shown() has to be called inside the lambda, while German is set, because the notice is
    // worded at the call and not when the save failed. The same object gives English again
    // afterwards, and logged() stays English under either language.
    const std::string german = kzo::testing::worded_in("de", [&] { return said.shown(); });
    EXPECT_NE(german.find("der Puffer konnte nicht vollständig geschrieben werden"), std::string::npos)
        << german;
    EXPECT_EQ(kzo::testing::worded_in("de", [&] { return said.logged(); }), english);
    EXPECT_EQ(said.shown(), english);
}

TEST(BackgroundTick, AFailedListSaveIsTriedAgainWithoutAnotherChange) {
    CoreFixture f;
    platform::FakeClock clock;
    int tries = 0;
    BuildOptions o = f.options();
    o.clock = &clock;
    o.list_saver =
        model::FileSaver::synchronous("list saver", [&](const model::SaveJob&, const model::FileSaver&) {
            // Only the first try fails, with a full disk. The counter is captured by reference and
            // declared before the core, so it outlives the saver that uses it.
            ++tries;
            return tries == 1
                       ? platform::IoResult<void>(std::unexpected(platform::IoError::from_errno(ENOSPC)))
                       : platform::IoResult<void>{};
        });
    auto core = f.build(empty_store(), o);
    change_the_list(*core);
    background_tick(core->tick_context());
    ASSERT_EQ(tries, 1);
    // A failed write must not mark the list as saved. The pending state is the only thing that
    // brings the next try, since nothing changes the list again.
    EXPECT_TRUE(core->list_unsaved()) << "the failed save is still due";
    ASSERT_TRUE(core->tick.pending_notice.has_value());

    // Nothing changes; a second later the tick writes the list again, and then stops writing.
    clock.advance(1100ms);
    background_tick(core->tick_context());
    EXPECT_EQ(tries, 2);
    EXPECT_FALSE(core->list_unsaved());
    // Another 1100 ms pass the spacing between saves once more. The count staying at 2 therefore
    // shows that the tick has nothing left to write, not that it came too early.
    clock.advance(1100ms);
    background_tick(core->tick_context());
    EXPECT_EQ(tries, 2);
}

}  // namespace
}  // namespace kzo::app
