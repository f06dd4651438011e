/*
 * Runs the lookup of the download folder against a made-up home, one fresh folder for each case.
 * The cases fix an order: the line in user-dirs.dirs wins, then an absolute variable, then
 * Downloads below home. A line that names home itself counts as no answer, so the variable is
 * asked next.
 */
#include "platform/files/known_folders.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/fs_helpers.hpp"
#include "testing/environment.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedVariable;

struct DownloadsCase {
    const char* what;
    std::optional<std::string> dirs_line;  // the XDG_DOWNLOAD_DIR line of user-dirs.dirs
    std::optional<std::string> variable;   // $XDG_DOWNLOAD_DIR
    std::string expected;                  // below home, or a full path
};

TEST(KnownFolders, TheDownloadFolderIsWhereTheDesktopRulesPutItAndNeverTheWorkingFolder) {
    const std::vector<DownloadsCase> cases = {
        {"the user's folder file", R"(XDG_DOWNLOAD_DIR="$HOME/Fetched")", "/elsewhere", "Fetched"},
        {"a full path in the file", R"(XDG_DOWNLOAD_DIR="/srv/in")", std::nullopt, "/srv/in"},
        {"the file naming home means none there", R"(XDG_DOWNLOAD_DIR="$HOME")", "/srv/var", "/srv/var"},
        {"the variable alone", std::nullopt, "/srv/var", "/srv/var"},
        {"a relative variable is ignored", std::nullopt, "Fetched", "Downloads"},
        {"nothing said: ~/Downloads, made or not", std::nullopt, std::nullopt, "Downloads"},
    };
    for (const DownloadsCase& c : cases) {
        testing::TempDir home("known-folders");
        ScopedVariable home_var("HOME", home.path().string());
        // Points the lookup at a folder inside the made-up home, so the real user's own
        // user-dirs.dirs has no say. The folder is created only when the case has a line to put
        // there.
        ScopedVariable config_var("XDG_CONFIG_HOME", (home.path() / "config").string());
        ScopedVariable download_var("XDG_DOWNLOAD_DIR", c.variable);
        if (c.dirs_line) {
            fs::create_directories(home.path() / "config");
            ASSERT_TRUE(write_text_file(home.path() / "config" / "user-dirs.dirs", *c.dirs_line + "\n"));
        }
        // "/srv/in" is taken as it is, while "Fetched" becomes a path below this round's home.
        const fs::path expected =
            fs::path(c.expected).is_absolute() ? fs::path(c.expected) : home.path() / c.expected;
        EXPECT_EQ(downloads_folder(), std::optional(expected)) << c.what;
    }
}

}  // namespace
}  // namespace kzo::platform
