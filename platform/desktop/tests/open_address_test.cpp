// Opening web addresses: which addresses are opened, what the log shows of them, and a real xdg-open run
// against a private desktop configuration whose https handler only records what it was given.

#include "platform/desktop/open_address.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/files/tests/file_helpers.hpp"
#include "platform/files/tests/temp_folder.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;

TEST(OpenAddress, OnlyWebAddressesAndMaskedLogLines) {
    struct Case {
        const char* address;
        bool web;
        const char* masked;
    } cases[] = {
        {"https://example.org/a/b", true, "https://example.org/a/b"},
        {"HTTP://example.org", true, "HTTP://example.org"},
        {"https://user:secret@example.org/p?token=abc#frag", true, "https://***@example.org/p?***"},
        {"https://example.org/mail@here", true, "https://example.org/mail@here"},  // "@" in the path
        {"file:///etc/passwd", false, "file:///etc/passwd"},
        {"javascript:alert(1)", false, "javascript:alert(1)"},
        {"ftp://me:pw@host/x", false, "ftp://***@host/x"},
        {"httpx://host", false, "httpx://host"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_web_address(c.address), c.web) << c.address;
        EXPECT_EQ(masked_address(c.address), c.masked) << c.address;
        log::Capture capture;
        OpenAddressOptions options;
        options.test_mode = true;
        Launches launches;
        const auto result = open_address(c.address, launches, options);
        EXPECT_EQ(result.outcome, c.web ? OpenAddressOutcome::LoggedOnly : OpenAddressOutcome::Refused)
            << c.address;
        EXPECT_FALSE(result.done);
        const std::string text = capture.text();
        EXPECT_NE(text.find(c.masked), std::string::npos) << text;
        EXPECT_NE(text.find(c.web ? "(off-screen, not opened)" : "refused"), std::string::npos) << text;
        if (std::string_view(c.masked) != c.address) {
            EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        }
    }
}

using test_helpers::read_file;
using test_helpers::write_file;

