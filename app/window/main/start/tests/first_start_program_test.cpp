// The first start as a new user meets it, in the real program under a private X display: a fresh data folder
// opens the welcome window and logs what it asks; Escape closes it and the settings keep both questions
// asked, so the next start opens none.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/model/load_at_start.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"

namespace kzo::ui::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr const char* kWelcome = "Welcome to Kivo Download Manager";

class FirstStartProgram : public WindowProgram {
  protected:
    std::optional<kzo::testing::ServerProcess> program;

    void start_fresh() {
        fresh_first_start = true;
        auto started = start();
        ASSERT_TRUE(started) << started.error();
        program.emplace(std::move(*started));
        ASSERT_TRUE(wait_for_window()) << program->log();
        ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    }

    std::size_t count_in_log(const std::string& line) const {
        const std::string log = log_text();
        std::size_t n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }

    // Escape pressed in the welcome window until it is gone (XTEST keys can be lost while the window manager
    // is busy).
    bool escape_welcome() {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const std::vector<std::string> ids = windows_titled(kWelcome);
            if (ids.empty()) return true;
            (void)display->run("xdotool", {"windowactivate", "--sync", ids.front()});
            (void)display->run("xdotool", {"key", "Escape"});
            if (eventually([&] { return windows_titled(kWelcome).empty(); }, 15s)) return true;
        }
        return false;
    }
};

TEST_F(FirstStartProgram, AFreshDataFolderWelcomesOnceAndEscapeKeepsTheQuestionsAsked) {
    ASSERT_NO_FATAL_FAILURE(start_fresh());
    ASSERT_TRUE(wait_for_window(kWelcome, false, 60s)) << log_text();
    EXPECT_TRUE(wait_for_log("first start's setup: Need { language: true, helpers: ")) << log_text();
    EXPECT_TRUE(eventually([&] { return access("setup").find("Step 1 of ") != std::string::npos; }, 30s))
        << access("setup");
    EXPECT_NE(access("setup").find("Choose a language"), std::string::npos) << access("setup");

    ASSERT_TRUE(escape_welcome()) << access("setup") << log_text();
    EXPECT_TRUE(eventually(
        [&] {
            const std::optional<model::Settings> saved =
                model::load_settings_at_start(data / "downloads.json");
            return saved && saved->language_asked && saved->helpers_asked;
        },
        30s))
        << log_text();
    exit_program(*program);

    // The next start asks nothing: the main window comes up, draws, and no welcome window joins it.
    std::filesystem::remove(dump / "main.access.txt");
    ASSERT_NO_FATAL_FAILURE(start_fresh());
    ASSERT_TRUE(eventually([&] { return access().find("menu-item \"File") != std::string::npos; }, 30s))
        << access();
    EXPECT_TRUE(windows_titled(kWelcome).empty());
    EXPECT_EQ(count_in_log("first start's setup: "), 1u) << log_text();
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::ui::start_testing
