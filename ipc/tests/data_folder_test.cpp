/*
 * Fixes how the program chooses its data folder: an environment variable first, then a portable
 * folder beside the program, then a per-user folder, with an older folder renamed on the way. The
 * rule is tested as a function of its inputs, and again in a child process whose environment is
 * set for the run. Choosing can change the disk, so these tests work in temporary folders. The
 * process-wide override is tested last and stays set afterwards.
 */
#include "ipc/data_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "ipc/tests/ipc_test_support.hpp"
#include "testing/temp_dir.hpp"
#include "testing/unprivileged.hpp"

namespace fs = std::filesystem;
using namespace kzo::ipc;

namespace {

// A variable that is set wins even when empty, and then gives an empty path rather than no result.
// The chosen folder need not exist: the per-user path comes back though nothing has created it. No
// result at all is left for the case without any input.
TEST(DataFolderRule, FirstMatchWins) {
    kzo::testing::TempDir home;
    fs::path cwd = fs::current_path();
    fs::path portable = home.path() / "app" / "data";
    struct Case {
        const char* what;
        DataFolderInputs in;
        std::optional<fs::path> expect;
    };
    const Case cases[] = {
        {"absolute variable", {std::string("/srv/kivo"), portable, home.path()}, fs::path("/srv/kivo")},
        {"relative variable made absolute",
         {std::string("rel/dir"), std::nullopt, home.path()},
         cwd / "rel/dir"},
        {"empty variable counts as set: the current folder",
         {std::string(""), portable, home.path()},
         fs::path()},
        {"portable before per-user", {std::nullopt, portable, home.path()}, portable},
        {"per-user folder, even when missing",
         {std::nullopt, std::nullopt, home.path()},
         home.path() / "kivodownloadmanager"},
        {"no home at all", {std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(compute_data_folder(c.in), c.expect) << c.what;
}

TEST(DataFolderRule, LegacyFolderIsRenamedOnlyWhenTheNewOneIsMissing) {
    kzo::testing::TempDir home;
    fs::create_directories(home.path() / "quorbel");
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // folder is renamed.
    std::ofstream(home.path() / "quorbel" / "downloads.json") << "{}";
    auto got = compute_data_folder({std::nullopt, std::nullopt, home.path()});
    EXPECT_EQ(got, home.path() / "kivodownloadmanager");
    EXPECT_TRUE(fs::exists(home.path() / "kivodownloadmanager" / "downloads.json"));
    EXPECT_FALSE(fs::exists(home.path() / "quorbel"));

    // Both exist: nothing is renamed.
    fs::create_directories(home.path() / "quorbel");
    // The new folder exists from the first call, so the old one is left alone and its content is
    // not merged.
    got = compute_data_folder({std::nullopt, std::nullopt, home.path()});
    EXPECT_EQ(got, home.path() / "kivodownloadmanager");
    EXPECT_TRUE(fs::exists(home.path() / "quorbel"));
}

// The old folder stays where it is and the new one, made empty later, is the data folder.
TEST(DataFolderRule, ALegacyFolderThatCannotBeRenamedLeavesTheNewPath) {
    kzo::testing::TempDir home;
    fs::create_directories(home.path() / "quorbel");
    // Nobody may enter the folder but not change it, so the rename fails even when the tests run as root.
    ::chmod(home.path().c_str(), 0555);
    // The inner call returns text, with "none" for no folder, and the outer result is empty when
    // the change of user did not work. That keeps a skipped test apart from a wrong answer.
    auto got = kzo::testing::run_as_nobody([&] {
        auto folder = compute_data_folder({std::nullopt, std::nullopt, home.path()});
        return folder ? folder->string() : std::string("none");
    });
    ::chmod(home.path().c_str(), 0700);
    if (!got) GTEST_SKIP() << "cannot become an unprivileged user to make the rename fail";
    EXPECT_EQ(*got, (home.path() / "kivodownloadmanager").string());
    EXPECT_TRUE(fs::exists(home.path() / "quorbel"));
    EXPECT_FALSE(fs::exists(home.path() / "kivodownloadmanager"));
}

TEST(PortableFolder, OnlyAWritableDataFolderBesideTheProgramCounts) {
    kzo::testing::TempDir dir;
    fs::path program = dir.path() / "kivodownloadmanager";
    EXPECT_EQ(find_portable_folder(program), std::nullopt) << "no data folder";
    std::ofstream(dir.path() / "data") << "a file, not a folder";
    EXPECT_EQ(find_portable_folder(program), std::nullopt) << "a file named data";
    fs::remove(dir.path() / "data");
    fs::create_directory(dir.path() / "data");
    EXPECT_EQ(find_portable_folder(program), dir.path() / "data");
    EXPECT_FALSE(fs::exists(dir.path() / "data" / ".write-test")) << "the probe is removed again";
    EXPECT_EQ(find_portable_folder(std::nullopt), std::nullopt);
    // Root passes over permission bits, so a read-only folder would still count as writable. The
    // mode is restored afterwards so the temporary folder can be cleaned up.
    if (::geteuid() != 0) {
        ::chmod((dir.path() / "data").c_str(), 0500);
        EXPECT_EQ(find_portable_folder(program), std::nullopt) << "read-only data folder";
        ::chmod((dir.path() / "data").c_str(), 0700);
    }
}

TEST(DataFolderProcess, EnvironmentDecidesInAFreshProcess) {
    kzo::testing::TempDir dir;
    // Starts the peer with the given settings and returns the folder it prints, so this process
    // keeps its own environment. A name without an equals sign stands for a variable that is not
    // set, which differs from one set to nothing.
    auto run = [&](std::vector<std::string> env) {
        kzo::ipc::test::Peer peer(kzo::ipc::test::peer_program(), {"data-folder"}, env);
        auto line = peer.read_line();
        peer.finish();
        return line.value_or("(nothing)");
    };
    std::string data_home = (dir.path() / "xdg").string();
    EXPECT_EQ(run({"KZO_DATA_DIR=" + dir.path().string() + "/custom"}), dir.path().string() + "/custom");
    // Set but empty: the empty path, the current folder; the per-user folder is not looked at.
    EXPECT_EQ(run({"KZO_DATA_DIR=", "XDG_DATA_HOME=" + data_home}), "");
    EXPECT_EQ(run({"KZO_DATA_DIR", "XDG_DATA_HOME", "HOME=" + dir.path().string()}),
              dir.path().string() + "/.local/share/kivodownloadmanager");
    // A relative XDG_DATA_HOME is ignored, as the base-directory rules say.
    EXPECT_EQ(run({"KZO_DATA_DIR", "XDG_DATA_HOME=relative", "HOME=" + dir.path().string()}),
              dir.path().string() + "/.local/share/kivodownloadmanager");
}

// Three forms count. After 7z comes O, E or S and then hex digits: four pass, as in 7zO1A2B, but
// the two of 7ZE0F do not. Temp needs a number and an underscore before the zip name. Rar$ is
// enough by itself, while rar without the dollar sign is not. Case is ignored.
TEST(ArchiveTempFolder, Names) {
    struct Case {
        const char* name;
        bool expect;
    };
    const Case cases[] = {
        {"7zO1A2B", true},
        {"7ZO1A2B", true},
        {"7ze0f1a2", true},
        {"7zS0000", true},
        {"7ZE0F", false},
        {"7zX1A2B", false},
        {"7zO1A2G", false},
        {"Temp1_report.zip", true},
        {"TEMP42_a.ZIP", true},
        {"Temp_report.zip", false},
        {"Tempx1_report.zip", false},
        {"Temp1report.zip", false},
        {"Rar$EXa1234.5678", true},
        {"rar$", true},
        {"rar", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_archive_temp_folder(c.name), c.expect) << c.name;
}

TEST(DataFolderOverride, FirstOverrideStaysAndWinsOverTheResolvedFolder) {
    // Runs in this test process: the override is process-wide and set once.
    auto resolved = resolve_data_folder();
    // A relative override is made absolute against the current folder, and the second call has no
    // effect.
    set_data_folder_override("relative-override");
    set_data_folder_override("/second/ignored");
    EXPECT_EQ(data_folder(), fs::current_path() / "relative-override");
    // The override changes data_folder alone; the resolving function still gives what the
    // environment says.
    EXPECT_EQ(resolve_data_folder(), resolved);
}

}  // namespace
