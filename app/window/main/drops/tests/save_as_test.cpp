// A download's Save As: the chosen name goes through the engine's safe-name rule before the extension of
// the default name is added.

#include "app/window/main/drops/save_as.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;

TEST(DownloadSaveAs, ChosenNamesAreMadeSafeAndKeepTheExtension) {
    kzo::testing::TempDir dir("kzo-saveas");
    // This file is on disk before the loop runs, which is why only the row choosing "setup.exe"
    // expects replace to be true.
    std::ofstream(dir.path() / "setup.exe") << "x";
    const fs::path d = dir.path();
    struct Case {
        const char* what;
        std::string default_name;
        fs::path chosen;
        fs::path answer;
        bool replace;
    };
    // The name is cleaned first and the extension added after: "name. ." is cut to "name", which
    // has no extension, and so becomes "name.exe". " " is cut to nothing, falls back to "download"
    // and then gets ".exe". "tool.msi" keeps its own extension, and "README" has none to give.
    const std::vector<Case> cases{
        {"typed without extension", "setup.exe", d / "installer", d / "installer.exe", false},
        {"an existing file", "setup.exe", d / "setup.exe", d / "setup.exe", true},
        {"a new file with its own extension", "setup.exe", d / "tool.msi", d / "tool.msi", false},
        {"characters not allowed", "setup.exe", d / "a:b?c*.exe", d / "a_b_c_.exe", false},
        {"no extension to add", "README", d / "notes", d / "notes", false},
        {"trailing dots and blanks", "setup.exe", d / "name. .", d / "name.exe", false},
        {"nothing left of the name", "setup.exe", d / " ", d / "download.exe", false},
    };
    for (const auto& c : cases) {
        const host::SaveAsAnswer got = host::save_as_answer(c.chosen, c.default_name, download_name_rule());
        // EXPECT lets the loop go on after a mismatch, so the row's text is needed to tell which
        // case failed.
        EXPECT_EQ(got.path, c.answer) << c.what;
        EXPECT_EQ(got.replace_confirmed, c.replace) << c.what;
    }
}

TEST(DownloadSaveAs, TheRequestCarriesTheRule) {
    kzo::testing::TempDir dir("kzo-saveas");
    const host::FileDialogRequest request = download_save_as_request("Save As", dir.path(), "setup.exe");
    // ASSERT ends the test here, because the next check calls the rule and an empty one can't be
    // called.
    ASSERT_TRUE(request.save_as_rule);
    EXPECT_EQ(request.save_as_rule("a:b"), "a_b");
    EXPECT_EQ(request.save_as_default, "setup.exe");
}

}  // namespace
}  // namespace kzo::window
