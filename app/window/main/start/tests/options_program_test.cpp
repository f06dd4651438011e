// The Options window in the real program under a private X display: the Options window opened by name
// shows its title to X, a page word opens that page, and 4 typed as the default connections with Enter
// lands in the saved settings, beside a speed limit set through the IPC's Speed Limiter window meanwhile;
// with 2 typed, the next download from a loopback server opens 2 connections at once; a General folder
// typed on the Save to page is where the next download lands; the Remote page's switch and port with OK land
// in the settings and the remote control listens there on loopback, until the switch goes off again.

#include <filesystem>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/load_at_start.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/ports.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

// Changes settings by mouse and keyboard in the Options window and then checks their effect
// outside it: in the saved file, in the connections a loopback server counts, in a port that
// answers or in the folder where a file lands. The tests share one path: start the program, wait
// for its window and IPC endpoint, open a page by name, edit, wait for the dump to show the edit,
// press Return and wait for the window to go. That order matters, because Return takes what the
// window holds at that moment and the effect is looked for only after the OK. The constants are
// controls as the dumps write them, kind first and then the quoted label.
constexpr const char* kConnections = "text-input \"Default max. conn. number\"";

// Two things are tested together: a page word sent while Options is open turns the page in that
// same window, and its OK writes only what was changed there. For the second, another window saves
// a setting between the typing and the OK.
TEST_F(WindowProgram, OptionsOpensOnItsPageAndEnterSavesTheTypedConnectionsBesideALimitSetMeanwhile) {
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    // The commands below go through the IPC endpoint, which may come up later than the window.
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();

    send_show(data / "ipc.json", "options:proxy");
    ASSERT_TRUE(wait_for_window(kOptionsTitle, true, 30s)) << program->log();
    const std::string id = windows_titled(kOptionsTitle, true).front();
    // Asks the X server for the title, so this does not rest on the program's own dump.
    const auto name = display->run("xprop", {"-id", id, "_NET_WM_NAME"});
    ASSERT_TRUE(name);
    EXPECT_NE(name->find(kOptionsTitle), std::string::npos) << *name;
    EXPECT_TRUE(eventually(
        [&] {
            return line_with(access("options"), "tab \"Proxy / Socks\"").find("selected") !=
                   std::string::npos;
        },
        30s, 100ms))
        << access("options");

    // The window is already open, and its id from above stays in use below, so the command has to
    // turn the page rather than open a second window.
    send_show(data / "ipc.json", "options:connection");
    ASSERT_TRUE(eventually(
        [&] {
            return line_with(access("options"), "tab \"Connection\"").find("selected") != std::string::npos;
        },
        30s, 100ms))
        << access("options");
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    ASSERT_TRUE(eventually([&] { return middle_of("options", kConnections).has_value(); }, 30s, 100ms))
        << platform::read_file(dump / "options.places.txt").value_or("");
    ASSERT_TRUE(click_node("options", id, kConnections));
    // Keys sent before the box has the focus would go to another control.
    ASSERT_TRUE(eventually(
        [&] { return line_with(access("options"), kConnections).find("focused") != std::string::npos; }, 30s,
        100ms))
        << access("options");
    // Selects the present number, so that the 4 replaces it instead of being added to its digits.
    ASSERT_TRUE(display->run("xdotool", {"key", "ctrl+a"}));
    ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "30", "4"}));
    // The closing quote is part of the search, so a leftover digit, as in value="48", does not
    // pass as 4.
    ASSERT_TRUE(eventually(
        [&] { return line_with(access("options"), kConnections).find("value=\"4\"") != std::string::npos; },
        30s, 100ms))
        << access("options");
    // Meanwhile a speed limit is set through the IPC's Speed Limiter window: OK keeps it.
    send_show(data / "ipc.json", "speedlimit");
    ASSERT_TRUE(wait_for_window("Speed Limiter settings", true, 30s)) << program->log();
    const std::string limiter = windows_titled("Speed Limiter settings", true).front();
    // Options stays open behind this window with its 4 typed but not yet saved.
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", limiter}));
    const std::string box = "text-input \"Maximum download speed for one file KBytes/sec\"";
    ASSERT_TRUE(eventually([&] { return middle_of("speed-settings", box).has_value(); }, 30s, 100ms));
    ASSERT_TRUE(click_node("speed-settings", limiter, box));
    ASSERT_TRUE(eventually(
        [&] { return line_with(access("speed-settings"), box).find("focused") != std::string::npos; }, 30s,
        100ms))
        << access("speed-settings");
    ASSERT_TRUE(display->run("xdotool", {"key", "ctrl+a"}));
    ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "30", "77"}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    // The limiter has to be closed before the Options OK, so that the 77 is set first and the OK
    // gets its chance to overwrite it.
    ASSERT_TRUE(
        eventually([&] { return windows_titled("Speed Limiter settings", true).empty(); }, 30s, 100ms));

    // This OK comes last on purpose. If it wrote back all the settings as they were when Options
    // opened, the old speed limit would return and the check for 77 would fail.
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    EXPECT_TRUE(eventually([&] { return windows_titled(kOptionsTitle, true).empty(); }, 30s, 100ms))
        << "Enter is OK";
    exit_program(*program);
    const std::optional<model::Settings> saved = model::load_settings_at_start(data / "downloads.json");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->max_connections, 4u);
    EXPECT_EQ(saved->speed_limit_kb, 77u) << "a key the window did not change keeps its new value";
}

