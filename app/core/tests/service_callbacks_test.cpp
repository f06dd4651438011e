/*
 * Exercises the helpers behind the program's service ports: taking in packages up to a limit,
 * reading link files up to a size, judging whether a name is free, removing files and reporting
 * what failed, and waking a headless loop. File cases run against real files in a temporary
 * folder, so the answers rest on what the system returns. Reports go to a recording face, whose
 * notices and repaints are then checked.
 */
#include "app/core/ports/service_callbacks.hpp"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "app/core/ports/core_ports.hpp"
#include "app/core/tests/fake_face.hpp"
#include "i18n/message_format.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

TEST(ClickNLoadPackages, TheTwentyFirstIsRefusedUntilTheListIsTaken) {
    PendingCnl pending;
    int frames = 0;
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(accept_cnl_package(pending, CnlPackage{"p" + std::to_string(i), {}, {}, {}, {}},
                                       [&] { ++frames; }));
    // The refused package calls no wake, so the count stays at 20 after 21 tries.
    EXPECT_FALSE(accept_cnl_package(pending, CnlPackage{"late", {}, {}, {}, {}}, [&] { ++frames; }));
    EXPECT_EQ(frames, 20);
    {
        std::lock_guard lock(pending.mutex);
        pending.packages.clear();
    }
    // An empty callback is allowed: the package is accepted with nobody to wake.
    EXPECT_TRUE(accept_cnl_package(pending, CnlPackage{"next", {}, {}, {}, {}}, {}));
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find_first_of(" \n", i);
        // The last word may have no separator after it: its end becomes the text's size, and `i =
        // end + 1` then ends the loop.
        if (end == std::string_view::npos) end = text.size();
        if (text.substr(i, 7) == "http://") out.emplace_back(text.substr(i, end - i));
        i = end + 1;
    }
    return out;
}

TEST(LinkFile, ExactlySixtyFourMebibytesIsReadAndOneMoreByteIsTooLarge) {
    kzo::testing::TempDir dir;
    fs::path file = dir.path() / "links.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << "http://a.test/1 ";
    }
    fs::resize_file(file, kMaxLinkFileBytes);
    auto read = read_link_file(file, words);
    ASSERT_TRUE(std::holds_alternative<LinkFileLinks>(read));
    EXPECT_EQ(std::get<LinkFileLinks>(read).links, std::vector<std::string>{"http://a.test/1"});
    fs::resize_file(file, kMaxLinkFileBytes + 1);
    read = read_link_file(file, words);
    ASSERT_TRUE(std::holds_alternative<LinkFileTooLarge>(read));
    EXPECT_EQ(std::get<LinkFileTooLarge>(read).bytes, kMaxLinkFileBytes + 1);
}

TEST(LinkFile, AStreamOfUnknownSizeStopsOneBytePastTheLimit) {
    kzo::testing::TempDir dir;
    fs::path fifo = dir.path() / "links.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a fifo waits for the other end, so the writer needs its own thread; on one thread
    // the test would hang.
    std::thread writer([&] {
        std::ofstream out(fifo, std::ios::binary);
        // Exactly one byte past the limit, so that the writer is done before the reader lets go.
        out << "http://a.test/1 ";
        const std::string block(1 << 20, ' ');
        for (std::uint64_t sent = 16; sent <= kMaxLinkFileBytes && out;) {
            // `sent` starts at 16, the length of the first text. After 63 full blocks it is
            // 66,060,304, so the last write is cut to 1,048,561 bytes and the total is 67,108,865.
            // Writing more could meet a closed reader, and SIGPIPE ends the process by default.
            const std::uint64_t n = std::min<std::uint64_t>(block.size(), kMaxLinkFileBytes + 1 - sent);
            out.write(block.data(), static_cast<std::streamsize>(n));
            sent += n;
        }
    });
    auto read = read_link_file(fifo, words);
    writer.join();
    ASSERT_TRUE(std::holds_alternative<LinkFileTooLarge>(read));
    // A fifo tells no size beforehand, so this figure is the bytes counted up to the stop.
    EXPECT_EQ(std::get<LinkFileTooLarge>(read).bytes, kMaxLinkFileBytes + 1);

    ASSERT_TRUE(platform::write_text_file(dir.path() / "small.txt", "http://a.test/1 http://b.test/2"));
    read = read_link_file(dir.path() / "small.txt", words);
    ASSERT_TRUE(std::holds_alternative<LinkFileLinks>(read));
    EXPECT_EQ(std::get<LinkFileLinks>(read).links,
              (std::vector<std::string>{"http://a.test/1", "http://b.test/2"}));
}

