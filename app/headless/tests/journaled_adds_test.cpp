// Adds answered "ok" survive a kill of the program right after the answer: the journal beside the list
// file holds them until the whole list is written, and the next start takes them in once.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <ranges>
#include <string>
#include <thread>
#include <vector>

#include "model/list_journal.hpp"
#include "model/load_at_start.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/environment.hpp"
#include "testing/headless_process.hpp"
#include "testing/program_settings/written_list.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;

class JournaledAdds : public testing::ServerFixture {
  protected:
    JournaledAdds() : ServerFixture("journaled-adds") {}

    static std::string url_of(int n) { return "http://127.0.0.1:9/kept-" + std::to_string(n) + ".bin"; }
    void add_later(int n) {
        const auto added = cli({"add", url_of(n), "--later", "-o", downloads.string()});
        EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
        EXPECT_EQ(added.out, "ok\n");
    }
    // How many downloads of each address the program lists.
    std::vector<std::size_t> listed(int adds) {
        std::vector<std::size_t> counts(static_cast<std::size_t>(adds), 0);
        auto list = status();
        EXPECT_TRUE(list);
        if (!list) return counts;
        for (const ipc::DownloadInfo& d : list->downloads)
            for (int n = 1; n <= adds; ++n)
                if (d.url == url_of(n)) ++counts[static_cast<std::size_t>(n - 1)];
        return counts;
    }
    std::vector<std::size_t> once_each(int adds) {
        return std::vector<std::size_t>(static_cast<std::size_t>(adds), 1);
    }
    // `rows` stopped downloads already in the list (ids 1 ..), with these settings.
    void write_rows(std::size_t rows, const model::Settings& settings) {
        std::vector<model::Item> items(rows);
        std::vector<const model::Item*> view;
        for (std::size_t i = 0; i < rows; ++i) {
            items[i].id = i + 1;
            items[i].url = old_url(i + 1);
            items[i].file_name = "old-" + std::to_string(i + 1) + ".bin";
            items[i].dest = downloads / items[i].file_name;
            items[i].status = model::DownloadStatus::Stopped;
            view.push_back(&items[i]);
        }
        auto written = kzo::testing::write_list_in(data, settings, view, rows + 1);
        ASSERT_TRUE(written) << written.error();
    }
    static std::string old_url(std::size_t n) {
        return "http://127.0.0.1:9/old-" + std::to_string(n) + ".bin";
    }
    // The console a user runs (the launcher and the console program it starts) beside the server.
    platform::ProcessResult console(std::vector<std::string> args) {
        platform::ProcessSpec spec;
        spec.program = std::string(KZO_BIN_DIR) + "/kivodownloadmanager-cli";
        spec.args = std::move(args);
        spec.clean_environment = true;
        std::vector<std::string> env = testing::environment_in(home.path());
        testing::add_environment(env, {"KZO_DATA_DIR=" + data.string()});
        spec.environment = testing::env_changes(env);
        spec.time_limit = std::chrono::seconds(60);
        auto result = platform::run_process(spec);
        EXPECT_TRUE(result) << (result ? "" : result.error().text);
        return result ? *result : platform::ProcessResult{};
    }
    // How many downloads of `url` a start now would list (the list file and its journal).
    std::size_t on_disk(const std::string& url) {
        const model::LoadedList seen = model::load_list_at_start(data / "downloads.json");
        return static_cast<std::size_t>(
            std::ranges::count_if(seen.items, [&](const model::Item& item) { return item.url == url; }));
    }
};

