// A torrent download's choice of files as its progress window changes it, against a real application
// object: what the download keeps (its choice, its size, a line in its log), what the session is asked
// (only the files chosen, kept stopped when new files are added to a download that does not run), and the
// choices that change nothing. The rows the window shows are made from the torrent's file list.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/torrents/file_choice.hpp"
#include "app/core/torrents/torrent_tab_data.hpp"
#include "i18n/message_format.hpp"

namespace kzo::app {
namespace {

using Files = std::vector<std::uint64_t>;

// Holds a fresh core with two downloads: 1 is a torrent whose choice of files the case sets, 2 has
// no torrent. What would go to the torrent session is collected in `asked`, so a case can check
// both the kept item and the request without a session running.
struct Chooser {
    testing::CommandCore c;
    std::shared_ptr<testing::FakePorts> services = std::make_shared<testing::FakePorts>();
    std::vector<TorrentAction> asked;

    explicit Chooser(std::optional<Files> before, bool running = false) {
        // The hook captures `this`, so a Chooser has to stay where it was built; a copy or a move
        // would leave the hook filling the old object's `asked`.
        services->torrents().on.rerun_torrent = [this](std::uint64_t id, TorrentAction action) {
            // A request for download 2 or for an unknown id fails here, whichever case caused it.
            EXPECT_EQ(id, 1u);
            asked.push_back(std::move(action));
        };
        use_services(*c.core, services);
        const model::Item& item = c.add(1, model::DownloadStatus::Stopped, "Album");
        c.core->edit(item.id, [&](model::Item& held) {
            held.torrent = testing::torrent("0123456789abcdef0123456789abcdef01234567");
            // No value means every file is wanted; a list holds the indexes of the wanted files.
            held.torrent->files = std::move(before);
            // 999 is the size of no choice in the tables below, so a size written by mistake shows
            // up, and so does one that was not written.
            held.size = 999;
        });
        if (running) c.run(1);
        c.add(2);  // no torrent
    }
    const model::Item& item() const { return *c.core->find_item(1); }
    void choose(std::uint64_t id, TorrentFileChoice choice) {
        apply_file_choice(c.core->command_context().store, *c.core->ports.torrents, id, choice);
    }
};

TEST(ApplyFileChoice, TheDownloadKeepsTheChoiceAndTheSessionFetchesIt) {
    // The three values of `choice` are the file indexes, their total size and whether they are all
    // the torrent's files. The last one decides what is kept: {0, 1, 2} with false is stored as a
    // list, with true it is stored as no choice.
    struct Case {
        std::string name;
        std::optional<Files> before;
        bool running;
        TorrentFileChoice choice;
        std::optional<Files> kept;
        bool keep_stopped;
        std::string line;
    } cases[] = {
        {"from every file to two",
         std::nullopt,
         false,
         {{0, 2}, 300, false},
         Files{0, 2},
         false,
         "2 files chosen to download"},
        {"a file added to a stopped download",
         Files{0, 2},
         false,
         {{0, 1, 2}, 600, false},
         Files{0, 1, 2},
         true,
         "3 files chosen to download"},
        {"a file added to a running download",
         Files{0, 2},
         true,
         {{0, 1, 2}, 600, false},
         Files{0, 1, 2},
         false,
         "3 files chosen to download"},
        {"one left out", Files{0, 1}, false, {{1}, 50, false}, Files{1}, false, "1 file chosen to download"},
        {"every file again: no choice kept",
         Files{0},
         false,
         {{0, 1, 2}, 900, true},
         std::nullopt,
         true,
         "3 files chosen to download"},
        {"the same files in another order",
         Files{0, 2},
         false,
         {{2, 0}, 300, false},
         Files{2, 0},
         false,
         "2 files chosen to download"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Chooser t(k.before, k.running);
        // Read after the constructor's own edits, so only the choice itself can raise it.
        const std::uint64_t revision = t.c.core->list_revision();
        t.choose(1, k.choice);
        EXPECT_EQ(t.item().torrent->files, k.kept);
        EXPECT_EQ(t.item().size, k.choice.size);
        ASSERT_FALSE(t.item().log.empty());
        // The message may carry invisible isolate characters around the values put into it; they
        // are removed before comparing with the plain text.
        EXPECT_EQ(i18n::strip_isolates(t.item().log.back().second), k.line);
        EXPECT_GT(t.c.core->list_revision(), revision) << "the list is saved again";
        ASSERT_EQ(t.asked.size(), 1u);
        EXPECT_EQ(t.asked[0].kind, TorrentAction::Kind::ChooseFiles);
        // The session gets the explicit list even where the item keeps none: for "every file
        // again" the item holds no value while the request names 0, 1 and 2.
        EXPECT_EQ(t.asked[0].files, k.choice.files);
        // True only when a stopped download gains a file. {0, 2} to {0, 1, 2} adds 1, so it is
        // true when stopped and false when running; from no choice to {0, 2} adds nothing, since
        // every file was wanted already.
        EXPECT_EQ(t.asked[0].keep_stopped, k.keep_stopped);
    }
}

// The order of the list counts: {0, 2} over {0, 2} is no change, while {2, 0} in the test above is
// one.
TEST(ApplyFileChoice, ChoicesThatChangeNothingAskNothing) {
    struct Case {
        std::string name;
        std::optional<Files> before;
        std::uint64_t id;
        TorrentFileChoice choice;
    } cases[] = {
        {"the same files in the same order", Files{0, 2}, 1, {{0, 2}, 300, false}},
        {"every file while every file is wanted", std::nullopt, 1, {{0, 1}, 300, true}},
        {"no file at all: the last wanted file stays", Files{0}, 1, {{}, 0, false}},
        {"a download that is no torrent", std::nullopt, 2, {{0}, 10, false}},
        {"a download that is gone", std::nullopt, 9, {{0}, 10, false}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Chooser t(k.before);
        const std::uint64_t revision = t.c.core->list_revision();
        t.choose(k.id, k.choice);
        // Download 1 is read here even when the choice names 2 or 9: a choice for another id must
        // not reach it.
        EXPECT_EQ(t.item().torrent->files, k.before);
        EXPECT_EQ(t.item().size, 999u);
        EXPECT_TRUE(t.item().log.empty());
        EXPECT_EQ(t.c.core->list_revision(), revision);
        EXPECT_TRUE(t.asked.empty());
    }
}

// A row keeps the file's index in the torrent, not its place among the rows: with the padding file
// at 1 left out, the indexes are 0, 2 and 3. Choices use these same indexes.
TEST(TorrentFileRows, PaddingFilesHaveNoRowButCountAndTheChoiceMarksTheWantedOnes) {
    // The cover is empty but not padding, so it still gets a row: the flag hides a file, not its
    // size.
    const std::vector<torrent::TorrentFileEntry> files{{"Album\\01.flac", 100, false},
                                                       {".pad\\0", 12, true},
                                                       {"Album\\cover.jpg", 0, false},
                                                       {"Album\\notes.txt", 7, false}};
    EXPECT_EQ(torrent_file_rows(files, std::nullopt),
              (std::vector<TorrentFileRow>{{0, "Album/01.flac", 100, true},
                                           {2, "Album/cover.jpg", 0, true},
                                           {3, "Album/notes.txt", 7, true}}));
    // The choice is given out of order on purpose; rows stay in torrent order, and the middle one,
    // index 2, is the one not wanted.
    const auto chosen = torrent_file_rows(files, Files{3, 0});
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_TRUE(chosen[0].wanted);
    EXPECT_FALSE(chosen[1].wanted);
    EXPECT_TRUE(chosen[2].wanted);
    // A choice naming every index wants every row, as no choice does.
    for (const TorrentFileRow& row : torrent_file_rows(files, Files{0, 1, 2, 3})) EXPECT_TRUE(row.wanted);
}

TEST(TorrentWantedPaths, TheChoiceLeavesFilesOutButNeverPaddingOnes) {
    const std::vector<torrent::TorrentFileEntry> files{
        {"Album\\01.flac", 100, false}, {".pad\\0", 12, true}, {"Album\\notes.txt", 7, false}};
    const std::filesystem::path folder = "/data/Album";
    // Index 1 is not in the choice, yet its path is returned because it is padding; only index 2
    // drops out.
    EXPECT_EQ(torrent_wanted_paths(files, Files{0}, folder),
              (std::vector<std::filesystem::path>{folder / "Album/01.flac", folder / ".pad/0"}));
    EXPECT_EQ(torrent_wanted_paths(files, std::nullopt, folder).size(), 3u);
}

}  // namespace
}  // namespace kzo::app
