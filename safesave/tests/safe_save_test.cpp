/*
 * Exercises save_file from end to end: the bytes go into a temporary file beside the target, which
 * is then renamed over it, so a reader sees either the old version or the new one. The tests look
 * at the outcome from outside, through content, mode, owner and the list of names in the folder,
 * the last of these to show that no temporary file stays behind. Where a failure or a moment in
 * the middle of a save is needed, they replace the rename or wait step in SaveOptions. Error texts
 * are compared word for word, including the suffix that tells the user an existing file was left
 * unchanged.
 */
#include "safesave/safe_save.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/fs_helpers.hpp"
#include "safesave/temp_name.hpp"
#include "testing/temp_dir.hpp"
#include "testing/unprivileged.hpp"

using namespace kzo::safesave;
using kzo::platform::IoErrorKind;
using kzo::platform::os_error_text;
namespace fs = std::filesystem;

namespace {

// The marker also stands for a missing file: the test of the replace step expects it where no
// target existed before the failed save.
std::string content(const fs::path& p) {
    return kzo::platform::read_file(p).value_or("<unreadable>");
}

void write(const fs::path& p, std::string_view text) {
    ASSERT_TRUE(kzo::platform::write_text_file(p, text));
}

// lstat does not follow links, so for a link this describes the link itself. The word struct has
// to stay in the return type, because stat is also the name of a function.
struct stat stat_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

// The mask drops the file type and keeps the permission bits together with set-user-ID,
// set-group-ID and sticky.
mode_t mode_of(const fs::path& p) {
    return stat_of(p).st_mode & 07777;
}

// Every name in the folder; a save must leave no temporary file behind, whatever happened.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Looks at the ending alone, so it also catches a temporary file whose stem or numbers are not
// what a test expects.
bool has_temp_file(const fs::path& folder) {
    for (const std::string& name : names_in(folder))
        if (name.ends_with(".plimb_tmp")) return true;
    return false;
}

// Made a std::string so that it can be joined to the expected texts with +.
std::string suffix() {
    return std::string(kUnchangedSuffix);
}

// One version of a file used by the concurrent saves: every byte the same letter, and a length that belongs
// to that letter, so a mix of two versions or a cut one is always seen.
std::string version(char letter) {
    // For 'A' (65) the length is 40000 + 65 * 97 = 46305, and for 'B' it is 46402. Neighbouring
    // letters differ by 97 bytes, so one version written over a longer one without cutting it
    // would show up.
    return std::string(40000 + static_cast<std::size_t>(letter) * 97, letter);
}

bool is_whole_version(const std::string& bytes) {
    // Needed before bytes[0] is read. The "<unreadable>" marker is rejected by the comparison
    // below, since version('<') is tens of thousands of bytes long, so a failed read counts as a
    // bad version too.
    if (bytes.empty()) return false;
    return bytes == version(bytes[0]);
}

}  // namespace

TEST(SaveFile, CreatesANewFilePrivateAndReplacesItWhole) {
    kzo::testing::TempDir dir;
    fs::path file = dir.path() / "downloads.json";
    ASSERT_TRUE(save_file(file, "{\"first\":1}"));
    EXPECT_EQ(content(file), "{\"first\":1}");
    EXPECT_EQ(mode_of(file), 0600u);

    // A reader that holds the old file sees the old content: the save never writes into it.
    int old_fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    // The descriptor stays tied to the first file even after another one takes over its name,
    // which is what lets the next lines tell replacing from overwriting.
    ASSERT_GE(old_fd, 0);
    ASSERT_TRUE(save_file(file, "second, longer than the first"));
    char buf[64] = {};
    ssize_t n = ::pread(old_fd, buf, sizeof buf, 0);
    ::close(old_fd);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "{\"first\":1}");
    EXPECT_EQ(content(file), "second, longer than the first");

    // Empty content is a valid save and leaves an empty file, not an error or the old content.
    ASSERT_TRUE(save_file(file, ""));
    EXPECT_EQ(content(file), "");
    // Comparing the whole set of names catches any extra file, whatever it is called.
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"downloads.json"});
}

