// The DNS servers window in the real program under a private X display: "Settings..." on the Connection page
// opens "DNS settings" as a dialog window of its own, owned by another; its Test asks the DNS server this
// test runs on loopback; its OK and then the Options OK write the DNS keys into the settings file; and the
// next download by a made-up name is looked up through that server and lands.

#include <filesystem>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "model/load_at_start.hpp"
#include "testing/dns_test_server.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

// Drives the running program from outside: xdotool sends clicks and keys, and text dumps of the
// windows and X's own window list tell what came of them. Since the program works on its own time,
// a step polls for its result before the next one relies on it. Keys go to whichever window is
// active, so a window is activated before it is typed into. The fixture holds the two longer
// steps, filling a box and waiting for a finished file. The settings file is seeded before the
// start and read back after the program has exited.
constexpr const char* kDnsTitle = "DNS settings";
constexpr const char* kServers = "text-input \"Servers:\"";

class DnsWindowProgram : public WindowProgram {
  protected:
    // A click on the box of window `name` (X window `id`), then its text replaced by `text`.
    void type_into(const std::string& name, const std::string& id, const std::string& box,
                   const std::string& text) {
        // The click needs the box's position from the dump, and the window may be on screen before
        // its dump lists the box.
        ASSERT_TRUE(eventually([&] { return middle_of(name, box).has_value(); }, 30s, 100ms))
            << platform::read_file(dump / (name + ".places.txt")).value_or("");
        ASSERT_TRUE(click_node(name, id, box));
        // Keys go to the focused control, so typing waits until the dump marks this box as
        // focused.
        ASSERT_TRUE(eventually(
            [&] { return line_with(access(name), box).find("focused") != std::string::npos; }, 30s, 100ms))
            << access(name);
        ASSERT_TRUE(display->run("xdotool", {"key", "ctrl+a"}));
        ASSERT_TRUE(display->run("xdotool", {"type", "--delay", "30", text}));
        // The text is looked for exactly as typed, outer spaces included, so the caller knows that
        // the last key has arrived.
        ASSERT_TRUE(eventually([&] { return line_with(access(name), box).find(text) != std::string::npos; },
                               30s, 100ms))
            << access(name);
    }

    // True once a file of that name and size is somewhere under the downloads folder.
    bool downloaded(const std::string& name, std::size_t size) {
        // The whole tree is walked anew on each poll, because the subfolder is not known here.
        // Name and size must both match, so a shorter partial file does not count.
        return eventually(
            [&] {
                // With an error code a missing folder, or a file renamed during the walk, throws
                // nothing. A failed file_size returns the largest possible value, which cannot
                // equal the expected size, and the next poll tries again.
                std::error_code ec;
                for (auto it = std::filesystem::recursive_directory_iterator(home.path() / "Downloads", ec);
                     !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                    if (it->path().filename() == name && std::filesystem::file_size(it->path(), ec) == size)
                        return true;
                }
                return false;
            },
            60s, 50ms);
    }
};