TEST(LinkFile, TheProgramsServicesFindTheLinksOfAnImportedFile) {
    kzo::testing::TempDir dir;
    ASSERT_TRUE(platform::write_text_file(
        dir.path() / "list.txt", "see https://a.test/1.zip and\nmagnet:?xt=urn:btih:abc, ftp://b.test/f\n"));
    ASSERT_TRUE(platform::write_text_file(dir.path() / "export.ef2",
                                          "<\r\nhttp://e.test/b.bin\r\nreferer: http://e.test/\r\n>\r\n"));
    // The port brings its own link finder instead of `words`: it takes other schemes too, and
    // leaves the comma after the magnet link out.
    SystemPort services;
    auto read = services.read_link_file(dir.path() / "list.txt");
    ASSERT_TRUE(std::holds_alternative<LinkFileLinks>(read));
    EXPECT_EQ(
        std::get<LinkFileLinks>(read).links,
        (std::vector<std::string>{"https://a.test/1.zip", "magnet:?xt=urn:btih:abc", "ftp://b.test/f"}));
    read = services.read_link_file(dir.path() / "export.ef2");
    ASSERT_TRUE(std::holds_alternative<LinkFileLinks>(read));
    EXPECT_EQ(std::get<LinkFileLinks>(read).links, std::vector<std::string>{"http://e.test/b.bin"});
}

TEST(LinkFile, InvalidBytesDoNotHideTheLinksAroundThem) {
    kzo::testing::TempDir dir;
    fs::path file = dir.path() / "links.txt";
    // 0xff and 0xfe never occur in valid UTF-8; reading must neither fail nor cut the text there.
    ASSERT_TRUE(platform::write_text_file(file, "http://a.test/1 \xff\xfe http://b.test/2\n"));
    auto read = read_link_file(file, words);
    ASSERT_TRUE(std::holds_alternative<LinkFileLinks>(read));
    EXPECT_EQ(std::get<LinkFileLinks>(read).links,
              (std::vector<std::string>{"http://a.test/1", "http://b.test/2"}));
    EXPECT_TRUE(std::holds_alternative<LinkFileFailed>(read_link_file(dir.path() / "missing", words)));
}

