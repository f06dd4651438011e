// The real window program under Xvfb offering links copied on the desktop: a link copied with xclip becomes
// a download in the main window's list, once however often it is copied again; a text whose owner marks it
// as a password is never offered, and nothing of it reaches the log.

#include <thread>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/platform/tests/x_client.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST_F(WindowProgram, ACopiedLinkIsOfferedOnceAndAPasswordNever) {
    ASSERT_NO_FATAL_FAILURE(write_list(data, [] {
        model::Settings s = model::default_settings();
        s.show_start_dialog = false;  // the offered link is added at once
        return s;
    }()));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    // The watcher's first look takes what is there as it was before.
    std::this_thread::sleep_for(2500ms);

    test_x::TextClipboardOwner vault(display->name());
    ASSERT_TRUE(vault.copy("https://127.0.0.1:9/vault-secret.zip", true));
    std::this_thread::sleep_for(2500ms);

    const std::filesystem::path copied = home.path() / "copied.txt";
    ASSERT_TRUE(platform::write_text_file(copied, "http://127.0.0.1:9/copied%20file.zip\n"));
    const auto copy = [&] {
        return display->run(
            "sh", {"-c", "xclip -selection clipboard -i '" + copied.string() + "' >/dev/null 2>&1"});
    };
    ASSERT_TRUE(copy());
    ASSERT_TRUE(eventually([&] { return access().find("copied file.zip") != std::string::npos; }, 30s))
        << access() << log_text();
    // Copied again, the same text: no second offer.
    ASSERT_TRUE(copy());
    std::this_thread::sleep_for(2500ms);
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "clipboard: a newly copied link, offered for download"), 1u) << log;
    EXPECT_EQ(count_of(access(), "copied file.zip"), 1u) << access();
    EXPECT_EQ(access().find("vault-secret"), std::string::npos) << access();
    EXPECT_EQ(log.find("vault-secret"), std::string::npos) << log;
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
