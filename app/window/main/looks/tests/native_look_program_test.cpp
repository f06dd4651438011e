// The real window program under Xvfb with the theme "native" saved in its settings: it starts in the
// desktop's look, and when the desktop turns high contrast on (the look file that stands in for the
// desktop's settings) the window redraws in its high contrast colours, white on black, without a restart.

#include <fstream>
#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/main/start/tests/x_pixels.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/list_file.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

TEST_F(WindowProgram, TheNativeThemeFollowsTheDesktopIntoHighContrast) {
    model::Settings settings = model::default_settings();
    settings.theme = "native";
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
    const std::filesystem::path look = home.path() / "look";
    ASSERT_TRUE(platform::write_text_file(look, "dark=0\naccent=#c42b1c\n"));

    auto program = start({}, {"KZO_PERSONALIZE_KEY=" + look.string()});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    const unsigned long id = std::stoul(windows_titled(kTitle, true).front());
    const auto dark = [&] { return black_share(display->name(), id).value_or(-1); };
    // The light look: little of the window is black (its text).
    ASSERT_TRUE(eventually([&] { return dark() >= 0 && dark() < 0.2; }, 20s)) << dark();

    ASSERT_TRUE(platform::write_text_file(look, "dark=1\naccent=#c42b1c\nhigh-contrast=1\n"));
    EXPECT_TRUE(eventually([&] { return dark() > 0.6; }, 30s)) << dark() << log_text();
    exit_program(*program);
    // The choice stays saved for the next start.
    const auto saved = platform::read_file(data / "downloads.json").value_or("");
    EXPECT_NE(saved.find("\"native\""), std::string::npos);
}

}  // namespace
}  // namespace kzo::window::start_testing
