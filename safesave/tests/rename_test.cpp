/*
 * Checks the retrying rename, the rename that does not overwrite, the folder sync and the lock
 * classification against real files in a fresh temporary folder. Most retry tests pass in
 * RenameSteps whose rename refuses a set number of times and whose wait merely records the delay,
 * so the schedule can be compared exactly without sleeping. One test then goes through the default
 * steps and the real sleep. File contents are read back as well, because a returned result alone
 * would not show which file ended up at the target.
 */
#include "safesave/rename.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

using namespace kzo::safesave;
using kzo::platform::IoErrorKind;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

namespace {

// A rename that is refused with `code` for the first `refusals` attempts and then really renames.
struct ScriptedRename {
    // With the defaults nothing is refused, so the first attempt is already a real rename.
    explicit ScriptedRename(int refusals_ = 0, int code_ = EACCES) : refusals(refusals_), code(code_) {}
    int refusals;
    int code;
    int attempts = 0;
    std::vector<milliseconds> waits;

    // Both lambdas capture this, so the script has to stay alive and in place while the steps are
    // in use.
    RenameSteps steps() {
        return RenameSteps{[this](const fs::path& from, const fs::path& to) -> IoResult<void> {
                               // The count goes up on every call, refused or not. With refusals =
                               // 3 the calls see 0, 1 and 2 and are refused; the fourth sees 3,
                               // goes on to the real rename and leaves attempts at 4.
                               if (attempts++ < refusals) return std::unexpected(IoError::from_errno(code));
                               if (::rename(from.c_str(), to.c_str()) != 0)
                                   return kzo::platform::last_os_error();
                               return {};
                           },
                           [this](milliseconds wait) { waits.push_back(wait); }};
    }
};

// A failed ASSERT returns from this helper but not from the test that called it.
void write(const fs::path& p, std::string_view text) {
    ASSERT_TRUE(kzo::platform::write_text_file(p, text));
}

// A failed read turns into a marker text, so a comparison fails with a readable message instead of
// throwing.
std::string content(const fs::path& p) {
    return kzo::platform::read_file(p).value_or("<unreadable>");
}

// Copied into a vector so that EXPECT_EQ can compare it directly with the recorded waits.
const std::vector<milliseconds> kAllWaits(kRenameWaits.begin(), kRenameWaits.end());

}  // namespace

