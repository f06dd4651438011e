// The consent queue between the torrent starts and the window: questions come out oldest first, one answer
// wakes the start that asked, and a closed queue answers every waiting and shown question No.

#include "app/core/ports/consent_queue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include "testing/eventually.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

std::optional<ConsentQuestion> next_question(ConsentQueue& queue) {
    std::optional<ConsentQuestion> got;
    (void)kzo::testing::eventually([&] { return (got = queue.take_consent_request()).has_value(); }, 10s);
    return got;
}

TEST(ConsentQueue, QuestionsComeOutInTheOrderAskedAndEachAnswerWakesItsStart) {
    ConsentQueue queue;
    int wakes = 0;
    queue.set_wake([&] { ++wakes; });
    auto first = std::async(std::launch::async, [&] { return queue.ask("first"); });
    const auto one = next_question(queue);
    ASSERT_TRUE(one);
    auto second = std::async(std::launch::async, [&] { return queue.ask("second"); });
    const auto two = next_question(queue);
    ASSERT_TRUE(two);
    EXPECT_EQ(one->text, "first");
    EXPECT_EQ(two->text, "second");
    EXPECT_EQ(one->title, "Use existing torrent files");
    EXPECT_FALSE(queue.take_consent_request()) << "one question is taken once";
    answer_consent(*two, false);
    answer_consent(*one, true);
    answer_consent(*one, false);  // a second answer is dropped
    EXPECT_TRUE(first.get());
    EXPECT_FALSE(second.get());
    EXPECT_EQ(wakes, 2);
}

TEST(ConsentQueue, ClosingAnswersTheShownAndTheWaitingQuestionsNoAndDeclinesLaterOnes) {
    ConsentQueue queue;
    auto shown = std::async(std::launch::async, [&] { return queue.ask("shown"); });
    const auto question = next_question(queue);
    ASSERT_TRUE(question);
    // Queued before the close or asking after it, it is declined either way.
    auto waiting = std::async(std::launch::async, [&] { return queue.ask("waiting"); });
    queue.close();
    EXPECT_FALSE(shown.get());
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(queue.ask("later"));
    EXPECT_FALSE(queue.take_consent_request());
    answer_consent(*question, true);  // the window's late answer changes nothing
    EXPECT_TRUE(question->slot->answered());
}

TEST(TickedIndices, ThePositionsOfTheTicksInOrder) {
    EXPECT_EQ(ticked_indices({}), (std::vector<std::size_t>{}));
    EXPECT_EQ(ticked_indices({false, false}), (std::vector<std::size_t>{}));
    EXPECT_EQ(ticked_indices({true, false, true, true}), (std::vector<std::size_t>{0, 2, 3}));
}

}  // namespace
}  // namespace kzo::app
