// The Options window's survey of outside tools: finding 7-Zip and HatchZip on the search path or through
// the test hooks, and the default browser for the video helper's cookies.

#include "app/core/options/tool_survey.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

// Sets a variable for the test and puts the old value back.
class EnvGuard {
  public:
    // The old value is copied into a string before the variable is changed, because the pointer
    // from getenv may not survive setenv. Passing no value removes the variable for the test.
    EnvGuard(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Guards on the same variable may be nested: they end in reverse order, so each puts back what
    // it found.
    ~EnvGuard() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the guard; the tests pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set, which is different from set to "": the destructor then
    // removes it.
    std::optional<std::string> old_;
};

// Makes a file that passes for a program. The stream is a temporary and closes at the end of its
// statement, before the owner's execute right is added.
void program(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    fs::permissions(p, fs::perms::owner_all);
}

// The path reads a, an empty entry, b, c. The folder in a and the empty entry give nothing, and b
// wins over c because it comes first.
TEST(ToolSurvey, FindsHatchZipOnTheSearchPath) {
    testing::TempDir dir("kzo-survey");
    fs::create_directories(dir.path() / "a" / "hatchzip");  // a folder of that name is passed over
    program(dir.path() / "b" / "hatchzip");
    program(dir.path() / "c" / "hatchzip");
    EnvGuard path("PATH", (dir.path() / "a").string() + "::" + (dir.path() / "b").string() + ":" +
                              (dir.path() / "c").string());
    EXPECT_EQ(find_hatchzip(std::nullopt), dir.path() / "b" / "hatchzip");
}

// The last argument stands for the hook's value. Without one the path is searched; "NONE" in any
// of the spellings tried here, or an empty text, means no program; other text is taken as the
// program's path.
TEST(ToolSurvey, TheTestHooksWin) {
    testing::TempDir dir("kzo-survey");
    program(dir.path() / "hatchzip");
    program(dir.path() / "7zz");
    EnvGuard path("PATH", dir.path().string());
    EXPECT_EQ(find_hatchzip(std::nullopt), dir.path() / "hatchzip");
    EXPECT_EQ(find_hatchzip("NONE"), std::nullopt) << "none, though one is on the path";
    EXPECT_EQ(find_hatchzip(""), std::nullopt);
    EXPECT_EQ(find_hatchzip("/nowhere/hatchzip"), fs::path("/nowhere/hatchzip")) << "not looked for on disk";
    EXPECT_EQ(find_7zip("", "None"), std::nullopt);
    EXPECT_EQ(find_7zip("", std::nullopt), dir.path() / "7zz");
}

// The chosen path may name a folder holding the program or the program itself. If it leads
// nowhere, the search path is used instead.
TEST(ToolSurvey, Finds7ZipConfiguredOrOnThePath) {
    testing::TempDir dir("kzo-survey");
    program(dir.path() / "bin" / "7z");
    program(dir.path() / "own" / "7zz");
    EnvGuard path("PATH", (dir.path() / "bin").string());
    EXPECT_EQ(find_7zip("", std::nullopt), dir.path() / "bin" / "7z");
    EXPECT_EQ(find_7zip((dir.path() / "own").string(), std::nullopt), dir.path() / "own" / "7zz");
    EXPECT_EQ(find_7zip((dir.path() / "own" / "7zz").string(), std::nullopt), dir.path() / "own" / "7zz");
    EXPECT_EQ(find_7zip((dir.path() / "nothing").string(), std::nullopt), dir.path() / "bin" / "7z");
}

// The name counts before the folder: 7za lies in the first folder, yet 7z from the second is
// taken.
TEST(ToolSurvey, Takes7zaOnlyAfter7zzAnd7z) {
    testing::TempDir dir("kzo-survey");
    program(dir.path() / "a" / "7za");
    program(dir.path() / "b" / "7z");
    EnvGuard path("PATH", (dir.path() / "a").string() + ":" + (dir.path() / "b").string());
    EXPECT_EQ(find_7zip("", std::nullopt), dir.path() / "b" / "7z") << "7z wins wherever it lies";
    EnvGuard only("PATH", (dir.path() / "a").string());
    EXPECT_EQ(find_7zip("", std::nullopt), dir.path() / "a" / "7za");
}

// Positions in the list are compared: firefox is 0, chrome 1, edge 2. The configured edge beats
// the reported Chrome; with none configured, Safari is passed over because the list lacks it, and
// Edge is taken.
TEST(ToolSurvey, TheCookieBrowser) {
    const auto list = tool_cookie_browsers();
    ASSERT_EQ(list.front(), "firefox");
    EXPECT_EQ(std::ranges::find(list, "safari"), list.end());
    auto settings = model::default_settings();
    const std::vector<ipc::ExtensionSeenEntry> chrome = {{"Google Chrome", "120"}};
    const std::vector<ipc::ExtensionSeenEntry> safari_then_edge = {{"Apple Safari", "17"},
                                                                   {"Microsoft Edge", "1"}};
    settings.video_cookies = "edge";
    EXPECT_EQ(cookie_browser_choice(settings, chrome), 2u);
    settings.video_cookies = "";
    EXPECT_EQ(cookie_browser_choice(settings, safari_then_edge), 2u);
    EXPECT_EQ(cookie_browser_choice(settings, chrome), 1u);
    EXPECT_EQ(cookie_browser_choice(settings, {{"google chrome", ""}}), 0u) << "names compare exactly";
    EXPECT_EQ(cookie_browser_choice(settings, {}), 0u);
}

TEST(ToolSurvey, TheThreadSendsOneSurvey) {
    auto settings = model::default_settings();
    // A configured browser settles the choice, so the result does not hang on what extensions this
    // machine has seen. The two program finds do vary by machine and are not compared.
    settings.video_cookies = "brave";
    OwnedThreads owner;
    auto rx = start_tool_survey(owner, settings);
    auto [status, survey] = rx.recv_for(std::chrono::seconds(10));
    ASSERT_TRUE(survey.has_value());
    EXPECT_EQ(survey->cookie_browser, 3u);
}

// "Find 7-Zip automatically" looks on the search path again and answers once, found or not.
TEST(ToolSurvey, TheSevenZipLookUpAnswersOnceWithWhatThePathHolds) {
    testing::TempDir dir("kzo-survey");
    program(dir.path() / "with" / "7zz");
    fs::create_directories(dir.path() / "without");
    const struct {
        fs::path folder;
        SevenZipLookup found;
    } cases[] = {{dir.path() / "with", dir.path() / "with" / "7zz"}, {dir.path() / "without", std::nullopt}};
    for (const auto& c : cases) {
        // The thread reads the process's environment, so the guard is declared before the owner
        // and stays in force until the thread has been joined.
        EnvGuard path("PATH", c.folder.string());
        OwnedThreads owner;
        auto rx = start_7zip_lookup(owner);
        auto [status, found] = rx.recv_for(std::chrono::seconds(10));
        ASSERT_EQ(status, platform::RecvStatus::Value) << c.folder;
        EXPECT_EQ(*found, c.found) << c.folder;
        // Joining first makes sure the thread has dropped its sender; only then can a wait of zero
        // tell a closed channel from one that is merely empty.
        owner.join_all();
        EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(0)).first, platform::RecvStatus::Disconnected)
            << "one answer, then the thread is gone";
    }
}

}  // namespace
}  // namespace kzo::app
