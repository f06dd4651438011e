// The Sites Logins page in the real program under a private X display: "New" opens "New login" as a window
// of its own, its OK and then the Options OK store the login, and the next download from a loopback nginx
// that asks for basic authentication is sent with it and lands; the password is in no log line.

#include <filesystem>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/load_at_start.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/nginx_server.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

// Adds a login through two nested windows and proves it from the server's side, by nginx letting
// the download through and logging the user name. The nginx server, its user file and the
// protected file are set up first, since the typed site needs the server's port. Then the login
// window's OK must put a row into the Options list before the Options OK is pressed, and only
// after that is the download added. The log and the saved settings are read once the program has
// exited.
constexpr const char* kPassword = "Zq7-login-word";

class LoginsWindowProgram : public WindowProgram {
  protected:
    // A click on the box of window `name` (X window `id`), then `text` typed into it.
    void type_into(const std::string& name, const std::string& id, const std::string& box,
                   const std::string& text, bool shown = true) {
        // Waits for the dump to list the box, as the click takes its position from there.
        ASSERT_TRUE(eventually([&] { return middle_of(name, box).has_value(); }, 30s, 100ms))
            << platform::read_file(dump / (name + ".places.txt")).value_or("");
        ASSERT_TRUE(click_node(name, id, box));
        // Without the focus mark the first keys could land in the box filled before this one.
        // Nothing is selected or cleared here, so the box has to be empty beforehand.
        ASSERT_TRUE(eventually(
            [&] { return line_with(access(name), box).find("focused") != std::string::npos; }, 30s, 100ms))
            << access(name);
        ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "30", text}));
        // The password call passes false, because its text is not expected in the dump; the step
        // then ends once the keys are sent.
        if (!shown) return;
        ASSERT_TRUE(eventually([&] { return line_with(access(name), box).find(text) != std::string::npos; },
                               30s, 100ms))
            << access(name);
    }
};

TEST_F(LoginsWindowProgram, ALoginAddedOnSitesLoginsIsSentWithTheNextDownload) {
    // Stands first, so that nothing is set up on a machine without nginx.
    KZO_SKIP_WITHOUT_NGINX();
    kzo::testing::TempDir users_dir{"nginx-users"};
    const std::filesystem::path users = users_dir.path() / "users";
    // {PLAIN} is nginx's mark for a password kept unhashed in a user file, which spares the test a
    // hashing tool.
    ASSERT_TRUE(platform::write_text_file(users, "ann:{PLAIN}" + std::string(kPassword) + "\n"));
    kzo::testing::NginxOptions options;
    // The location is a prefix, so a request for /private/report.qqq falls under it and gets a 401
    // answer unless it carries the login.
    options.extra_locations =
        "location /private/ { auth_basic \"kivo\"; auth_basic_user_file " + users.string() + "; }";
    auto nginx = kzo::testing::NginxServer::start(options);
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(96 * 1024, 41);
    // The root is known only once the server has started; nginx opens the file when it is asked
    // for, so adding it now is early enough.
    std::filesystem::create_directories(nginx->root() / "private");
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "private" / "report.qqq", bytes));

    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(wait_for_window(kTitle, true, 30s)) << program->log();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", windows_titled(kTitle, true).front()}));
    send_show(data / "ipc.json", "options:logins");
    ASSERT_TRUE(wait_for_window(kOptionsTitle, true, 30s)) << program->log();
    const std::string options_id = windows_titled(kOptionsTitle, true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", options_id}));
    ASSERT_TRUE(eventually([&] { return middle_of("options", "button \"New\"").has_value(); }, 30s, 100ms))
        << platform::read_file(dump / "options.places.txt").value_or("");
    ASSERT_TRUE(click_node("options", options_id, "button \"New\""));
    ASSERT_TRUE(wait_for_window("New login", true, 30s)) << program->log();
    const std::string login = windows_titled("New login", true).front();
    EXPECT_NE(login, options_id) << "a window of its own";
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", login}));
    const std::string site = "127.0.0.1:" + std::to_string(nginx->port()) + "/private";
    ASSERT_NO_FATAL_FAILURE(type_into("opt-login", login, "text-input \"Site/path:\"", site));
    ASSERT_NO_FATAL_FAILURE(type_into("opt-login", login, "text-input \"User:\"", "ann"));
    ASSERT_NO_FATAL_FAILURE(type_into("opt-login", login, "text-input \"Password:\"", kPassword, false));
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(eventually([&] { return windows_titled("New login", true).empty(); }, 30s, 100ms))
        << "Enter is the login window's OK";
    // The row shows that the login has reached the Options window, whose OK comes next. It holds
    // eight asterisks for a password of fourteen characters, so the mask does not give away the
    // length either.
    ASSERT_TRUE(eventually(
        [&] {
            return access("options").find("list-item \"" + site + ", ann, ********\"") != std::string::npos;
        },
        30s, 100ms))
        << access("options");
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", options_id}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(eventually([&] { return windows_titled(kOptionsTitle, true).empty(); }, 30s, 100ms));

    // No user name or password is given here, so the program has to find the login by the address.
    const auto added =
        run(kzo::testing::kProgram + "-cli", {"add", nginx->url("/private/report.qqq"), "--silent"});
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
    ASSERT_TRUE(eventually(
        [&] {
            // Errors end the walk quietly and the next poll starts over, so a missing folder only
            // means not yet.
            std::error_code ec;
            for (auto it = std::filesystem::recursive_directory_iterator(home.path() / "Downloads", ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                if (it->path().filename() == "report.qqq" &&
                    std::filesystem::file_size(it->path(), ec) == bytes.size())
                    return true;
            return false;
        },
        60s, 50ms))
        << log_text() << nginx->access_log();
    EXPECT_NE(nginx->access_log().find(" - ann ["), std::string::npos) << nginx->access_log();
    exit_program(*program);
    // Searched after the exit, so lines written while shutting down are covered too.
    EXPECT_EQ(log_text().find(kPassword), std::string::npos) << "the password is in no log line";
    const std::optional<model::Settings> saved = model::load_settings_at_start(data / "downloads.json");
    ASSERT_TRUE(saved);
    // Stops the test unless there is exactly one login, which also keeps the index 0 below in
    // range.
    ASSERT_EQ(saved->site_logins.size(), 1u);
    EXPECT_EQ(saved->site_logins[0].site, site);
    EXPECT_EQ(saved->site_logins[0].user, "ann");
}

}  // namespace
}  // namespace kzo::window::start_testing
