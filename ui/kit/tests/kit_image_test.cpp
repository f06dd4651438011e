// Pictures and tooltips as a user sees them: an image shows nothing while it loads, a crossed-out frame
// when it cannot be read and the picture once ready; a shortened caption's full text comes up in the
// toolkit's one tooltip after the pointer rests on it.

#include "ui/kit/kit_image.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {

using kit_testing::shapes_of;
using testing::Harness;

// Copies the characters into a shared, constant buffer, so whoever holds the pointer keeps the
// bytes alive. The length comes from the view; no terminating zero is added.
ImageBytes bytes_of(std::string_view s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

constexpr std::string_view kSquare =
    "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='16' height='16' "
    "fill='#0078d4'/></svg>";

TEST(KitImage, LoadingFailedAndReady) {
    struct Case {
        const char* address;
        std::string_view bytes;
        ImageState settled;
    } cases[] = {
        {"bytes://kzo/test/square.svg", kSquare, ImageState::Ready},
        {"bytes://kzo/test/broken.svg", "not a picture", ImageState::Failed},
    };
    const Rect at{{10, 10}, {26, 26}};
    for (const auto& c : cases) {
        for (const float ppp : {1.0f, 1.25f}) {
            // Each pair of picture and scale starts in a new context, so the first frame has to
            // find the picture still loading.
            Harness h({.native_ppp = ppp});
            ImageState state{};
            const ImageBytes bytes = bytes_of(c.bytes);
            // Writes to the outer variable, so after a run it holds what the last frame returned.
            auto scene = [&](Ui& ui) { state = paint_image(ui, at, c.address, bytes); };
            h.run(scene);
            EXPECT_EQ(state, ImageState::Loading);
            EXPECT_TRUE(h.ctx().shapes(Context::root())->shapes.empty()) << "nothing while loading";
            // Stops the test if loading takes over ten seconds, as the checks below need a settled
            // result. Waiting alone does not change the state read here: the scene must run again
            // to pick it up.
            ASSERT_TRUE(h.ctx().images().wait_idle(std::chrono::seconds(10)));
            h.run_until_idle(scene);
            EXPECT_EQ(state, c.settled) << c.address;
            const auto images = shapes_of<Shape::Image>(h.ctx());
            const auto frames = shapes_of<Shape::RectStroke>(h.ctx());
            if (c.settled == ImageState::Ready) {
                ASSERT_EQ(images.size(), 1u);
                // The target equals the requested rectangle at both scales, so shapes are recorded
                // in layout units and not multiplied by 1.25.
                EXPECT_EQ(images[0].dst, at);
                EXPECT_TRUE(frames.empty());
            } else {
                EXPECT_TRUE(images.empty());
                ASSERT_EQ(frames.size(), 1u);
                EXPECT_EQ(frames[0].stroke.colour, theme::theme_colour(theme::Role::Error));
            }
        }
    }
}

TEST(KitImage, AShortenedCaptionShowsItsFullTextInTheOneTooltip) {
    for (const bool shortened : {true, false}) {
        Harness h;
        const char* caption = shortened ? "Download all the selected files now" : "OK";
        auto scene = [&](Ui& ui) {
            // Both captions get the same button, 75 wide, so only the length of the text decides
            // whether it is shortened.
            push_button(ui, {{10, 10}, {85, 31}}, caption, ButtonKind::Normal, false);
        };
        // The order matters: the first frame places the button, the second sees the pointer over
        // it, and only then does the clock move on past the tooltip's delay. The scene is not run
        // again before the dump, so the tooltip must already be there when advance returns.
        h.run(scene);
        h.move({40, 20});
        h.run(scene);
        h.advance(std::chrono::milliseconds(600));
        const std::string dump = h.shape_dump();
        const bool tip = dump.find("band=Tooltip") != std::string::npos;
        EXPECT_EQ(tip, shortened) << dump;
        if (shortened) {
            // The quotes make the search match a whole painted text; a shortened caption or one
            // with more text around it would not do.
            EXPECT_NE(dump.find(std::string("\"") + caption + "\""), std::string::npos) << dump;
        }
    }
}

}  // namespace
}  // namespace kzo::ui
