// The log as the window's start sets it up, without KZO_LOG: the line naming the file that gives the Chinese
// interface text is in it, as the interface font set is built for Simplified Chinese from the system's fonts.

#include <gtest/gtest.h>

#include <string>

#include "crash/logging.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/environment.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"
#include "ui/theme/fonts/font_set.hpp"

namespace kzo::window {
namespace {

TEST(FontsLog, TheDefaultLogSaysWhichFileGivesTheChineseText) {
    kzo::testing::TempDir data{"fonts-log"};
    {
        const kzo::testing::ScopedVariable no_filter{"KZO_LOG", std::nullopt};
        ASSERT_TRUE(crash::start_logging(data.path(), "kzo"));
    }
    const kzo::testing::ScopedVariable system_fonts{"KZO_FONTS_DIR", std::nullopt};
    const ui::FontDefinitions defs = ui::fonts::build_font_definitions("zh-hans", false);
    if (!defs.data.contains("han-sc"))
        KZO_SKIP_MISSING() << "no Chinese font on this system (fonts-noto-cjk)";
    crash::flush_logs(5);
    const std::string log = platform::read_file(data.path() / "logs" / "kzo.log").value_or("");
    EXPECT_NE(log.find(" fonts: Chinese (Simplified) from "), std::string::npos) << log;
}

}  // namespace
}  // namespace kzo::window