TEST(SaveFile, ARelativePathSavesInItsFolder) {
    kzo::testing::TempDir dir;
    // The working directory belongs to the whole process, so it is remembered here and put back
    // before the first ASSERT; an early return in between would leave the later tests in this
    // folder.
    fs::path old_cwd = fs::current_path();
    fs::current_path(dir.path());
    // A bare name has an empty parent path, so the save has to take the current folder as the
    // place for its temporary file.
    auto saved = save_file("plain.txt", "here");
    fs::current_path(old_cwd);
    ASSERT_TRUE(saved) << saved.error().text;
    EXPECT_EQ(content(dir.path() / "plain.txt"), "here");
    EXPECT_FALSE(has_temp_file(dir.path()));
}

TEST(SaveFile, KeepsTheModeOfAnExistingFile) {
    kzo::testing::TempDir dir;
    // 0444 matters here: a file nobody may write is still replaced, because a rename needs rights
    // on the folder and not on the file.
    for (mode_t mode : {0640, 0755, 0444, 0600}) {
        // The number is written in decimal, so 0640 gives the name "mode-416". Each mode gets a
        // file of its own.
        fs::path file = dir.path() / ("mode-" + std::to_string(mode));
        write(file, "old");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        ASSERT_TRUE(save_file(file, "new"));
        EXPECT_EQ(mode_of(file), mode);
        EXPECT_EQ(content(file), "new");
    }
    // The caller chooses the mode of a file the save creates (through the umask, as any new file).
    mode_t old_mask = ::umask(022);
    SaveOptions world_readable;
    // With the mask 022 set above, 0644 loses no bits, so the expected mode does not depend on the
    // umask the tests were started with.
    world_readable.new_file_mode = 0644;
    auto saved = save_file(dir.path() / "shared.txt", "x", world_readable);
    ::umask(old_mask);
    // Checked after the old mask is back, since the umask is shared by the whole process and a
    // failed ASSERT returns at once.
    ASSERT_TRUE(saved);
    EXPECT_EQ(mode_of(dir.path() / "shared.txt"), 0644u);
}

TEST(SaveFile, KeepsTheOwnerWhenRunningAsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another owner";
    kzo::testing::TempDir dir;
    fs::path file = dir.path() / "owned";
    write(file, "old");
    // The owner is set before the mode because on Linux a change of owner can clear the
    // set-user-ID bit. The save faces the same order when it gives its temporary file the old
    // owner and mode.
    ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
    ASSERT_EQ(::chmod(file.c_str(), 04750), 0);
    ASSERT_TRUE(save_file(file, "new"));
    struct stat st = stat_of(file);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 04750u) << "the set-user-ID bit survives the change of owner";
}

TEST(SaveFile, ConcurrentSavesFromThreadsLeaveOneWholeVersion) {
    kzo::testing::TempDir dir;
    fs::path file = dir.path() / "state.json";
    // Puts a whole version in place before the reader starts, so that a missing file counts as a
    // bad read from the first look on.
    ASSERT_TRUE(save_file(file, version('A')));
    std::atomic<bool> writing{true};
    std::atomic<int> bad_reads{0}, reads{0}, failed_saves{0};
    // Reads without a pause while the writers run. The counters are atomic because several threads
    // use them, and they are compared in the main thread after the joins.
    std::thread reader([&] {
        while (writing) {
            auto bytes = kzo::platform::read_file(file);
            ++reads;
            if (!bytes || !is_whole_version(*bytes)) ++bad_reads;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t)
        writers.emplace_back([&, t] {
            // Each thread makes 25 saves, 150 in all, with letters from 'B' to 'i'. For t = 2 and
            // i = 3 the index is 53 % 40 = 13, which gives 'O'.
            for (int i = 0; i < 25; ++i)
                if (!save_file(file, version(static_cast<char>('B' + (t * 25 + i) % 40)))) ++failed_saves;
        });
    // The writers are joined before the flag is cleared, so the reader keeps checking until the
    // last save is done.
    for (auto& w : writers) w.join();
    writing = false;
    reader.join();
    EXPECT_EQ(failed_saves, 0);
    EXPECT_EQ(bad_reads, 0) << "of " << reads << " reads";
    EXPECT_TRUE(is_whole_version(content(file)));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"state.json"});
}

