/*
 * Checks a store that keeps one value of some type for each id, where asking for another type
 * finds nothing, and a separate store of text-edit states under the same ids.
 */
#include "ui/core/memory.hpp"

#include <gtest/gtest.h>

namespace kzo::ui {
namespace {

TEST(Memory, EntryOfAnotherTypeCountsAsAbsent) {
    Memory m;
    const Id id = Id::from("k");
    m.put(id, 1.5f);
    EXPECT_EQ(m.get<int>(id), nullptr);
    ASSERT_NE(m.get<float>(id), nullptr);
    EXPECT_EQ(*m.get<float>(id), 1.5f);
    EXPECT_FALSE(m.take<int>(id).has_value());
    EXPECT_TRUE(m.contains(id)) << "a take of the wrong type leaves the entry";
    EXPECT_EQ(m.take<float>(id), 1.5f);
    EXPECT_FALSE(m.contains(id));
}

TEST(Memory, GetOrInsertsAndReplacesAnotherType) {
    Memory m;
    const Id id = Id::from("k");
    EXPECT_EQ(m.get_or<int>(id, 7), 7);
    // get_or returns a reference to the stored value, so adding 1 turns the 7 into 8. The default
    // is not used again, as an int is already there.
    m.get_or<int>(id) += 1;
    EXPECT_EQ(*m.get<int>(id), 8);
    // The string evicts the int, so a reference to the old value must not be kept across such a
    // call.
    EXPECT_EQ(m.get_or<std::string>(id, "x"), "x");
    EXPECT_EQ(m.get<int>(id), nullptr);
}

TEST(Memory, TextEditStateIsKeptPerIdAndApartFromPlainEntries) {
    Memory m;
    const Id id = Id::from("box");
    m.put(id, 3);
    m.text_edit(id).caret = 5;
    EXPECT_EQ(m.text_edit(id).caret, 5u);
    EXPECT_EQ(*m.get<int>(id), 3);
    // An id that was not used before gets a fresh state with its caret at 0.
    EXPECT_EQ(m.text_edit(Id::from("other")).caret, 0u);
    m.remove(id);
    EXPECT_EQ(m.get<int>(id), nullptr);
}

}  // namespace
}  // namespace kzo::ui