// Follows the typed number to its use: the server counts how many requests for the file are open
// at once, and that peak has to equal the setting.
TEST_F(WindowProgram, TwoConnectionsTypedInOptionsAreWhatTheNextDownloadOpens) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    // At the 1 MiB per second set below, 4 MiB take one connection about 4 seconds. That keeps the
    // transfer going long enough for a second connection to overlap with the first.
    const std::string bytes = kzo::testing::random_bytes(4 * 1024 * 1024, 17);
    kzo::testing::TestReply reply;
    reply.body = bytes;
    // A file can be split over connections only if the server answers range requests.
    reply.ranges = true;
    reply.throttle_bytes_per_sec = 1024 * 1024;
    (*server)->route("/big.bin", reply);
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();

    send_show(data / "ipc.json", "options:connection");
    ASSERT_TRUE(wait_for_window(kOptionsTitle, true, 30s)) << program->log();
    const std::string id = windows_titled(kOptionsTitle, true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    ASSERT_TRUE(eventually([&] { return middle_of("options", kConnections).has_value(); }, 30s, 100ms));
    ASSERT_TRUE(click_node("options", id, kConnections));
    ASSERT_TRUE(eventually(
        [&] { return line_with(access("options"), kConnections).find("focused") != std::string::npos; }, 30s,
        100ms));
    ASSERT_TRUE(display->run("xdotool", {"key", "ctrl+a"}));
    ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "30", "2"}));
    ASSERT_TRUE(eventually(
        [&] { return line_with(access("options"), kConnections).find("value=\"2\"") != std::string::npos; },
        30s, 100ms));
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    // The download is added only after the OK is done, so that it starts under the new number.
    ASSERT_TRUE(eventually([&] { return windows_titled(kOptionsTitle, true).empty(); }, 30s, 100ms));

    const auto added = run(kzo::testing::kProgram + "-cli", {"add", (*server)->url("/big.bin"), "--silent"});
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
    // Wherever its category puts it under the downloads folder.
    std::filesystem::path file;
    // Besides waiting, the search stores the path it found in file, which is read further down;
    // the assertion stops the test if no path was found.
    ASSERT_TRUE(eventually(
        [&] {
            std::error_code ec;
            for (auto it = std::filesystem::recursive_directory_iterator(home.path() / "Downloads", ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                if (it->path().filename() == "big.bin" &&
                    std::filesystem::file_size(it->path(), ec) == bytes.size()) {
                    file = it->path();
                    return true;
                }
            }
            return false;
        },
        60s, 50ms))
        << log_text();
    // A matching size does not prove that the content is all there, since a file can be given its
    // full length early. The content and the peak are therefore judged after the list says
    // Complete.
    ASSERT_TRUE(eventually(
        [&] { return line_with(access(), "big.bin").find(", Complete, ") != std::string::npos; }, 60s, 100ms))
        << access();
    // Compared inside EXPECT_TRUE, so a mismatch does not print 4 MiB of random bytes as EXPECT_EQ
    // would.
    EXPECT_TRUE(platform::read_file(file) == bytes) << "the saved file differs from the served one";
    // Exactly 2 is wanted: 1 would mean the file was not split, and more would mean the typed
    // limit was passed.
    EXPECT_EQ((*server)->peak_concurrency("/big.bin"), 2u);
    exit_program(*program);
}

