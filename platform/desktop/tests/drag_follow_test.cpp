// Following dragged files: the decision for one file on a batch of changes, inotify's changes as they
// come from real renames, copies and deletions, a file moved into a folder nobody watched found by its
// inode, and the reports the window takes.

#include "platform/desktop/drag_follow.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/files/tests/temp_folder.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;
using Kind = FsChange::Kind;
using namespace std::chrono_literals;
using test_helpers::TempFolder;

FsChange renamed(fs::path from, fs::path to) {
    return {Kind::Renamed, std::move(from), std::move(to)};
}
FsChange created(fs::path p) {
    return {Kind::Created, std::move(p), {}};
}
FsChange deleted(fs::path p) {
    return {Kind::Deleted, std::move(p), {}};
}

TEST(DragFollow, DecidesWhereAFileWent) {
    struct Case {
        std::string name;
        std::vector<FsChange> changes;
        std::optional<std::optional<fs::path>> moved;  // none: still followed
    };
    const fs::path a = "/nowhere/dl/a.bin";
    const std::vector<Case> cases = {
        {"a rename in one volume", {renamed(a, "/nowhere/t/a.bin")}, fs::path("/nowhere/t/a.bin")},
        {"moved twice in one batch",
         {renamed(a, "/nowhere/b/a.bin"), renamed("/nowhere/b/a.bin", "/nowhere/c/x")},
         fs::path("/nowhere/c/x")},
        {"another volume: created, then the source deleted",
         {created("/other/t/a.bin"), deleted(a)},
         fs::path("/other/t/a.bin")},
        {"two copies of that name: no guess",
         {created("/x/a.bin"), created("/y/a.bin"), deleted(a)},
         std::nullopt},
        {"a copy of another name does not count", {created("/x/b.bin"), deleted(a)}, std::nullopt},
        {"into the trash: gone", {renamed(a, "/nowhere/.Trash-1000/files/a.bin")}, std::optional<fs::path>{}},
        {"backslash is a name character", {renamed("/nowhere/dl\\a.bin", "/t/a.bin")}, std::nullopt},
        {"case counts", {renamed("/nowhere/dl/A.bin", "/t/a.bin")}, std::nullopt},
    };
    const auto now = std::chrono::steady_clock::now();
    for (const auto& c : cases) {
        TrackedFile file{a, a, std::nullopt};
        const auto answer = follow_dragged_file(c.changes, false, file, now);
        EXPECT_EQ(answer.moved, c.moved) << c.name;
        EXPECT_EQ(answer.keep, !c.moved.has_value()) << c.name;
    }
}

TEST(DragFollow, AFileMissingForThreeSecondsWentWhereWeCannotFollow) {
    const auto t0 = std::chrono::steady_clock::now();
    TrackedFile file{"/nowhere/a", "/nowhere/a", std::nullopt};
    EXPECT_TRUE(follow_dragged_file({}, false, file, t0).keep);
    EXPECT_TRUE(follow_dragged_file({}, false, file, t0 + 3s).keep);
    const auto late = follow_dragged_file({}, false, file, t0 + 3s + 1ms);
    EXPECT_FALSE(late.keep);
    EXPECT_EQ(late.moved, std::optional<std::optional<fs::path>>(std::optional<fs::path>{}));
}

TEST(DragFollow, AFileStillInPlaceIsFollowedUntilTheLimit) {
    TempFolder dir("kzo-follow");
    const auto f = dir.path() / "a";
    std::ofstream(f) << "x";
    TrackedFile file{f, f, std::chrono::steady_clock::now()};
    EXPECT_TRUE(follow_dragged_file({}, false, file, std::chrono::steady_clock::now()).keep);
    EXPECT_FALSE(file.missing_since);
    const auto answer = follow_dragged_file({}, true, file, std::chrono::steady_clock::now());
    EXPECT_FALSE(answer.keep);
    EXPECT_FALSE(answer.moved);
}

TEST(DragFollow, InotifyGivesRenamesCreationsAndDeletions) {
    TempFolder dir("kzo-follow");
    const auto one = dir.path() / "one", two = dir.path() / "two", outside = dir.path() / "outside";
    for (const auto& f : {one, two, outside}) fs::create_directory(f);
    auto watch = FolderWatch::start({one, two, dir.path() / "missing"});
    ASSERT_NE(watch, nullptr);
    EXPECT_EQ(watch->watched(), 2u);
    std::ofstream(one / "a") << "x";
    std::ofstream(outside / "c") << "x";
    fs::rename(one / "a", two / "b");
    fs::rename(two / "b", outside / "b");
    fs::rename(outside / "c", one / "c");
    fs::remove(one / "c");
    std::vector<FsChange> all;
    for (int i = 0; i < 20 && all.size() < 5; ++i) {
        for (auto& c : watch->take(100ms)) all.push_back(c);
    }
    EXPECT_EQ(all, (std::vector<FsChange>{created(one / "a"), renamed(one / "a", two / "b"),
                                          deleted(two / "b"), created(one / "c"), deleted(one / "c")}));
}

