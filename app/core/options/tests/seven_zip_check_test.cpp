// The check of a program picked as 7-Zip, over stand-in scripts and Debian's own 7zz: only a regular file we
// may run that prints 7-Zip's usage line passes; a program still running after the limit is ended with
// everything it started; the program sees none of our environment and no input.

#include "app/core/options/seven_zip_check.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/fs_helpers.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

fs::path script(const fs::path& file, const std::string& body, bool executable = true) {
    std::ofstream(file) << "#!/bin/sh\n" << body;
    fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return file;
}

const std::string kUsage = "echo '  x : eXtract files with full paths'\n";

TEST(SevenZipCheck, OnlyARunnableFilePrintingTheUsageLinePasses) {
    kzo::testing::TempDir dir("seven-zip-check");
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0700), 0);
    fs::create_directories(dir.path() / "folder");
    struct Case {
        const char* name;
        fs::path path;
        bool accepted;
    };
    const Case cases[] = {
        {"the usage line", script(dir.path() / "marker", "echo 7-Zip\n" + kUsage + "exit 7\n"), true},
        {"other text", script(dir.path() / "other", "echo 'x : extract files'\n"), false},
        {"nothing", script(dir.path() / "quiet", "exit 0\n"), false},
        {"not executable", script(dir.path() / "plain", kUsage, false), false},
        {"a folder", dir.path() / "folder", false},
        {"a FIFO", fifo, false},
        {"missing", dir.path() / "gone", false},
        {"a relative path", "marker", false},
        {"100 MB before the usage line",
         script(dir.path() / "flood", "head -c 100000000 /dev/zero\n" + kUsage), false},
        {"no input: a read ends at once",
         script(dir.path() / "reader", "read line || true\n[ -z \"$line\" ] && " + kUsage), true},
    };
    for (const Case& c : cases) EXPECT_EQ(is_seven_zip_console(c.path), c.accepted) << c.name;
}

TEST(SevenZipCheck, TheProgramSeesACleanEnvironment) {
    kzo::testing::TempDir dir("seven-zip-check");
    kzo::testing::ScopedVariable ours("KZO_CHECK_LEAK", "ours");
    const fs::path p =
        script(dir.path() / "env", "[ -z \"$KZO_CHECK_LEAK\" ] && [ -z \"$HOME\" ] && " + kUsage);
    EXPECT_TRUE(is_seven_zip_console(p));
}

TEST(SevenZipCheck, ASleeperIsEndedWithWhatItStarted) {
    kzo::testing::TempDir dir("seven-zip-check");
    const fs::path pid_file = dir.path() / "child.pid";
    const fs::path p = script(dir.path() / "sleeper",
                              "sleep 30 &\necho $! > '" + pid_file.string() + "'\nsleep 10\n" + kUsage);
    EXPECT_FALSE(is_seven_zip_console(p));
    const std::string pid_text = platform::read_file(pid_file).value_or("");
    ASSERT_FALSE(pid_text.empty());
    const pid_t child = std::stoi(pid_text);
    // Where an earlier test made this process the subreaper, the ended child comes back to it: reaped here.
    EXPECT_TRUE(kzo::testing::eventually([&] {
        (void)::waitpid(child, nullptr, WNOHANG);
        return ::kill(child, 0) != 0;
    })) << "the child it left is gone";
}

TEST(SevenZipCheck, DebiansSevenZipPassesAndTheThreadPutsTheAnswer) {
    const fs::path seven("/usr/bin/7zz");
    KZO_SKIP_IF_MISSING(seven, "7zip");
    OwnedThreads threads;
    std::atomic<int> woken{0};
    auto slot = std::make_shared<SevenZipCheckSlot>([&] { ++woken; });
    start_7zip_check(threads, seven, slot);
    threads.join_all();
    EXPECT_EQ(slot->get(), (SevenZipCheck{seven, true}));
    EXPECT_EQ(woken.load(), 1);
}

}  // namespace
}  // namespace kzo::app
