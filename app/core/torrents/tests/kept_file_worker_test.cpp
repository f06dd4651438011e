// The kept files' worker: changes made in order on the "torrent files" thread, a wait per torrent that
// returns once its changes ran (letter case aside), the changes made at once with a warning when no thread
// starts, and the log line of a change that took a second or more.
#include "app/core/torrents/kept_file_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

// The kept files' lines of what `capture` caught.
std::vector<std::string> kept_lines(const log::Capture& capture) {
    std::vector<std::string> lines;
    for (const log::Capture::Record& r : capture.records())
        if (r.message.starts_with("torrents: ")) lines.push_back(r.message);
    return lines;
}

TEST(KeptFileWorker, ChangesRunInOrderOnTheirThreadAndAWaitReturnsOnceTheKeysChangesRan) {
    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    std::mutex mutex;
    std::vector<std::string> ran;
    // Made after what its changes use, so it ends (its last change run) before they go.
    KeptFileWorker worker;
    worker.wait("abc");  // nothing queued: at once
    const auto change = [&](std::string what) {
        return [&, what] {
            released.wait();
            std::lock_guard hold(mutex);
            ran.push_back(what + " on " + platform::current_thread_name());
        };
    };
    worker.queue("ABC", change("first"));
    worker.queue("abc", change("second"));
    worker.queue("def", change("other"));
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        worker.wait("aBc");
        waited = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(waited.load()) << "two changes of the key are pending";
    go.set_value();
    waiter.join();
    std::lock_guard hold(mutex);
    ASSERT_GE(ran.size(), 2u);
    EXPECT_EQ(ran[0], "first on torrent files");
    EXPECT_EQ(ran[1], "second on torrent files");
}

TEST(KeptFileWorker, WithoutAThreadTheChangesAreMadeAtOnceAfterOneWarning) {
    log::Capture capture;
    const ThreadStartFailure failure{std::make_error_code(std::errc::resource_unavailable_try_again)};
    int starts = 0;
    KeptFileWorker worker([&](std::string_view, std::function<void()>) -> ThreadStarted {
        ++starts;
        return std::unexpected(failure);
    });
    std::vector<std::thread::id> ran_on;
    for (int i = 0; i < 2; ++i) worker.queue("abc", [&] { ran_on.push_back(std::this_thread::get_id()); });
    EXPECT_EQ(ran_on, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
    worker.wait("ABC");  // counted down as they ran
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(kept_lines(capture),
              std::vector<std::string>{"torrents: no thread for the kept files (" +
                                       platform::thread_start_failure_text(failure) + "); changed at once"});
}

// A change timed on the test's clock: one of a second or more is logged with its milliseconds.
TEST(KeptFileWorker, AChangeOfASecondOrMoreLogsItsTime) {
    const struct {
        std::chrono::milliseconds took;
        std::vector<std::string> lines;
    } cases[] = {
        {900ms, {}},
        {1000ms, {"torrents: a kept file's change took 1000 ms, beside the window"}},
        {1500ms, {"torrents: a kept file's change took 1500 ms, beside the window"}},
    };
    for (const auto& c : cases) {
        log::Capture capture;
        platform::FakeClock clock;
        {
            KeptFileWorker worker({}, clock);
            worker.queue("abc", [&] { clock.advance(c.took); });
            worker.wait("abc");
        }
        EXPECT_EQ(kept_lines(capture), c.lines) << c.took.count();
    }
}

// Closed, the worker has made what was queued; a change after that is made at once.
TEST(KeptFileWorker, TheCloseMakesTheQueuedChangesAndLaterOnesAreMadeAtOnce) {
    KeptFileWorker worker;
    std::atomic<int> made{0};
    for (int i = 0; i < 3; ++i)
        worker.queue("abc", [&] {
            std::this_thread::sleep_for(10ms);
            ++made;
        });
    worker.close();
    EXPECT_EQ(made.load(), 3);
    std::thread::id ran_on;
    worker.queue("abc", [&] { ran_on = std::this_thread::get_id(); });
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace kzo::app
