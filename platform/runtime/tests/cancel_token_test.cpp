/*
 * Checks the contract of CancelToken: callbacks run once and in order, a registration's reset() is
 * a barrier, and cancellation flows from parent to child. Single-threaded tests count callback
 * runs through captured locals. The threaded ones use atomic flags to line up a cancel with a
 * registration or a reset. Callbacks capture locals by reference, so those locals are declared
 * before the registrations that use them and outlive them.
 */
#include "platform/runtime/cancel_token.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using kzo::platform::CancelRegistration;
using kzo::platform::CancelToken;

namespace {

// Spins (bounded) until `flag` is set; false on timeout.
bool wait_flag(const std::atomic<bool>& flag, std::chrono::milliseconds limit = 10s) {
    // The deadline turns a callback that never starts into a failed assertion instead of a test
    // that hangs.
    auto until = std::chrono::steady_clock::now() + limit;
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

TEST(CancelToken, CallbacksRunOnceInRegistrationOrderAndCopiesShareState) {
    CancelToken token;
    CancelToken copy = token;
    std::vector<int> order;
    // Registering through both handles in turn shows that they feed one list: separate lists could
    // not give 1, 2, 3.
    auto a = token.on_cancel([&] { order.push_back(1); });
    auto b = copy.on_cancel([&] { order.push_back(2); });
    auto c = token.on_cancel([&] { order.push_back(3); });
    EXPECT_FALSE(copy.is_cancelled());
    copy.cancel();
    // The second cancel, through the other handle, must add nothing to order.
    token.cancel();
    EXPECT_TRUE(token.is_cancelled());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(token.same_as(copy));
    // Two tokens built separately are different even though neither holds a callback.
    EXPECT_FALSE(token.same_as(CancelToken()));
}

TEST(CancelToken, RegisteringOnCancelledTokenRunsAtOnceAndReturnsEmptyRegistration) {
    CancelToken token;
    token.cancel();
    int runs = 0;
    // The callback runs inside on_cancel() itself, so nothing is left to unregister and the
    // registration comes back empty.
    auto reg = token.on_cancel([&] { ++runs; });
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(reg);
}

TEST(CancelToken, DroppedOrResetRegistrationNeverRuns) {
    CancelToken token;
    int runs = 0;
    {
        auto dropped = token.on_cancel([&] { ++runs; });
    }
    auto reset = token.on_cancel([&] { ++runs; });
    EXPECT_TRUE(reset);
    reset.reset();
    EXPECT_FALSE(reset);
    // Adds 10 rather than 1 so the total tells the cases apart: 11 would mean a dropped or reset
    // callback ran, and 20 that the moved one ran twice.
    auto moved_from = token.on_cancel([&] { runs += 10; });
    CancelRegistration moved_to = std::move(moved_from);
    token.cancel();
    EXPECT_EQ(runs, 10);  // only the moved registration stays
}

// reset() must not return while the callback is still running on another thread, or the owner
// could free what the callback is about to write.
TEST(CancelToken, ResetWaitsForCallbackRunningOnAnotherThread) {
    CancelToken token;
    std::atomic<bool> started{false}, finished{false};
    auto state = std::make_unique<int>(0);
    // The callback gets a raw pointer, so only the barrier in reset() keeps *p valid until the
    // write is done.
    auto reg = token.on_cancel([&, p = state.get()] {
        started = true;
        // Holds the callback open long enough for the main thread to reach reset() in the middle
        // of it.
        std::this_thread::sleep_for(50ms);
        *p = 1;
        finished = true;
    });
    std::thread canceller([&] { token.cancel(); });
    ASSERT_TRUE(wait_flag(started));
    reg.reset();
    // After reset the callback is done with what it captured, so freeing it now is safe.
    EXPECT_TRUE(finished.load());
    state.reset();
    canceller.join();
}

TEST(CancelToken, CallbackMayUnregisterItselfAndOthersWithoutDeadlock) {
    CancelToken token;
    // Both are declared before the callback is made, because it captures them by reference and
    // they are assigned afterwards.
    CancelRegistration self, later;
    int later_runs = 0;
    bool self_ran = false;
    self = token.on_cancel([&] {
        self_ran = true;
        // Here reset() runs on the thread that is running the callback, so waiting for the
        // callback to finish would deadlock.
        self.reset();   // its own registration, while it runs
        later.reset();  // one that has not run yet
    });
    // Registered second, so it is still pending when the first callback resets it, and its count
    // must stay 0.
    later = token.on_cancel([&] { ++later_runs; });
    token.cancel();
    EXPECT_TRUE(self_ran);
    EXPECT_EQ(later_runs, 0);
}

// Eight threads register and reset callbacks while the main thread cancels. A kept callback must
// run exactly once, and a reset one must not run after its reset() returned.
TEST(CancelToken, RegistrationsRacingWithCancelRunAtMostOnceAndNeverAfterReset) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    for (int round = 0; round < 20; ++round) {
        CancelToken token;
        // runs is atomic because the cancelling thread and the registering thread may both touch
        // it. The other two fields are written by one worker and read after the join, so they need
        // no lock.
        struct Slot {
            std::atomic<int> runs{0};
            int runs_at_reset = -1;
            bool kept = false;
        };
        // Sized once and never grown, so the references held by callbacks stay valid.
        std::vector<Slot> slots(kThreads * kPerThread);
        std::atomic<bool> go{false}, cancel_returned{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                // The seed depends on round and thread (round 3, thread 2 gives 302), so the
                // choices between keep and reset repeat from run to run while the timing varies.
                std::mt19937 rng(static_cast<unsigned>(round * 100 + t));
                while (!go.load()) std::this_thread::yield();
                std::vector<CancelRegistration> kept;
                for (int i = 0; i < kPerThread; ++i) {
                    // Each thread owns its own range of 200 slots: thread 2 with i = 5 uses slot
                    // 405.
                    Slot& slot = slots[static_cast<std::size_t>(t * kPerThread + i)];
                    auto reg = token.on_cancel([&slot] { slot.runs.fetch_add(1); });
                    if (rng() % 2) {
                        reg.reset();
                        // Read after reset() returned, so this count, 0 or 1, must be final.
                        slot.runs_at_reset = slot.runs.load();
                    } else {
                        slot.kept = true;
                        kept.push_back(std::move(reg));
                    }
                }
                // Kept registrations stay until cancel() has run every callback.
                while (!cancel_returned.load()) std::this_thread::yield();
                kept.clear();
            });
        go = true;
        // Waits 0, 200, 400, 600 or 800 microseconds by round, so the cancel lands at different
        // points of the registering.
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
        token.cancel();
        cancel_returned = true;
        for (auto& th : threads) th.join();
        for (const auto& slot : slots) {
            EXPECT_LE(slot.runs.load(), 1);
            // Exactly 1 holds whichever side won: a callback registered before the cancel is run
            // by it, and one registered after runs inside on_cancel().
            if (slot.kept)
                EXPECT_EQ(slot.runs.load(), 1);
            else
                EXPECT_EQ(slot.runs.load(), slot.runs_at_reset);  // nothing ran after reset returned
        }
    }
}

