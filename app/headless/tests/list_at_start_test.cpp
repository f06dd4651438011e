// The list as a real headless server takes it at start: ids made unique, so one command acts on one
// download, and a list whose newest backup is damaged too, restored from an older one with every damaged
// file kept; and the list written at the stop even when a worker never returns.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/core/tests/core_fixture.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/server_process.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::testing::eventually;

// Each test writes a list file into the data folder, starts the real server process on it, and
// drives it through the console. It then stops the server and reads the list back from disk. The
// list has to be written first because the server takes it at start, and commands wait until the
// endpoint of that process is up. The saved list is checked after a clean stop, since the stop
// itself writes the list.
class ListAtStart : public testing::ServerFixture {
  protected:
    ListAtStart() : ServerFixture("list-at-start") {}

    // A stopped download that never needs a server.
    model::Item stopped(std::uint64_t id, const std::string& name) const {
        model::Item item;
        item.id = id;
        item.url = "https://files.example.test/" + name;
        item.file_name = name;
        item.dest = downloads / name;
        item.status = model::DownloadStatus::Stopped;
        return item;
    }
    // The pointers refer into the caller's vector, so they hold only for this call. A failed
    // ASSERT leaves just this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void write_list(const std::vector<model::Item>& items, std::uint64_t next_id) {
        model::Settings settings = model::default_settings();
        // With this switch off, queries are refused with "api-off", so the console could neither
        // read the status nor remove anything.
        settings.automation_api = true;
        std::vector<const model::Item*> pointers;
        for (const model::Item& item : items) pointers.push_back(&item);
        auto written = kzo::testing::write_list_in(data, settings, pointers, next_id);
        ASSERT_TRUE(written) << written.error();
    }
    // A server ended by a signal fails here too: WEXITSTATUS means something only when WIFEXITED
    // is true, so that is tested first.
    void stop_cleanly(kzo::testing::ServerProcess& server) {
        server.stop();
        ASSERT_TRUE(server.wait_status());
        EXPECT_TRUE(WIFEXITED(*server.wait_status()) && WEXITSTATUS(*server.wait_status()) == 0)
            << server.log();
    }
    // The data folder's files that hold exactly these bytes.
    std::vector<fs::path> files_holding(std::string_view bytes) const {
        // Looks at the top level of the folder only. An unreadable file counts as empty, so it
        // never matches the non-empty texts searched for here.
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(data))
            if (entry.is_regular_file() && platform::read_file(entry.path()).value_or("") == bytes)
                out.push_back(entry.path());
        return out;
    }
};

TEST_F(ListAtStart, DownloadsSharingAnIdGetTheirOwnSoRemoveTakesExactlyOne) {
    // All three share id 1, and the next id is 1 as well, so numbering on from the stored counter
    // would hand out an id already in use.
    ASSERT_NO_FATAL_FAILURE(write_list({stopped(1, "a.bin"), stopped(1, "b.bin"), stopped(1, "c.bin")}, 1));
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();

    auto before = status();
    ASSERT_TRUE(before);
    std::set<std::uint64_t> ids;
    for (const ipc::DownloadInfo& d : before->downloads) ids.insert(d.id);
    EXPECT_EQ(ids.size(), 3u) << line_of(cli({"status"}));
    // One download keeps the shared id, so a command that names it still finds something to act
    // on.
    EXPECT_TRUE(ids.contains(1));

    EXPECT_EQ(line_of(cli({"remove", "1"})), R"({"done":[1],"skipped":[]})");
    auto after = status();
    ASSERT_TRUE(after);
    std::vector<std::string> left;
    for (const ipc::DownloadInfo& d : after->downloads) left.push_back(d.file);
    // With a.bin gone, the first of the three is shown to have kept id 1, while b.bin and c.bin
    // got new ones.
    EXPECT_EQ(left, (std::vector<std::string>{"b.bin", "c.bin"})) << line_of(cli({"status"}));

    ASSERT_NO_FATAL_FAILURE(stop_cleanly(*server));
    auto saved = kzo::testing::read_list_in(data);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->items.size(), 2u);
    // The saved counter must lie above every id in use, or the next download added would share one
    // again.
    for (const model::Item& item : saved->items) EXPECT_LT(item.id, saved->next_id) << item.file_name;
    EXPECT_NE(saved->items[0].id, saved->items[1].id);
}