TEST(SaveFile, ConcurrentSavesFromTwoProcessesLeaveOneWholeVersion) {
    kzo::testing::TempDir dir;
    fs::path file = dir.path() / "state.json";
    ASSERT_TRUE(save_file(file, version('A')));
    // Each side saves its own letters and checks every file it reads back.
    auto work = [&](char first) {
        int problems = 0;
        // Each side goes through 20 letters twice: 'a' to 't' in the child, 'A' to 'T' in the
        // parent.
        for (int i = 0; i < 40; ++i) {
            if (!save_file(file, version(static_cast<char>(first + i % 20)))) ++problems;
            // The file read back may be the other process's version, so this asks whether it is
            // whole and not whether it is the one just saved.
            if (!is_whole_version(content(file))) ++problems;
        }
        return problems;
    };
    // After the fork both processes hold the same value of the counter used in temporary names;
    // the process id in the name is what keeps their files apart.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running destructors or the remaining tests, so it does not
    // clean up the folder the parent is still using. Its findings travel back in the exit status.
    if (child == 0) ::_exit(work('a') == 0 ? 0 : 1);
    int parent_problems = work('A');
    int status = 0;
    // Waiting for the child comes before the final checks, because its temporary files could still
    // be in the folder until it ends.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child saw a failed save or a mixed file";
    EXPECT_EQ(parent_problems, 0);
    EXPECT_TRUE(is_whole_version(content(file)));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"state.json"});
}

// What stands at the name before a save: the save puts a regular file in its place and leaves whatever a
// link named as it was.
enum class AtName { LinkToFile, LinkChain, DanglingLink, Pipe };

TEST(SaveFile, WhatStandsAtTheNameIsReplacedAndNothingBehindALinkChanges) {
    const std::pair<AtName, const char*> cases[] = {{AtName::LinkToFile, "a link to a file"},
                                                    {AtName::LinkChain, "a chain of links"},
                                                    {AtName::DanglingLink, "a dangling link"},
                                                    {AtName::Pipe, "a named pipe"}};
    for (const auto& [at_name, label] : cases) {
        SCOPED_TRACE(label);
        kzo::testing::TempDir dir;
        fs::create_directory(dir.path() / "data");
        fs::create_directory(dir.path() / "outside");
        const fs::path outside = dir.path() / "outside" / "notes.txt";
        const fs::path name = dir.path() / "data" / "ipc.json";
        // For the dangling link the file is left out, so the link points to a name where nothing
        // exists.
        if (at_name != AtName::DanglingLink) {
            write(outside, "the user's notes");
            // 0644 differs from the 0600 expected of the new file, so a mode taken over from the
            // linked file would be noticed.
            ASSERT_EQ(::chmod(outside.c_str(), 0644), 0);
        }
        if (at_name == AtName::LinkChain) {
            fs::create_symlink(outside, dir.path() / "outside" / "hop");
            // A relative link is resolved from the folder that holds it, here "data", so the chain
            // runs from ipc.json to hop and on to notes.txt.
            fs::create_symlink("../outside/hop", name);
        } else if (at_name == AtName::Pipe) {
            // Opening a pipe for writing can block until a reader comes, so a save that opened the
            // name itself could hang here.
            ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
        } else {
            fs::create_symlink(outside, name);
        }
        ASSERT_TRUE(save_file(name, "{\"port\":1}"));
        // symlink_status looks at the name itself; a check that followed links would also accept a
        // link to a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
        EXPECT_EQ(content(name), "{\"port\":1}");
        EXPECT_EQ(mode_of(name), 0600u) << "a new file: the caller's mode, not the linked file's";
        if (at_name == AtName::DanglingLink) {
            EXPECT_FALSE(kzo::platform::path_present(outside)) << "nothing is made where the link pointed";
        } else if (at_name != AtName::Pipe) {
            EXPECT_EQ(content(outside), "the user's notes");
            EXPECT_EQ(mode_of(outside), 0644u);
        }
        // The link in the middle must survive as a link: the save replaces the first name and does
        // not walk along the chain.
        if (at_name == AtName::LinkChain) {
            EXPECT_TRUE(fs::is_symlink(dir.path() / "outside" / "hop"));
        }
        EXPECT_EQ(names_in(dir.path() / "data"), std::set<std::string>{"ipc.json"});
    }
}

