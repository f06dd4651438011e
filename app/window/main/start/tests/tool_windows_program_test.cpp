// The tool windows in the real program under a private X display: a language chosen in the Language window
// switches the windows to it and is saved; an encrypted ZIP downloaded
// from a loopback nginx asks for its password, says a wrong one was wrong and extracts with the right one;
// links a page posts to the Click'n'Load receiver (curl, as a page's script would) wait for the site prompt,
// whose Allow fills the link grabber's window and remembers the site; a page's links sent by the browser
// show in the grabber, are looked up on loopback, and its Start downloads them from nginx; a queue that
// ends with "turn off" counts down and turns the computer off once, through a logind of the test's own
// (python3-dbusmock on a private bus, never the system's), and Enter in the countdown cancels it. A
// download the command line adds shows Download complete, whose Open hands the file to the desktop's opener
// (a recorder on the program's PATH); Verify checksum with the file's SHA-256 says it matches and the list
// keeps it, and a wrong one says it does NOT match and shows the file's own.

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/core/scheduler/power_step.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/part/checksum.hpp"
#include "model/load_at_start.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/release_world.hpp"
#include "testing/session_bus.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

// The countdown's title: the program's name, without the version the main window's title has.
constexpr const char* kCountdownTitle = "Kivo Download Manager";

// The first file named `name` under `folder`.
std::optional<std::filesystem::path> file_named(const std::filesystem::path& folder,
                                                const std::string& name) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // An extraction's staging folder holds the file while it is written; it is not yet the user's.
        if (it->path().filename().string().starts_with(".kzo-extract-")) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().filename() == name && it->is_regular_file(ec)) return it->path();
    }
    return std::nullopt;
}

class ToolWindowsProgram : public WindowProgram {
  protected:
    // The program started on a list with these settings (and queues and downloads), its window up and its
    // endpoint published.
    void start_with(const model::Settings& settings, const std::vector<model::Queue>& queues = {},
                    const std::vector<model::Item>& items = {}, std::vector<std::string> env = {}) {
        ASSERT_NO_FATAL_FAILURE(write_list(data, settings, items, queues));
        auto started = start({}, std::move(env));
        ASSERT_TRUE(started) << started.error();
        program.emplace(std::move(*started));
        ASSERT_TRUE(wait_for_window()) << program->log();
        ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    }

    // Keys typed into the window titled `title` until `done` says they took (XTEST keys can be lost while
    // the window manager is busy).
    bool type_into(const std::string& title, const std::vector<std::vector<std::string>>& keys,
                   const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            // A window that answers by closing and opening again (a wrong password) is briefly not there.
            std::vector<std::string> ids;
            if (!eventually(
                    [&] {
                        ids = windows_titled(title);
                        return !ids.empty();
                    },
                    15s))
                return false;
            (void)display->run("xdotool", {"windowactivate", "--sync", ids.front()});
            for (const auto& k : keys) (void)display->run("xdotool", k);
            if (eventually(done, 15s)) return true;
        }
        return false;
    }

    std::optional<kzo::testing::ServerProcess> program;
};

// -- the language --

// The Language window opened by name: a search, Enter, and the main window speaks the chosen language at
// once, which the list file keeps for the next start.
TEST_F(ToolWindowsProgram, ChoosingALanguageSwitchesTheWindowsAndIsKept) {
    model::Settings settings = model::default_settings();
    settings.language = "en";
    settings.language_asked = true;
    ASSERT_NO_FATAL_FAILURE(start_with(settings));
    ASSERT_TRUE(eventually([&] { return access().find("menu-item \"File") != std::string::npos; }, 30s))
        << access();
    send_show(data / "ipc.json", "language");
    ASSERT_TRUE(wait_for_window("Language", false, 60s)) << log_text();
    ASSERT_TRUE(type_into("Language", {{"type", "--delay", "20", "deutsch"}, {"key", "Return"}},
                          [&] { return windows_titled("Language").empty(); }))
        << access("language") << log_text();
    EXPECT_TRUE(eventually([&] { return access().find("menu-item \"Datei") != std::string::npos; }, 30s))
        << access();
    EXPECT_TRUE(eventually(
        [&] {
            const std::optional<model::Settings> saved =
                model::load_settings_at_start(data / "downloads.json");
            return saved && saved->language == std::optional<std::string>("de");
        },
        30s));
    exit_program(*program);
}

// -- the archive password --