TEST(OpenAddress, XdgOpenHandsTheAddressToTheHttpsHandler) {
    // The platform's tests stand below the shared test helpers: the check is made here.
    ProcessSpec version;
    version.program = "xdg-open";
    version.args = {"--version"};
    const auto probe = run_process(version);
    if (!probe || !probe->succeeded()) GTEST_SKIP() << "xdg-utils is not installed (xdg-open)";
    test_helpers::TempFolder dir("kzo-open");
    const fs::path d = dir.path();
    fs::create_directories(d / "config");
    fs::create_directories(d / "data" / "applications");
    write_file(d / "record.sh",
               "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + (d / "handler.txt").string() + "'\n", true);
    write_file(d / "browser.sh",
               "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + (d / "browser.txt").string() + "'\n", true);
    write_file(d / "data" / "applications" / "kzo-recorder.desktop",
               "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + (d / "record.sh").string() +
                   " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n");
    write_file(d / "config" / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=kzo-recorder.desktop\n"
               "x-scheme-handler/http=kzo-recorder.desktop\n");
    OpenAddressOptions options;
    options.test_mode = false;
    // A display name is only looked at, never contacted; BROWSER is the fallback and must stay unused.
    options.environment = {{"XDG_CONFIG_HOME", (d / "config").string()},
                           {"XDG_DATA_HOME", (d / "data").string()},
                           {"XDG_DATA_DIRS", (d / "data").string()},
                           {"BROWSER", (d / "browser.sh").string()},
                           {"DISPLAY", ":987"},
                           {"XDG_CURRENT_DESKTOP", std::nullopt},
                           {"DESKTOP_SESSION", std::nullopt}};
    const std::string address = "https://127.0.0.1:1/a b?x=1&y=$(id)";
    Launches launches;
    const auto result = open_address(address, launches, options);
    ASSERT_EQ(result.outcome, OpenAddressOutcome::Launched);
    ASSERT_TRUE(result.done);
    ASSERT_EQ(result.done->wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(result.done->get());
    EXPECT_EQ(read_file(d / "handler.txt"), address + "\n") << "one argument, passed as it is";
    EXPECT_FALSE(fs::exists(d / "browser.txt"));
}

// A handler that fails: the caller hears its complaint as it is, the log only with the address masked.
TEST(OpenAddress, AFailingHandlerIsToldToTheCallerAndLoggedMasked) {
    test_helpers::TempFolder dir("kzo-open-fails");
    const fs::path handler = dir.path() / "opener";
    write_file(handler, "#!/bin/sh\necho \"no method available for opening '$1'\" >&2\nexit 3\n", true);
    const std::string address = "https://me:secret@127.0.0.1:1/p?token=abc";
    log::Capture capture;
    std::promise<std::string> told;
    OpenAddressOptions options;
    options.test_mode = false;
    options.program = handler.string();
    options.failed = [&](const std::string& why) { told.set_value(why); };
    Launches launches;
    const auto result = open_address(address, launches, options);
    ASSERT_EQ(result.outcome, OpenAddressOutcome::Launched);
    ASSERT_TRUE(result.done);
    EXPECT_FALSE(result.done->get());
    EXPECT_EQ(told.get_future().get(), "no method available for opening '" + address + "'");
    const std::string text = capture.text();
    EXPECT_NE(text.find("open in the browser: failed: no method available for opening "
                        "'https://***@127.0.0.1:1/p?***'"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

// The names of this process's threads now.
std::vector<std::string> thread_names() {
    std::vector<std::string> names;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string name = read_file(task.path() / "comm");
        while (!name.empty() && name.back() == '\n') name.pop_back();
        names.push_back(name);
    }
    return names;
}

bool waited_for(const std::function<bool()>& done) {
    for (int i = 0; i < 3000; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// A handler that opens the address (it records it and leaves a "browser" behind) and then stays: the owner's
// end ends the handler alone, joins its thread and reports nothing; the browser keeps running.
TEST(OpenAddress, TheOwnersEndEndsAHandlerStillRunningLeavesNoThreadAndSparesTheBrowser) {
    test_helpers::TempFolder dir("kzo-open-owner");
    const fs::path handler = dir.path() / "opener";
    const fs::path opened = dir.path() / "opened.txt";
    const fs::path browser = dir.path() / "browser.pid";
    write_file(handler,
               "#!/bin/sh\nsleep 600 </dev/null >/dev/null 2>&1 &\necho $! > '" + browser.string() +
                   "'\nprintf '%s' \"$1\" > '" + opened.string() + "'\nexec sleep 600\n",
               true);
    std::atomic<int> told{0};
    OpenAddressOptions options;
    options.test_mode = false;
    options.program = handler.string();
    options.failed = [&](const std::string&) { ++told; };
    const std::string address = "https://127.0.0.1:1/owned";
    std::optional<std::shared_future<bool>> done;
    {
        Launches launches;
        const auto result = open_address(address, launches, options);
        ASSERT_EQ(result.outcome, OpenAddressOutcome::Launched);
        done = result.done;
        ASSERT_TRUE(waited_for([&] { return read_file(opened) == address && fs::exists(browser); }));
        EXPECT_EQ(launches.running(), 1u);
        EXPECT_EQ(std::ranges::count(thread_names(), "launch"), 1);
    }
    ASSERT_TRUE(done);
    ASSERT_EQ(done->wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_FALSE(done->get());
    EXPECT_EQ(told.load(), 0) << "a handler the owner ended is no failure to tell";
    EXPECT_EQ(std::ranges::count(thread_names(), "launch"), 0);
    const int browser_pid = std::stoi(read_file(browser));
    EXPECT_EQ(::kill(browser_pid, 0), 0) << "the browser the handler started is the user's";
    ::kill(browser_pid, SIGKILL);
}

TEST(OpenAddress, AStoppedOwnerRefusesNewLaunches) {
    Launches launches;
    launches.stop();
    ProcessSpec spec;
    spec.program = "true";
    std::shared_future<bool> done = launches.launch(spec);
    ASSERT_EQ(done.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_FALSE(done.get());
    EXPECT_EQ(launches.running(), 0u);
}

}  // namespace
}  // namespace kzo::platform
