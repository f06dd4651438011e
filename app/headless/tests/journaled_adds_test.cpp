// Adds answered "ok" survive a kill of the program right after the answer: the journal beside the list
// file holds them until the whole list is written, and the next start takes them in once.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <ranges>
#include <string>
#include <vector>

#include "model/list_journal.hpp"
#include "model/load_at_start.hpp"
#include "platform/files/fs_helpers.hpp"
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
};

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

}  // namespace
}  // namespace kzo::headless
