/*
 * Exercises the autostart entry in a temporary folder, with entries either written by the code
 * under test or placed there by hand. Most tests then run the startup check and look at two
 * results: what it put in the settings, and whether the file's text changed. An entry is rewritten
 * only when it starts this very program without the startup switch and the copy isn't portable.
 * The last test needs no folder, as it covers just the choice of the value name.
 */
#include "app/core/setup/startup_entry.hpp"

#include <gtest/gtest.h>

#include "platform/desktop/desktop_entry.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

class StartupEntryTest : public ::testing::Test {
  protected:
    // Built afresh on each call, so a test that assigns `program` first gets a place with the new
    // path.
    StartupPlace place() const {
        return StartupPlace{dir.path() / "autostart", std::string(kStartupValueName), program};
    }
    // The command goes into the file as given, without quoting or escaping, so a test can store
    // forms the program wouldn't write itself. A failed ASSERT here leaves this helper only, not
    // the test that called it.
    void write_exec(const std::string& exec) {
        fs::create_directories(dir.path() / "autostart");
        ASSERT_TRUE(platform::write_text_file(*startup_file(place()),
                                              "[Desktop Entry]\nType=Application\nExec=" + exec + "\n"));
    }
    // A missing file reads as empty text, so comparing before and after also notices an entry that
    // was removed.
    std::string file_text() const { return platform::read_file(*startup_file(place())).value_or(""); }

    kzo::testing::TempDir dir;
    // The blank in the folder name matters: without quotes the path would split into several
    // arguments.
    fs::path program = "/opt/kivo download manager/kivodownloadmanager";
};

TEST_F(StartupEntryTest, WritesTheQuotedProgramWithTheSwitchAndRemovesIt) {
    set_startup_entry(place(), true);
    // The value name is lowercased to make the file name.
    EXPECT_EQ(*startup_file(place()), dir.path() / "autostart" / "kivodownloadmanager.desktop");
    EXPECT_EQ(read_startup_command(place()), "\"" + program.string() + "\" /startup");
    set_startup_entry(place(), false);
    EXPECT_FALSE(fs::exists(*startup_file(place())));
    EXPECT_FALSE(read_startup_command(place()));
}

TEST_F(StartupEntryTest, QuotingSurvivesPathsWithQuotesDollarsAndBackslashes) {
    program = "/home/a \"b\" $c\\d/kzo";
    set_startup_entry(place(), true);
    auto command = read_startup_command(place());
    ASSERT_TRUE(command);
    // Only the file's own escape layer is undone on reading; the Exec quoting stays. The quote,
    // the dollar and the backslash of the path therefore each still have one backslash in front.
    EXPECT_EQ(*command, "\"/home/a \\\"b\\\" \\$c\\\\d/kzo\" /startup");
    model::Settings s;
    check_startup_entry(s, place(), false);
    EXPECT_TRUE(s.launch_on_startup);
}

// A "%" starts a field code in an Exec line: the desktop must run this very path, and the entry must still
// read as ours (not rewritten at every start).
TEST_F(StartupEntryTest, APercentInThePathIsWrittenSoTheDesktopRunsThatPath) {
    program = "/opt/100%u kivo/kivodownloadmanager";
    set_startup_entry(place(), true);
    auto entry = platform::read_desktop_entry(*startup_file(place()));
    ASSERT_TRUE(entry);
    // Parsing must give back exactly two arguments, with a single plain percent sign in the path.
    EXPECT_EQ(platform::parse_exec(entry->exec), (std::vector<std::string>{program.string(), "/startup"}));
    const std::string before = file_text();
    model::Settings s;
    check_startup_entry(s, place(), false);
    EXPECT_TRUE(s.launch_on_startup);
    EXPECT_EQ(file_text(), before);
}

TEST_F(StartupEntryTest, TheFileDecidesTheSetting) {
    model::Settings s;
    s.launch_on_startup = true;
    check_startup_entry(s, place(), false);
    EXPECT_FALSE(s.launch_on_startup);
    // The check follows the file and doesn't create one from the setting, so even the folder stays
    // absent.
    EXPECT_FALSE(fs::exists(dir.path() / "autostart"));
}

