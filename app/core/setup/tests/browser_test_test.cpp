// The browser-integration test window's lines: a quick check is in the first frame, a slow one shows
// "checking" until its lines arrive (and asks for a frame), a finished check is reused until a host set-up
// ends, the earlier lines stay while the next check runs, a check that cannot start is a failed line; the
// window's heights.

#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "app/core/view/setup/browser_test.hpp"
#include "testing/eventually.hpp"

namespace kzo::app {
namespace {

using std::chrono::milliseconds;
constexpr milliseconds kPatient{60'000};  // ends as soon as the lines are in

IntegrationLine line(std::string text, bool ok, std::optional<std::string> detail = {}) {
    IntegrationLine l;
    l.text = std::move(text);
    l.ok = ok;
    l.detail = std::move(detail);
    return l;
}

// Shared between the test and the thread of the check, hence the atomics; raising setups stands
// for a host set-up that ended.
struct World {
    std::atomic<int> checks{0}, wakes{0};
    std::atomic<std::uint64_t> setups{0};
    std::atomic<bool> last_advanced{false};
};

BrowserTestRequest request(OwnedThreads& threads, const std::shared_ptr<World>& world, IntegrationCheck check,
                           bool advanced = true) {
    BrowserTestRequest r;
    r.threads = &threads;
    r.advanced = advanced;
    // The lambdas hold the World by shared_ptr, since a check may still run on its thread when the
    // test's own pointer is gone.
    r.check = [world, check = std::move(check)](bool a) {
        ++world->checks;
        world->last_advanced = a;
        return check(a);
    };
    r.generation = [world] { return world->setups.load(); };
    r.wake = [world] { ++world->wakes; };
    return r;
}

TEST(BrowserTestWindow, AQuickCheckIsInTheFirstFrameAndIsReusedUntilASetUpEnds) {
    OwnedThreads threads;
    auto world = std::make_shared<World>();
    BrowserTestRequest r =
        request(threads, world, [](bool) { return std::vector{line("Registered", true)}; });
    const BrowserTestView first = browser_test_frame(r, kPatient);
    EXPECT_FALSE(first.checking);
    ASSERT_EQ(first.lines.size(), 1u);
    EXPECT_EQ(first.lines[0].text, "Registered");
    EXPECT_TRUE(world->last_advanced) << "checked with the request's switch";
    for (int i = 0; i < 3; ++i) (void)browser_test_frame(r);
    // Joining first means that a check started by mistake would already be counted when checks is
    // read.
    threads.join_all();
    EXPECT_EQ(world->checks, 1) << "current lines are reused";
    // The generation goes from 0 to 1, so the lines taken at 0 count as old and the next frame
    // starts a second check.
    ++world->setups;
    (void)browser_test_frame(r);
    threads.join_all();
    EXPECT_EQ(world->checks, 2) << "a set-up that ended makes the lines old";
}

TEST(BrowserTestWindow, ASlowCheckShowsCheckingThenItsLinesAndTheOldLinesStayWhileTheNextRuns) {
    OwnedThreads threads;
    auto world = std::make_shared<World>();
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> opened = gate->get_future().share();
    BrowserTestRequest r = request(threads, world, [opened](bool) {
        opened.wait();
        return std::vector{line("Set up", false, "/home/u/.mozilla/native-messaging-hosts/x.json"),
                           line("No", false)};
    });
    // With no patience the frame returns while the gate still holds the check, so it has no lines
    // to show.
    const BrowserTestView waiting = browser_test_frame(r, milliseconds(0));
    EXPECT_TRUE(waiting.checking);
    EXPECT_EQ(browser_test_height(waiting, 0), 142);
    // The gate is still shut, so a frame that waited here would hold the test for the full 60
    // seconds.
    EXPECT_TRUE(browser_test_frame(r, kPatient).checking) << "later frames do not wait";
    // The gate has to open before join_all, which would otherwise wait for ever on the blocked
    // check.
    gate->set_value();
    threads.join_all();
    EXPECT_GE(world->wakes, 1) << "the thread asks for a frame";
    const BrowserTestView done = browser_test_frame(r);
    ASSERT_FALSE(done.checking);
    EXPECT_EQ(browser_test_height(done, 0), 182);
    // The second argument is added to the height as it stands: 182 + 46 = 228.
    EXPECT_EQ(browser_test_height(done, 46), 228);
    // The next check blocks: the lines of the last one stay on screen.
    auto second = std::make_shared<std::promise<void>>();
    std::shared_future<void> again = second->get_future().share();
    // This check replaces the counting wrapper from request, so world->checks no longer moves;
    // generation still reads setups.
    r.check = [again](bool) {
        again.wait();
        return std::vector<IntegrationLine>{};
    };
    ++world->setups;
    const BrowserTestView meanwhile = browser_test_frame(r, kPatient);
    EXPECT_FALSE(meanwhile.checking);
    EXPECT_EQ(meanwhile.lines.size(), 2u);
    second->set_value();
    threads.join_all();
    // An empty result still counts as finished: checking is false and the height is 120, 22 below
    // the 142 of the checking state.
    const BrowserTestView none = browser_test_frame(r);
    EXPECT_FALSE(none.checking);
    EXPECT_EQ(browser_test_height(none, 0), 120);
}

TEST(BrowserTestWindow, ACheckThatCannotStartIsAFailedLineNotCheckingForEver) {
    auto world = std::make_shared<World>();
    OwnedThreads unused;
    BrowserTestRequest r = request(unused, world, [](bool) { return std::vector<IntegrationLine>{}; });
    // Without threads the frame must make a failed line itself and leave the check uncalled, so
    // checks stays 0.
    r.threads = nullptr;
    const BrowserTestView view = browser_test_frame(r);
    EXPECT_FALSE(view.checking);
    ASSERT_EQ(view.lines.size(), 1u);
    EXPECT_FALSE(view.lines[0].ok);
    EXPECT_EQ(integration_line_text(view.lines[0]), "The check could not start: no threads");
    EXPECT_EQ(world->checks, 0);
}

}  // namespace
}  // namespace kzo::app
