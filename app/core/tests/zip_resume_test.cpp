// A download of entries picked from a ZIP on a server that is interrupted after its first entry: however it
// is interrupted, the next run takes out only what is left.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/commands/zip_start.hpp"
#include "app/core/loop_pass.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "model/load_at_start.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"

namespace kzo::app {
namespace {

using namespace core_names;
using namespace std::chrono_literals;

// Pause stops the run through a command, Quit drops the core and loads the list again, and Kill
// does the same but puts back the list file as it was mid-run. The trace of a failure shows the
// number: 0, 1 or 2.
enum class Break : std::uint8_t { Pause, Quit, Kill };

// The `i / 251` term keeps the bytes from repeating every 256, so data written at the wrong offset
// shows up. With seed 131, byte 0 is 0 but byte 256 is 1, as 256 * 131 leaves 0 in the low byte.
std::string pattern_bytes(std::size_t n, unsigned seed) {
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * seed + i / 251) & 0xff);
    return out;
}

// Drives the loop by hand until the status is reached and the task is gone as well, so that a
// following start does not meet the old task. A missing item counts as not there yet, and the wait
// ends false after 60 seconds.
bool ticks_until(const TickContext& tick, PowerState& power, std::uint64_t id, model::DownloadStatus status) {
    return eventually(
        [&] {
            run_loop_tick(tick, power);
            // Looked up again after each pass, since a pass may change the list.
            const model::Item* item = tick.store.list.find_item(id);
            return item && item->status == status && !tick.store.jobs.has_task(id);
        },
        60s);
}

// Reads the entries recorded as taken out from the file on disk, not from the core's memory. An
// unreadable list, an unknown id and an item without a pick all give an empty vector, so a caller
// that polls just tries again.
std::vector<std::string> done_in_file(const fs::path& list, std::uint64_t id) {
    const auto items = testing::saved_items(list);
    if (!items) return {};
    const auto item = std::ranges::find(*items, id, &model::Item::id);
    return item != items->end() && item->zip ? item->zip->done : std::vector<std::string>{};
}

// Lists the top level only, subfolders by their own name, so a leftover partial file would make
// the comparison fail. A missing folder throws.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) out.insert(entry.path().filename().string());
    return out;
}

// A server of a stored ZIP of `first.bin` and `second.bin`: the table's tail, the first entry, then the
// second entry stops coming halfway; every later request gets its answer whole.
std::unique_ptr<kzo::testing::HttpTestServer> serve_pack(const fs::path& dir, const std::string& first,
                                                         const std::string& second) {
    const fs::path src = dir / "src";
    fs::create_directories(src);
    if (!platform::write_text_file(src / "first.bin", first) ||
        !platform::write_text_file(src / "second.bin", second))
        return nullptr;
    const fs::path archive = dir / "pack.zip";
    // `-0` stores the entries uncompressed, and running inside `src` keeps folder names out of the
    // archive.
    const auto made = kzo::testing::run_tool("/usr/bin/zip",
                                             {"-q", "-0", archive.string(), "first.bin", "second.bin"}, src);
    auto server = kzo::testing::HttpTestServer::start();
    if (made.exit_code != 0 || !server) return nullptr;
    kzo::testing::TestReply whole;
    whole.body = platform::read_file(archive).value_or("");
    whole.ranges = true;
    kzo::testing::TestReply stalled = whole;
    // Far below the 300000 bytes of the second entry, so that entry cannot finish in the first
    // run, while the 4000 bytes of the first come in a reply of their own.
    stalled.stall_after = 20000;
    (*server)->route_sequence("/pack.zip", {whole, whole, stalled, whole});
    return std::move(*server);
}