TEST_F(ToolWindowsProgram, AnEncryptedZipAsksForItsPasswordAndExtractsWithTheRightOne) {
    KZO_SKIP_WITHOUT_NGINX();
    if (!kzo::testing::find_program("zip")) KZO_SKIP_MISSING() << "zip is not installed";
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::filesystem::path packing = home.path() / "packing";
    std::filesystem::create_directories(packing);
    const std::string inside = kzo::testing::random_bytes(64 * 1024, 12);
    ASSERT_TRUE(platform::write_text_file(packing / "inside.bin", inside));
    const auto packed =
        run("/usr/bin/zip", {"-q", "-j", "-e", "-P", "right", (nginx->root() / "secret.zip").string(),
                             (packing / "inside.bin").string()});
    ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;

    model::Settings settings = model::default_settings();
    settings.show_start_dialog = false;
    settings.show_complete = false;
    settings.extract_auto = true;
    ASSERT_NO_FATAL_FAILURE(start_with(settings));
    const auto added =
        run(kzo::testing::kProgram + "-cli", {"add", nginx->url("/secret.zip"), "-o", downloads.string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;

    ASSERT_TRUE(wait_for_window("Archive password", false, 60s)) << log_text();
    ASSERT_TRUE(eventually(
        [&] { return access("archive-password").find("is protected by a password:") != std::string::npos; },
        30s))
        << access("archive-password");
    ASSERT_TRUE(
        type_into("Archive password", {{"type", "--delay", "20", "wrong"}, {"key", "Return"}},
                  [&] { return access("archive-password").find("Wrong password for") != std::string::npos; }))
        << access("archive-password") << log_text();
    EXPECT_FALSE(file_named(downloads, "inside.bin")) << "nothing extracted with the wrong password";

    ASSERT_TRUE(type_into("Archive password", {{"type", "--delay", "20", "right"}, {"key", "Return"}}, [&] {
        return file_named(downloads, "inside.bin").has_value();
    })) << log_text();
    const auto file = file_named(downloads, "inside.bin");
    ASSERT_TRUE(file);
    EXPECT_TRUE(eventually([&] { return platform::read_file(*file).value_or("") == inside; }, 30s))
        << "the extracted file has the packed bytes";
    EXPECT_TRUE(eventually([&] { return windows_titled("Archive password").empty(); }, 15s));
    exit_program(*program);
}

// -- Click'n'Load --

TEST_F(ToolWindowsProgram, APostFromANewSiteWaitsForAllowThenFillsTheGrabber) {
    if (!kzo::testing::find_program("curl")) KZO_SKIP_MISSING() << "curl is not installed";
    const std::uint16_t port = kzo::testing::free_loopback_port();
    model::Settings settings = model::default_settings();
    settings.cnl_on = true;
    ASSERT_NO_FATAL_FAILURE(start_with(settings, {}, {}, {"KZO_TEST_CNL_PORT=" + std::to_string(port)}));
    // The addresses the link grabber lists, as the test mode writes them.
    const auto grabbed = [&] { return kzo::testing::read_text_file(dump / "grabber-links.txt"); };

    const std::string receiver = "http://127.0.0.1:" + std::to_string(port) + "/flash/add";
    platform::ProcessResult posted;
    ASSERT_TRUE(eventually(
        [&] {
            posted = run("/usr/bin/curl",
                         {"-s", "-m", "10", "-H", "Origin: https://links.example", "--data-urlencode",
                          "urls=http://files.example/cnl-one.bin\nhttp://files.example/cnl-two.bin",
                          "--data-urlencode", "package=Holiday", receiver});
            return posted.exit_code == 0 && posted.out == "success";
        },
        30s, 200ms))
        << posted.out << posted.err << log_text();

    ASSERT_TRUE(wait_for_window("Click'n'Load", true, 30s)) << log_text();
    ASSERT_TRUE(
        eventually([&] { return access("cnl-site").find("links.example") != std::string::npos; }, 30s))
        << access("cnl-site");
    EXPECT_EQ(grabbed().find("cnl-one.bin"), std::string::npos) << "nothing reaches the grabber first";

    // Enter means nothing here while no button has the focus: Allow is pressed on the screen, again only
    // when a click was lost.
    const std::string id = windows_titled("Click'n'Load", true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    ASSERT_TRUE(eventually([&] { return middle_of("cnl-site", R"(button "Allow")").has_value(); }, 30s));
    const auto answered = [&] { return windows_titled("Click'n'Load").empty(); };
    for (int attempt = 0; attempt < 3 && !answered(); ++attempt) {
        ASSERT_TRUE(click_node("cnl-site", id, R"(button "Allow")"));
        (void)eventually(answered, 10s, 100ms);
    }
    ASSERT_TRUE(answered()) << access("cnl-site") << log_text();
    ASSERT_TRUE(eventually([&] { return grabbed().find("cnl-one.bin") != std::string::npos; }, 30s))
        << grabbed() << log_text();
    EXPECT_EQ(grabbed(), "http://files.example/cnl-one.bin\nhttp://files.example/cnl-two.bin\n");
    // The grabber's window lists them under the post's package.
    ASSERT_TRUE(wait_for_window("Link grabber", false, 30s)) << log_text();
    ASSERT_TRUE(eventually([&] { return access("grabber").find("cnl-two.bin") != std::string::npos; }, 30s))
        << access("grabber");
    EXPECT_NE(access("grabber").find("Holiday"), std::string::npos) << access("grabber");

    exit_program(*program);
    const auto list = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(list);
    const auto saved = model::read_list_file(*list);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->settings.cnl_sites, (std::vector<model::NamedSwitch>{{"links.example", true}}));
}

TEST_F(ToolWindowsProgram, APagesLinksShowInTheGrabberLookedUpAndStartDownloadsThem) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string one = kzo::testing::random_bytes(300 * 1024, 3);
    const std::string two = kzo::testing::random_bytes(200 * 1024, 4);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "grab-one.bin", one));
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "grab-two.bin", two));
    model::Settings settings = model::default_settings();
    settings.show_complete = false;
    settings.category_dirs = {{"General", downloads.string()}};
    ASSERT_NO_FATAL_FAILURE(start_with(settings));

    // The browser sends a page's links.
    ipc::IpcRequest request;
    request.links = {nginx->url("/grab-one.bin"), nginx->url("/grab-two.bin")};
    request.referer = nginx->url("/");
    ipc::ClientOptions options;
    options.endpoint_file = data / "ipc.json";
    ASSERT_TRUE(ipc::send_ipc_request(request, std::nullopt, options));
    ASSERT_TRUE(wait_for_window("Link grabber", true, 30s)) << log_text();
    ASSERT_TRUE(eventually([&] { return access("grabber").find("grab-two.bin") != std::string::npos; }, 30s))
        << access("grabber");
    EXPECT_NE(access("grabber").find("2 of 2 selected"), std::string::npos) << access("grabber");
    // Both are looked up on loopback and found.
    ASSERT_TRUE(eventually(
        [&] {
            const std::string shown = access("grabber");
            return shown.find("Online") != std::string::npos && shown.find("Checking") == std::string::npos &&
                   shown.find("  KB") != std::string::npos;
        },
        30s))
        << access("grabber");

    const std::string id = windows_titled("Link grabber", true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
    ASSERT_TRUE(eventually([&] { return middle_of("grabber", R"(button "Start")").has_value(); }, 30s));
    const auto closed = [&] { return windows_titled("Link grabber").empty(); };
    for (int attempt = 0; attempt < 3 && !closed(); ++attempt) {
        ASSERT_TRUE(click_node("grabber", id, R"(button "Start")"));
        (void)eventually(closed, 10s, 100ms);
    }
    ASSERT_TRUE(closed()) << access("grabber") << log_text();
    const auto landed = [&](const std::string& name, const std::string& body) {
        const auto file = file_named(downloads, name);
        if (!file) return false;
        const auto read = platform::read_file(*file);
        return read && *read == body;
    };
    EXPECT_TRUE(eventually([&] { return landed("grab-one.bin", one) && landed("grab-two.bin", two); }, 60s))
        << log_text();
}