TEST_F(StartupEntryTest, AnEntryWithoutTheSwitchIsWrittenAgain) {
    write_exec("\"" + program.string() + "\"");
    // Has to exist before the check runs, or the log line looked for below would be missed.
    log::Capture logs;
    model::Settings s;
    check_startup_entry(s, place(), false);
    EXPECT_TRUE(s.launch_on_startup);
    EXPECT_EQ(read_startup_command(place()), "\"" + program.string() + "\" /startup");
    EXPECT_NE(logs.text().find("startup entry written again, to start in the notification area"),
              std::string::npos);
}

TEST_F(StartupEntryTest, TheSwitchInAnyCaseLeavesTheEntryAlone) {
    // The extra argument would be lost in a rewrite, so it shows as well that the file was left
    // alone.
    write_exec("\"" + program.string() + "\" --x /STARTUP");
    std::string before = file_text();
    model::Settings s;
    check_startup_entry(s, place(), false);
    EXPECT_TRUE(s.launch_on_startup);
    EXPECT_EQ(file_text(), before);
}

TEST_F(StartupEntryTest, AnotherCopysEntryIsNeverRewrittenButCounts) {
    // Three commands that aren't this program's: another folder, an opening quote that is never
    // closed, and a longer name that merely begins with this program's path.
    for (std::string exec :
         {std::string("\"/elsewhere/kivodownloadmanager\""), std::string("\"") + program.string(),
          std::string("/opt/kivo download manager/kivodownloadmanager2")}) {
        write_exec(exec);
        std::string before = file_text();
        model::Settings s;
        check_startup_entry(s, place(), false);
        EXPECT_TRUE(s.launch_on_startup) << exec;
        EXPECT_EQ(file_text(), before) << exec;
    }
}

TEST_F(StartupEntryTest, AnUnquotedEntryOfThisProgramIsRecognised) {
    program = "/usr/bin/kivodownloadmanager";
    write_exec("/usr/bin/kivodownloadmanager --hidden");
    model::Settings s;
    check_startup_entry(s, place(), false);
    // The whole command is replaced, so "--hidden" is gone and the path is now quoted.
    EXPECT_EQ(read_startup_command(place()), "\"/usr/bin/kivodownloadmanager\" /startup");
}

TEST_F(StartupEntryTest, APortableCopyReportsTheEntryButNeverRewritesIt) {
    // The same entry is rewritten in AnEntryWithoutTheSwitchIsWrittenAgain; only the portable flag
    // differs here.
    write_exec("\"" + program.string() + "\"");
    std::string before = file_text();
    model::Settings s;
    check_startup_entry(s, place(), true);
    EXPECT_TRUE(s.launch_on_startup);
    EXPECT_EQ(file_text(), before);
}

TEST_F(StartupEntryTest, WithoutAValueNameNothingIsTouched) {
    StartupPlace none = place();
    none.value_name.reset();
    set_startup_entry(none, true);
    EXPECT_FALSE(fs::exists(dir.path() / "autostart"));
    model::Settings s;
    // Starts as true so that the check has to clear it.
    s.launch_on_startup = true;
    check_startup_entry(s, none, false);
    EXPECT_FALSE(s.launch_on_startup);
}

TEST(StartupValueName, TestNamesCountOnlyOffscreenAndWithTheLongerPrefix) {
    EXPECT_EQ(startup_value_name(false, std::string("KivoDownloadManagerTest-1")), "KivoDownloadManager");
    EXPECT_EQ(startup_value_name(true, std::string("KivoDownloadManagerTest-1")),
              "KivoDownloadManagerTest-1");
    EXPECT_FALSE(startup_value_name(true, std::nullopt));
    EXPECT_FALSE(startup_value_name(true, std::string("KivoDownloadManager")));
    EXPECT_FALSE(startup_value_name(true, std::string("KivoDownloadManagerTest")));
    // The value becomes a file name, so a slash in it would lead out of the autostart folder.
    EXPECT_FALSE(startup_value_name(true, std::string("KivoDownloadManagerTest/../x")));
}

}  // namespace
}  // namespace kzo::app