TEST(ZipResume, AnInterruptedPickFetchesOnlyTheEntriesNotTakenOutYet) {
    KZO_SKIP_IF_MISSING("/usr/bin/zip", "zip");
    const std::string first = pattern_bytes(4000, 131);
    const std::string second = pattern_bytes(300000, 71);
    for (const Break way : {Break::Pause, Break::Quit, Break::Kill}) {
        SCOPED_TRACE(static_cast<int>(way));
        // Each way gets its own fixture and server, so request counts and the reply sequence start
        // afresh.
        CoreFixture f;
        auto server = serve_pack(f.dir.path(), first, second);
        ASSERT_TRUE(server);

        auto core = f.build(empty_store());
        const fs::path out = f.dir.path() / "Downloads" / "pack";
        NewDownload d;
        d.url = server->url("/pack.zip");
        d.dest = out;
        const std::uint64_t id =
            add_to_list(core->command_context().store, core->command_context().settings, std::move(d));
        // The pick has to be on the item before the start, with nothing taken out yet.
        core->edit(id, [](model::Item& held) {
            held.zip = model::ZipPick{{"first.bin", "second.bin"}, {}, std::nullopt};
        });
        start_download(core->command_context().starter(), id, false);
        ASSERT_TRUE(core->jobs.tasks.contains(id));
        // The task owns the run; this pointer is good only until the download is interrupted
        // below.
        auto* run = dynamic_cast<ZipRun*>(core->jobs.tasks.at(id).other.get());
        ASSERT_NE(run, nullptr);
        // The third request is the one that stalls. Waiting for it and for one written entry puts
        // the interruption inside the second entry.
        ASSERT_TRUE(eventually([&] { return server->hits("/pack.zip") == 3 && run->written().size() == 1; }));

        if (way == Break::Pause) {
            stop_download(core->command_context().store, id);
            ASSERT_TRUE(ticks_until(core->tick_context(), core->power, id, model::DownloadStatus::Stopped));
        } else {
            std::string kept;
            if (way == Break::Kill) {
                // What the list file holds while the run goes on is all a killed program leaves.
                ASSERT_TRUE(eventually([&] {
                    run_loop_tick(core->tick_context(), core->power);
                    return done_in_file(f.list_path(), id) == std::vector<std::string>{"first.bin"};
                }));
                // Copied while the run is still going, because ending the runs and dropping the
                // core may write the list again.
                kept = platform::read_file(f.list_path()).value_or("");
                testing::end_all_runs(core->jobs);
            }
            drop_app_core(std::move(core));
            if (way == Break::Kill) {
                // Puts the mid-run copy over whatever the closing core left, so the next core
                // learns nothing from an orderly end.
                ASSERT_TRUE(platform::write_text_file(f.list_path(), kept));
            }
            // The new core knows the download only from the file; the id is the same as before.
            core = f.build(model::load_list_at_start(f.list_path()));
        }
        start_download(core->command_context().starter(), id, false);
        ASSERT_TRUE(ticks_until(core->tick_context(), core->power, id, model::DownloadStatus::Complete))
            << core->find_item(id)->error.value_or("");

        const auto ranges = server->request_ranges("/pack.zip");
        // Three requests came before the break; the second run needs at least two more, for the
        // table and the rest of the second entry.
        ASSERT_GE(ranges.size(), 5u);
        // Index 0 is the table's tail and index 1 the first entry, so a second run that fetched
        // that entry again would make the count 2.
        EXPECT_EQ(std::ranges::count(ranges, ranges[1]), 1) << "the first entry is asked for once";
        EXPECT_EQ(names_in(out), (std::set<std::string>{"first.bin", "second.bin"}));
        EXPECT_EQ(platform::read_file(out / "first.bin").value_or(""), first);
        EXPECT_EQ(platform::read_file(out / "second.bin").value_or(""), second);
        // Refers into the core's list, so it must not be used once the core is dropped.
        const model::Item& item = *core->find_item(id);
        EXPECT_EQ(item.zip->done, (std::vector<std::string>{"first.bin", "second.bin"}));
        EXPECT_EQ(item.written_files.value_or(std::vector<fs::path>{}),
                  (std::vector<fs::path>{out / "first.bin", out / "second.bin"}));
        testing::end_all_runs(core->jobs);
        drop_app_core(std::move(core));
        // Read after the core is gone: the finished pick must be on disk too, not just in memory.
        EXPECT_EQ(done_in_file(f.list_path(), id), (std::vector<std::string>{"first.bin", "second.bin"}));
    }
}

}  // namespace
}  // namespace kzo::app
