// The extension page's per-frame refresh with stand-in status functions: the first answer within the first
// frame, one asking thread at a time, asking again after a set-up, and the browser probe's channel.

#include "app/core/setup/extension_page_state.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "testing/eventually.hpp"

namespace kzo::app {
namespace {

using platform::InstalledBrowser;

ExtensionStatus seen_by(std::string browser) {
    return {{std::move(browser)}, true, true};
}

// A status function that answers only when let go, counting its calls.
struct HeldAnswers {
    // Raised before the wait, so the test can see that a call has begun while its answer is still
    // held.
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::condition_variable go;
    // A running total, not a flag: call n returns once released reaches n. A release made before
    // its call arrives is therefore kept, and the first release lets call 1 through but not call
    // 2.
    int released = 0;
    void release() {
        {
            std::lock_guard lock(mutex);
            ++released;
        }
        go.notify_all();
    }
    ExtensionStatus answer() {
        const int mine = ++calls;
        std::unique_lock lock(mutex);
        go.wait(lock, [&] { return released >= mine; });
        return seen_by("call " + std::to_string(mine));
    }
};

ExtensionPageState state_with(OwnedThreads& threads, platform::Receiver<BrowserList> browsers,
                              StatusFunction status, std::shared_ptr<std::atomic<std::uint64_t>> generation) {
    auto state = extension_page_state(threads, std::move(browsers), std::move(status));
    // The shared counter is captured by value, so it lives as long as the state that reads it.
    state.generation = [generation] { return generation->load(); };
    return state;
}

platform::Receiver<BrowserList> sent(BrowserList list) {
    auto [sender, receiver] = platform::make_channel<BrowserList>();
    sender.send(std::move(list));
    // A structured binding is not moved implicitly on return, so std::move is needed to avoid a
    // copy. The sender ends here, yet the list it sent can still be received.
    return std::move(receiver);
}

TEST(ExtensionPageState, AFastAnswerShowsInTheFirstFrame) {
    OwnedThreads threads;  // joins the asking threads once the test is done
    auto generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto state = state_with(
        threads, sent({{"Brave", "/usr/bin/brave"}}), [] { return seen_by("Brave Browser"); }, generation);
    // The list was sent before the state was built, so building it already took the list and
    // dropped the receiver.
    EXPECT_FALSE(state.browsers_receiver);
    ASSERT_EQ(state.browsers.size(), 1u);
    EXPECT_EQ(state.browsers[0].name, "Brave");
    refresh_extension_page(state, {});
    EXPECT_EQ(state.status, seen_by("Brave Browser")) << "no frame shows \"Checking...\"";
}

TEST(ExtensionPageState, ASlowAnswerRunsOneThreadAndAsksAgainAfterASetUp) {
    OwnedThreads threads;  // joins the asking threads once the test is done
    auto generation = std::make_shared<std::atomic<std::uint64_t>>(7);
    auto held = std::make_shared<HeldAnswers>();
    auto state = state_with(
        threads, sent({}), [held] { return held->answer(); }, generation);
    refresh_extension_page(state, {});
    EXPECT_FALSE(state.status) << "still checking";
    // Call 1 is held throughout, so a refresh that started another thread would raise calls to 2.
    for (int frame = 0; frame < 20; ++frame) refresh_extension_page(state, {});
    EXPECT_EQ(held->calls.load(), 1) << "no second asking thread while one runs";
    held->release();
    ASSERT_TRUE(testing::eventually([&] {
        refresh_extension_page(state, {});
        return state.status == seen_by("call 1");
    }));
    ++*generation;  // a set-up ended: asked again although the answer is fresh
    refresh_extension_page(state, {});
    // Once calls reaches 2 the second request is running but held, so the next refresh tests the
    // old answer during that request, not before it.
    ASSERT_TRUE(testing::eventually([&] { return held->calls.load() == 2; }));
    refresh_extension_page(state, {});
    EXPECT_EQ(state.status, seen_by("call 1")) << "the old answer stays until the new one";
    // released becomes 2, which lets call 2 return. Without it the thread would stay blocked and
    // could not be joined at the end.
    held->release();
    ASSERT_TRUE(testing::eventually([&] {
        refresh_extension_page(state, {});
        return state.status == seen_by("call 2");
    }));
}

TEST(ExtensionPageState, TheBrowserListArrivesLaterOrNever) {
    OwnedThreads threads;  // joins the asking threads once the test is done
    auto generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    auto answer = [] { return ExtensionStatus{}; };
    auto [sender, receiver] = platform::make_channel<BrowserList>();
    auto later = state_with(threads, std::move(receiver), answer, generation);
    ASSERT_EQ(later.browsers, (BrowserList{InstalledBrowser{}})) << "one unnamed row until the list comes";
    ASSERT_TRUE(later.browsers_receiver);
    int repaints = 0;
    PageWake wake{{}, [&](std::chrono::milliseconds) { ++repaints; }};
    refresh_extension_page(later, wake);
    // The list is still outstanding, so the refresh asks for another frame, in which the receiver
    // can be looked at again.
    EXPECT_EQ(repaints, 1);
    sender.send({{"Mozilla Firefox", "/usr/bin/firefox"}, {"Chromium", std::nullopt}});
    refresh_extension_page(later, wake);
    EXPECT_FALSE(later.browsers_receiver);
    ASSERT_EQ(later.browsers.size(), 2u);
    EXPECT_EQ(later.browsers[1].name, "Chromium");

    auto [gone_sender, gone_receiver] = platform::make_channel<BrowserList>();
    auto never = state_with(threads, std::move(gone_receiver), answer, generation);
    { auto dropped = std::move(gone_sender); }
    // The sender went away without a list; the refresh sees the closed channel, drops the receiver
    // and keeps the unnamed row.
    refresh_extension_page(never, wake);
    EXPECT_FALSE(never.browsers_receiver);
    EXPECT_EQ(never.browsers, (BrowserList{InstalledBrowser{}}));
}

}  // namespace
}  // namespace kzo::app
