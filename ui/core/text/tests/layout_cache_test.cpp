#include "ui/core/text/layout_cache.hpp"

#include <gtest/gtest.h>

#include <string>

#include "testing/installed.hpp"
#include "ui/core/text/fonts.hpp"

namespace kzo::ui {
namespace {

std::shared_ptr<const TextBlock> block(std::string text) {
    auto b = std::make_shared<TextBlock>();
    b->text = std::move(text);
    return b;
}

TEST(LayoutCache, DropsTheLeastRecentlyUsedOneBeyondCapacity) {
    LayoutCache cache(3);
    for (const char* k : {"a", "b", "c"}) cache.insert(k, block(k));
    ASSERT_NE(cache.find("a"), nullptr);  // now the most recent: b is the oldest
    cache.insert("d", block("d"));
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.find("b"), nullptr);
    for (const char* k : {"a", "c", "d"}) {
        const auto found = cache.find(k);
        ASSERT_NE(found, nullptr) << k;
        EXPECT_EQ(found->text, k);
    }
    // Holding a key again replaces its block and grows nothing.
    cache.insert("c", block("c2"));
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.find("c")->text, "c2");
    cache.clear();
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.find("a"), nullptr);
}

// A block goes when the last window that asked for it closes; one asked for outside any window stays.
TEST(LayoutCache, ABlockLeavesWithTheLastWindowThatAskedForIt) {
    LayoutCache cache(10);
    const auto ask = [&](std::uint64_t window, const char* key) {
        cache.set_owner(window);
        if (!cache.find(key)) cache.insert(key, block(key));
    };
    ask(0, "measured");
    ask(1, "only 1");
    ask(2, "only 2");
    ask(1, "both");
    ask(2, "both");
    ask(2, "2 then 3");
    ask(3, "2 then 3");
    // Looking a block up marks it used, so each step tells by the count alone which blocks stayed.
    struct Case {
        std::uint64_t closed;
        std::size_t left;  // blocks still held
    } cases[] = {{1, 4}, {2, 2}, {3, 1}};
    for (const Case& c : cases) {
        const std::uint64_t closed[] = {c.closed};
        cache.forget_owners(closed);
        EXPECT_EQ(cache.size(), c.left) << "window " << c.closed << " closed";
    }
    EXPECT_NE(cache.find("measured"), nullptr);
}

// A text shown every pass keeps its layout however many other texts come and go (a list scrolled end to
// end), and the cache stays bounded.
TEST(LayoutCache, TextInUseIsNotShapedAgainWhenManyOthersPass) {
    auto defs = font_definitions_from_file(kDefaultFontFile);
    if (!defs) KZO_SKIP_MISSING() << "the test font is missing: " << defs.error().text;
    Fonts fonts;
    fonts.set_fonts(std::move(*defs));
    const FontId font{11, {}};
    const auto header = fonts.line("File Name", font);
    for (int i = 0; i < 30000; ++i) {
        (void)fonts.line("row-" + std::to_string(i) + ".zip", font);
        if (i % 500 == 0) {
            ASSERT_EQ(fonts.line("File Name", font), header) << "shaped again after " << i;
        }
    }
    EXPECT_EQ(fonts.line("File Name", font), header);
    EXPECT_LE(fonts.cached_layouts(), 20000u);
    EXPECT_GT(fonts.cached_layouts(), 10000u);
    // What differs only in colour, size or direction is laid out on its own.
    EXPECT_NE(fonts.line("File Name", font, kBlack), header);
    EXPECT_NE(fonts.line("File Name", FontId{12, {}}), header);
    EXPECT_NE(fonts.line("File Name", font, std::nullopt, Dir::Rtl), header);
}

}  // namespace
}  // namespace kzo::ui
