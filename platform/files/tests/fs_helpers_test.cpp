/*
 * Exercises the file helpers against real files, links, pipes and folders, most tests in a fresh
 * folder of their own. The fixture makes that folder, keeps its link-free path in `dir_` and
 * removes it afterwards, so tests share no files. Results are checked both through the value
 * returned and through what is then found on disk. The last test does its opening in a child
 * process, because a wrong answer there would be a wait without end.
 */
#include "platform/files/fs_helpers.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/files/regular_file.hpp"
#include "testing/in_child.hpp"

using namespace kzo::platform;
namespace fs = std::filesystem;

namespace {

// The platform tests cannot use the shared harness (it is built on this library), so they keep their own.
class FsHelpersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kzo-fs-helpers-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's, so it needs the string's own writable
        // buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // The temporary folder may itself be reached through a link; with that resolved here,
        // paths built from `dir_` can be compared directly with canonical results.
        dir_ = fs::canonical(pattern);
    }
    // GoogleTest calls this even when SetUp failed, with `dir_` still empty. The error code keeps
    // a failed removal from throwing.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Follows links, and masks off the file type: a folder's 040755 comes back as 0755, with the
    // setuid, setgid and sticky bits kept.
    static mode_t mode_of(const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    }
    fs::path dir_;
};

}  // namespace

TEST(SameTypedText, Table) {
    struct Case {
        std::string_view a, b;
        bool same;
    };
    // The second row's text is split into pieces because a hex escape takes in every hex digit
    // after it, and "\x83ABC" would be read as one number. In the last row '[' is 0x5B and '{' is
    // 0x7B, just the 0x20 apart that a capital is from its small letter, so a range check one too
    // wide would make them equal.
    const Case cases[] = {
        {"  Hello World \t", "hello world", true},
        {"\xE2\x80\x83"
         "ABC"
         "\xC2\xA0",
         "abc", true},  // em space and no-break space around
        {"abc", "abd", false},
        {"abc", "abc ", true},
        {"a bc", "ab c", false},                            // inner space is kept
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false},  // "Été" vs "été": no folding outside ASCII
        {"\xC3\xA9T\xC3\xA9", "\xC3\xA9t\xC3\xA9", true},   // the ASCII letter still folds
        {"", "   ", true},
        {"", "x", false},
        {"[", "{", false},  // 'Z'+1 is not a capital of '{'
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_typed_text(c.a, c.b), c.same)
            << ::testing::PrintToString(c.a) << " / " << ::testing::PrintToString(c.b);
}

TEST_F(FsHelpersTest, LenientCanonicalPathOfAnExistingFolderResolvesLinks) {
    fs::create_directory(dir_ / "real");
    fs::create_directory_symlink(dir_ / "real", dir_ / "link");
    EXPECT_EQ(lenient_canonical_path(dir_ / "link"), dir_ / "real");
    EXPECT_EQ(lenient_canonical_path(dir_ / "real" / ".." / "real"), dir_ / "real");
}

TEST_F(FsHelpersTest, LenientCanonicalPathAppendsTheMissingEndInOrder) {
    fs::create_directory(dir_ / "real");
    fs::create_directory_symlink(dir_ / "real", dir_ / "link");
    std::ofstream(dir_ / "file") << "x";
    struct Case {
        fs::path given, expected;
    };
    // The part that exists is resolved and the rest is put behind it: link/one/two becomes
    // real/one/two. A "." or a trailing separator in the missing part leaves no trace in the
    // result.
    const Case cases[] = {
        {dir_ / "link" / "one" / "two", dir_ / "real" / "one" / "two"},
        {dir_ / "link" / "one" / "two" / "", dir_ / "real" / "one" / "two"},
        {dir_ / "link" / "one" / "." / "two", dir_ / "real" / "one" / "two"},
        // A file cannot have children, so the resolution stops at it.
        {dir_ / "file" / "below", dir_ / "file" / "below"},
    };
    for (const auto& c : cases) EXPECT_EQ(lenient_canonical_path(c.given), c.expected) << c.given;
}

TEST_F(FsHelpersTest, LenientCanonicalPathOfARelativePathIntoNothingIsUnchanged) {
    // The process id and a random number make it unlikely that the working folder holds such a
    // name; the assertion below makes sure of it.
    fs::path name = "kzo-missing-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand());
    ASSERT_FALSE(fs::exists(name));
    fs::path given = name / "a" / "b";
    // Not even the first part exists, so there is nothing to resolve from and the path stays
    // relative.
    EXPECT_EQ(lenient_canonical_path(given), given);
    // "." exists, so from there on the path is made absolute.
    EXPECT_EQ(lenient_canonical_path(fs::path(".") / name / "a"), fs::canonical(".") / name / "a");
}