constexpr const char* kRemoteSwitch =
    "check-box \"Let phones and computers on the local network control KZO\"";
constexpr const char* kRemotePort = "text-input \"Port\"";

// Takes the switch both ways in one run: on with a typed port, then off in a newly opened window.
// Whether the port answers is checked before, between and after, without restarting the program.
TEST_F(WindowProgram, TheRemotePageSwitchAndPortWithOkAreWhereTheRemoteControlListens) {
    // The port is chosen at run time, so that the test does not collide with a service on the
    // machine; 0 would mean that none was found.
    const std::uint16_t port = kzo::testing::free_loopback_port();
    ASSERT_NE(port, 0);
    // Only the listen address is seeded, which keeps the remote control on loopback once it is
    // switched on. The switch and the port are left for the window to set.
    ASSERT_NO_FATAL_FAILURE(write_list(data, [] {
        model::Settings s = model::default_settings();
        s.remote_listen = "127.0.0.1";
        return s;
    }()));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    // Shows that the port is silent beforehand, so an answer after the OK comes from the switch.
    EXPECT_FALSE(kzo::testing::port_answers(port));

    send_show(data / "ipc.json", "options:remote");
    ASSERT_TRUE(wait_for_window(kOptionsTitle, true, 30s)) << program->log();
    const std::string id = windows_titled(kOptionsTitle, true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    ASSERT_TRUE(eventually([&] { return middle_of("options", kRemoteSwitch).has_value(); }, 30s, 100ms))
        << access("options");
    ASSERT_TRUE(click_node("options", id, kRemoteSwitch));
    // The port box is disabled while the switch is off, so it is clicked only once it is enabled.
    // The test for an empty line matters: a box missing from the dump has no "disabled" in its
    // line either.
    ASSERT_TRUE(eventually(
        [&] {
            const std::string line = line_with(access("options"), kRemotePort);
            return !line.empty() && line.find("disabled") == std::string::npos;
        },
        30s, 100ms))
        << access("options");
    ASSERT_TRUE(click_node("options", id, kRemotePort));
    ASSERT_TRUE(eventually(
        [&] { return line_with(access("options"), kRemotePort).find("focused") != std::string::npos; }, 30s,
        100ms))
        << access("options");
    ASSERT_TRUE(display->run("xdotool", {"key", "ctrl+a"}));
    ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "30", std::to_string(port)}));
    // The whole quoted value is compared, so Return is not pressed while the last digits are still
    // on their way.
    ASSERT_TRUE(eventually(
        [&] {
            return line_with(access("options"), kRemotePort).find("value=\"" + std::to_string(port) + "\"") !=
                   std::string::npos;
        },
        30s, 100ms))
        << access("options");
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(eventually([&] { return windows_titled(kOptionsTitle, true).empty(); }, 30s, 100ms));
    // Listening may begin a little after the window has closed, so the port is polled rather than
    // tried once.
    EXPECT_TRUE(kzo::testing::wait_for_port(port, 30s)) << log_text();

    // Off again: the server stops listening.
    send_show(data / "ipc.json", "options:remote");
    ASSERT_TRUE(wait_for_window(kOptionsTitle, true, 30s)) << program->log();
    // The first window is gone, so its id is no longer valid and the new one has to be looked up.
    const std::string again = windows_titled(kOptionsTitle, true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", again}));
    // The quote and space before the word are needed, because "unchecked" contains "checked" and
    // would match a bare search. This also shows that the saved switch is read back into a new
    // window.
    ASSERT_TRUE(eventually(
        [&] { return line_with(access("options"), kRemoteSwitch).find("\" checked") != std::string::npos; },
        30s, 100ms))
        << access("options");
    ASSERT_TRUE(click_node("options", again, kRemoteSwitch));
    ASSERT_TRUE(eventually(
        [&] { return line_with(access("options"), kRemoteSwitch).find("\" unchecked") != std::string::npos; },
        30s, 100ms))
        << access("options");
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(eventually([&] { return windows_titled(kOptionsTitle, true).empty(); }, 30s, 100ms));
    // The window may close before the server has stopped, so the silence is awaited too.
    EXPECT_TRUE(eventually([&] { return !kzo::testing::port_answers(port); }, 30s, 100ms));
    exit_program(*program);
    const std::optional<model::Settings> saved = model::load_settings_at_start(data / "downloads.json");
    ASSERT_TRUE(saved);
    // Switching off must clear the switch alone: the typed port and the seeded address are
    // expected to remain for the next time.
    EXPECT_FALSE(saved->remote_on);
    EXPECT_EQ(saved->remote_port, port);
    EXPECT_EQ(saved->remote_listen, "127.0.0.1");
}