TEST(CancelToken, ChildrenFollowTheirParentButNotTheOtherWay) {
    CancelToken root;
    CancelToken queue = root.child();
    CancelToken first = queue.child();
    CancelToken second = queue.child();

    // Cancelling a leaf must reach neither its parent nor its sibling.
    first.cancel();
    EXPECT_TRUE(first.is_cancelled());
    EXPECT_FALSE(queue.is_cancelled());
    EXPECT_FALSE(second.is_cancelled());

    int second_runs = 0;
    auto reg = second.on_cancel([&] { ++second_runs; });
    // Cancels through two levels, root to queue to second, and the grandchild's callback has run
    // by the time cancel() returns.
    root.cancel();
    EXPECT_TRUE(queue.is_cancelled());
    EXPECT_TRUE(second.is_cancelled());
    EXPECT_EQ(second_runs, 1);

    // A child of a cancelled token starts cancelled.
    EXPECT_TRUE(root.child().is_cancelled());
}

TEST(CancelToken, ChildDoesNotKeepItselfAliveThroughItsParent) {
    CancelToken parent;
    std::weak_ptr<int> witness;
    {
        CancelToken child = parent.child();
        auto marker = std::make_shared<int>(1);
        // A weak pointer does not keep the marker alive, so it expires only when the local and the
        // callback's copy are both gone.
        witness = marker;
        auto reg = child.on_cancel([marker] {});
    }
    // The child's state, which owns the callback holding `marker`, went with the last handle to it:
    // the parent's hook on it is weak.
    EXPECT_TRUE(witness.expired());
    // Many short-lived children: cancelling the parent later touches none of them.
    for (int i = 0; i < 10000; ++i) (void)parent.child();
    parent.cancel();
    EXPECT_TRUE(parent.is_cancelled());
}

TEST(CancelToken, DroppingLastChildHandleFromInsideParentCancelIsSafe) {
    CancelToken parent;
    // Held by unique_ptr so that the callback below can destroy the handle at a chosen moment.
    auto child = std::make_unique<CancelToken>(parent.child());
    bool child_saw_cancel = false;
    auto reg = child->on_cancel([&] { child_saw_cancel = true; });
    // This parent callback runs after the child's link and drops the last handle to the child.
    auto drop = parent.on_cancel([&] {
        // The registration goes first, then the last handle, so the child's state may be freed
        // while parent.cancel() is still on the stack.
        reg.reset();
        child.reset();
    });
    parent.cancel();
    // True because the child was linked to the parent before drop was registered, and callbacks
    // run in registration order.
    EXPECT_TRUE(child_saw_cancel);
    EXPECT_EQ(child, nullptr);
}
