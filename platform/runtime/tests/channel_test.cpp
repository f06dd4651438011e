/*
 * Checks what a channel promises when its two ends come and go: values keep their order, a send
 * fails once the receiver has closed, and a waiting receiver learns why it woke. Threads act as
 * senders, and moving tx into a thread makes that thread the sole holder of the sending end.
 * Sleeps are short next to the receive limits, so a result comes from the event and not from the
 * clock.
 */
#include "platform/runtime/channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using kzo::platform::make_channel;
using kzo::platform::RecvStatus;

TEST(Channel, DrainsInSendOrderFromManyProducers) {
    auto [tx, rx] = make_channel<int>();
    constexpr int kPerThread = 1000;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([tx = tx, t] {
            for (int i = 0; i < kPerThread; ++i) ASSERT_TRUE(tx.send(t * kPerThread + i));
        });
    for (auto& th : threads) th.join();
    auto all = rx.drain();
    ASSERT_EQ(all.size(), 4u * kPerThread);
    // Each producer's values keep their order.
    std::vector<int> last(4, -1);
    for (int v : all) {
        // Values encode their producer: 2005 / 1000 is 2, the sixth value of thread 2. Starting
        // last at -1 lets value 0 of thread 0 pass the comparison.
        int t = v / kPerThread;
        EXPECT_GT(v, last[t]);
        last[t] = v;
    }
    EXPECT_TRUE(rx.drain().empty());
}

TEST(Channel, SendFailsOnceReceiverIsGone) {
    auto [tx, rx] = make_channel<std::string>();
    EXPECT_TRUE(tx.send("a"));
    rx.close();
    EXPECT_FALSE(tx.send("b"));
    EXPECT_FALSE(tx.receiver_alive());
}

// A waiter that gives up closes the channel with what came in meanwhile: a value sent before is still read,
// a later send fails, so its sender knows nobody heard it.
TEST(Channel, ClosingTakesTheValueSentBeforeAndFailsEveryLaterSend) {
    // Both cases must leave the channel closed; they differ only in whether a value comes back.
    for (const bool sent_before : {true, false}) {
        auto [tx, rx] = make_channel<std::string>();
        if (sent_before) {
            ASSERT_TRUE(tx.send("in time"));
        }
        EXPECT_EQ(rx.close_taking_first(),
                  sent_before ? std::optional<std::string>("in time") : std::nullopt);
        EXPECT_FALSE(tx.send("too late"));
        EXPECT_FALSE(tx.receiver_alive());
    }
}

// A waiter that gives up tells its caller only once the sender whose send failed has done what it does then.
TEST(Channel, ClosingWithASettleTimeWaitsForTheSenderToFinishWhatAFailedSendStarts) {
    auto [tx, rx] = make_channel<int>();
    std::atomic<bool> withdrawn = false;
    // The thread takes the only sender, so its final assignment is what tells the closing side
    // that nobody is left.
    std::thread sender([tx = std::move(tx), &withdrawn]() mutable {
        while (tx.receiver_alive()) std::this_thread::sleep_for(1ms);
        EXPECT_FALSE(tx.send(1));
        std::this_thread::sleep_for(50ms);  // the withdrawal's save
        withdrawn = true;
        tx = {};
    });
    // Returns empty, but only after the sender was dropped. As withdrawn is set before that drop,
    // the next check fails if closing did not wait.
    EXPECT_FALSE(rx.close_taking_first(10s));
    EXPECT_TRUE(withdrawn.load());
    sender.join();
}

TEST(Channel, ClosingWithASettleTimeGivesUpOnASenderThatStaysAndTakesAValueAtOnce) {
    {
        auto [tx, rx] = make_channel<int>();
        // tx stays alive here, so the wait ends by its 20 ms limit, and the channel is closed all
        // the same.
        EXPECT_FALSE(rx.close_taking_first(20ms));
        EXPECT_FALSE(tx.send(1));
    }
    auto [tx, rx] = make_channel<int>();
    ASSERT_TRUE(tx.send(7));
    // A queued value is returned without using the settle time; otherwise this line would take ten
    // minutes.
    EXPECT_EQ(rx.close_taking_first(10min), 7);
}

TEST(Channel, WaitingReceiverSeesValueTimeoutOrDisconnect) {
    {
        auto [tx, rx] = make_channel<int>();
        std::thread th([tx = std::move(tx)] {
            std::this_thread::sleep_for(20ms);
            tx.send(7);
        });
        auto [status, v] = rx.recv_for(5s);
        th.join();
        EXPECT_EQ(status, RecvStatus::Value);
        EXPECT_EQ(v, 7);
    }
    {
        auto [tx, rx] = make_channel<int>();
        // tx is still held, so the result is Timeout and not Disconnected.
        auto [status, v] = rx.recv_for(30ms);
        EXPECT_EQ(status, RecvStatus::Timeout);
        EXPECT_FALSE(v);
    }
    {
        auto [tx, rx] = make_channel<int>();
        std::thread th([tx = std::move(tx)]() mutable {
            std::this_thread::sleep_for(20ms);
            // The local takes the last sender and destroys it at the end of the lambda, waking the
            // receiver long before its 5 s limit.
            auto dropped = std::move(tx);
        });
        auto [status, v] = rx.recv_for(5s);
        th.join();
        EXPECT_EQ(status, RecvStatus::Disconnected);
    }
}

TEST(Channel, QueuedValueIsDeliveredEvenAfterSendersLeft) {
    auto [tx, rx] = make_channel<int>();
    tx.send(1);
    { auto gone = std::move(tx); }
    auto [status, v] = rx.recv_for(1s);
    EXPECT_EQ(status, RecvStatus::Value);
    EXPECT_EQ(v, 1);
    // Disconnected is reported once the queue is empty, not as soon as the senders leave.
    EXPECT_EQ(rx.recv_for(1s).first, RecvStatus::Disconnected);
}