TEST(SaveFile, TheTemporaryFileLiesBesideTheNameNotWhereALinkPoints) {
    kzo::testing::TempDir dir;
    fs::create_directory(dir.path() / "links");
    fs::create_directory(dir.path() / "store");
    write(dir.path() / "store" / "data.bin", "old");
    fs::create_symlink(dir.path() / "store" / "data.bin", dir.path() / "links" / "data.bin");
    SaveOptions options;
    fs::path seen_from, seen_to;
    // Notes both paths and then does the real rename, so the save completes and the place of the
    // temporary file can still be checked after it is gone.
    options.rename_steps.rename = [&](const fs::path& from, const fs::path& to) -> IoResult<void> {
        seen_from = from;
        seen_to = to;
        if (::rename(from.c_str(), to.c_str()) != 0) return kzo::platform::last_os_error();
        return {};
    };
    ASSERT_TRUE(save_file(dir.path() / "links" / "data.bin", "new", options));
    // A temporary file in the folder of the target is on the same file system in the usual case,
    // which a plain rename requires.
    EXPECT_EQ(seen_from.parent_path(), dir.path() / "links");
    EXPECT_TRUE(is_temp_file_name(seen_from.filename().string())) << seen_from;
    EXPECT_EQ(seen_to, dir.path() / "links" / "data.bin");
    EXPECT_EQ(content(dir.path() / "links" / "data.bin"), "new");
    EXPECT_EQ(content(dir.path() / "store" / "data.bin"), "old");
}

TEST(SaveFile, NeverReplacesAFolder) {
    kzo::testing::TempDir dir;
    fs::create_directory(dir.path() / "target");
    write(dir.path() / "target" / "inside", "kept");
    // Joining an empty name adds a trailing slash, so the second path has no file name of its own.
    // It must still be reported as a folder, and the text must show the path as it was given.
    for (fs::path given : {dir.path() / "target", dir.path() / "target" / ""}) {
        auto saved = save_file(given, "x");
        ASSERT_FALSE(saved) << given;
        EXPECT_EQ(saved.error().text,
                  "cannot save " + given.string() + ": " + os_error_text(EISDIR) + suffix());
        EXPECT_EQ(saved.error().kind, IoErrorKind::IsADirectory);
    }
    EXPECT_EQ(content(dir.path() / "target" / "inside"), "kept");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"target"});
}

TEST(SaveFile, PathsThatNameNoFile) {
    kzo::testing::TempDir dir;
    // None of these ends in a usable file name. "a/.." is refused by its form, although no "a" was
    // created, and the message has neither the "cannot save" opening nor the suffix.
    for (fs::path given : {fs::path("/"), dir.path() / "..", fs::path("a/.."), fs::path("."), fs::path("")}) {
        auto saved = save_file(given, "x");
        ASSERT_FALSE(saved) << given;
        EXPECT_EQ(saved.error().text, given.string() + ": not a file path");
        EXPECT_EQ(saved.error().kind, IoErrorKind::InvalidInput);
    }
}

TEST(SaveFile, AMissingFolderIsNamedWithoutTheSuffix) {
    kzo::testing::TempDir dir;
    fs::path file = dir.path() / "missing" / "x.json";
    auto saved = save_file(file, "x");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, "cannot save " + file.string() + ": the folder " +
                                      (dir.path() / "missing").string() + " does not exist (" +
                                      os_error_text(ENOENT) + ")");
    EXPECT_EQ(saved.error().kind, IoErrorKind::NotFound);
    EXPECT_EQ(saved.error().os_code, ENOENT);
    // A reason must be present because this sentence is the program's own and not the bare system
    // text.
    EXPECT_NE(saved.error().current_reason(), nullptr);

    // A folder that is there but takes no new file says so in the system's words, not as a missing folder.
    const fs::path refused = "/proc/kzo-save-" + std::to_string(::getpid()) + ".txt";
    // Creating a file in /proc fails with ENOENT although the folder exists. The error code alone
    // therefore cannot decide between the two texts; the save has to find out whether the folder
    // is really missing.
    auto in_proc = save_file(refused, "x");
    ASSERT_FALSE(in_proc);
    EXPECT_EQ(in_proc.error().text, "cannot save " + refused.string() + ": " + os_error_text(ENOENT));
    EXPECT_FALSE(fs::exists(refused));

    // Any other cause is given as it is: here a file stands where the folder should be.
    write(dir.path() / "file", "x");
    fs::path below = dir.path() / "file" / "x.json";
    auto not_dir = save_file(below, "x");
    ASSERT_FALSE(not_dir);
    EXPECT_EQ(not_dir.error().text, "cannot save " + below.string() + ": " + os_error_text(ENOTDIR));
    EXPECT_EQ(not_dir.error().kind, IoErrorKind::NotADirectory);
}

