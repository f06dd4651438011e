// Every native window of the program starts from one description: the desktop groups the windows by the
// application id and shows the program's own icon on each, not the generic picture.

#include "ui/host/viewport_builder.hpp"

#include <gtest/gtest.h>

#include "ui/kit/kit_image.hpp"

namespace kzo::ui {
namespace {

TEST(ViewportBuilder, EveryWindowWearsTheProgramsIcon) {
    const WindowBuilder b = viewport_builder();
    EXPECT_EQ(b.app_id, std::string(kAppId));
    ASSERT_TRUE(b.icon);
    EXPECT_EQ(b.icon->width, 48);
    EXPECT_EQ(b.icon->height, 48);
    EXPECT_EQ(b.icon, app_icon_image(48)) << "decoded once, so an unchanged window sends it once";
    EXPECT_EQ(b.icon->at(24, 16).a, 255);
}

}  // namespace
}  // namespace kzo::ui