TEST(DragFollow, AMoveIsFollowedAndReportedForEveryDownloadOfThatFile) {
    TempFolder dir("kzo-follow");
    const auto dl = dir.path() / "dl", target = dir.path() / "target";
    fs::create_directory(dl);
    fs::create_directory(target);
    std::ofstream(dl / "a.bin") << "x";
    take_drag_moves();
    int wakes = 0;
    DragReportTarget report{
        {{4, dl / "a.bin"}, {5, dl / "a.bin"}, {6, dl / "other"}}, true, [&] { ++wakes; }};
    auto watch = FolderWatch::start({dl, target});
    std::thread mover([&] {
        std::this_thread::sleep_for(100ms);
        fs::rename(dl / "a.bin", target / "a.bin");
    });
    follow_after_drop(track_before_drag({{dl / "a.bin", dl / "a.bin"}}), DropAction::Move, std::move(watch),
                      report);
    mover.join();
    EXPECT_EQ(take_drag_moves(), (std::vector<DragMoveReport>{{dl / "a.bin", target / "a.bin", 4, true},
                                                              {dl / "a.bin", target / "a.bin", 5, true}}));
    EXPECT_EQ(wakes, 1);
    EXPECT_TRUE(take_drag_moves().empty());
}

// A drop into a folder not watched on the same volume (a sub-folder of a watched one, or a folder beside
// them): inotify only sees the file leave, and it is found by its inode, at its new path (none in a trash).
TEST(DragFollow, AFileMovedIntoAFolderNotWatchedIsFoundAtItsNewPath) {
    struct Case {
        const char* to;  // under the test's folder, which holds the watched "dl" and "target"
        bool reported_at_it;
    } cases[] = {
        {"target/sub/a.bin", true},     {"target/sub/deeper/renamed.bin", true},
        {"target/.hidden/a.bin", true}, {"target/.Trash-1000/files/a.bin", false},
        {"elsewhere/a.bin", true},      {"elsewhere/deeper/renamed.bin", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        TempFolder dir("kzo-follow-sub");
        const auto dl = dir.path() / "dl", target = dir.path() / "target", to = dir.path() / c.to;
        fs::create_directories(dl);
        fs::create_directories(target);
        fs::create_directories(to.parent_path());
        std::ofstream(dl / "a.bin") << "x";
        // A file of the same name elsewhere is another file: never taken for it.
        std::ofstream(target / "a.bin") << "y";
        take_drag_moves();
        DragReportTarget report{{{4, dl / "a.bin"}}, false, {}};
        auto watch = FolderWatch::start({dl, target});
        ASSERT_EQ(watch->watched(), 2u);
        std::thread mover([&] {
            std::this_thread::sleep_for(100ms);
            ASSERT_EQ(::rename((dl / "a.bin").c_str(), to.c_str()), 0);
        });
        follow_after_drop(track_before_drag({{dl / "a.bin", dl / "a.bin"}}), DropAction::Move,
                          std::move(watch), report);
        mover.join();
        const std::optional<fs::path> at = c.reported_at_it ? std::optional(to) : std::nullopt;
        EXPECT_EQ(take_drag_moves(), (std::vector<DragMoveReport>{{dl / "a.bin", at, 4, false}}));
    }
}

// As the program runs it: the identities are read as the drag starts, the target has moved the file by the
// time the drag returns, and only then does the follow begin.
TEST(DragFollow, AFileMovedBeforeTheFollowBeginsIsFoundByWhatItWasAtTheDragsStart) {
    for (const char* to : {"elsewhere/a.bin", "elsewhere/deeper/renamed.bin", "target/sub/a.bin"}) {
        SCOPED_TRACE(to);
        TempFolder dir("kzo-follow-late");
        const auto dl = dir.path() / "dl", target = dir.path() / "target", at = dir.path() / to;
        fs::create_directories(dl);
        fs::create_directories(target);
        fs::create_directories(at.parent_path());
        std::ofstream(dl / "a.bin") << "x";
        take_drag_moves();
        DragReportTarget report{{{7, dl / "a.bin"}}, false, {}};
        auto watch = FolderWatch::start({dl, target});
        auto tracked = track_before_drag({{dl / "a.bin", dl / "a.bin"}});
        ASSERT_EQ(::rename((dl / "a.bin").c_str(), at.c_str()), 0);
        follow_after_drop(std::move(tracked), DropAction::Move, std::move(watch), report);
        EXPECT_EQ(take_drag_moves(), (std::vector<DragMoveReport>{{dl / "a.bin", at, 7, false}}));
    }
}

TEST(DragFollow, ACopyOrLinkFollowsNothing) {
    take_drag_moves();
    DragReportTarget report{{{1, "/nowhere/a"}}, false, {}};
    const auto t0 = std::chrono::steady_clock::now();
    follow_after_drop(track_before_drag({{"/nowhere/a", "/nowhere/a"}}), DropAction::Copy, nullptr, report);
    follow_after_drop(track_before_drag({{"/nowhere/a", "/nowhere/a"}}), DropAction::Link, nullptr, report);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms);
    EXPECT_TRUE(take_drag_moves().empty());
}

}  // namespace
}  // namespace kzo::platform
