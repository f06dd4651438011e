// One download's life read back from the program log: each status change the list made is a line, and
// replaying the lines from the first status lands on what the list shows.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/loop_pass.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using model::DownloadStatus;
using namespace std::chrono_literals;

// One status change parsed out of a log line. `why` stays empty when no reason follows the second
// bracket.
struct Transition {
    std::string from;
    std::string to;
    std::string why;
};

// The list's lines about download `id`: "download N: [From] -> [To]: why".
std::vector<Transition> transitions_of(const log::Capture& capture, std::uint64_t id) {
    // The colon and the opening bracket belong to the match, so "download 1: [" does not also pick
    // up the lines of download 12.
    const std::string head = "download " + std::to_string(id) + ": [";
    std::vector<Transition> out;
    for (const log::Capture::Record& r : capture.records()) {
        if (r.target != "kzo_app::list" || r.level != log::Level::Debug || !r.message.starts_with(head))
            continue;
        const std::string rest = r.message.substr(head.size());
        const auto from_end = rest.find("] -> [");
        // The 6 is the length of "] -> [". When that arrow is missing, `npos + 6` wraps round to 5
        // and the search gives a meaningless place, which does no harm because the check of
        // `from_end` below drops the line.
        const auto to_end = rest.find(']', from_end + 6);
        if (from_end == std::string::npos || to_end == std::string::npos) continue;
        // For "Queued] -> [Downloading]: why", `from_end` is 6 and `to_end` is 23, so the second
        // name starts at 12 and is 23 - 6 - 6 = 11 characters long.
        Transition t{rest.substr(0, from_end), rest.substr(from_end + 6, to_end - from_end - 6), {}};
        if (rest.compare(to_end, 3, "]: ") == 0) t.why = rest.substr(to_end + 3);
        out.push_back(std::move(t));
    }
    return out;
}

// The polling itself drives the core: each try runs one tick, then looks the item up afresh. The
// status alone is not enough, the task must be gone too, so that the next start does not meet the
// old run.
bool ticks_until(const TickContext& tick, PowerState& power, std::uint64_t id, DownloadStatus status) {
    return testing::eventually(
        [&] {
            run_loop_tick(tick, power);
            const model::Item* item = tick.store.list.find_item(id);
            return item && item->status == status && !tick.store.jobs.has_task(id);
        },
        60s);
}

TEST(StatusReplay, StartStopFailRestartCompleteReplayFromTheLogToWhatTheListShows) {
    KZO_SKIP_WITHOUT_NGINX();
    kzo::testing::NginxOptions options;
    // Slows the server so that the stop below falls while the file is still incomplete.
    options.rate_limit = 256 * 1024;
    auto nginx = kzo::testing::NginxServer::start(options);
    ASSERT_TRUE(nginx) << nginx.error();
    std::string body(1024 * 1024 + 333, '\0');
    // `i * 7` alone would repeat every 256 bytes; `i / 509` shifts the pattern as it goes. Byte 0
    // is 0 and byte 512 is 1, so a block resumed at the wrong offset shows up in the comparison.
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 7 + i / 509) & 0xff);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "life.bin", body));

    testing::CoreFixture f;
    auto core = f.build(testing::empty_store());
    const fs::path downloads = f.dir.path() / "Downloads";
    fs::create_directories(downloads);
    // Set up before the download is added, so that its first change out of Queued is already
    // captured.
    log::Capture capture;

    NewDownload d;
    d.url = nginx->url("/life.bin");
    d.dest = downloads / "life.bin";
    const std::uint64_t id =
        add_to_list(core->command_context().store, core->command_context().settings, std::move(d));
    ASSERT_EQ(core->find_item(id)->status, DownloadStatus::Queued);

    // Start, then stop while the bytes come.
    start_download(core->command_context().starter(), id, false);
    ASSERT_TRUE(core->jobs.has_task(id));
    // Reads the engine's snapshot directly, with no tick run, and waits for the first byte so that
    // the stop hits a transfer under way.
    ASSERT_TRUE(testing::eventually(
        [&] { return engine::download_snapshot(*core->jobs.tasks.at(id).download).bytes_done > 0; }));
    stop_download(core->command_context().store, id);
    ASSERT_TRUE(ticks_until(core->tick_context(), core->power, id, DownloadStatus::Stopped));

    // The address is changed to one that does not read: the next start fails at once with its reason.
    ASSERT_TRUE(core->edit(id, [](model::Item& item) { item.url = "no address"; }));
    start_download(core->command_context().starter(), id, false);
    ASSERT_EQ(core->find_item(id)->status, DownloadStatus::Error);
    // Copied now, because the restart moves the same item on; the copy is compared with the log
    // line at the end.
    const std::string shown_error = core->find_item(id)->error.value_or("");
    EXPECT_FALSE(shown_error.empty());

    // Back to the right address: the restart goes on to the whole file.
    ASSERT_TRUE(core->edit(id, [&](model::Item& item) { item.url = nginx->url("/life.bin"); }));
    start_download(core->command_context().starter(), id, false);
    ASSERT_TRUE(ticks_until(core->tick_context(), core->power, id, DownloadStatus::Complete));
    EXPECT_EQ(platform::read_file(downloads / "life.bin").value_or(""), body);

    const std::vector<Transition> seen = transitions_of(capture, id);
    const std::vector<std::pair<std::string, std::string>> expected = {{"Queued", "Downloading"},
                                                                       {"Downloading", "Stopped"},
                                                                       {"Stopped", "Error"},
                                                                       {"Error", "Downloading"},
                                                                       {"Downloading", "Complete"}};
    // Fatal on purpose: the loop indexes `expected` by `seen`, and `seen[2]` is read after it.
    ASSERT_EQ(seen.size(), expected.size());
    std::string replayed = "Queued";
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each line must start where the one before it ended, so a change that went unlogged
        // breaks the chain here.
        EXPECT_EQ(seen[i].from, replayed) << i;
        EXPECT_EQ(std::pair(seen[i].from, seen[i].to), expected[i]) << i;
        replayed = seen[i].to;
    }
    EXPECT_EQ(replayed, "Complete");
    EXPECT_EQ(core->find_item(id)->status, DownloadStatus::Complete);
    // The failure's line carries the text the download showed.
    EXPECT_EQ(seen[2].why, shown_error);
    testing::end_all_runs(core->jobs);
}

}  // namespace
}  // namespace kzo::app