TEST(IsLockedError, Table) {
    struct Case {
        IoError error;
        bool locked;
    };
    // The last row says busy in its text but has the kind Other, so a check that searched the
    // message would fail here.
    const Case cases[] = {
        {IoError::from_errno(EACCES), true},
        {IoError::from_errno(EPERM), true},
        {IoError::from_errno(EBUSY), true},
        {IoError::from_errno(ETXTBSY), true},
        {IoError::make(IoErrorKind::PermissionDenied, "made by hand"),
         true},  // the kind counts, not the source
        {IoError::from_errno(ENOENT), false},
        {IoError::from_errno(EISDIR), false},
        {IoError::from_errno(EXDEV), false},
        {IoError::from_errno(EROFS), false},
        {IoError::make(IoErrorKind::Other, "busy, in words only"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_locked_error(c.error), c.locked) << c.error.text;
}

TEST(RenameWithRetry, AStayingLockGivesEightAttemptsOverTheWholeScheduleAndTheLastError) {
    kzo::testing::TempDir dir;
    write(dir.path() / "from", "new");
    write(dir.path() / "to", "old");
    // 100 refusals are far more than the attempts allowed, so the real rename is not reached and
    // "to" must keep its old content.
    ScriptedRename script(100);
    auto result = rename_with_retry(dir.path() / "from", dir.path() / "to", script.steps());
    ASSERT_FALSE(result);
    EXPECT_EQ(script.attempts, 8);
    // Waits lie between attempts: eight attempts use up seven waits, and nothing is waited for
    // after the last refusal.
    EXPECT_EQ(script.waits, kAllWaits);
    // Returned unchanged: no text of its own.
    EXPECT_EQ(result.error().kind, IoErrorKind::PermissionDenied);
    EXPECT_EQ(result.error().os_code, EACCES);
    EXPECT_EQ(result.error().text, kzo::platform::os_error_text(EACCES));
    EXPECT_EQ(content(dir.path() / "to"), "old");
}

TEST(RenameWithRetry, ALockReleasedDuringTheWaitsIsReplacedNormally) {
    for (int code : {EACCES, EBUSY, ETXTBSY}) {
        kzo::testing::TempDir dir;
        write(dir.path() / "from", "new");
        write(dir.path() / "to", "old");
        // Three refusals cost three waits, 10, 20 and 40 ms, and the fourth attempt does the
        // rename.
        ScriptedRename script(3, code);
        ASSERT_TRUE(rename_with_retry(dir.path() / "from", dir.path() / "to", script.steps())) << code;
        EXPECT_EQ(script.attempts, 4) << code;
        EXPECT_EQ(script.waits,
                  (std::vector<milliseconds>{milliseconds(10), milliseconds(20), milliseconds(40)}));
        EXPECT_EQ(content(dir.path() / "to"), "new");
        EXPECT_FALSE(fs::exists(dir.path() / "from"));
    }
}

TEST(RenameWithRetry, TheEighthAttemptMaySucceed) {
    kzo::testing::TempDir dir;
    write(dir.path() / "from", "new");
    // The boundary case: seven refusals use up every wait, and the eighth call sees attempts = 7,
    // which is no longer below 7, so it renames.
    ScriptedRename script(7);
    ASSERT_TRUE(rename_with_retry(dir.path() / "from", dir.path() / "to", script.steps()));
    EXPECT_EQ(script.attempts, 8);
    EXPECT_EQ(script.waits, kAllWaits);
}

TEST(RenameWithRetry, OtherErrorsAreNotRetried) {
    kzo::testing::TempDir dir;
    // This script refuses nothing, so the error comes from the real rename of a missing source.
    // One attempt and no waits show that it was passed on at once.
    ScriptedRename script;
    auto missing = rename_with_retry(dir.path() / "none", dir.path() / "to", script.steps());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
    EXPECT_EQ(script.attempts, 1);
    EXPECT_TRUE(script.waits.empty());
}

TEST(RenameWithRetry, TheRealRenameAndWaits) {
    kzo::testing::TempDir dir;
    write(dir.path() / "from", "new");
    write(dir.path() / "to", "old");
    ASSERT_TRUE(rename_with_retry(dir.path() / "from", dir.path() / "to"));
    EXPECT_EQ(content(dir.path() / "to"), "new");

    // Two refusals through the real sleep (30 ms in all), then the real rename.
    write(dir.path() / "from", "newer");
    int attempts = 0;
    // The wait member is left empty, which makes rename_with_retry use its own sleep. The refusals
    // at attempts 0 and 1 cost 10 + 20 ms.
    RenameSteps refuse_twice{[&](const fs::path& from, const fs::path& to) -> IoResult<void> {
                                 if (attempts++ < 2) return std::unexpected(IoError::from_errno(EBUSY));
                                 if (::rename(from.c_str(), to.c_str()) != 0)
                                     return kzo::platform::last_os_error();
                                 return {};
                             },
                             {}};
    ASSERT_TRUE(rename_with_retry(dir.path() / "from", dir.path() / "to", refuse_twice));
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(content(dir.path() / "to"), "newer");
}

TEST(RenameNoReplace, NeverOverwrites) {
    kzo::testing::TempDir dir;
    write(dir.path() / "a", "a");
    write(dir.path() / "b", "b");
    auto refused = rename_no_replace(dir.path() / "a", dir.path() / "b");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, IoErrorKind::AlreadyExists);
    EXPECT_EQ(content(dir.path() / "a"), "a");
    EXPECT_EQ(content(dir.path() / "b"), "b");

    // A folder at the destination counts as taken in the same way as a file does.
    fs::create_directory(dir.path() / "folder");
    auto onto_folder = rename_no_replace(dir.path() / "a", dir.path() / "folder");
    ASSERT_FALSE(onto_folder);
    EXPECT_EQ(onto_folder.error().kind, IoErrorKind::AlreadyExists);

    ASSERT_TRUE(rename_no_replace(dir.path() / "a", dir.path() / "c"));
    EXPECT_EQ(content(dir.path() / "c"), "a");
    EXPECT_FALSE(fs::exists(dir.path() / "a"));

    // This relies on the successful rename above: "a" has become "c", so the source is now missing
    // while "d" is free.
    auto missing = rename_no_replace(dir.path() / "a", dir.path() / "d");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
}

TEST(SyncDirectory, FlushesAFolderAndReportsWhatIsNotOne) {
    kzo::testing::TempDir dir;
    EXPECT_TRUE(sync_directory(dir.path()));
    write(dir.path() / "file", "x");
    auto missing = sync_directory(dir.path() / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
    // The path exists but is a regular file, so the kind must differ from that of the missing
    // path.
    auto file = sync_directory(dir.path() / "file");
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().kind, IoErrorKind::NotADirectory);
}
