/*
 * Passes lists of download ids and actions to apply_progress_actions and checks what they leave in
 * the items, the command state and the running jobs. Some tests use real engine downloads from a
 * throttled local server, so that a limit, pause or stop meets a transfer still under way; others
 * need only items, window records or a fixture run. An engine download needs the runtime set in
 * the core first, then the spawned task stored under the item's id, through which actions and
 * checks find it. The tests of request order and of the shown limit call those functions directly.
 */
#include "app/core/commands/progress_actions.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/commands/stop_commands.hpp"
#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "engine/task/download.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

using namespace command_names;
using Kind = ProgressActionKind;
using Actions = std::vector<std::pair<std::uint64_t, ProgressAction>>;

// The other fields keep their defaults, which the rename test relies on to send an empty name.
ProgressAction act(Kind kind) {
    ProgressAction a;
    a.kind = kind;
    return a;
}

// The rate is in bytes per second. With remember false the limit stays with the run; with true it
// also goes into the item's own_limit.
ProgressAction limit(bool on, std::uint64_t rate, bool remember) {
    ProgressAction a = act(Kind::SetLimit);
    a.limit = {on, rate, remember};
    return a;
}

// Adds a record without looking for one with the same id, so two calls give two records. The
// reference points into progress_windows, so use it at once, before another record is added or an
// action removes one.
ProgressWindowState& window(CommandCore& c, std::uint64_t id) {
    ProgressWindowState w;
    w.id = id;
    c.core->commands.starting.progress_windows.push_back(w);
    return c.core->commands.starting.progress_windows.back();
}

void apply(CommandCore& c, const Actions& actions) {
    apply_progress_actions(c.core->command_context().starter(), actions);
}

// A real engine download of a throttled file, kept running.
struct RunningDownload {
    CommandCore c;
    kzo::testing::TempDir dir{"progress-actions"};
    // Held by the struct so that the server keeps running after start() returns; empty until then.
    std::optional<kzo::testing::NginxServer> nginx;

    // Returns false if the server doesn't start, the URL doesn't parse or no byte arrives in time.
    // True means that data has been received, so the caller acts on a transfer in progress.
    bool start(std::uint64_t id) {
        auto server = testing::slow_nginx_serving("big.bin", 8, 's');
        if (!server) return false;
        nginx.emplace(std::move(*server));
        c.core->runtime =
            std::make_shared<platform::Runtime>(platform::RuntimeOptions{"pa-rt", 2, "pa-blk", 2, {}});
        const model::Item& item = c.add(id, DownloadStatus::Downloading, "big.bin");
        // The item is const here, so it is changed through edit by its id; item.url and item.dest
        // below then read the new values through the same reference.
        c.core->edit(item.id, [&](model::Item& held) {
            held.url = nginx->url("/big.bin");
            held.dest = dir.path() / "big.bin";
        });
        engine::DownloadOptions options;
        options.connections = 1;
        auto url = net::Url::parse(item.url);
        if (!url) return false;
        RunningTask task;
        task.download = engine::spawn_download(*c.core->runtime,
                                               engine::Target{{}, engine::DestKind::File, item.dest, *url},
                                               std::move(options));
        c.core->jobs.tasks.emplace(id, std::move(task));
        return eventually([&] { return engine::download_snapshot(handle(id)).bytes_done > 0; });
    }
    // Looks the task up on each call; at() throws for an id that was never started.
    const engine::DownloadHandle& handle(std::uint64_t id) { return *c.core->jobs.tasks.at(id).download; }
};