TEST_F(DnsWindowProgram, TheDnsWindowTestsTheTypedServerAndItsOkReachesTheSettingsAndTheNextDownload) {
    auto dns = kzo::testing::DnsTestServer::start(kzo::testing::DnsServerWay::Tcp);
    ASSERT_TRUE(dns) << dns.error();
    // Names under .test are reserved and have no public DNS entry, so an answer for these two can
    // come only from a server that was given their records.
    const auto loopback = asio::ip::make_address("127.0.0.1");
    (*dns)->set_record("check.example.test", {loopback});
    (*dns)->set_record("files.example.test", {loopback});
    auto web = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(web) << web.error();
    const std::string bytes = kzo::testing::random_bytes(64 * 1024, 5);
    kzo::testing::TestReply reply;
    reply.body = bytes;
    (*web)->route("/named.bin", reply);
    // Written before the start so that the program comes up with it. The seeded server is port 1,
    // not the test server's port, so the later lookup works only if the typed address has replaced
    // it.
    ASSERT_NO_FATAL_FAILURE(write_list(data, [] {
        model::Settings s = model::default_settings();
        s.dns_mode = 1;
        s.dns_provider = "custom";
        s.dns_servers = "127.0.0.1:1";
        return s;
    }()));
    // The variable gives the program a host name that has a record on the test server; the Test
    // result is then expected to show that record's address.
    auto program = start({}, {"KZO_TEST_DNS_HOST=check.example.test"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();

    // Opened from the main window in front, so each window is owned by the one it came from.
    ASSERT_TRUE(wait_for_window(kTitle, true, 30s)) << program->log();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", windows_titled(kTitle, true).front()}));
    send_show(data / "ipc.json", "options:connection");
    ASSERT_TRUE(wait_for_window(kOptionsTitle, true, 30s)) << program->log();
    const std::string options = windows_titled(kOptionsTitle, true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", options}));
    const std::string settings_button = "button \"Settings...\"";
    ASSERT_TRUE(eventually([&] { return middle_of("options", settings_button).has_value(); }, 30s, 100ms));
    ASSERT_TRUE(click_node("options", options, settings_button));
    ASSERT_TRUE(wait_for_window(kDnsTitle, true, 30s)) << program->log();
    const std::string id = windows_titled(kDnsTitle, true).front();
    EXPECT_NE(id, options) << "a window of its own";
    // For a window with an owner xprop prints "window id #" and a number, and for one without it
    // reports the property as not found. The check below thus proves that there is an owner, not
    // which window it is.
    const auto type = display->run("xprop", {"-id", id, "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR"});
    ASSERT_TRUE(type);
    EXPECT_NE(type->find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << *type;
    EXPECT_NE(type->find("window id #"), std::string::npos) << "owned: " << *type;

    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    const std::string server = " 127.0.0.1:" + std::to_string((*dns)->port()) + " ";
    ASSERT_NO_FATAL_FAILURE(type_into("opt-dns", id, kServers, server));
    ASSERT_TRUE(click_node("opt-dns", id, "button \"Test\""));
    EXPECT_TRUE(
        eventually([&] { return access("opt-dns").find(" ms: 127.0.0.1") != std::string::npos; }, 30s, 100ms))
        << access("opt-dns");
    // Counted on the server's side, so the result shown in the window is backed by a query that
    // really arrived.
    EXPECT_GE((*dns)->queries(), 1);

    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(eventually([&] { return windows_titled(kDnsTitle, true).empty(); }, 30s, 100ms))
        << "Enter is the DNS window's OK";
    EXPECT_FALSE(windows_titled(kOptionsTitle, true).empty()) << "Options stays open";
    // Options has its own OK, and the Return must reach this window rather than the main one.
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", options}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Return"}));
    ASSERT_TRUE(eventually([&] { return windows_titled(kOptionsTitle, true).empty(); }, 30s, 100ms));

    // Taken after the Test button's queries, so that only later ones raise the count: if it is 1
    // here, the download has to bring it to at least 2.
    const int asked = (*dns)->queries();
    const std::string url = "http://files.example.test:" + std::to_string((*web)->port()) + "/named.bin";
    // Exit code 0 speaks for the command only; the file's arrival is awaited separately.
    const auto added = run(kzo::testing::kProgram + "-cli", {"add", url, "--silent"});
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
    ASSERT_TRUE(downloaded("named.bin", bytes.size())) << log_text();
    EXPECT_GT((*dns)->queries(), asked) << "the download's name was asked of the chosen server";
    // The program ends first, so the file read next holds its final settings.
    exit_program(*program);
    const std::optional<model::Settings> saved = model::load_settings_at_start(data / "downloads.json");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->dns_mode, 1);
    EXPECT_EQ(saved->dns_provider, "custom");
    EXPECT_EQ(saved->dns_servers, "127.0.0.1:" + std::to_string((*dns)->port())) << "trimmed";
}

TEST_F(DnsWindowProgram, EscapeClosesTheDnsWindowAndLeavesOptionsOpen) {
    // This pair of mode and provider is one for which the window is expected to show an https
    // address, which the test uses below to see that the seeded choice reached it.
    ASSERT_NO_FATAL_FAILURE(write_list(data, [] {
        model::Settings s = model::default_settings();
        s.dns_mode = 3;
        s.dns_provider = "quad9";
        return s;
    }()));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window()) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    send_show(data / "ipc.json", "options:connection");
    ASSERT_TRUE(wait_for_window(kOptionsTitle, true, 30s)) << program->log();
    const std::string options = windows_titled(kOptionsTitle, true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", options}));
    const std::string settings_button = "button \"Settings...\"";
    ASSERT_TRUE(eventually([&] { return middle_of("options", settings_button).has_value(); }, 30s, 100ms));
    ASSERT_TRUE(click_node("options", options, settings_button));
    ASSERT_TRUE(wait_for_window(kDnsTitle, true, 30s)) << program->log();
    // Also makes sure that the window has its content before Escape is sent.
    EXPECT_TRUE(eventually(
        [&] { return access("opt-dns").find("https://dns.quad9.net") != std::string::npos; }, 30s, 100ms))
        << access("opt-dns");
    // Both windows are open, and an Escape sent while Options is active would go to Options
    // instead.
    ASSERT_TRUE(
        display->run("xdotool", {"windowactivate", "--sync", windows_titled(kDnsTitle, true).front()}));
    ASSERT_TRUE(display->run("xdotool", {"key", "Escape"}));
    EXPECT_TRUE(eventually([&] { return windows_titled(kDnsTitle, true).empty(); }, 30s, 100ms));
    EXPECT_FALSE(windows_titled(kOptionsTitle, true).empty()) << "Options stays open";
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
