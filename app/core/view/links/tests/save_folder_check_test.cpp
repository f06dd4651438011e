// The save-folder check a download window steps once a frame: it answers for the folder shown now (never an
// older answer, one thread at a time), ends with its answer, asks anew when started again, and answers at
// once when its thread cannot start.

#include "app/core/view/links/save_folder_check.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <thread>

#include "testing/eventually.hpp"
#include "testing/no_new_threads.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

// A folder question the test answers: each one waits on its "asked" thread until the test lets it go. Shared
// with the threads, which may outlive the test's frame.
struct HeldAnswers {
    std::mutex mutex;
    std::condition_variable changed;
    int asked = 0;
    int released = 0;
};

std::function<bool(const fs::path&)> held_question(const std::shared_ptr<HeldAnswers>& held) {
    return [held](const fs::path& folder) {
        std::unique_lock lock(held->mutex);
        const int mine = held->asked++;
        held->changed.notify_all();
        held->changed.wait(lock, [&] { return held->released > mine; });
        return fs::is_directory(folder);
    };
}

int asked(HeldAnswers& held) {
    std::lock_guard lock(held.mutex);
    return held.asked;
}

void release(HeldAnswers& held, int upto) {
    std::lock_guard lock(held.mutex);
    held.released = upto;
    held.changed.notify_all();
}

// Steps the check with command 0 until it answers (at most 5 s), every step before that Waiting.
FolderStep answer_of(FolderCheck& check, const fs::path& folder, const std::function<void()>& repaint) {
    FolderStep step = FolderStep::Waiting;
    for (int i = 0; i < 500 && step == FolderStep::Waiting; ++i) {
        step = check_save_folder(repaint, check, 0, folder);
        if (step == FolderStep::Waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return step;
}

TEST(SaveFolderCheck, TheFolderCheckAnswersForTheFolderShownNow) {
    kzo::testing::TempDir dir;
    const fs::path there = dir.path();
    const fs::path missing = dir.path() / "gone";
    auto held = std::make_shared<HeldAnswers>();
    FolderCheck check;
    check.question = held_question(held);
    std::atomic<int> repaints = 0;
    const std::function<void()> repaint = [&repaints] { ++repaints; };
    EXPECT_EQ(check_save_folder(repaint, check, 0, there), FolderStep::Waiting) << "idle until asked";
    EXPECT_EQ(asked(*held), 0);
    EXPECT_EQ(check_save_folder(repaint, check, 1, there), FolderStep::Waiting);
    ASSERT_TRUE(kzo::testing::eventually([&] { return asked(*held) == 1; }));
    // Another folder typed before the first answer: one thread at a time, and the old answer never counts.
    EXPECT_EQ(check_save_folder(repaint, check, 0, missing), FolderStep::Waiting);
    EXPECT_EQ(asked(*held), 1) << "no second thread while the first runs";
    release(*held, 1);
    ASSERT_TRUE(kzo::testing::eventually([&] {
        EXPECT_EQ(check_save_folder(repaint, check, 0, missing), FolderStep::Waiting);
        return asked(*held) == 2;
    }));
    release(*held, 2);
    EXPECT_EQ(answer_of(check, missing, repaint), FolderStep::Missing);
    EXPECT_FALSE(check.active);
    EXPECT_TRUE(kzo::testing::eventually([&] { return repaints == 2; })) << "a repaint per new answer";
    EXPECT_EQ(check_save_folder(repaint, check, 0, missing), FolderStep::Waiting) << "ended";

    // Asked again (the folder may have been made meanwhile): a new question, not the old answer.
    fs::create_directories(missing);
    EXPECT_EQ(check_save_folder(repaint, check, 1, missing), FolderStep::Waiting);
    ASSERT_TRUE(kzo::testing::eventually([&] { return asked(*held) == 3; }));
    release(*held, 3);
    EXPECT_EQ(answer_of(check, missing, repaint), FolderStep::Exists);
    EXPECT_EQ(check_save_folder(repaint, check, 1, there), FolderStep::Waiting);
    EXPECT_EQ(check_save_folder(repaint, check, 2, there), FolderStep::Cancelled);
    EXPECT_FALSE(check.active);
    release(*held, 100);
}

// The check whose thread cannot start answers in the same call with the system's failure, and ends: the
// window's Start works again instead of waiting for an answer that never comes. No thread can start once the
// address space has no room for its stack (in a child process of its own).
TEST(SaveFolderCheck, AFolderCheckWithoutAThreadAnswersAtOnce) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto without_threads = [] {
        kzo::testing::leave_no_room_for_threads();
        FolderCheck check;
        std::optional<platform::ThreadStartFailure> unstarted;
        const FolderStep step = check_save_folder({}, check, 1, "/tmp", &unstarted);
        std::_Exit(step == FolderStep::Failed && unstarted && unstarted->code && !check.active ? 0 : 1);
    };
    EXPECT_EXIT(without_threads(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST(SaveFolderCheck, TheRealThreadAnswersTheFolderCheck) {
    kzo::testing::TempDir dir;
    FolderCheck check;
    FolderStep step = check_save_folder({}, check, 1, dir.path());
    for (int i = 0; i < 500 && step == FolderStep::Waiting; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        step = check_save_folder({}, check, 0, dir.path());
    }
    EXPECT_EQ(step, FolderStep::Exists);
}

}  // namespace
}  // namespace kzo::app