// -- Download complete and Verify checksum --

TEST_F(ToolWindowsProgram, ACommandLineDownloadOpensFromDownloadCompleteAndVerifiesItsChecksum) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(700 * 1024 + 3, 21);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "sum me.bin", bytes));
    const std::filesystem::path bin = home.path() / "bin", opened = home.path() / "opened.txt";
    std::filesystem::create_directories(bin);
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);

    model::Settings settings = model::default_settings();
    settings.show_start_dialog = false;
    settings.show_progress = false;
    settings.show_complete = true;
    ASSERT_NO_FATAL_FAILURE(start_with(settings, {}, {}, {"PATH=" + bin.string() + ":/usr/bin:/bin"}));
    const auto added =
        run(kzo::testing::kProgram + "-cli", {"add", nginx->url("/sum%20me.bin"), "-o", downloads.string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    const std::filesystem::path landed = downloads / "sum me.bin";

    ASSERT_TRUE(wait_for_window("Download complete", true, 60s)) << log_text();
    ASSERT_TRUE(eventually([&] { return access("complete-1").find("sum me.bin") != std::string::npos; }, 30s))
        << access("complete-1");
    EXPECT_EQ(platform::read_file(landed).value_or(""), bytes);
    ASSERT_TRUE(type_into("Download complete", {{"key", "Return"}},
                          [&] { return platform::read_file(opened).value_or("") == landed.string() + "\n"; }))
        << platform::read_file(opened).value_or("(nothing opened)") << log_text();
    EXPECT_TRUE(eventually([&] { return windows_titled("Download complete").empty(); }, 15s))
        << "the window closes once the desktop took the file";

    const std::string right = kzo::testing::sha256_hex(bytes);
    const std::string wrong = kzo::testing::sha256_hex(bytes + "x");
    const auto status = [&] { return access("checksum-1"); };
    // The whole box replaced by `text` (typed again while keys were lost).
    const auto type_checksum = [&](const std::string& text) {
        return type_into("Verify checksum", {{"key", "ctrl+a"}, {"type", "--delay", "10", text}}, [&] {
            return access("checksum-1").find("value=\"" + text + "\"") != std::string::npos;
        });
    };
    const auto saved_checksum = [&]() -> std::string {
        const auto list = model::read_list_file(platform::read_file(data / "downloads.json").value_or(""));
        if (!list || list->items.empty() || !list->items.front().checksum) return {};
        return engine::to_hex(list->items.front().checksum->value);
    };

    // The matching one: said so, and kept on the download once the window closed.
    send_show(data / "ipc.json", "checksum");
    ASSERT_TRUE(wait_for_window("Verify checksum", true, 30s)) << log_text();
    ASSERT_TRUE(type_checksum(right));
    ASSERT_TRUE(type_into("Verify checksum", {{"key", "Return"}},
                          [&] { return status().find("The file matches (SHA-256)") != std::string::npos; }))
        << access("checksum-1") << log_text();
    ASSERT_TRUE(type_into("Verify checksum", {{"key", "Escape"}},
                          [&] { return windows_titled("Verify checksum").empty(); }));
    EXPECT_TRUE(eventually([&] { return saved_checksum() == right; }, 30s)) << saved_checksum();

    // A wrong one in its place: does NOT match, and the file's own shows beside it.
    send_show(data / "ipc.json", "checksum");
    ASSERT_TRUE(wait_for_window("Verify checksum", true, 30s)) << log_text();
    ASSERT_TRUE(eventually([&] { return access("checksum-1").find(right) != std::string::npos; }, 30s))
        << "the window opens on the kept checksum: " << access("checksum-1");
    ASSERT_TRUE(type_checksum(wrong));
    ASSERT_TRUE(type_into("Verify checksum", {{"key", "Return"}},
                          [&] { return status().find("does NOT match (SHA-256)") != std::string::npos; }))
        << access("checksum-1") << log_text();
    EXPECT_NE(access("checksum-1").find(right), std::string::npos) << access("checksum-1");
    exit_program(*program);
}

// -- the turn-off countdown --

// python3-dbusmock's logind on a bus of the test's own; the program is told that bus and no other.
class TurnOffProgram : public ToolWindowsProgram {
  protected:
    void SetUp() override {
        ToolWindowsProgram::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (auto missing = kzo::testing::SessionBus::missing_program()) GTEST_SKIP() << *missing;
        if (!std::filesystem::exists("/usr/lib/python3/dist-packages/dbusmock"))
            KZO_SKIP_MISSING() << "python3-dbusmock is not installed (see scripts/packages)";
        auto b = kzo::testing::SessionBus::start();
        ASSERT_TRUE(b) << b.error();
        bus = std::move(*b);
        calls_file = bus->folder() / "logind.log";
        const auto env =
            kzo::testing::desktop_free_environment({"DBUS_SYSTEM_BUS_ADDRESS=" + bus->address()});
        ASSERT_TRUE(logind.start(
            {"/usr/bin/python3", "-m", "dbusmock", "--system", "-t", "logind", "-l", calls_file.string()},
            env, bus->folder() / "dbusmock.out", std::nullopt, false));
        ASSERT_TRUE(eventually([&] { return logind_answers(); }, 30s))
            << kzo::testing::read_text_file(bus->folder() / "dbusmock.out");
    }
    void TearDown() override { logind.stop(); }

    // A queue that starts with the program, downloads one small file from nginx and then turns off.
    void start_turn_off_queue() {
        KZO_SKIP_WITHOUT_NGINX();
        auto server = kzo::testing::NginxServer::start();
        ASSERT_TRUE(server) << server.error();
        nginx.emplace(std::move(*server));
        ASSERT_TRUE(
            platform::write_text_file(nginx->root() / "last.bin", kzo::testing::random_bytes(4096, 3)));
        model::Item item;
        item.id = 1;
        item.url = nginx->url("/last.bin");
        item.file_name = "last.bin";
        item.dest = downloads / "last.bin";
        item.status = model::DownloadStatus::Queued;
        model::Queue queue;
        queue.name = "Evening";
        queue.items = {1};
        queue.schedule.start_on_startup = true;
        queue.schedule.turn_off = model::TurnOff::ShutDown;
        model::Settings settings = model::default_settings();
        settings.show_start_dialog = false;
        settings.show_complete = false;
        // A list with fewer than two queues gets the built-in ones in their place: the main queue comes too.
        // Whatever else of the system bus the program asks goes to the same private bus.
        ASSERT_NO_FATAL_FAILURE(start_with(
            settings, {model::builtin_queue(false), queue}, {item},
            {"KZO_TEST_LOGIND_BUS=" + bus->address(), "DBUS_SYSTEM_BUS_ADDRESS=" + bus->address()}));
    }
    bool logind_answers() const {
        try {
            auto connection = sdbus::createSessionBusConnectionWithAddress(bus->address());
            auto proxy = sdbus::createProxy(*connection, "org.freedesktop.login1", "/org/freedesktop/login1");
            std::string state;
            proxy->callMethod("CanPowerOff")
                .onInterface("org.freedesktop.login1.Manager")
                .storeResultsTo(state);
            return true;
        } catch (const sdbus::Error&) {
            return false;
        }
    }
    std::size_t power_offs() const {
        const std::string calls = kzo::testing::read_text_file(calls_file);
        std::size_t n = 0;
        for (auto at = calls.find("PowerOff False"); at != std::string::npos;
             at = calls.find("PowerOff False", at + 1))
            ++n;
        return n;
    }

    std::unique_ptr<kzo::testing::SessionBus> bus;
    kzo::testing::ChildProcess logind;
    std::filesystem::path calls_file;
    std::optional<kzo::testing::NginxServer> nginx;
};

TEST_F(TurnOffProgram, TheCountdownTurnsTheComputerOffOnceAtZero) {
    ASSERT_NO_FATAL_FAILURE(start_turn_off_queue());
    if (IsSkipped()) return;
    ASSERT_TRUE(eventually([&] { return access("turn-off").find("Turn off now") != std::string::npos; }, 60s))
        << access("turn-off") << log_text();
    EXPECT_EQ(power_offs(), 0u) << "nothing before zero";
    ASSERT_TRUE(eventually([&] { return power_offs() >= 1; }, 60s, 200ms))
        << kzo::testing::read_text_file(calls_file) << log_text();
    EXPECT_TRUE(eventually([&] { return windows_titled(kCountdownTitle).empty(); }, 15s))
        << "it closed at zero";
    // A few more passes of the program do not ask again.
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(power_offs(), 1u) << kzo::testing::read_text_file(calls_file);
    EXPECT_NE(log_text().find("power: turning the computer off (shut down)"), std::string::npos)
        << log_text();
    exit_program(*program);
}

TEST_F(TurnOffProgram, EnterCancelsTheCountdown) {
    ASSERT_NO_FATAL_FAILURE(start_turn_off_queue());
    if (IsSkipped()) return;
    ASSERT_TRUE(eventually([&] { return access("turn-off").find("Turn off now") != std::string::npos; }, 60s))
        << access("turn-off") << log_text();
    const auto shown = std::chrono::steady_clock::now();
    ASSERT_TRUE(type_into(kCountdownTitle, {{"key", "Return"}}, [&] {
        return log_text().find("power: the turn-off was cancelled") != std::string::npos;
    })) << log_text();
    EXPECT_TRUE(eventually([&] { return windows_titled(kCountdownTitle).empty(); }, 15s));
    // Past the end the countdown had when it showed, nothing was turned off.
    std::this_thread::sleep_until(shown + kzo::app::kTurnOffDelay + 2s);
    EXPECT_EQ(power_offs(), 0u) << kzo::testing::read_text_file(calls_file);
    EXPECT_EQ(log_text().find("power: turning the computer off"), std::string::npos) << log_text();
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing
