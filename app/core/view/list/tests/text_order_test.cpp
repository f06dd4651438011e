// A text column's order from its sort keys: byte order of the lowered texts with ties in list order, each
// way, and an order turned the other way.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "app/core/view/list/list_view.hpp"
#include "app/core/view/list/text_order.hpp"

namespace kzo::app {
namespace {

using Order = std::vector<std::uint32_t>;

LoweredColumn column_of(const std::vector<std::string>& texts) {
    return lowered_column(texts.size(), [&](std::size_t p, std::string& out) { out += texts[p]; }).value();
}

// What the order must be: every position by its lowered text, byte by byte, ties in list order.
Order expected_order(const LoweredColumn& keys, bool ascending) {
    Order order(keys.ends.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return ascending ? keys.at(a) < keys.at(b) : keys.at(b) < keys.at(a);
    });
    return order;
}

// Texts from a few letters, NUL among them, 0 to 60 bytes long: prefixes of one another on each side of
// every sixteen-byte step, long shared starts and many ties.
std::vector<std::string> made_up_texts(std::size_t count) {
    std::vector<std::string> texts;
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (std::size_t i = 0; i < count; ++i) {
        std::string text = next() % 2 == 0 ? "/home/user/Downloads/Video Files/" : "";
        const std::size_t length = next() % 28;
        for (std::size_t j = 0; j < length; ++j) text += "aAb\0"[next() % 4];
        texts.push_back(std::move(text));
    }
    return texts;
}

TEST(TextOrder, SortsByTheLoweredTextsWithTiesInListOrderAndTurnsEitherWay) {
    const struct {
        const char* what;
        std::vector<std::string> texts;
    } cases[] = {
        {"no downloads", {}},
        {"one", {"Only"}},
        {"case and ties", {"b.zip", "A.iso", "c", "a.zip", "B.iso", "b.zip", "a", "A"}},
        {"one shared folder", {"/home/user/Downloads/b", "/home/user/Downloads/a", "/home/user/Downloads/"}},
        {"a start of a longer text across sixteen bytes",
         {"holiday-12345.zip", "holiday-12345.zi", "holiday-12345.zip.part", "holiday-12345",
          "holiday-1234"}},
        {"the same long text", {std::string(70, 'x'), std::string(70, 'x') + "y", std::string(70, 'x')}},
        {"NUL bytes", {std::string("ab\0", 3), "ab", std::string("ab\0\0", 4), std::string(20, '\0'), ""}},
        {"letters beyond ASCII",
         {"\u00c4rchiv", "\u00e4rchiv", "Zebra", "stra\u00dfe", "STRASSE", "\u00e9t\u00e9"}},
        {"made up", made_up_texts(3000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LoweredColumn keys = column_of(c.texts);
        const Order up = expected_order(keys, true), down = expected_order(keys, false);
        EXPECT_EQ(text_order(keys, true), up);
        EXPECT_EQ(text_order(keys, false), down);
        EXPECT_EQ(turned_order(up, keys), down);
        EXPECT_EQ(turned_order(down, keys), up);
    }
}

TEST(TextOrder, AColumnsKeysAreItsSortTextsLowered) {
    std::vector<model::Item> items(3);
    items[0].file_name = "Movie.MKV";
    items[0].description = "Nightly";
    items[0].dest = "/Home/A";
    items[1].file_name = "song.mp3";
    items[2].dest = std::string("/tmp/\xff");
    const struct {
        std::size_t column;
        std::vector<std::string> lowered;
    } cases[] = {
        {kFileNameColumn, {"movie.mkv", "song.mp3", ""}},
        {kDescriptionColumn, {"nightly", "", ""}},
        // A path that is no UTF-8 sorts as it shows, its stray byte a replacement character.
        {kSaveToColumn, {"/home/a", "", "/tmp/\ufffd"}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(sorts_by_text(c.column));
        const LoweredColumn keys = text_sort_keys(items, c.column);
        ASSERT_EQ(keys.ends.size(), items.size());
        for (std::size_t p = 0; p < items.size(); ++p) EXPECT_EQ(keys.at(p), c.lowered[p]) << c.column;
    }
    EXPECT_FALSE(sorts_by_text(kSizeColumn));
    EXPECT_FALSE(sorts_by_text(kAddedColumn));
}

}  // namespace
}  // namespace kzo::app