namespace {

// The error text of a save made as "nobody" ("" on success); none when the child could not switch user.
std::optional<std::string> save_as_nobody(const fs::path& file, std::string_view bytes) {
    // The child hands back just the text, so the comparisons run in the parent. An empty string
    // means the save worked, which stays distinct from having no value at all.
    return kzo::testing::run_as_nobody([&] {
        auto saved = save_file(file, bytes);
        return saved ? std::string() : saved.error().text;
    });
}

}  // namespace

TEST(SaveFile, AFolderThatIsNotWritable) {
    kzo::testing::TempDir dir;
    fs::path folder = dir.path() / "read-only";
    fs::create_directory(folder);
    write(folder / "existing.json", "old");
    fs::path fresh = folder / "new.json";
    // The file's own mode would not stop the save; replacing it fails because the temporary file
    // cannot be created in this folder.
    fs::path existing = folder / "existing.json";
    std::string why = " is not writable (" + os_error_text(EACCES) + ")";
    std::string fresh_text, existing_text;
    if (::geteuid() == 0) {
        // Root ignores the folder's mode; an unprivileged child shows the refusal. That child is not the
        // folder's owner, so it gets the rights of "others": let it enter and read, not write.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
        // 0555 lets others list and enter the folder but not create names in it.
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        ASSERT_EQ(::chmod((folder / "existing.json").c_str(), 0644), 0);
        auto fresh_result = save_as_nobody(fresh, "x");
        if (!fresh_result)
            GTEST_SKIP() << "running as root and cannot become an unprivileged user to test permissions";
        fresh_text = *fresh_result;
        // The fallback text matches no expected message, so a child that failed to run shows up as
        // a failed comparison.
        existing_text = save_as_nobody(existing, "x").value_or("(the child could not run)");
    } else {
        ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
        auto a = save_file(fresh, "x");
        auto b = save_file(existing, "x");
        fresh_text = a ? "" : a.error().text;
        existing_text = b ? "" : b.error().text;
    }
    // The two texts differ by the suffix: with no earlier file there is nothing to report as
    // unchanged.
    EXPECT_EQ(fresh_text, "cannot save " + fresh.string() + ": the folder " + folder.string() + why);
    EXPECT_EQ(existing_text,
              "cannot save " + existing.string() + ": the folder " + folder.string() + why + suffix());
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(content(existing), "old");
    EXPECT_EQ(names_in(folder), std::set<std::string>{"existing.json"});
}