// Checks the folder at both ends, by a file that really lands in it and by the entry in the saved
// settings.
TEST_F(WindowProgram, AGeneralFolderTypedOnSaveToIsWhereTheNextDownloadLands) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    // The file served has the ending .qqq, which the test expects to belong to no special
    // category, so that General's folder applies.
    const std::string bytes = kzo::testing::random_bytes(64 * 1024, 23);
    kzo::testing::TestReply reply;
    reply.body = bytes;
    (*server)->route("/notes.qqq", reply);
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();

    send_show(data / "ipc.json", "options:saveto");
    ASSERT_TRUE(wait_for_window(kOptionsTitle, true, 30s)) << program->log();
    const std::string id = windows_titled(kOptionsTitle, true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    // As the dumps write it, the inner quotes escaped.
    const std::string box = R"(text-input "Default download directory for \"General\" category")";
    ASSERT_TRUE(eventually([&] { return middle_of("options", box).has_value(); }, 30s, 100ms))
        << platform::read_file(dump / "options.places.txt").value_or("");
    ASSERT_TRUE(click_node("options", id, box));
    ASSERT_TRUE(eventually(
        [&] { return line_with(access("options"), box).find("focused") != std::string::npos; }, 30s, 100ms))
        << access("options");
    // The folder lies outside Downloads, so a file can get there only through the typed setting.
    // It is created beforehand, which leaves the making of folders out of this test.
    const std::filesystem::path folder = home.path() / "Chosen";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(display->run("xdotool", {"key", "ctrl+a"}));
    // The delay is in milliseconds between keys, and a path is long enough to take a noticeable
    // time to type.
    ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "20", folder.string()}));
    // Every key typed is in the box before Return, which takes what the box holds then.
    ASSERT_TRUE(eventually(
        [&] {
            return line_with(access("options"), box).find("value=\"" + folder.string() + "\"") !=
                   std::string::npos;
        },
        30s, 100ms))
        << access("options");
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(eventually([&] { return windows_titled(kOptionsTitle, true).empty(); }, 30s, 100ms));

    const auto added =
        run(kzo::testing::kProgram + "-cli", {"add", (*server)->url("/notes.qqq"), "--silent"});
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
    ASSERT_TRUE(eventually(
        [&] {
            // While the file is missing, file_size sets the error code and returns its largest
            // value instead of throwing, so the poll simply goes on.
            std::error_code ec;
            return std::filesystem::file_size(folder / "notes.qqq", ec) == bytes.size() && !ec;
        },
        60s, 50ms))
        << log_text();
    // Right size first, then Complete: only then is the content compared.
    ASSERT_TRUE(
        eventually([&] { return line_with(access(), "notes.qqq").find(", Complete, ") != std::string::npos; },
                   60s, 100ms))
        << access();
    EXPECT_TRUE(platform::read_file(folder / "notes.qqq") == bytes);
    exit_program(*program);
    // The list is compared as a whole below, so an entry added for another category would fail the
    // test as well.
    const std::optional<model::Settings> saved = model::load_settings_at_start(data / "downloads.json");
    ASSERT_TRUE(saved);
    // Stored as typed.
    EXPECT_EQ(saved->category_dirs, (std::vector<model::CategoryDir>{{"General", folder.string()}}));
}

}  // namespace
}  // namespace kzo::window::start_testing