TEST_F(FsHelpersTest, WriteAndReadTextFile) {
    fs::path file = dir_ / "out.txt";
    ASSERT_TRUE(write_text_file(file, "first version, rather long"));
    // The length is given because the literal holds a zero byte, at which the string would
    // otherwise end: 5 + 1 + 5 = 11. Being shorter than the first text, it also shows leftovers if
    // the file was not cut.
    ASSERT_TRUE(write_text_file(file, std::string("short\0bytes", 11)));
    auto back = read_file(file);
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, std::string("short\0bytes", 11)) << "truncated, binary-safe";

    // One odd byte in the middle of a uniform text shows up a block that was lost, repeated or put
    // in the wrong place.
    std::string big(300000, 'q');
    big[123456] = 'z';
    ASSERT_TRUE(write_text_file(file, big));
    EXPECT_EQ(read_file(file).value_or(""), big);
    ASSERT_TRUE(write_text_file(file, ""));
    // The fallback differs from the expected text, so a failed read cannot pass for an empty file.
    EXPECT_EQ(read_file(file).value_or("not empty"), "");
}

TEST_F(FsHelpersTest, FileErrorsCarryTheSystemText) {
    auto missing = read_file(dir_ / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
    EXPECT_EQ(missing.error().text, os_error_text(ENOENT));
    EXPECT_EQ(missing.error().os_code, ENOENT);

    auto no_folder = write_text_file(dir_ / "none" / "x.txt", "x");
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(no_folder.error().kind, IoErrorKind::NotFound);

    auto folder = write_text_file(dir_, "x");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().kind, IoErrorKind::IsADirectory);
}

TEST_F(FsHelpersTest, CreatePrivateFolderMakesMissingParents0700AndLeavesOthersAlone) {
    fs::create_directory(dir_ / "existing");
    ::chmod((dir_ / "existing").c_str(), 0755);
    mode_t old_mask = ::umask(0);  // a permissive umask must not widen the new folders
    // The mask belongs to the whole process, so it is put back right after the call, before an
    // assertion can leave the test.
    auto made = create_private_folder(dir_ / "existing" / "a" / "b" / "c");
    ::umask(old_mask);
    ASSERT_TRUE(made) << made.error().text;
    EXPECT_EQ(mode_of(dir_ / "existing"), 0755u);
    for (const fs::path& p :
         {dir_ / "existing" / "a", dir_ / "existing" / "a" / "b", dir_ / "existing" / "a" / "b" / "c"})
        EXPECT_EQ(mode_of(p), 0700u) << p;

    // Already there (also through a link, and with a trailing separator): nothing to do.
    fs::create_directory_symlink(dir_ / "existing", dir_ / "link");
    EXPECT_TRUE(create_private_folder(dir_ / "existing" / "a"));
    EXPECT_TRUE(create_private_folder(dir_ / "link" / "a" / "b" / ""));
    EXPECT_EQ(mode_of(dir_ / "existing"), 0755u);
}

TEST_F(FsHelpersTest, CreatePrivateFolderFailsOnAFileInTheWay) {
    std::ofstream(dir_ / "file") << "x";
    // The file stands once at the end of the path and once in the middle; both must give the same
    // kind of error.
    for (const fs::path& p : {dir_ / "file", dir_ / "file" / "below"}) {
        auto made = create_private_folder(p);
        ASSERT_FALSE(made) << p;
        EXPECT_EQ(made.error().kind, IoErrorKind::NotADirectory) << p;
    }
    EXPECT_TRUE(fs::is_regular_file(dir_ / "file"));
}

TEST(WriteAll, WritesEverythingThroughAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A Linux pipe holds 65536 bytes by default, about a third of this, so without the thread that
    // reads alongside, the write would never return.
    std::string bytes(200000, 'p');
    std::string got;
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    });
    // More than a pipe holds, so the writes come back partial and must be continued.
    auto written = write_all(fds[1], bytes);
    ::close(fds[1]);
    // The write end has to be closed before this join: read returns 0, which ends the reader's
    // loop, only once no writer is left.
    reader.join();
    ::close(fds[0]);
    ASSERT_TRUE(written);
    EXPECT_EQ(got, bytes);

    // No open descriptor is ever -1, so the very first write fails and its code must reach the
    // caller.
    auto bad = write_all(-1, "x");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().os_code, EBADF);
}

TEST_F(FsHelpersTest, PresenceSizeAndQuietRemovalDoNotFollowLinks) {
    const fs::path file = dir_ / "file.bin";
    { std::ofstream(file, std::ios::binary) << "12345"; }
    const fs::path link = dir_ / "link.bin";
    const fs::path dangling = dir_ / "dangling.bin";
    fs::create_symlink(file, link);
    fs::create_symlink(dir_ / "nothing", dangling);
    fs::create_directory(dir_ / "folder");

    EXPECT_TRUE(path_present(file));
    EXPECT_TRUE(path_present(dangling));  // the link itself is there
    EXPECT_FALSE(path_present(dir_ / "nothing"));
    EXPECT_EQ(regular_file_size(file), 5u);
    // The link leads to a file of five bytes, yet it has no size here: the name itself must be a
    // regular file.
    EXPECT_EQ(regular_file_size(link), std::nullopt);
    EXPECT_EQ(regular_file_size(dir_ / "folder"), std::nullopt);
    EXPECT_EQ(regular_file_size(dir_ / "nothing"), std::nullopt);

    remove_quietly(link);
    EXPECT_FALSE(path_present(link));
    EXPECT_TRUE(fs::exists(file));     // the link went, not what it pointed at
    remove_quietly(dir_ / "nothing");  // nothing there: no error
    { std::ofstream(dir_ / "folder" / "inside") << "x"; }
    remove_quietly(dir_ / "folder");  // not empty: left alone, no error
    EXPECT_TRUE(fs::exists(dir_ / "folder" / "inside"));
}