TEST(SaveFile, ReplaceStepTextsByCause) {
    struct Case {
        int code;
        bool target_exists;
        std::string expected_middle;  // between "cannot save {path}: " and the suffix
    };
    // EACCES at this step is worded as a locked or read-only file, while the same code from
    // creating the temporary file is worded as a folder that is not writable. EBUSY keeps the
    // system's text even though it is retried like a lock.
    const Case cases[] = {
        {EACCES, true, "the file is locked or read-only (" + os_error_text(EACCES) + ")"},
        {EACCES, false, "the file is locked or read-only (" + os_error_text(EACCES) + ")"},
        {EXDEV, true,
         "the temporary file is on a different volume than the destination (" + os_error_text(EXDEV) + ")"},
        {ENOSPC, true, os_error_text(ENOSPC)},
        {EBUSY, false, os_error_text(EBUSY)},
    };
    for (const auto& c : cases) {
        kzo::testing::TempDir dir;
        fs::path file = dir.path() / "target.json";
        if (c.target_exists) write(file, "old");
        int attempts = 0;
        SaveOptions options;
        // By the time this is called the temporary file exists, so each refusal also tests that
        // the save removes it on the way out.
        options.rename_steps.rename = [&](const fs::path&, const fs::path&) -> IoResult<void> {
            ++attempts;
            return std::unexpected(IoError::from_errno(c.code));
        };
        // An empty wait lets the eight attempts run without the real delays.
        options.rename_steps.wait = [](std::chrono::milliseconds) {};
        auto saved = save_file(file, "new", options);
        ASSERT_FALSE(saved) << c.code;
        EXPECT_EQ(saved.error().text, "cannot save " + file.string() + ": " + c.expected_middle +
                                          (c.target_exists ? suffix() : std::string()));
        EXPECT_EQ(saved.error().os_code, c.code);
        // The sentence stays the program's own, so it is worded where it is shown.
        EXPECT_NE(saved.error().current_reason(), nullptr) << c.code;
        // EACCES and EBUSY count as locks and use up all eight attempts; EXDEV and ENOSPC end
        // after the first.
        EXPECT_EQ(attempts, (c.code == EACCES || c.code == EBUSY) ? 8 : 1) << c.code;
        EXPECT_EQ(content(file), c.target_exists ? "old" : "<unreadable>");
        EXPECT_FALSE(has_temp_file(dir.path())) << c.code;
    }
}

TEST(SaveFile, ATargetUnlockedDuringTheWaitsIsReplaced) {
    kzo::testing::TempDir dir;
    fs::path file = dir.path() / "target.json";
    write(file, "old");
    // Shared by the two replaced steps: the rename reads it and the wait clears it, which plays
    // another program letting go of the file.
    bool locked = true;
    int attempts = 0;
    SaveOptions options;
    options.rename_steps.rename = [&](const fs::path& from, const fs::path& to) -> IoResult<void> {
        ++attempts;
        if (locked) return std::unexpected(IoError::from_errno(EACCES));
        if (::rename(from.c_str(), to.c_str()) != 0) return kzo::platform::last_os_error();
        return {};
    };
    int waits = 0;
    // The other holder lets go during the third wait.
    options.rename_steps.wait = [&](std::chrono::milliseconds) {
        // Attempts 1 to 3 are refused, each followed by a wait. The third wait clears the flag, so
        // attempt 4 is the first to reach the real rename.
        if (++waits == 3) locked = false;
    };
    ASSERT_TRUE(save_file(file, "new", options));
    EXPECT_EQ(attempts, 4);
    EXPECT_EQ(content(file), "new");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"target.json"});
}

TEST(SaveFile, TakenTemporaryNamesAreSkippedUpToEight) {
    kzo::testing::TempDir dir;
    fs::path file = dir.path() / "t.json";
    // The counter is process-wide: learn where it stands, then block the names the next save will try.
    auto block_next = [&](int count) {
        // Asking for a name uses up one counter value, n, so the next save starts at n + 1. This
        // holds as long as nothing else in the process takes a name in between.
        std::string probe = temp_file_name("t.json");
        std::string prefix = ".t.json." + std::to_string(::getpid()) + "-";
        // stoull stops at the first character that is not a digit, which is the dot before the
        // ending.
        std::uint64_t n = std::stoull(probe.substr(prefix.size()));
        for (int i = 1; i <= count; ++i)
            write(dir.path() / (prefix + std::to_string(n + i) + ".plimb_tmp"), "taken");
    };
    // Blocks n + 1 to n + 7, which leaves n + 8 free for the eighth try.
    block_next(7);
    ASSERT_TRUE(save_file(file, "saved on the eighth name"));
    EXPECT_EQ(content(file), "saved on the eighth name");

    // Takes a new probe, because the save above has moved the counter on, and then blocks all
    // eight names the next save may try.
    block_next(8);
    auto saved = save_file(file, "no name left");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, dir.path().string() + ": could not create a temporary file");
    EXPECT_EQ(saved.error().kind, IoErrorKind::AlreadyExists);
    EXPECT_EQ(content(file), "saved on the eighth name");
    // Only the blockers the test made are there; the save removed nothing of theirs and added nothing.
    EXPECT_EQ(names_in(dir.path()).size(), 1u + 7u + 8u);
}
