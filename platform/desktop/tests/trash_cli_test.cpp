// Our trash read by another program: trash-cli lists what we trashed, with its original path, and puts it
// back, from the home trash and from a second volume's own trash (a small tmpfs).

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/desktop/trash.hpp"
#include "platform/files/tests/temp_folder.hpp"
#include "platform/runtime/process.hpp"
#include "testing/installed.hpp"
#include "testing/small_tmpfs.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// trash-cli with a home of its own, so it reads our test's home trash and nothing of the real one.
ProcessResult trash_cli(const fs::path& home, const std::string& program, std::vector<std::string> args,
                        const fs::path& working_folder, std::optional<std::string> input = std::nullopt) {
    ProcessSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    spec.working_folder = working_folder;
    spec.environment = {{"HOME", home.string()}, {"XDG_DATA_HOME", (home / "data").string()}};
    spec.stdin_data = std::move(input);
    spec.time_limit = std::chrono::seconds(30);
    auto result = run_process(spec);
    EXPECT_TRUE(result) << program;
    return result ? *result : ProcessResult{};
}

// The listed original paths under `under` (other volumes' trashes on this machine are listed too): each line
// is "YYYY-MM-DD hh:mm:ss /the/path".
std::vector<std::string> listed_paths(const std::string& out, const fs::path& under) {
    std::vector<std::string> paths;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() > 20 && line[19] == ' ' && line.substr(20).starts_with(under.string() + "/"))
            paths.push_back(line.substr(20));
    }
    return paths;
}

// Trashes `file` (under `folder`) with our code, then lists and restores it with trash-cli.
void trash_list_and_restore(const fs::path& home, const fs::path& folder, const fs::path& file) {
    std::ofstream(file) << "payload";
    const TrashResult trashed = move_to_trash(file, TrashOptions{home / "data" / "Trash"});
    ASSERT_EQ(trashed.outcome, TrashOutcome::Trashed) << trashed.reason;
    ASSERT_FALSE(fs::exists(file));

    const ProcessResult list = trash_cli(home, "trash-list", {}, folder);
    EXPECT_TRUE(list.succeeded()) << list.err;
    const auto paths = listed_paths(list.out, folder);
    EXPECT_EQ(paths, std::vector<std::string>{file.string()}) << list.out << list.err;

    // trash-restore offers what was trashed from under the folder, numbered, and reads the number to restore.
    const ProcessResult restore = trash_cli(home, "trash-restore", {folder.string()}, folder, "0\n");
    EXPECT_TRUE(restore.succeeded()) << restore.out << restore.err;
    EXPECT_NE(restore.out.find(file.string()), std::string::npos) << restore.out;
    EXPECT_EQ(read_file(file), "payload") << "put back where it was";
    EXPECT_FALSE(fs::exists(trashed.trashed_as));
    EXPECT_FALSE(fs::exists(trashed.info_file));
    EXPECT_TRUE(listed_paths(trash_cli(home, "trash-list", {}, folder).out, folder).empty());
}

TEST(TrashCli, ListsAndRestoresWhatTheHomeTrashTook) {
    if (!testing::find_program("trash-list") || !testing::find_program("trash-restore"))
        KZO_SKIP_MISSING() << "trash-cli is not installed (Debian package trash-cli)";
    test_helpers::TempFolder dir("kzo-trash-cli");
    const fs::path home = dir.path() / "home";
    const fs::path folder = dir.path() / "downloads";
    fs::create_directories(home / "data");
    fs::create_directories(folder);
    // A name that needs the info file's percent-encoding.
    trash_list_and_restore(home, folder, folder / "a b%20ü#.bin");
}

TEST(TrashCli, ListsAndRestoresWhatAnotherVolumesTrashTook) {
    if (!testing::find_program("trash-list") || !testing::find_program("trash-restore"))
        KZO_SKIP_MISSING() << "trash-cli is not installed (Debian package trash-cli)";
    testing::SmallTmpfs volume(4 << 20);
    KZO_SKIP_UNLESS_MOUNTED(volume);
    test_helpers::TempFolder dir("kzo-trash-cli");
    const fs::path home = dir.path() / "home";
    fs::create_directories(home / "data");
    const fs::path folder = volume.path() / "sub";
    fs::create_directories(folder);
    trash_list_and_restore(home, folder, folder / "file.bin");
    EXPECT_TRUE(fs::is_directory(volume.path() / (".Trash-" + std::to_string(::getuid())) / "files"))
        << "the volume's own trash, not the home one";
    EXPECT_FALSE(fs::exists(home / "data" / "Trash" / "files"));
}

}  // namespace
}  // namespace kzo::platform