TEST_F(FsHelpersTest, IsFolderFollowsLinks) {
    fs::create_directory(dir_ / "folder");
    { std::ofstream(dir_ / "file.bin") << "x"; }
    fs::create_directory_symlink(dir_ / "folder", dir_ / "to-folder");
    fs::create_symlink(dir_ / "file.bin", dir_ / "to-file");
    fs::create_symlink(dir_ / "nothing", dir_ / "dangling");
    // Both links to something other than a folder and the one to nothing give a plain false, with
    // no error to handle.
    const struct {
        const char* name;
        bool folder;
    } cases[] = {{"folder", true},   {"to-folder", true}, {"file.bin", false},
                 {"to-file", false}, {"dangling", false}, {"nothing", false}};
    for (const auto& c : cases) EXPECT_EQ(is_folder(dir_ / c.name), c.folder) << c.name;
    // An empty path does not stand for the working folder.
    EXPECT_FALSE(is_folder(""));
}

// What stands at the name of a log, a journal or a lock when the program opens it to append or to hold.
TEST_F(FsHelpersTest, AFileHeldOpenIsOnlyEverARegularFileOfItsOwn) {
    enum class AtName { Nothing, File, LinkToFile, DanglingLink, Pipe, Folder };
    struct Case {
        AtName at_name;
        const char* label;
        std::string refusal;  // empty: opened
    };
    // The refusals are compared word for word, so a change to these sentences in the code has to
    // be made here as well.
    const Case cases[] = {
        {AtName::Nothing, "nothing", ""},
        {AtName::File, "a file", ""},
        {AtName::LinkToFile, "a link to a file", "a symbolic link, not a file"},
        {AtName::DanglingLink, "a dangling link", "a symbolic link, not a file"},
        {AtName::Pipe, "a named pipe", "not a regular file but a named pipe"},
        {AtName::Folder, "a folder", "a folder, not a file"},
    };
    const fs::path outside = dir_ / "outside.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path name = dir_ / "kzo.log";
        remove_quietly(name);
        // The round before left this file in place, and with it still there the dangling link
        // would lead to a real file.
        remove_quietly(outside);
        if (c.at_name != AtName::DanglingLink) {
            ASSERT_TRUE(write_text_file(outside, "outside"));
        }
        if (c.at_name == AtName::File) {
            ASSERT_TRUE(write_text_file(name, "old\n"));
        }
        if (c.at_name == AtName::LinkToFile || c.at_name == AtName::DanglingLink)
            fs::create_symlink(outside, name);
        if (c.at_name == AtName::Pipe) {
            ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
        }
        if (c.at_name == AtName::Folder) fs::create_directory(name);
        // An open that waited on the pipe would hang: the child is killed at the deadline instead.
        const auto run = kzo::testing::run_in_child([&] {
            auto fd = open_own_file(name, O_WRONLY | O_APPEND | O_CREAT, 0600);
            // A failed expectation inside the child would not be counted in this process, so the
            // child only reports words and the checks are made after it has ended.
            if (!fd) return fd.error().text;
            // An open that must not wait uses O_NONBLOCK, and the flag stays on the descriptor
            // until it is cleared; left on, it would fail this check.
            const bool blocking = (::fcntl(*fd, F_GETFL) & O_NONBLOCK) == 0;
            const bool written = write_all(*fd, "line\n").has_value();
            ::close(*fd);
            return std::string(blocking && written ? "opened" : "opened without blocking writes");
        });
        ASSERT_TRUE(run.finished) << "the open waited";
        EXPECT_EQ(run.text, c.refusal.empty() ? "opened" : c.refusal);
        if (c.refusal.empty()) {
            // The old text must survive: "old\n" followed by the appended "line\n" gives
            // "old\nline\n".
            EXPECT_EQ(read_file(name).value_or(""), c.at_name == AtName::File ? "old\nline\n" : "line\n");
            // The mode passed to an open applies only to a file which that open creates, so the
            // permissions are checked in this case alone.
            if (c.at_name == AtName::Nothing) {
                EXPECT_EQ(mode_of(name), 0600u);
            }
        }
        if (c.at_name == AtName::DanglingLink) {
            EXPECT_FALSE(path_present(outside)) << "nothing is made where the link points";
        } else {
            // In the case of the link to a file this shows that the refused open neither cut nor
            // extended the target.
            EXPECT_EQ(read_file(outside).value_or(""), "outside");
        }
        if (c.at_name == AtName::Folder) fs::remove(name);
    }
}
