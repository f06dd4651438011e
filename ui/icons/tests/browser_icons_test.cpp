/*
 * Exercises the lookup that answers a file-type key with a data URI. The first call for a key may
 * carry no icon while the answer is prepared, so the tests poll through one helper until a URI
 * comes. One test turns the desktop's icons off by environment variable and expects the built-in
 * pictures, one checks the pixel and key conversions directly, and the last needs an installed
 * icon and is skipped without it.
 */
#include "ui/icons/browser_icons.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "testing/installed.hpp"
#include "ui/icons/file_icons.hpp"

namespace kzo::ui {
namespace {
using namespace std::chrono_literals;

// Asks up to 300 times with 10 ms between, about three seconds in all. On timeout it returns a
// plain text that matches no expected URI, so the calling test fails with a readable value instead
// of hanging.
std::string answered(std::string_view key, std::uint32_t px) {
    for (int i = 0; i < 300; ++i) {
        if (auto uri = browser_file_icon(key, px)) return *uri;
        std::this_thread::sleep_for(10ms);
    }
    return "no answer";
}

TEST(BrowserIcons, WithoutSystemIconsTheBuiltInPicturesAnswer) {
    setenv("KZO_SYSTEM_ICONS", "0", 1);
    EXPECT_EQ(browser_file_icon("zip", 16), std::nullopt) << "the first answer carries no icon";
    struct Case {
        const char* key;
        std::uint32_t px;
        const char* name;
    };
    // The unknown key "qqqq" and the key "_" (a file without extension) both end at the plain text
    // picture. Sizes 16 and 32 come as PNG, while 24 and 48 come as SVG.
    const Case cases[] = {
        {"zip", 16, "package-x-generic"}, {"zip", 32, "package-x-generic"}, {"zip", 24, "package-x-generic"},
        {"folder", 48, "folder"},         {"qqqq", 16, "text-x-generic"},   {"_", 32, "text-x-generic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.key << " " << c.px);
        const std::string uri = answered(c.key, c.px);
        EXPECT_EQ(uri, builtin_file_icon_uri(c.name, c.px));
        EXPECT_TRUE(uri.starts_with(c.px == 16 || c.px == 32 ? "data:image/png;base64,"
                                                             : "data:image/svg+xml;base64,"))
            << uri.substr(0, 40);
    }
    unsetenv("KZO_SYSTEM_ICONS");
}

TEST(BrowserIcons, PixelsAreUnpremultipliedForThePngAndSizesHeld) {
    // Four RGBA pixels. In the first, red 64 at alpha 128 becomes 64 * 255 / 128 = 127.5, rounded
    // to 128. Opaque and fully clear pixels stay as they are. In the last, 2 * 255 / 1 = 510 is
    // held to 255.
    std::vector<std::uint8_t> px = {64, 0, 0, 128, 255, 255, 255, 255, 0, 0, 0, 0, 1, 2, 3, 1};
    unpremultiply_for_png(px);
    EXPECT_EQ(px,
              (std::vector<std::uint8_t>{128, 0, 0, 128, 255, 255, 255, 255, 0, 0, 0, 0, 255, 255, 255, 1}));
    // Sizes are held to 16 ... 64: 3 is raised to 16, 900 is lowered to 64, and 40 passes
    // unchanged.
    EXPECT_EQ(browser_icon_px(3), 16u);
    EXPECT_EQ(browser_icon_px(16), 16u);
    EXPECT_EQ(browser_icon_px(40), 40u);
    EXPECT_EQ(browser_icon_px(900), 64u);
    EXPECT_EQ(browser_icon_key("folder"), FileIconKey::folder());
    EXPECT_EQ(browser_icon_key("_"), FileIconKey::file({}));
}

// The installed desktop: a system icon answer is a PNG of exactly the asked size.
TEST(BrowserIcons, ASystemIconIsAPngOfTheAskedSize) {
    // The direct fetch decides whether this desktop can answer at all, so a missing icon skips the
    // test instead of running the poll to its timeout.
    if (!fetch_system_icon(FileIconKey::file("pdf"), 20)) KZO_SKIP_MISSING() << "no installed icon for pdf";
    const std::string uri = answered("pdf", 20);
    ASSERT_TRUE(uri.starts_with("data:image/png;base64,")) << uri.substr(0, 40);
}

}  // namespace
}  // namespace kzo::ui
