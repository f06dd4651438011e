// Questions answered off the owning thread: the first ask has no answer and starts one job, the answer
// then belongs to its key, a new key waits for its own answer, an old answer expires with its age, and a
// redraw is asked for only when the answer changed.

#include "app/core/view/jobs/question.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "engine/paths/busy.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <class K, class A>
std::optional<A> answer_within(OwnedThreads& owner, const std::shared_ptr<Question<K, A>>& slot, const K& key,
                               std::chrono::steady_clock::duration max_age, std::function<A(const K&)> q,
                               std::function<void()> redraw) {
    for (int i = 0; i < 500; ++i) {
        if (auto a = ask(owner, slot, key, max_age, q, redraw)) return a;
        std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
}

// A thread that needs the answer waits for it: the asked thread's answer wakes it with that answer, and a
// stop sends it away empty, as it does every later waiter. A waiter not woken within a minute is a fault; the
// stop then frees it so the run does not hang.
TEST(Question, AWaiterWakesWithTheAnswerOrEmptyAtAStop) {
    auto slot = std::make_shared<Question<int, std::string>>();
    std::atomic<bool> waiting{false};
    std::promise<std::optional<std::string>> woke;
    std::future<std::optional<std::string>> got = woke.get_future();
    std::thread waiter([&] {
        waiting = true;
        woke.set_value(wait_for_answer(*slot, 7, kForever));
    });
    {
        OwnedThreads owner;
        const std::function<std::string(const int&)> question = [&](const int& key) {
            while (!waiting.load()) std::this_thread::yield();
            return std::to_string(key) + " answered";
        };
        EXPECT_EQ(ask(owner, slot, 7, kForever, question), std::nullopt);
        const bool woken = got.wait_for(60s) == std::future_status::ready;
        EXPECT_TRUE(woken) << "the answer did not wake the waiter";
        if (!woken) stop_waiting(*slot);
        waiter.join();
    }
    EXPECT_EQ(got.get(), "7 answered");
    EXPECT_EQ(wait_for_answer(*slot, 7, kForever), "7 answered") << "an answer already there is taken";

    std::optional<std::string> other = "unset";
    std::thread stopped([&] { other = wait_for_answer(*slot, 8, kForever); });
    stop_waiting(*slot);
    stopped.join();
    EXPECT_EQ(other, std::nullopt);
    EXPECT_EQ(wait_for_answer(*slot, 7, kForever), std::nullopt) << "stopped for good";
}

TEST(Question, AnswersBelongToTheirKeyAndOnlyChangesRedraw) {
    auto slot = std::make_shared<Question<fs::path, bool>>();
    std::atomic<int> jobs{0}, redraws{0};
    std::atomic<bool> release{false};
    const std::function<bool(const fs::path&)> slow = [&](const fs::path& p) {
        ++jobs;
        while (!release.load()) std::this_thread::sleep_for(1ms);
        return folder_exists_answer(p);
    };
    const auto redraw = [&] { ++redraws; };
    testing::TempDir dir("kzo-asked");
    OwnedThreads owner;  // after what the jobs read: joined first
    EXPECT_EQ(ask(owner, slot, dir.path(), kForever, slow, redraw), std::nullopt);
    EXPECT_EQ(ask(owner, slot, dir.path(), kForever, slow, redraw), std::nullopt) << "one job at a time";
    release = true;
    EXPECT_EQ(answer_within(owner, slot, dir.path(), kForever, slow, redraw), true);
    EXPECT_EQ(jobs.load(), 1);
    EXPECT_EQ(redraws.load(), 1);
    EXPECT_EQ(ask(owner, slot, dir.path(), kForever, slow, redraw), true) << "fresh for ever: no new job";
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(jobs.load(), 1);

    // Another key: no answer until its own arrives.
    EXPECT_EQ(ask(owner, slot, dir.path() / "none", kForever, slow, redraw), std::nullopt);
    EXPECT_EQ(answer_within(owner, slot, dir.path() / "none", kForever, slow, redraw), false);
    EXPECT_EQ(redraws.load(), 2);

    // With a maximum age the same answer is asked again, but an unchanged one draws nothing.
    const fs::path again = dir.path() / "none";
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ask(owner, slot, again, 10ms, slow, redraw), false) << "the old answer shows meanwhile";
    for (int i = 0; i < 200 && jobs.load() < 3; ++i) std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(jobs.load(), 3);
    EXPECT_EQ(redraws.load(), 2);
}

TEST(Question, TheCommonAnswers) {
    const engine::PathTables paths;
    testing::TempDir dir("kzo-asked");
    std::ofstream(dir.path() / "file") << "x";
    fs::create_symlink(dir.path() / "file", dir.path() / "link");
    EXPECT_TRUE(folder_exists_answer(""));
    EXPECT_TRUE(folder_exists_answer(dir.path()));
    EXPECT_FALSE(folder_exists_answer(dir.path() / "file"));
    EXPECT_TRUE(file_exists_answer(paths, dir.path() / "file"));
    EXPECT_FALSE(file_exists_answer(paths, dir.path() / "link"));
    EXPECT_FALSE(file_exists_answer(paths, dir.path()));
    EXPECT_EQ(create_folder_answer(dir.path() / "a" / "b"), std::nullopt);
    EXPECT_TRUE(folder_exists_answer(dir.path() / "a" / "b"));
    const auto refused = create_folder_answer(dir.path() / "file" / "under");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error.kind, platform::IoErrorKind::NotADirectory);
    EXPECT_NE(refused->error.text.find("(os error 20)"), std::string::npos) << refused->error.text;
}

TEST(Question, TheFileQuestionWaitsForAMoveOfItsFolder) {
    testing::TempDir dir("kzo-asked");
    std::ofstream(dir.path() / "file") << "x";
    const engine::PathTables paths;
    auto hold = engine::hold_busy_path(paths, dir.path());
    std::atomic<bool> answered{false}, exists{false};
    std::thread asker([&] {
        exists.store(file_exists_answer(paths, dir.path() / "file"));
        answered.store(true);
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(answered.load()) << "not while the move works on the folder";
    fs::remove(dir.path() / "file");  // the move took it away
    hold.release();
    asker.join();
    EXPECT_FALSE(exists.load());
}

}  // namespace
}  // namespace kzo::app
