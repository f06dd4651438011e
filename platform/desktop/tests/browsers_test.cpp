// The browsers survey over a made-up system: desktop entries in two data folders, programs on a PATH, and
// the rules for names, duplicates, order and the placeholder; and the "open browser" thread.

#include "platform/desktop/browsers.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/files/tests/temp_folder.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& p, const std::string& text, bool executable = false) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    if (executable) fs::permissions(p, fs::perms::owner_all, fs::perm_options::add);
}

std::string entry(const std::string& name, const std::string& exec, const std::string& mime) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\nMimeType=" + mime + "\n";
}

TEST(Browsers, SurveyNamesOrdersAndDropsDuplicates) {
    test_helpers::TempFolder dir("kzo-browsers");
    const fs::path user = dir.path() / "user";
    const fs::path system = dir.path() / "system";
    const fs::path bin = dir.path() / "bin";
    const fs::path opt = dir.path() / "opt";
    const std::string https = "text/html;x-scheme-handler/https;";
    for (const char* p : {"firefox-esr", "chromium", "vivaldi-stable"})
        write_file(bin / p, "#!/bin/sh\n", true);
    write_file(opt / "odd browser" / "run", "#!/bin/sh\n", true);
    // The user's own entry hides the system's of the same file name.
    write_file(user / "applications" / "odd.desktop",
               entry("Odd Web", "\"" + (opt / "odd browser" / "run").string() + "\" %u", https));
    write_file(system / "applications" / "odd.desktop", entry("Hidden By The User's", "chromium", https));
    write_file(system / "applications" / "firefox-esr.desktop",
               entry("Firefox ESR", "firefox-esr %u", https));
    write_file(system / "applications" / "viewer.desktop", entry("Viewer", "chromium %f", "text/html;"));
    write_file(system / "applications" / "gone.desktop", entry("Gone", "/nowhere/brave %u", https));
    write_file(system / "applications" / "broken.desktop", entry("Broken", "chromium 'x", https));
    write_file(system / "applications" / "hidden.desktop",
               entry("Hid", "vivaldi-stable", https) + "Hidden=true\n");
    write_file(system / "applications" / "second.desktop", entry("Second Firefox", "firefox-esr", https));
    const BrowserSurvey survey{{user, system}, {bin}};
    const std::vector<InstalledBrowser> expected = {
        {"Chromium", bin / "chromium"},            // from PATH only: the viewer offers no https
        {"Vivaldi", bin / "vivaldi-stable"},       // the hidden entry does not count, PATH does
        {"Mozilla Firefox", bin / "firefox-esr"},  // named by its program, listed once
        {"Odd Web", opt / "odd browser" / "run"},  // an unknown program keeps its entry's name, last
    };
    EXPECT_EQ(installed_browsers(survey), expected);

    OwnedThreads owner;
    auto receiver = probe_browsers(owner, survey);
    auto [status, sent] = receiver.recv_for(std::chrono::seconds(10));
    ASSERT_EQ(status, RecvStatus::Value);
    EXPECT_EQ(sent, expected);

    const BrowserSurvey empty{{dir.path() / "none"}, {dir.path() / "none"}};
    EXPECT_EQ(installed_browsers(empty), std::vector<InstalledBrowser>{InstalledBrowser{}});
}

