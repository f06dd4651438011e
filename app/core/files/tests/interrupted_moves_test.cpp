/*
 * Checks where a download is taken to be after its move was cut short, with real part and side
 * files in an "old" and a "new" folder. Most tests lay out files as a broken-off move could leave
 * them, call settle_cut_short_move() and check both the path it returns and which files remain.
 * The new place wins only if its copy is confirmed; otherwise the old one stays the download's
 * place. The last test runs the same work through start_interrupted_moves() and its channel.
 */
#include "app/core/files/interrupted_moves.hpp"

#include <gtest/gtest.h>

#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

class CutShortMove : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir.path() / "old");
        fs::create_directories(dir.path() / "new");
    }
    // A failed ASSERT in a helper ends only the helper: the test is marked as failed but runs on.
    void part(const fs::path& target, std::string bytes) {
        ASSERT_TRUE(platform::write_text_file(engine::part_file_path(target), bytes));
    }
    // Writes the length it is given without looking at the part file, so a test can make the two
    // disagree.
    void side(const fs::path& target, std::uint64_t length) {
        engine::ResumeState state;
        state.url = "http://example.test/file.bin";
        state.dest = target;
        state.part_length = length;
        ASSERT_TRUE(engine::save_resume_state(state, engine::resume_file_path(target)));
    }
    static bool has(const fs::path& p) { return fs::exists(p); }

    // Must stay declared before the two paths, which are built from it when the fixture is made.
    kzo::testing::TempDir dir;
    fs::path old_place = dir.path() / "old" / "file.bin";
    fs::path new_place = dir.path() / "new" / "file.bin";
};

// The new part file has 10 bytes and its side file says 10, which is the confirmation that lets
// the old pair be deleted.
TEST_F(CutShortMove, AConfirmedNewPlaceWinsAndTheOldFilesGo) {
    part(old_place, "0123456789");
    side(old_place, 10);
    part(new_place, "0123456789");
    side(new_place, 10);
    // Has to exist before the call to catch the line that the last check looks for.
    log::Capture logs;
    const fs::path at = settle_cut_short_move(old_place, new_place);
    EXPECT_EQ(at, new_place);
    EXPECT_FALSE(has(engine::part_file_path(old_place)));
    EXPECT_FALSE(has(engine::resume_file_path(old_place)));
    EXPECT_TRUE(has(engine::part_file_path(new_place)));
    EXPECT_NE(logs.text().find("move: one cut short settled at " + new_place.string()), std::string::npos);
}

// The side file arrived but the part file is a partial copy: the old part file is the download.
TEST_F(CutShortMove, AnUnconfirmedNewPartFileNeverCostsTheOldOne) {
    part(old_place, "0123456789");
    side(old_place, 10);
    part(new_place, "0123");
    // The side file promises 10 bytes while the part file has 4, so the new pair is removed and
    // the old pair stays untouched.
    side(new_place, 10);
    const fs::path at = settle_cut_short_move(old_place, new_place);
    EXPECT_EQ(at, old_place);
    EXPECT_EQ(platform::read_file(engine::part_file_path(old_place)).value_or(""), "0123456789");
    EXPECT_TRUE(has(engine::resume_file_path(old_place)));
    EXPECT_FALSE(has(engine::part_file_path(new_place)));
    EXPECT_FALSE(has(engine::resume_file_path(new_place)));
}

// All ten bytes are at the new place, but without a readable side file nothing confirms them, so
// the old part file must stay.
TEST_F(CutShortMove, AnUnreadableNewSideFileIsNoConfirmation) {
    part(old_place, "0123456789");
    side(old_place, 10);
    part(new_place, "0123456789");
    ASSERT_TRUE(platform::write_text_file(engine::resume_file_path(new_place), "{half"));
    const fs::path at = settle_cut_short_move(old_place, new_place);
    EXPECT_EQ(at, old_place);
    EXPECT_TRUE(has(engine::part_file_path(old_place)));
}

// The bytes are at the new place and the side file at the old one. With no side file beside the
// new part file, it is brought back to where its state is.
TEST_F(CutShortMove, OnlyThePartFileMovedItComesBack) {
    part(new_place, "0123456789");
    side(old_place, 10);
    const fs::path at = settle_cut_short_move(old_place, new_place);
    EXPECT_EQ(at, old_place);
    EXPECT_EQ(platform::read_file(engine::part_file_path(old_place)).value_or(""), "0123456789");
    EXPECT_FALSE(has(engine::part_file_path(new_place)));
}

// The new place has 2 of the 10 bytes and no side file, as when a move stops in the middle of
// copying the part file.
TEST_F(CutShortMove, APartialCopyBesideTheOldPartFileIsRemoved) {
    part(old_place, "0123456789");
    side(old_place, 10);
    part(new_place, "01");
    const fs::path at = settle_cut_short_move(old_place, new_place);
    EXPECT_EQ(at, old_place);
    EXPECT_TRUE(has(engine::part_file_path(old_place)));
    EXPECT_FALSE(has(engine::part_file_path(new_place)));
}

// A finished file has neither part nor side file, so the two copies themselves decide: "whole" has
// 5 of the 10 bytes and loses, while the full text wins and the old file goes.
TEST_F(CutShortMove, AFinishedFilesWholeCopyWinsAndAHalfCopyGoes) {
    ASSERT_TRUE(platform::write_text_file(old_place, "whole file"));
    ASSERT_TRUE(platform::write_text_file(new_place, "whole"));
    EXPECT_EQ(settle_cut_short_move(old_place, new_place), old_place);
    EXPECT_TRUE(has(old_place));
    EXPECT_FALSE(has(new_place));

    ASSERT_TRUE(platform::write_text_file(new_place, "whole file"));
    EXPECT_EQ(settle_cut_short_move(old_place, new_place), new_place);
    EXPECT_FALSE(has(old_place));
    EXPECT_EQ(platform::read_file(new_place).value_or(""), "whole file");

    // Gone from the old place and there at the new one: the move went through.
    EXPECT_EQ(settle_cut_short_move(old_place, new_place), new_place);
}

// Item 5 comes first in the list but has no move_from, so it gets no thread and the only entry is
// for item 4.
TEST_F(CutShortMove, OneThreadPerMovingItemReportsOnItsOwnChannel) {
    part(new_place, "0123456789");
    side(new_place, 10);
    // The old part file has no side file here; the new place is confirmed by its own pair, so the
    // report must name it.
    part(old_place, "0123456789");
    model::Item moving;
    moving.id = 4;
    moving.dest = new_place;
    moving.move_from = old_place;
    model::Item still;
    still.id = 5;
    still.dest = dir.path() / "other";
    std::atomic<int> repaints{0};
    OwnedThreads owner;  // joins the worker before the locals it reads go
    auto moves = start_interrupted_moves(
        {still, moving}, [&] { ++repaints; }, thread_starter(owner));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].id, 4u);
    // The 20 seconds are only an upper limit; the call returns as soon as the report is in.
    auto [status, report] = moves[0].channel.recv_for(std::chrono::seconds(20));
    ASSERT_EQ(status, platform::RecvStatus::Value);
    EXPECT_EQ(report->path, new_place);
    // The report can arrive before the worker has asked for the repaint, so the count is awaited
    // first and then checked to be exactly one.
    kzo::testing::eventually([&] { return repaints.load() != 0; }, std::chrono::seconds(20));
    EXPECT_EQ(repaints.load(), 1);
}

}  // namespace
}  // namespace kzo::app
