/*
 * Checks the objects that own temporary folders and changes to the environment, each of which must
 * undo its effect when its scope ends. Inner blocks make the destructors run in mid-test, so that
 * the file system or getenv can be examined afterwards. Environment variables belong to the whole
 * process, so the tests that set some use names of their own and unset them again.
 */
#include "testing/temp_dir.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "testing/environment.hpp"

using namespace kzo::testing;
namespace fs = std::filesystem;

namespace {

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // Keeps the permission, setuid, setgid and sticky bits and drops the file type: a private
    // folder's 040700 becomes 0700. If stat failed, the zeroed struct gives 0.
    return st.st_mode & 07777;
}

}  // namespace

TEST(TempDir, IsPrivateFreshAndRemovedWithEverythingInIt) {
    fs::path kept;
    {
        TempDir a;
        TempDir b("label");
        kept = a.path();
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(fs::is_directory(a.path()));
        EXPECT_EQ(mode_of(a.path()), 0700u);
        EXPECT_NE(b.path().filename().string().find("label"), std::string::npos);
        // Content the test made hard to remove: a folder without any rights and one without write rights.
        fs::create_directories(a.path() / "locked" / "deeper");
        // Written while the folders still allow it. The inner folder then loses its rights before
        // the outer one, which at mode 0 would bar an ordinary user's way to it.
        std::ofstream(a.path() / "locked" / "deeper" / "file") << "x";
        fs::create_directory(a.path() / "read-only");
        std::ofstream(a.path() / "read-only" / "file") << "x";
        ::chmod((a.path() / "locked" / "deeper").c_str(), 0);
        ::chmod((a.path() / "locked").c_str(), 0);
        ::chmod((a.path() / "read-only").c_str(), 0500);
        fs::create_symlink("/", a.path() / "link-to-root");  // followed by nothing on the way out
    }
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_TRUE(fs::exists("/"));
}

TEST(TempDir, MovingHandsOverTheFolder) {
    TempDir a;
    fs::path p = a.path();
    TempDir b(std::move(a));
    EXPECT_EQ(b.path(), p);
    EXPECT_TRUE(a.path().empty());  // NOLINT(bugprone-use-after-move): the moved-from state is the point
    {
        TempDir c;
        fs::path c_path = c.path();
        // The folder has passed from a to b and now to c, and only its last holder removes it: p
        // exists as long as c does and is gone after the block.
        c = std::move(b);
        EXPECT_FALSE(fs::exists(c_path)) << "the folder it held before is removed";
        EXPECT_EQ(c.path(), p);
        EXPECT_TRUE(fs::exists(p));
    }
    EXPECT_FALSE(fs::exists(p));
}

TEST(TempDataFolder, SetsTheVariableForAChildOnly) {
    const char* before = std::getenv("KZO_DATA_DIR");
    // Copied, since a later change to the environment may invalidate getenv's pointer. The marker
    // keeps an unset variable apart from an empty one.
    std::string before_value = before ? before : "<unset>";
    TempDataFolder data;
    EXPECT_TRUE(fs::is_directory(data.path()));
    EXPECT_EQ(mode_of(data.path()), 0700u);
    EXPECT_EQ(data.env_entry(), "KZO_DATA_DIR=" + data.path().string());

    // An entry with "=" sets a variable, while a bare name takes it out, so PATH must be missing
    // from the result.
    auto env = data.environment({"KZO_EXTRA=1", "PATH"});
    EXPECT_EQ(std::count(env.begin(), env.end(), data.env_entry()), 1);
    // Counted by name as well: a value inherited from this process must be replaced, not joined by
    // a second entry.
    EXPECT_EQ(std::count_if(env.begin(), env.end(),
                            [](const std::string& e) { return e.starts_with("KZO_DATA_DIR="); }),
              1);
    EXPECT_EQ(std::count(env.begin(), env.end(), "KZO_EXTRA=1"), 1);
    EXPECT_EQ(
        std::count_if(env.begin(), env.end(), [](const std::string& e) { return e.starts_with("PATH="); }),
        0);

    const char* after = std::getenv("KZO_DATA_DIR");
    EXPECT_EQ(after ? std::string(after) : "<unset>", before_value)
        << "the test process keeps its environment";
}

TEST(ScopedVariable, PutsTheOldValueOrItsAbsenceBack) {
    ::setenv("KZO_SCOPED_TEST", "old", 1);
    ::unsetenv("KZO_SCOPED_ABSENT");
    {
        ScopedVariable replaced("KZO_SCOPED_TEST", "new");
        ScopedVariable added("KZO_SCOPED_ABSENT", "here");
        EXPECT_STREQ(std::getenv("KZO_SCOPED_TEST"), "new");
        EXPECT_STREQ(std::getenv("KZO_SCOPED_ABSENT"), "here");
        // A second change to the same variable, undone in reverse order: this one puts "new" back
        // first, then the outermost puts back "old".
        ScopedVariable removed("KZO_SCOPED_TEST", std::nullopt);
        EXPECT_EQ(std::getenv("KZO_SCOPED_TEST"), nullptr);
    }
    EXPECT_STREQ(std::getenv("KZO_SCOPED_TEST"), "old");
    EXPECT_EQ(std::getenv("KZO_SCOPED_ABSENT"), nullptr);
    ::unsetenv("KZO_SCOPED_TEST");
}

TEST(EnvironmentWith, ReplacesAndRemovesByExactName) {
    ::setenv("KZO_ENV_TEST", "old", 1);
    ::setenv("KZO_ENV_TEST_LONGER", "other", 1);
    // Of two entries for one name the later wins. The result is a list of its own, so the
    // variables can be unset before it is checked.
    auto env = environment_with({"KZO_ENV_TEST=new", "KZO_ENV_TEST=newer"});
    ::unsetenv("KZO_ENV_TEST");
    ::unsetenv("KZO_ENV_TEST_LONGER");
    EXPECT_EQ(std::count(env.begin(), env.end(), "KZO_ENV_TEST=newer"), 1);
    EXPECT_EQ(std::count(env.begin(), env.end(), "KZO_ENV_TEST=new"), 0);
    EXPECT_EQ(std::count(env.begin(), env.end(), "KZO_ENV_TEST=old"), 0);
    EXPECT_EQ(std::count(env.begin(), env.end(), "KZO_ENV_TEST_LONGER=other"), 1)
        << "a longer name is another variable";
}