TEST(ProgressActions, OwnLimitReachesTheRunningDownloadAndIsKeptOnlyWhenRemembered) {
    KZO_SKIP_WITHOUT_NGINX();
    RunningDownload d;
    ASSERT_TRUE(d.start(7));
    // Taken before the first action, to show that even a limit that isn't remembered moves the
    // list revision on.
    const auto revision = d.c.core->list_revision();

    apply(d.c, {{7, limit(true, 102400, false)}});
    EXPECT_EQ(engine::download_speed_limit(d.handle(7)), std::optional<std::uint64_t>(102400));
    EXPECT_EQ(run_speed_limit(d.c.core->command_context().store, 7), std::optional<std::uint64_t>(102400));
    EXPECT_FALSE(d.c.core->find_item(7)->own_limit) << "not remembered: the run only";
    EXPECT_GT(d.c.core->list_revision(), revision);

    apply(d.c, {{7, limit(true, 51200, true)}});
    EXPECT_EQ(engine::download_speed_limit(d.handle(7)), std::optional<std::uint64_t>(51200));
    EXPECT_EQ(d.c.core->find_item(7)->own_limit, std::optional<std::uint64_t>(51200));

    // Off with remember set clears both places: the run loses its 51200 and so does the item. The
    // rate of 0 is not stored as a limit of zero; the value becomes empty.
    apply(d.c, {{7, limit(false, 0, true)}});
    EXPECT_FALSE(engine::download_speed_limit(d.handle(7))) << "off: no own limit on the run";
    EXPECT_FALSE(d.c.core->find_item(7)->own_limit);
    EXPECT_FALSE(shown_limit_of(d.c.core->command_context().store, *d.c.core->settings, 7));
}

TEST(ProgressActions, PauseStopsTheRealRunAndMarksItStoppedByTheUser) {
    KZO_SKIP_WITHOUT_NGINX();
    RunningDownload d;
    ASSERT_TRUE(d.start(3));
    window(d.c, 3);
    apply(d.c, {{3, act(Kind::Pause)}});
    // The engine stops in its own time after the action is applied, so the state is waited for
    // rather than read once.
    ASSERT_TRUE(eventually(
        [&] { return engine::download_snapshot(d.handle(3)).state == engine::RunState::Stopped; }));
    EXPECT_TRUE(d.c.core->commands.starting.stopped_ids.contains(3));
    EXPECT_EQ(d.c.core->commands.starting.progress_windows.size(), 1u) << "the window stays";
    // A paused download must not leave its partial data under the final name.
    EXPECT_FALSE(fs::exists(d.dir.path() / "big.bin"));
}

TEST(ProgressActions, StopAndKeepCompletesABodyOfUnknownSizeWithTheBytesReceived) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    std::string data(3 * 1024 * 1024, '\0');
    // The letters repeat every 23 bytes, which doesn't divide the usual block sizes. Losing a
    // block of 1024 bytes would shift the pattern by 1024 % 23 = 12 letters, so the comparison at
    // the end would notice it.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 23);
    kzo::testing::TestReply reply;
    reply.body = data;
    // A chunked reply states no total length, which makes the size unknown to the engine. At 256
    // KiB per second the 3 MiB take about 12 seconds, leaving time to stop midway.
    reply.chunked = true;
    reply.throttle_bytes_per_sec = 256 * 1024;
    (*server)->route("/live", reply);

    CommandCore c;
    kzo::testing::TempDir dir("stop-and-keep");
    c.core->runtime =
        std::make_shared<platform::Runtime>(platform::RuntimeOptions{"sk-rt", 2, "sk-blk", 2, {}});
    const model::Item& item = c.add(2, DownloadStatus::Downloading, "live.bin");
    c.core->edit(item.id, [&](model::Item& held) {
        held.url = (*server)->url("/live");
        held.dest = dir.path() / "live.bin";
    });
    engine::DownloadOptions options;
    options.connections = 1;
    auto url = net::Url::parse(item.url);
    ASSERT_TRUE(url);
    RunningTask task;
    task.download = engine::spawn_download(
        *c.core->runtime, engine::Target{{}, engine::DestKind::File, item.dest, *url}, std::move(options));
    c.core->jobs.tasks.emplace(2, std::move(task));
    engine::DownloadHandle& handle = *c.core->jobs.tasks.at(2).download;
    ASSERT_TRUE(eventually([&] { return engine::download_snapshot(handle).bytes_done >= 64 * 1024; }));

    apply(c, {{2, act(Kind::StopAndKeep)}});
    ASSERT_TRUE(eventually([&] { return engine::download_result(handle).has_value(); }));
    const auto result = engine::download_result(handle);
    // The outer check says that the run has ended, the inner one that it ended without an error.
    ASSERT_TRUE(result && *result) << "it completes";
    const auto kept = platform::read_file(dir.path() / "live.bin");
    ASSERT_TRUE(kept);
    EXPECT_EQ((*result)->size, kept->size());
    // Fewer bytes than the server had to send proves that the run was cut short and didn't simply
    // reach the end.
    EXPECT_LT(kept->size(), data.size());
    EXPECT_TRUE(*kept == data.substr(0, kept->size())) << "exactly the bytes received";
}

