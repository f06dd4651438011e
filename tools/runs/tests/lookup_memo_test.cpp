/*
 * Checks the store that keeps look-up texts within a budget of bytes: a text too long is not kept,
 * the oldest kept ones are given up for newer ones, and a slot once settled does not change by a
 * later call of the other kind. The slots belong to the tests through shared pointers, and the
 * store counts only those still held.
 */
#include "tools/runs/lookup_memo.hpp"

#include <gtest/gtest.h>

namespace kzo::tools {
namespace {

struct Seen {
    int state;
    bool text;
};

// Copies both values under the slot's lock, so they belong to the same moment. In these tests
// state 1 goes with a kept text and state 2 with one given up.
Seen seen(FirstLookupSlot& memo) {
    std::lock_guard lock(memo.mutex);
    return {memo.state, memo.json != nullptr};
}

TEST(LookupMemo, ATextOfEightMebibytesIsKeptAndOneByteMoreIsNot) {
    LookupMemoStore store(kLookupMemoBudget);
    auto exact = std::make_shared<FirstLookupSlot>();
    store.keep(exact, std::string(kLookupMemoLimit, 'x'), false);
    EXPECT_EQ(seen(*exact).state, 1);
    EXPECT_EQ(exact->json->size(), 8388608u);
    auto over = std::make_shared<FirstLookupSlot>();
    store.keep(over, std::string(kLookupMemoLimit + 1, 'x'), true);
    EXPECT_EQ(seen(*over).state, 2);
    EXPECT_FALSE(seen(*over).text);
    // Only the first text is counted; the one a byte too long settles its slot as given up and
    // takes no room.
    EXPECT_EQ(store.kept_bytes(), kLookupMemoLimit);
}

TEST(LookupMemo, TheOldestTextsAreGivenUpToStayWithinTheBudget) {
    LookupMemoStore store(100);
    auto first = std::make_shared<FirstLookupSlot>();
    auto second = std::make_shared<FirstLookupSlot>();
    auto third = std::make_shared<FirstLookupSlot>();
    store.keep(first, std::string(40, 'a'), false);
    store.keep(second, std::string(40, 'b'), false);
    EXPECT_EQ(store.kept_bytes(), 80u);
    // 40 + 40 + 40 would be 120, over the budget of 100, so the first text goes and 80 bytes
    // remain.
    store.keep(third, std::string(40, 'c'), false);
    EXPECT_EQ(seen(*first).state, 2);  // the oldest went
    EXPECT_FALSE(seen(*first).text);
    EXPECT_EQ(seen(*second).state, 1);
    EXPECT_EQ(seen(*third).state, 1);
    EXPECT_EQ(store.kept_bytes(), 80u);
    // A memo no one holds any more gives its room back.
    second.reset();
    auto fourth = std::make_shared<FirstLookupSlot>();
    // The dropped slot's 40 bytes no longer count, so the third text and this one make 40 + 60 =
    // 100. That just meets the budget, and the third stays.
    store.keep(fourth, std::string(60, 'd'), false);
    EXPECT_EQ(seen(*third).state, 1);
    EXPECT_EQ(store.kept_bytes(), 100u);
    // The newest alone over the budget stays: only a second memo is given up for it.
    LookupMemoStore small(10);
    auto alone = std::make_shared<FirstLookupSlot>();
    small.keep(alone, std::string(40, 'e'), false);
    EXPECT_EQ(seen(*alone).state, 1);
}

TEST(LookupMemo, AGivenUpMemoStaysGivenUpAndAKeptOneKeepsItsText) {
    LookupMemoStore store(kLookupMemoBudget);
    auto memo = std::make_shared<FirstLookupSlot>();
    // Giving up comes first here, so the later keep changes nothing and counts no bytes. Below the
    // order is reversed, and giving up leaves the kept text alone.
    give_up_lookup_memo(*memo);
    store.keep(memo, "{}", false);
    EXPECT_EQ(seen(*memo).state, 2);
    EXPECT_EQ(store.kept_bytes(), 0u);
    auto kept = std::make_shared<FirstLookupSlot>();
    store.keep(kept, "{}", true);
    give_up_lookup_memo(*kept);
    EXPECT_EQ(seen(*kept).state, 1);
    EXPECT_TRUE(kept->refused_with_cookies);
}

}  // namespace
}  // namespace kzo::tools