TEST(BrowserFromExecutable, FirstFittingRowWins) {
    struct Case {
        const char* path;
        std::optional<std::string> expect;
    };
    const Case cases[] = {
        {"/opt/google/chrome/chrome", "Google Chrome"},
        {"/OPT/Google/Chrome/CHROME", "Google Chrome"},
        {"/usr/bin/google-chrome-stable", "Google Chrome"},
        {"/usr/lib/chromium/chrome", "Chromium"},
        {"/home/me/.local/imput/helium/chrome", "Helium"},
        {"/home/me/bin/chrome", std::nullopt},  // a chrome outside the known folders
        {"/usr/bin/chromium", "Chromium"},
        {"/opt/microsoft/msedge/msedge", "Microsoft Edge"},
        {"/anywhere/msedge", "Microsoft Edge"},
        {"/Tools/Brave", "Brave"},
        {"C:\\Tools\\brave-browser", "Brave"},
        {"vivaldi-stable", "Vivaldi"},
        {"/usr/lib/firefox-esr/firefox-esr", "Mozilla Firefox"},
        {"/usr/bin/librewolf", "LibreWolf"},
        {"/usr/bin/firefox/", std::nullopt},  // the last component is empty
        {"/usr/bin/firefox.sh", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(browser_from_executable(c.path), c.expect) << c.path;
}

// The survey names and finds browsers by the one table: the packages' other program names on PATH, a desktop
// entry's program named by its install folder, and a "chrome" elsewhere left to its entry's own name.
TEST(Browsers, TheSurveyKnowsEveryProgramOfTheTable) {
    test_helpers::TempFolder dir("kzo-browsers");
    const fs::path data = dir.path() / "share";
    const fs::path bin = dir.path() / "bin";
    const fs::path opt = dir.path() / "opt";
    const std::string https = "x-scheme-handler/https;";
    for (const char* p : {"google-chrome-beta", "vivaldi-bin", "msedge", "thorium", "chrome"})
        write_file(bin / p, "#!/bin/sh\n", true);
    write_file(opt / "imput" / "helium" / "chrome", "#!/bin/sh\n", true);
    write_file(data / "applications" / "helium.desktop",
               entry("Helium Web", (opt / "imput" / "helium" / "chrome").string() + " %u", https));
    write_file(data / "applications" / "own.desktop", entry("My Chrome Build", "chrome %u", https));
    const std::vector<InstalledBrowser> expected = {
        {"Google Chrome", bin / "google-chrome-beta"},
        {"Microsoft Edge", bin / "msedge"},
        {"Vivaldi", bin / "vivaldi-bin"},
        {"Helium", opt / "imput" / "helium" / "chrome"},
        {"Thorium", bin / "thorium"},
        {"My Chrome Build", bin / "chrome"},
    };
    EXPECT_EQ(installed_browsers(BrowserSurvey{{data}, {bin}}), expected);
}

TEST(Browsers, OpenBrowserStartsTheProgramWithOnlyAnHttpsAddress) {
    test_helpers::TempFolder dir("kzo-browsers");
    const fs::path record = dir.path() / "record.txt";
    write_file(dir.path() / "browser",
               "#!/bin/sh\nprintf '[%s]' \"$@\" > '" + record.string() + ".tmp' && mv '" + record.string() +
                   ".tmp' '" + record.string() + "'\n",
               true);
    OwnedThreads owner;  // the start ends before the folder goes
    for (const char* refused : {"-https://x", "http://example.org", "file:///etc/passwd", ""}) {
        EXPECT_FALSE(open_in_browser_thread(owner, dir.path() / "browser", refused)) << refused;
    }
    ASSERT_TRUE(open_in_browser_thread(owner, dir.path() / "browser", "https://example.org/a b?c=$(id)"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(record) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(record);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "[https://example.org/a b?c=$(id)]");
    // A program that cannot be started is ignored.
    EXPECT_TRUE(open_in_browser_thread(owner, dir.path() / "no such browser", "https://x"));
}

// The fields of /proc/<pid>/stat after the name: state and parent; none once the process is gone.
std::optional<std::pair<char, pid_t>> state_and_parent(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    return std::pair{state, parent};
}

// Children of this test process that ended and were never collected.
std::vector<pid_t> our_zombies() {
    std::vector<pid_t> out;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        auto seen = state_and_parent(static_cast<pid_t>(std::stoi(name)));
        if (seen && seen->first == 'Z' && seen->second == ::getpid()) out.push_back(std::stoi(name));
    }
    return out;
}

// A browser that keeps running: the thread ends once it is started, not when it ends, so nothing waits for
// it at exit; and it is not our child, so it can never be left as our zombie.
TEST(Browsers, OpenBrowserLetsTheBrowserGoAtOnce) {
    if (::prctl(PR_GET_CHILD_SUBREAPER, 0, 0, 0, 0) == 0) {
        int reaper = 0;
        ::prctl(PR_GET_CHILD_SUBREAPER, &reaper, 0, 0, 0);
        if (reaper) GTEST_SKIP() << "this test process collects orphans itself";
    }
    test_helpers::TempFolder dir("kzo-browsers");
    const fs::path pid_file = dir.path() / "browser.pid";
    write_file(dir.path() / "browser",
               "#!/bin/sh\necho $$ > '" + pid_file.string() + ".tmp' && mv '" + pid_file.string() +
                   ".tmp' '" + pid_file.string() + "'\nexec sleep 3600\n",
               true);
    OwnedThreads owner;
    ASSERT_TRUE(open_in_browser_thread(owner, dir.path() / "browser", "https://example.org/"));
    // The bound only ends a failing run: a thread that waits for the browser would take an hour.
    EXPECT_EQ(owner.join_within(std::chrono::seconds(20)), std::vector<std::string>{});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(pid_file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pid_t browser = 0;
    std::ifstream(pid_file) >> browser;
    ASSERT_GT(browser, 0);
    auto seen = state_and_parent(browser);
    ASSERT_TRUE(seen);
    EXPECT_NE(seen->first, 'Z');  // still running once the thread has ended
    EXPECT_NE(seen->second, ::getpid());
    EXPECT_EQ(our_zombies(), std::vector<pid_t>{});
    ::kill(browser, SIGKILL);
    owner.join_all();  // the thread is gone already: this cannot wait on the browser
}

}  // namespace
}  // namespace kzo::platform