TEST(ProgressActions, CancelTakesAWaitingDownloadOutOfTheLimitsWaitAndClosesItsWindows) {
    CommandCore c;
    c.add(4, DownloadStatus::Queued);
    c.core->commands.starting.limit_waiting = {4};
    window(c, 4);
    // Window 5 gets no action and must survive: a cancel removes windows by id.
    window(c, 5);
    apply(c, {{4, act(Kind::Cancel)}});
    EXPECT_EQ(c.core->find_item(4)->status, DownloadStatus::Stopped);
    EXPECT_TRUE(c.core->commands.starting.limit_waiting.empty());
    ASSERT_EQ(c.core->commands.starting.progress_windows.size(), 1u);
    EXPECT_EQ(c.core->commands.starting.progress_windows[0].id, 5u);
    EXPECT_FALSE(c.core->commands.starting.stopped_ids.contains(4)) << "a cancel is no user stop";
}

TEST(ProgressActions, ClosingOrHidingStoresTheNameWaitingInTheWindow) {
    CommandCore c;
    c.add(1);
    c.add(2);
    window(c, 1).rename_request = std::optional<std::string>("one.iso");
    // This record holds no name, and closing it must not wipe the "one.iso" taken from the first.
    window(c, 1);  // a second record of the same download goes too
    window(c, 2).rename_request = std::optional<std::string>("two.iso");
    // Both kinds move the waiting name to the item, but Closed removes the window's records while
    // Hidden keeps the record, marks it hidden and empties its request.
    apply(c, {{1, act(Kind::Closed)}, {2, act(Kind::Hidden)}});
    EXPECT_EQ(c.core->find_item(1)->rename_on_complete, std::optional<std::string>("one.iso"));
    EXPECT_EQ(c.core->find_item(2)->rename_on_complete, std::optional<std::string>("two.iso"));
    const auto& windows = c.core->commands.starting.progress_windows;
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].id, 2u);
    EXPECT_TRUE(windows[0].hidden);
    EXPECT_FALSE(windows[0].rename_request);

    ProgressAction clear = act(Kind::SetRenameOnComplete);
    // Id 9 has neither an item nor a window; its action must pass without disturbing the rest of
    // the list.
    apply(c, {{2, clear}, {9, act(Kind::Closed)}});
    EXPECT_FALSE(c.core->find_item(2)->rename_on_complete) << "an empty name clears it";
}

TEST(ProgressActions, UploadLimitsOnlyForTorrentsWithinTheEnginesRange) {
    CommandCore c;
    c.add(1);
    c.core->edit(c.add(2).id, [&](model::Item& held) { held.torrent = testing::torrent("ab"); });
    const auto revision = c.core->list_revision();
    ProgressAction up = act(Kind::SetUploadLimit);
    up.upload = {true, 1024};
    apply(c, {{1, up}});
    EXPECT_EQ(c.core->list_revision(), revision) << "no torrent: nothing changes";

    struct Row {
        UploadRequest ask;
        std::optional<std::uint64_t> stored;
    };
    // Rates are clamped to 16384 through 2147483647, the largest signed 32-bit value: 1024 is
    // raised to 16384 and 2147483648 comes down by one. Switched off, the stored limit is empty
    // whatever the rate says.
    const Row rows[] = {{{true, 1024}, 16384},
                        {{true, 102400}, 102400},
                        {{true, 16383}, 16384},
                        {{true, 16384}, 16384},
                        {{true, 2147483647}, 2147483647},
                        {{true, 2147483648}, 2147483647},
                        {{true, 4294967295}, 2147483647},
                        {{true, ~0ULL}, 2147483647},
                        {{false, 102400}, std::nullopt}};
    for (const Row& row : rows) {
        up.upload = row.ask;
        apply(c, {{2, up}});
        EXPECT_EQ(c.core->find_item(2)->torrent->upload_limit, row.stored) << row.ask.bytes_per_sec;
    }
    EXPECT_GT(c.core->list_revision(), revision);
}

