/*
 * Tests how a problem report gathers facts about the system, encodes them into the address of a
 * new issue and passes that address to the desktop's opener. The first tests check the text
 * functions alone. The last two put a small xdg-open script first on the search path, which writes
 * its argument to a file, and read the address back from there.
 */
#include "app/core/update/report.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/core/ports/update_port.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

TEST(ProblemReport, OsVersionFromOsRelease) {
    struct Case {
        std::string file;
        std::string text;
    };
    // Either kind of quote is removed, escaped quotes are resolved, and trailing blanks, a
    // carriage return and control characters are dropped. An empty or missing name falls back to
    // Linux. The literal with \x07 is split in two because the b after it would otherwise be read
    // as another hex digit.
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)"},
        {"PRETTY_NAME='Arch \\\"Linux\\\"'  \n", "Arch \"Linux\" (kernel 6.1.0)"},
        {"PRETTY_NAME=plain\r\n", "plain (kernel 6.1.0)"},
        {"PRETTY_NAME=\"\"\n", "Linux (kernel 6.1.0)"},
        {std::string("\x01\xff junk\nPRETTY_NAME=\"a\x07"
                     "b\"\n"),
         "ab (kernel 6.1.0)"},
        {"", "Linux (kernel 6.1.0)"},
    };
    for (const Case& c : cases) EXPECT_EQ(os_version_from(c.file, "6.1.0"), c.text) << c.file;
}

TEST(ProblemReport, AddressCarriesTheFactsFormEncoded) {
    // The repository address ends in a slash, and the expected address still has just one before
    // issues.
    ReportFacts facts{"https://example.test/kivo/kdm/", "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0)",
                      "1.0.1 (abcdef12)", "de", "The .tar.gz"};
    EXPECT_EQ(
        report_address(facts),
        "https://example.test/kivo/kdm/issues/new?template=bug.yml&os=Linux&os-version=Debian+GNU%2FLinux+12+"
        "%28bookworm%29+%28kernel+6.1.0%29&version=1.0.1+%28abcdef12%29&language=de&install=The+.tar.gz");
    EXPECT_EQ(form_encode("a b&(c)*~\xc3\xa9"), "a+b%26%28c%29*%7E%C3%A9");
}

// Help > Report a problem reads the system's facts on a thread of its own, not on the window thread that
// asks, and hands the address to the desktop's opener (a stand-in first on the search path).
TEST(ProblemReport, IsMadeOnAThreadOfItsOwn) {
    kzo::testing::TempDir dir{"report-thread"};
    const fs::path got = dir.path() / "got.txt";
    const fs::path opener = dir.path() / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << got.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (dir.path().string() + ":" + path).c_str(), 1);
    platform::Launches launches;
    platform::OwnedThreads owner;
    UpdatePort port;
    port.report_problem(owner, launches);
    EXPECT_EQ(owner.kept(), 1u) << "made on the asking thread";
    owner.join_all();
    // Joining the thread does not wait for the opener it launched, so the file is polled for. Its
    // size is checked because the shell creates it empty before printf writes.
    EXPECT_TRUE(kzo::testing::eventually([&] { return fs::exists(got) && fs::file_size(got) > 0; },
                                         std::chrono::seconds(10)));
    launches.stop();
    ::setenv("PATH", path.c_str(), 1);
    std::ifstream in(got);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_NE(s.str().find("/issues/new?template=bug.yml&os=Linux"), std::string::npos) << s.str();
}

TEST(ProblemReport, OpensTheAddressWithTheDesktopsOpener) {
    kzo::testing::TempDir dir{"report"};
    const fs::path got = dir.path() / "got.txt";
    const fs::path opener = dir.path() / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << got.string() << "'\n";
    fs::permissions(opener, fs::perms::owner_all);
    platform::OpenAddressOptions options;
    options.test_mode = false;
    // The search path is given through the options here, so the process's own environment stays
    // unchanged.
    options.environment = {{"PATH", dir.path().string() + ":/usr/bin:/bin"}};
    const fs::path os_release = dir.path() / "os-release";
    std::ofstream(os_release) << "ID=debian\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";
    platform::Launches launches;
    platform::OpenAddressResult opened = report_environment(launches, options, os_release);
    ASSERT_EQ(opened.outcome, platform::OpenAddressOutcome::Launched);
    ASSERT_TRUE(opened.done);
    // Waits for the opener to end, so the file can be read at once without polling.
    EXPECT_TRUE(opened.done->get());
    std::ifstream in(got);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), report_address(report_facts(os_release)));
    // The match stops after "kernel+" because the release that follows is that of the machine
    // running the test. Likewise the version is matched only up to its opening bracket, %28.
    EXPECT_NE(s.str().find(
                  "/issues/"
                  "new?template=bug.yml&os=Linux&os-version=Debian+GNU%2FLinux+12+%28bookworm%29+%28kernel+"),
              std::string::npos);
    EXPECT_NE(s.str().find("&version=1.0.1+%28"), std::string::npos);
    EXPECT_NE(s.str().find("&install=Built+from+source"), std::string::npos);
}

}  // namespace
}  // namespace kzo::app