// Consoles adding at once into a long list, whose whole write takes a while: every add answered "ok" is
// on disk when it is answered, so a kill of the program straight after the burst loses none.
TEST_F(JournaledAdds, ABurstOfConsoleAddsIntoALongListSurvivesAKillRightAfter) {
    fs::create_directories(downloads);
    const std::size_t rows = 20000;
    ASSERT_NO_FATAL_FAILURE(write_rows(rows, model::default_settings()));
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    const int consoles = 6;
    const int each = 5;
    std::vector<platform::ProcessResult> answers(consoles * each);
    std::vector<std::thread> scripts;
    for (int c = 0; c < consoles; ++c)
        scripts.emplace_back([&, c] {
            for (int i = 0; i < each; ++i) {
                const int n = c * each + i + 1;
                answers[static_cast<std::size_t>(n - 1)] =
                    console({"add", url_of(n), "--later", "-o", downloads.string()});
            }
        });
    for (std::thread& script : scripts) script.join();
    // No time for a last save: the group dies at once.
    ASSERT_EQ(::kill(-server->pid(), SIGKILL), 0);
    server->stop();
    // The next start takes in what was on disk, and its stop writes the whole list.
    auto again = start_server();
    ASSERT_TRUE(again) << again.error();
    ASSERT_TRUE(wait_for_endpoint(again->pid())) << again->log();
    again->stop();
    auto saved = kzo::testing::read_list_in(data);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->items.size(), rows + answers.size());
    for (std::size_t n = 1; n <= answers.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(answers[n - 1].exit_code, 0) << answers[n - 1].out << answers[n - 1].err;
        EXPECT_EQ(answers[n - 1].out, "ok\n");
        EXPECT_EQ(std::ranges::count(saved->items, url_of(static_cast<int>(n)), &model::Item::url), 1);
    }
}

// The duplicate rule "show or resume the one listed" at 100,000 downloads: an address the list holds, at
// its end or in its middle, or one added a moment ago (still only in the journal), adds no second
// download; a new address is added.
TEST_F(JournaledAdds, AnAddressTheLongListHoldsAddsNoSecondDownload) {
    fs::create_directories(downloads);
    const std::size_t rows = 100000;
    model::Settings settings = model::default_settings();
    settings.duplicate_action = 3;
    ASSERT_NO_FATAL_FAILURE(write_rows(rows, settings));
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    const std::string fresh = url_of(1);
    struct Case {
        std::string url;
        std::size_t listed;  // downloads of that address afterwards
    };
    for (const Case& c : {Case{old_url(rows), 1}, Case{old_url(rows / 2), 1}, Case{fresh, 1}, Case{fresh, 1},
                          Case{old_url(1), 1}}) {
        SCOPED_TRACE(c.url);
        const auto added = console({"add", c.url, "--later", "-o", downloads.string()});
        EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
        EXPECT_EQ(on_disk(c.url), c.listed);
    }
    server->stop();
    auto saved = kzo::testing::read_list_in(data);
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->items.size(), rows + 1);
    EXPECT_EQ(std::ranges::count(saved->items, fresh, &model::Item::url), 1);
}

