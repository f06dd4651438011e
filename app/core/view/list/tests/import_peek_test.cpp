/*
 * Checks how a result read on another thread is picked up from a shared slot, without waiting, by
 * the path it was read for. The reader fills path and result under the slot's mutex; a peek
 * returns a copy, and only for the path asked.
 */
#include "app/core/view/list/import_peek.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace kzo::app {
namespace {

TEST(ImportPeek, OnlyAResultForTheSamePathIsTakenAndTheSlotKeepsIt) {
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> stored;  // none: the reader has not answered yet
        std::filesystem::path asked;
        bool found;
    };
    // Paths are compared by their parts, so a doubled slash makes no difference, but letter case
    // does.
    const Case cases[] = {
        {"nothing yet", std::nullopt, "/lists/a.txt", false},
        {"the same path", "/lists/a.txt", "/lists/a.txt", true},
        {"the same path written otherwise", "/lists//a.txt", "/lists/a.txt", true},
        {"another file", "/lists/b.txt", "/lists/a.txt", false},
        {"letter case differs", "/lists/A.txt", "/lists/a.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImportResultSlot<std::string> slot;
        if (c.stored) {
            slot.path = c.stored;
            slot.result = "three links";
        }
        const std::optional<std::string> got = peek_import_result(slot, c.asked);
        EXPECT_EQ(got.has_value(), c.found);
        if (got) {
            EXPECT_EQ(*got, "three links");
        }
        // A copy: the slot still holds what was stored.
        EXPECT_EQ(slot.result.has_value(), c.stored.has_value());
    }
}

TEST(ImportPeek, AResultStoredByTheReadingThreadIsSeenOnceItIsThere) {
    ImportResultSlot<std::string> slot;
    const std::filesystem::path path = "/lists/a.txt";
    EXPECT_FALSE(peek_import_result(slot, path));
    std::thread reader([&] {
        // Both fields are set under one lock, so a peek can't see the new path with an old result.
        std::lock_guard lock(slot.mutex);
        slot.path = path;
        slot.result = "links";
    });
    // Joined first, so the result is certain to be there when it is asked for.
    reader.join();
    EXPECT_EQ(peek_import_result(slot, path), std::optional<std::string>("links"));
}

}  // namespace
}  // namespace kzo::app
