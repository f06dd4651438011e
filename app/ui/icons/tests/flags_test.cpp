#include "app/ui/icons/flags.hpp"

#include <gtest/gtest.h>

#include "app/ui/core/image_decode.hpp"
#include "i18n/language_names.hpp"

namespace kzo::ui {
namespace {

TEST(LanguageFlags, EveryLanguageHasAFlagThatDraws) {
    for (const auto& row : i18n::language_rows()) {
        SCOPED_TRACE(row.code);
        const auto flag = language_flag(row.code);
        ASSERT_TRUE(flag);
        EXPECT_EQ(flag->address, "bytes://flag-" + std::string(row.code) + ".svg");
        const auto image = decode_image(*flag->bytes, 20, 15);
        ASSERT_TRUE(image);
        int opaque = 0;
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 20; ++x) opaque += image->at(x, y).a == 255;
        EXPECT_GT(opaque, 100);  // a drawn flag, not an empty picture
    }
    EXPECT_FALSE(language_flag("xx"));
    // Two languages sharing a flag share its picture but not its address.
    EXPECT_EQ(*language_flag("nb")->bytes, *language_flag("nn")->bytes);
    EXPECT_NE(*language_flag("ca")->bytes, *language_flag("es")->bytes);  // Catalonia, not Spain
}

}  // namespace
}  // namespace kzo::ui