TEST(ProgressActions, AHelperRunsOwnLimitGoesToTheRunAndStartsItAgainWithIt) {
    CommandCore c;
    c.add(6, DownloadStatus::Downloading);
    auto run = c.run(6);
    apply(c, {{6, limit(true, 204800, true)}});
    EXPECT_EQ(run->limit, (std::pair<bool, std::uint64_t>{true, 204800}));
    // The limit must outlast the stop, because the run that follows takes it at its start.
    EXPECT_EQ(run_speed_limit(c.core->command_context().store, 6), std::optional<std::uint64_t>(204800));
    EXPECT_EQ(run->stops, 1) << "a run taking limits only at its start is started again";
    EXPECT_EQ(c.core->find_item(6)->own_limit, std::optional<std::uint64_t>(204800));
}

TEST(ProgressActions, RequestsAreTakenOneAFrameInTheirOrder) {
    // The requests are set in the reverse of the order expected below, so the order comes from
    // take_progress_request and not from the window's history. Each call takes one request and
    // clears it; the fifth finds nothing and gives None.
    ProgressWindowState w;
    w.rename_request = std::optional<std::string>("x");
    w.file_choice = PendingFileChoice{{0, 2}, 10, false};
    w.upload_request = UploadRequest{true, 20480};
    w.limit_request = LimitRequest{true, 10240, false};
    std::vector<Kind> kinds;
    for (int i = 0; i < 5; ++i) kinds.push_back(take_progress_request(w).kind);
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::SetLimit, Kind::SetUploadLimit, Kind::FileChoice,
                                        Kind::SetRenameOnComplete, Kind::None}));
}

TEST(ProgressActions, TheShownLimitIsTheOneForAllWhenItHoldsTheRunsBack) {
    // The limit for all is in units of 1024 bytes and the own limit in bytes, so 50 is shown as 50
    // × 1024 = 51200. The flag in ShownLimit is true when the value shown is the one for all.
    struct Row {
        bool global_on;
        std::uint32_t global_kb;
        std::optional<std::uint64_t> own;
        std::optional<ShownLimit> shown;
    };
    const Row rows[] = {
        {false, 50, std::nullopt, std::nullopt},        {true, 50, std::nullopt, ShownLimit{true, 51200}},
        {true, 50, 102400, ShownLimit{true, 51200}},     // 2 runs × 100 KB/s exceed 50 KB/s
        {true, 500, 102400, ShownLimit{false, 102400}},  // 2 × 100 KB/s stay under 500 KB/s
        {false, 50, 102400, ShownLimit{false, 102400}},
    };
    for (const Row& row : rows) {
        // A new core for each row keeps overrides and settings from carrying over to the next.
        CommandCore c;
        c.add(1, DownloadStatus::Downloading);
        c.add(2, DownloadStatus::Downloading);
        c.run(1);
        c.run(2);
        if (row.own) c.core->commands.starting.limit_overrides[1] = *row.own;
        change_settings(*c.core, [&](model::Settings& s) {
            s.global_limit_on = row.global_on;
            s.global_limit_kb = row.global_kb;
        });
        EXPECT_EQ(shown_limit_of(c.core->command_context().store, *c.core->settings, 1), row.shown)
            << row.global_kb;
        // Id 3 was never started, so it shows nothing even in the rows where the limit for all is
        // on.
        EXPECT_FALSE(shown_limit_of(c.core->command_context().store, *c.core->settings, 3)) << "no run: none";
    }
}

}  // namespace
}  // namespace kzo::app
