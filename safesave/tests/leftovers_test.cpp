/*
 * Checks the sweep against real files in temporary folders. The helpers create entries with chosen
 * modification times, and the tests compare both the returned count and the names that remain. The
 * boundary cases pass a fixed time; one test covers the overload that reads the clock.
 */
#include "safesave/leftovers.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

using namespace kzo::safesave;
using kzo::platform::IoErrorKind;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

namespace {

// Sets the modification time of the entry itself (a link's own time, not its target's).
void set_modified(const fs::path& p, Clock::time_point when) {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
    timespec times[2];
    // Sets the access time as well, as utimensat takes both. The split works for times after 1970;
    // an earlier one could give a negative nanosecond part, which the call refuses.
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(ns / 1000000000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(ns % 1000000000);
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// The time is set last because writing the content would move it to the present. A failed ASSERT
// in this helper leaves the helper only, and the calling test runs on.
void make_file(const fs::path& p, Clock::time_point modified) {
    ASSERT_TRUE(kzo::platform::write_text_file(p, "left over"));
    set_modified(p, modified);
}

// A set makes the comparison independent of the order in which the folder lists its entries.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace

// Each entry that must stay fails one condition of the sweep, so a dropped condition shows up as a
// missing name.
TEST(RemoveLeftoverTempFiles, RemovesOnlyOldRegularFilesOfTheTemporaryForm) {
    kzo::testing::TempDir dir;
    kzo::testing::TempDir elsewhere;
    const fs::path& d = dir.path();
    // A fixed "now" with a fraction of a second, so that the hour boundary is exact to the nanosecond.
    const Clock::time_point now = Clock::time_point(std::chrono::seconds(1'750'000'000)) + 123456789ns;

    make_file(d / ".downloads.json.4120-0.plimb_tmp", now - 60min);  // exactly an hour: removed
    make_file(d / ".a.b.12-7.plimb_tmp", now - 48h);                 // removed
    make_file(d / ".ipc.json.4120-1.plimb_tmp", now - 59min);        // may belong to a running save
    // One nanosecond short of the hour, so it stays; this would fail if the sweep dropped the
    // fraction of a second.
    make_file(d / ".ipc.json.4120-2.plimb_tmp", now - 60min + 1ns);
    make_file(d / ".ipc.json.4120-3.plimb_tmp", now + 1min);  // from the future: not judged
    // The leading zero in the process id is what rules this name out, since its age would qualify.
    make_file(d / ".ipc.json.04120-4.plimb_tmp", now - 48h);  // not the form
    make_file(d / "downloads.json", now - 48h);
    fs::create_directory(d / ".folder.1-1.plimb_tmp");
    // Made old so that only its type can keep it; the same goes for the link and the pipe below.
    set_modified(d / ".folder.1-1.plimb_tmp", now - 48h);
    // A link of the form, old itself and pointing at an old file: neither is touched.
    make_file(elsewhere.path() / "target", now - 48h);
    fs::create_symlink(elsewhere.path() / "target", d / ".link.1-2.plimb_tmp");
    set_modified(d / ".link.1-2.plimb_tmp", now - 48h);
    // A pipe without a writer would block a plain open for reading, but the sweep examines entries
    // without opening them.
    ASSERT_EQ(::mkfifo((d / ".fifo.1-3.plimb_tmp").c_str(), 0600), 0);
    set_modified(d / ".fifo.1-3.plimb_tmp", now - 48h);

    auto removed = remove_leftover_temp_files(d, now);
    ASSERT_TRUE(removed) << removed.error().text;
    EXPECT_EQ(*removed, 2u);
    // Comparing the whole set catches a wrong removal that the count alone could hide.
    EXPECT_EQ(names_in(d), (std::set<std::string>{".ipc.json.4120-1.plimb_tmp", ".ipc.json.4120-2.plimb_tmp",
                                                  ".ipc.json.4120-3.plimb_tmp", ".ipc.json.04120-4.plimb_tmp",
                                                  "downloads.json", ".folder.1-1.plimb_tmp",
                                                  ".link.1-2.plimb_tmp", ".fifo.1-3.plimb_tmp"}));
    EXPECT_TRUE(fs::exists(elsewhere.path() / "target"));

    // A second sweep finds nothing more.
    EXPECT_EQ(remove_leftover_temp_files(d, now).value_or(99), 0u);
}

// Ages of two hours and five minutes lie far from the limit, so the time the test itself takes
// cannot change the result.
TEST(RemoveLeftoverTempFiles, UsesTheCurrentTimeByDefault) {
    kzo::testing::TempDir dir;
    make_file(dir.path() / ".old.1-1.plimb_tmp", Clock::now() - 2h);
    make_file(dir.path() / ".young.1-2.plimb_tmp", Clock::now() - 5min);
    auto removed = remove_leftover_temp_files(dir.path());
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, 1u);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{".young.1-2.plimb_tmp"});
}

// Covers two ways the open can fail: nothing at the path, and a regular file there, which
// O_DIRECTORY refuses.
TEST(RemoveLeftoverTempFiles, AFolderThatCannotBeListed) {
    kzo::testing::TempDir dir;
    fs::path missing = dir.path() / "missing";
    auto gone = remove_leftover_temp_files(missing);
    ASSERT_FALSE(gone);
    // The text is compared in full, so the system's own wording must follow the path unchanged.
    EXPECT_EQ(gone.error().text,
              "cannot read " + missing.string() + ": " + kzo::platform::os_error_text(ENOENT));
    EXPECT_EQ(gone.error().kind, IoErrorKind::NotFound);

    fs::path file = dir.path() / "file";
    ASSERT_TRUE(kzo::platform::write_text_file(file, "x"));
    auto not_folder = remove_leftover_temp_files(file);
    ASSERT_FALSE(not_folder);
    EXPECT_EQ(not_folder.error().text,
              "cannot read " + file.string() + ": " + kzo::platform::os_error_text(ENOTDIR));
    EXPECT_EQ(not_folder.error().kind, IoErrorKind::NotADirectory);
}