TEST_F(JournaledAdds, AddsAnsweredOkSurviveAKillRightAfterAndAreTakenInOnce) {
    fs::create_directories(downloads);
    const int adds = 6;
    {
        auto server = start_server();
        ASSERT_TRUE(server) << server.error();
        ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
        // The later starts are asked for their list through the automation commands; the switch is a
        // setting, written whole before the adds.
        EXPECT_EQ(line_of(cli({"api", "on"})), R"({"api":true})");
        for (int n = 1; n <= adds; ++n) add_later(n);
        // No time for a last save: the group dies at once.
        ASSERT_EQ(::kill(-server->pid(), SIGKILL), 0);
        server->stop();
    }
    // What a reader of the list (the program's own loader) sees now holds every add answered "ok".
    {
        const model::LoadedList seen = model::load_list_at_start(data / "downloads.json");
        EXPECT_EQ(seen.items.size(), static_cast<std::size_t>(adds));
    }
    // A crash in the middle of a record leaves a torn line: it is dropped, the records before it kept.
    {
        auto journal = platform::read_file(data / model::kJournalFileName).value_or("");
        ASSERT_TRUE(platform::write_text_file(data / model::kJournalFileName,
                                              journal + "1a2 9f3c0 {\"queue\":0,\"it"));
    }

    auto again = start_server();
    ASSERT_TRUE(again) << again.error();
    ASSERT_TRUE(wait_for_endpoint(again->pid())) << again->log();
    EXPECT_EQ(listed(adds), once_each(adds)) << again->log();
    // New records follow whole ones.
    add_later(adds + 1);
    ASSERT_EQ(::kill(-again->pid(), SIGKILL), 0);
    again->stop();

    auto third = start_server();
    ASSERT_TRUE(third) << third.error();
    ASSERT_TRUE(wait_for_endpoint(third->pid())) << third->log();
    EXPECT_EQ(listed(adds + 1), once_each(adds + 1)) << third->log();
    // A stop writes the whole list: the file holds every add, and the journal nothing more.
    third->stop();
    auto saved = kzo::testing::read_list_in(data);
    ASSERT_TRUE(saved) << saved.error();
    std::size_t kept = 0;
    for (const model::Item& item : saved->items)
        kept += std::ranges::count_if(std::views::iota(1, adds + 2),
                                      [&](int n) { return item.url == url_of(n); });
    EXPECT_EQ(kept, static_cast<std::size_t>(adds + 1));
    EXPECT_EQ(saved->items.size(), static_cast<std::size_t>(adds + 1));
    EXPECT_EQ(platform::read_file(data / model::kJournalFileName).value_or("-"), "");
}

// A journal damaged in its middle (a record overwritten on the disk), written before the start: the start
// takes the whole records before and after it, keeps the damaged journal aside as a damaged list is kept,
// and goes on with a journal of whole records only.
TEST_F(JournaledAdds, ADamagedRecordInTheJournalKeepsTheRecordsAfterIt) {
    fs::create_directories(downloads);
    model::Settings settings = model::default_settings();
    settings.automation_api = true;
    ASSERT_NO_FATAL_FAILURE(write_rows(0, settings));
    const int adds = 4;
    std::string bytes;
    for (int n = 1; n <= adds; ++n) {
        model::JournalRecord record;
        record.item.id = static_cast<std::uint64_t>(n);
        record.item.url = url_of(n);
        record.item.file_name = "kept-" + std::to_string(n) + ".bin";
        record.item.dest = downloads / record.item.file_name;
        record.item.status = model::DownloadStatus::Stopped;
        record.queue = 0;
        record.queue_name = std::string(model::kMainQueueName);
        bytes += model::journal_line(record).value();
    }
    // The second record's address loses a letter: its checksum no longer holds.
    bytes[bytes.find(url_of(2)) + 7] = 'X';
    const fs::path journal = data / model::kJournalFileName;
    ASSERT_TRUE(platform::write_text_file(journal, bytes));

    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    EXPECT_EQ(listed(adds), (std::vector<std::size_t>{1, 0, 1, 1})) << log_text();
    std::vector<fs::path> kept;
    for (const auto& entry : fs::directory_iterator(data))
        if (entry.path().filename().string().starts_with("downloads.journal.corrupt-"))
            kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u) << log_text();
    EXPECT_TRUE(kept.front().filename().string().ends_with(".bak")) << kept.front();
    EXPECT_EQ(platform::read_file(kept.front()).value_or(""), bytes) << "the damaged journal as it was";
    // The journal the program goes on with holds whole records only: a kill now loses none of them.
    add_later(adds + 1);
    ASSERT_EQ(::kill(-server->pid(), SIGKILL), 0);
    server->stop();
    EXPECT_EQ(model::read_journal(platform::read_file(journal).value_or("")).damaged, 0u);
    auto again = start_server();
    ASSERT_TRUE(again) << again.error();
    ASSERT_TRUE(wait_for_endpoint(again->pid())) << again->log();
    EXPECT_EQ(listed(adds + 1), (std::vector<std::size_t>{1, 0, 1, 1, 1})) << log_text();
    again->stop();
}

}  // namespace
}  // namespace kzo::headless