// Whether `path` is free as seen by a process that keeps its user's rights but no root overrides, so a
// folder without search permission refuses even when the tests run as root.
bool free_without_overrides(const fs::path& path) {
    // The rights are dropped in a forked child because the test process could not take them back
    // afterwards.
    const pid_t child = ::fork();
    if (child == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        // Version 3 of the interface takes two data blocks; both left at zero clear the effective,
        // permitted and inheritable sets.
        __user_cap_data_struct none[2]{};
        // `_exit` skips the exit handlers and buffer flushes copied from the parent. Code 1 means
        // free, 0 not free, and 2 keeps a failed drop apart from either answer.
        if (::syscall(SYS_capset, &header, none) != 0) ::_exit(2);
        ::_exit(name_is_free(path) ? 1 : 0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not drop the overrides";
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

TEST(NameIsFree, WhenThePathCannotBeLookedAtAndItsParentIsAFolder) {
    kzo::testing::TempDir dir;
    const fs::path d = dir.path();
    ASSERT_TRUE(platform::write_text_file(d / "taken.bin", ""));
    // This link and the next exist as entries, but following them fails: one has no target, the
    // other never ends.
    fs::create_symlink(d / "nowhere", d / "dangling");
    fs::create_symlink(d / "loop", d / "loop");
    fs::create_symlink(d / "taken.bin", d / "to-taken");
    fs::create_directory(d / "shut");
    fs::create_symlink(d / "shut", d / "to-shut");
    // Free takes two things: the look at the path fails, and its parent is a folder.
    // `no-such-folder/new.bin` and `taken.bin/inside` fail the look as well but lack the folder,
    // and a bare `new.bin` has an empty parent path.
    const struct {
        fs::path path;
        bool free;
    } cases[] = {
        {d / "new.bin", true},
        {d / "dangling", true},
        {d / "loop", true},
        {d / "shut" / "inside.bin", true},  // the folder refuses the look (searched below without rights)
        {d / "to-shut" / "inside.bin", true},
        {d / "taken.bin", false},
        {d / "to-taken", false},
        {d / "shut", false},
        {d / "no-such-folder" / "new.bin", false},
        {d / "taken.bin" / "inside", false},
        {d / "dangling" / "inside", false},
        {"new.bin", false},
    };
    ::chmod((d / "shut").c_str(), 0600);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(free_without_overrides(c.path), c.free);
    }
    ::chmod((d / "shut").c_str(), 0700);
}

// The system's refusal is kept with its kind and code, its words the system's; a file already gone is none.
TEST(DeletionFailures, ARemovalTheSystemRefusesKeepsItsCodeAndAGoneFileIsNoFailure) {
    kzo::testing::TempDir dir;
    const std::filesystem::path folder = dir.path() / "folder";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(platform::write_text_file(folder / "inside.bin", "x"));
    // A folder with something in it can't be removed, a refusal that holds for root too, unlike
    // one from permissions.
    const std::optional<platform::IoError> refused = remove_one_file(folder);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->os_code, ENOTEMPTY);
    EXPECT_EQ(refused->kind, platform::kind_from_errno(ENOTEMPTY));
    EXPECT_EQ(refused->text, std::generic_category().message(ENOTEMPTY));
    EXPECT_FALSE(remove_one_file(dir.path() / "gone.bin"));
    // Through its folder, as the deleter removes: the words end with the code.
    auto opened = platform::OpenedFolder::open(dir.path());
    ASSERT_TRUE(opened);
    const auto through = remove_one_file(FileToRemove{*opened, "folder", folder});
    ASSERT_TRUE(through);
    // The exact code is left open, as a removal by name within an open folder may be refused for
    // another reason. With code 21 the text would be "Is a directory (os error 21)".
    ASSERT_NE(through->os_code, 0);
    EXPECT_EQ(through->text, std::generic_category().message(through->os_code) + " (os error " +
                                 std::to_string(through->os_code) + ")");
    EXPECT_FALSE(remove_one_file(FileToRemove{*opened, "gone.bin", dir.path() / "gone.bin"}));
}

TEST(DeletionFailures, OneFailureIsOneSentence) {
    testing::RecordingFace face;
    report_deletion_failures(
        face, {{"/d/a.bin",
                platform::IoError::make(platform::IoErrorKind::PermissionDenied, "Permission denied")}});
    ASSERT_EQ(face.notices.size(), 1u);
    EXPECT_EQ(face.notices[0].title, "Delete");
    EXPECT_EQ(i18n::strip_isolates(face.notices[0].text.shown()),
              "/d/a.bin could not be deleted from the disk: Permission denied");
    EXPECT_EQ(face.repaints.load(), 1);
}

// A finished download known by its name is still told by its path: the name alone does not say which
// folder kept the file.
TEST(DeletionFailures, TheFailureIsToldByItsPathNotTheDownloadsName) {
    const platform::IoError refused =
        platform::IoError::make(platform::IoErrorKind::PermissionDenied, "refused");
    // U+2068 and U+2069 isolate the inserted path and reason, so their direction doesn't disturb a
    // right-to-left sentence around them.
    EXPECT_EQ(deletion_failures_text({{"/d/sub/a.bin", refused, "a.bin"}}),
              "\u2068/d/sub/a.bin\u2069 could not be deleted from the disk: \u2068refused\u2069");
}

TEST(DeletionFailures, ThreeFailuresNameTheFirstAndCountTheOthers) {
    const auto os = [](std::string text) {
        return platform::IoError::make(platform::IoErrorKind::Other, text);
    };
    // The first failure is spelled out and the other 3 - 1 = 2 are counted; the reason "gone" is
    // dropped.
    std::string text =
        deletion_failures_text({{"/d/a", os("busy")}, {"/d/b", os("busy")}, {"/d/c", os("gone")}});
    EXPECT_EQ(i18n::strip_isolates(text),
              "/d/a could not be deleted from the disk: busy\n2 more files could not be deleted either.");
    EXPECT_NE(text.find("\u2068/d/a\u2069"), std::string::npos);
    testing::RecordingFace face;
    // With nothing failed there is neither an empty notice nor a needless repaint.
    report_deletion_failures(face, {});
    EXPECT_TRUE(face.notices.empty());
    EXPECT_EQ(face.repaints.load(), 0);
}

TEST(HeadlessWake, EachCallSendsOneMessageAndAGoneLoopIsHarmless) {
    auto [sender, receiver] = platform::make_channel<std::monostate>();
    auto wake = wake_headless_loop(std::move(sender));
    wake();
    wake();
    EXPECT_EQ(receiver.drain().size(), 2u);
    // The wake can outlive its loop, so calling it with the receiver closed must do no harm.
    receiver.close();
    wake();
}

}  // namespace
}  // namespace kzo::app
