/*
 * Tests which path a download gets at its start when list items, saved resume states or files on
 * disk compete for its name. choose_start_destination is given the item together with the whole
 * list, the item itself included, and optionally the facts about running tasks. An empty result
 * means the item keeps its destination. Each test has a temporary directory of its own, so the
 * files it writes are the only ones in the way.
 */
#include "app/core/files/start_destination.hpp"

#include <gtest/gtest.h>

#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

class StartDestination : public ::testing::Test {
  protected:
    // Two items made with the same name share the address as well as the destination. A test that
    // needs them to differ in address has to change it afterwards.
    model::Item item(std::uint64_t id, const std::string& name) {
        model::Item i;
        i.id = id;
        i.url = "http://example.test/" + name;
        i.file_name = name;
        i.dest = dir.path() / name;
        return i;
    }
    // Reports a running task for exactly this id and for no other item.
    StartFacts running(std::uint64_t id) {
        StartFacts facts;
        facts.has_task = [id](std::uint64_t x) { return x == id; };
        return facts;
    }
    kzo::testing::TempDir dir;
    engine::PathTables paths;
};

// A number can be taken in two ways. First "report (1).pdf" exists as a file, then only as the
// destination of a third item that is not running; both times the search goes on to "report
// (2).pdf".
TEST_F(StartDestination, ASecondItemBesideARunningOneGetsTheNextFreeNumber) {
    std::vector<model::Item> items{item(1, "report.pdf"), item(2, "report.pdf")};
    EXPECT_EQ(choose_start_destination(paths, items[1], items, running(1)), dir.path() / "report (1).pdf");

    ASSERT_TRUE(platform::write_text_file(dir.path() / "report (1).pdf", "x"));
    EXPECT_EQ(choose_start_destination(paths, items[1], items, running(1)), dir.path() / "report (2).pdf");
    // Removed so that only the list entry added next can block the number.
    fs::remove(dir.path() / "report (1).pdf");

    items.push_back(item(3, "report (1).pdf"));
    EXPECT_EQ(choose_start_destination(paths, items[1], items, running(1)), dir.path() / "report (2).pdf");
}

// Sharing a destination is not enough to force a new name: item 1 has no task and no resume state
// here, so item 2 keeps the name.
TEST_F(StartDestination, AQueuedItemWithNothingReceivedDoesNotHoldTheName) {
    std::vector<model::Item> items{item(1, "report.pdf"), item(2, "report.pdf")};
    EXPECT_FALSE(choose_start_destination(paths, items[1], items));
}

TEST_F(StartDestination, TheOtherItemsResumeStateOfItsOwnAddressHoldsTheName) {
    std::vector<model::Item> items{item(1, "report.pdf"), item(2, "report.pdf")};
    // Both items would otherwise have the same address, and the saved state would then match item
    // 2 as well.
    items[1].url = "http://example.test/other";
    engine::ResumeState state;
    state.url = items[0].url;
    state.dest = items[0].dest;
    ASSERT_TRUE(engine::save_resume_state(state, engine::resume_file_path(items[0].dest)));
    // The side file is item 1's; item 2 has none of its own, so it moves aside.
    EXPECT_EQ(choose_start_destination(paths, items[1], items), dir.path() / "report (1).pdf");
    // Item 1 itself keeps its name: the state matches its address.
    EXPECT_FALSE(choose_start_destination(paths, items[0], items));
}

// The setup would give "report (1).pdf" without the 100 bytes. With them the item stays at the
// path where its received data belongs, even beside a running item.
TEST_F(StartDestination, BytesReceivedKeepTheName) {
    std::vector<model::Item> items{item(1, "report.pdf"), item(2, "report.pdf")};
    items[1].downloaded = 100;
    EXPECT_FALSE(choose_start_destination(paths, items[1], items, running(1)));
}

// A dot at the start does not begin an extension, so the number goes after the whole name instead
// of before ".profile". Otherwise the last dot splits: "a.tar.gz" has the stem "a.tar" and the
// extension ".gz".
TEST_F(StartDestination, ALeadingDotNameIsNumberedAsAWholeStem) {
    std::vector<model::Item> items{item(1, ".profile"), item(2, ".profile")};
    EXPECT_EQ(choose_start_destination(paths, items[1], items, running(1)), dir.path() / ".profile (1)");
    EXPECT_EQ(split_stem(".profile"), (std::pair<std::string, std::string>{".profile", ""}));
    EXPECT_EQ(split_stem("a.tar.gz"), (std::pair<std::string, std::string>{"a.tar", ".gz"}));
}

TEST_F(StartDestination, ANameFromTheAddressAlwaysTakesAFreeName) {
    std::vector<model::Item> items{item(1, "a.zip"), item(2, "a.zip")};
    items[1].name_from_url = true;
    ASSERT_TRUE(platform::write_text_file(dir.path() / "a.zip", "x"));
    EXPECT_EQ(choose_start_destination(paths, items[1], items), dir.path() / "a (1).zip");
}

// For such a name the result is a path even when it equals the present destination: the first
// check gets "a.zip" back, not an empty result.
TEST_F(StartDestination, ANameFromTheAddressUsesTheListsFreeNameSearch) {
    std::vector<model::Item> items{item(1, "a.zip"), item(2, "a.zip")};
    items[1].name_from_url = true;
    items[0].dest = dir.path() / "other.bin";
    // Nothing else aims at the name: the item itself never blocks it.
    EXPECT_EQ(choose_start_destination(paths, items[1], items), dir.path() / "a.zip");
    // A file with the stem and another extension takes the stem.
    ASSERT_TRUE(platform::write_text_file(dir.path() / "a.txt", "x"));
    EXPECT_EQ(choose_start_destination(paths, items[1], items), dir.path() / "a (1).zip");
    fs::remove(dir.path() / "a.txt");
    // Another list download with the stem blocks it unless that one numbers too.
    items[0].dest = dir.path() / "a.iso";
    EXPECT_EQ(choose_start_destination(paths, items[1], items), dir.path() / "a (1).zip");
    items[0].number_at_start = true;
    EXPECT_EQ(choose_start_destination(paths, items[1], items), dir.path() / "a.zip");
}

// The running "Report.PDF" blocks "report.pdf", and the new name keeps the spelling of the item
// being started.
TEST_F(StartDestination, LetterCaseDoesNotMakeADifferentName) {
    std::vector<model::Item> items{item(1, "Report.PDF"), item(2, "report.pdf")};
    auto chosen = choose_start_destination(paths, items[1], items, running(1));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->filename(), "report (1).pdf");
}

}  // namespace
}  // namespace kzo::app