// Before, the side file was read at start and what it said thrown away: the download stayed at "size null,
// downloaded 0" in `status` and in the list file.
TEST_F(ListAtStart, AStoppedDownloadShowsWhatItsSideFileHoldsInStatusAndTheList) {
    // Kept in a variable because the side file below must name the same address and destination as
    // the list item.
    model::Item item = stopped(1, "big.iso");
    ASSERT_NO_FATAL_FAILURE(write_list({item, stopped(2, "none.bin")}, 3));
    fs::create_directories(downloads);
    engine::ResumeState state;
    state.url = item.url;
    state.dest = item.dest;
    state.size = 50'000'000;
    state.ranges = true;
    // One segment covers all 50'000'000 bytes with 810'000 of them done. The list item carries
    // neither number, so a row that shows them can only have them from the side file.
    state.segments = {engine::Segment{0, 810'000, 50'000'000}};
    ASSERT_TRUE(engine::save_resume_state(state, engine::resume_file_path(item.dest)));
    // The part file is exactly as long as the progress the side file claims, so the two agree.
    ASSERT_TRUE(platform::write_text_file(engine::part_file_path(item.dest), std::string(810'000, 'x')));

    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    std::optional<ipc::DownloadInfo> row;
    // The endpoint may answer before the side file's numbers are in the row, so the status is
    // asked for again until they are.
    EXPECT_TRUE(eventually([&] {
        row = this->row(item.url);
        return row && row->downloaded == 810'000;
    })) << line_of(cli({"status"}));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->size, std::optional<std::uint64_t>(50'000'000));
    EXPECT_EQ(row->status, "Stopped");
    // The download without a side file is the control: its size stays unknown and its count 0.
    auto other = this->row(stopped(2, "none.bin").url);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->size, std::nullopt);
    EXPECT_EQ(other->downloaded, 0u);

    ASSERT_NO_FATAL_FAILURE(stop_cleanly(*server));
    auto saved = kzo::testing::read_list_in(data);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->items.size(), 2u);
    EXPECT_EQ(saved->items[0].downloaded, 810'000u);
    EXPECT_EQ(saved->items[0].size, std::optional<std::uint64_t>(50'000'000));
    // The item was written without this value; it matches the ranges flag set in the side file.
    EXPECT_EQ(saved->items[0].resumable, std::optional<bool>(true));
}

// Before, the stop waited for ever on the hung worker and the service manager had to kill the program.
TEST_F(ListAtStart, AWorkerThatNeverReturnsHoldsUpNeitherTheStopNorTheList) {
    ASSERT_NO_FATAL_FAILURE(write_list({stopped(1, "a.bin"), stopped(2, "b.bin")}, 3));
    auto server = start_server({}, {"KZO_OFFSCREEN=1", "KZO_TEST_HUNG_WORKER=1"});
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    EXPECT_EQ(line_of(cli({"remove", "1"})), R"({"done":[1],"skipped":[]})");

    // The exit status must be 0, so a stop that ended with the process being killed would fail
    // here.
    ASSERT_NO_FATAL_FAILURE(stop_cleanly(*server));
    EXPECT_NE(log_text().find("ending without them: hung worker"), std::string::npos) << log_text();
    auto saved = kzo::testing::read_list_in(data);
    ASSERT_TRUE(saved) << saved.error();
    // The removal was made while the worker hung, so finding only b.bin shows that the list on
    // disk is current.
    ASSERT_EQ(saved->items.size(), 1u);
    EXPECT_EQ(saved->items[0].file_name, "b.bin");
}

TEST_F(ListAtStart, ADamagedListIsKeptABadBackupPassedOverAndTheStartSaysItUsedAnOlderBackup) {
    ASSERT_NO_FATAL_FAILURE(write_list({stopped(1, "a.bin"), stopped(2, "b.bin")}, 3));
    const fs::path list = data / "downloads.json";
    // The only good list becomes the older backup, number 1. The list itself and backup 0, the
    // newest, are then filled with text that does not read, so the start has to go past both.
    fs::rename(list, model::backup_path(list, 1));
    ASSERT_TRUE(platform::write_text_file(list, "{ not json"));
    ASSERT_TRUE(platform::write_text_file(model::backup_path(list, 0), "also broken"));

    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    const std::string said =
        "The download list was restored from an older backup, " + model::backup_path(list, 1).string() + ".";
    ASSERT_TRUE(eventually([&] { return server->log().find(said) != std::string::npos; }, 30s))
        << server->log();
    const std::string log = server->log();
    const auto list_copies = files_holding("{ not json");
    // Exactly one match means the damaged list was moved aside: had it been copied and left in
    // place, two files would hold these bytes.
    ASSERT_EQ(list_copies.size(), 1u);
    const std::string kept = list_copies[0].filename().string();
    EXPECT_TRUE(kept.starts_with("downloads.json.corrupt-")) << kept;
    EXPECT_EQ(kept.find(".bak"), std::string::npos) << kept;
    EXPECT_NE(log.find(list_copies[0].string()), std::string::npos) << log;
    EXPECT_EQ(files_holding("also broken"), std::vector<fs::path>{model::backup_path(list, 0)})
        << "the bad backup is passed over where it is";
    EXPECT_EQ(log.find("The backup "), std::string::npos) << "and without a word: " << log;

    // One save writes the list again, the stop writes it once more and so refreshes the newest backup.
    EXPECT_EQ(line_of(cli({"remove", "2"})), R"({"done":[2],"skipped":[]})");
    // Until a save replaces it, there is no readable list under the main name, so a successful
    // read shows that the removal has been written.
    ASSERT_TRUE(eventually([&] { return kzo::testing::read_list_in(data).has_value(); }, 30s))
        << server->log();
    ASSERT_NO_FATAL_FAILURE(stop_cleanly(*server));
    EXPECT_EQ(files_holding("{ not json"), list_copies) << "the kept list is never rotated away";
    auto saved = kzo::testing::read_list_in(data);
    ASSERT_TRUE(saved) << saved.error();
    ASSERT_EQ(saved->items.size(), 1u);
    // Both downloads came back from the older backup with their ids, so removing 2 leaves a.bin.
    EXPECT_EQ(saved->items[0].file_name, "a.bin");
}

}  // namespace
}  // namespace kzo::headless
