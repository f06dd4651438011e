/*
 * Puts a link, pipe or folder at a name, runs a write over it in a child process and judges the
 * outcome by what lstat then finds there. A regular file counts as a replacement and must be
 * private; otherwise the odd thing must be unchanged and the write's text must report failure. The
 * outside file's text and mode are compared in both cases.
 */
#include "testing/odd_names.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "testing/in_child.hpp"

namespace kzo::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOutsideText = "the user's own notes";

struct stat lstat_of(const fs::path& path) {
    struct stat st {};
    // lstat looks at the link itself, not its target. Mode 0 on failure matches no S_IS test, so a
    // vanished name counts as neither replaced nor left.
    if (::lstat(path.c_str(), &st) != 0) st.st_mode = 0;
    return st;
}

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<gone>";
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool still_there(OddName odd, const fs::path& name, const fs::path& outside) {
    const mode_t mode = lstat_of(name).st_mode;
    if (odd == OddName::Link) {
        std::error_code ec;
        return S_ISLNK(mode) && fs::read_symlink(name, ec) == outside;
    }
    if (odd == OddName::Pipe) return S_ISFIFO(mode);
    return S_ISDIR(mode);
}

}  // namespace

std::string odd_name_label(OddName odd) {
    switch (odd) {
        case OddName::Link:
            return "a link to a file outside";
        case OddName::Pipe:
            return "a named pipe";
        case OddName::Folder:
            return "a folder";
    }
    return "?";
}

void expect_safe_write_over(OddName odd, const fs::path& root, const fs::path& name, const OwnWrite& write) {
    const fs::path outside = root / "outside" / "notes.txt";
    fs::create_directories(outside.parent_path());
    {
        std::ofstream out(outside, std::ios::binary | std::ios::trunc);
        out << kOutsideText;
    }
    // The mode a new file gets depends on the umask; setting it makes the later comparison with
    // 0644 exact.
    ASSERT_EQ(::chmod(outside.c_str(), 0644), 0);
    fs::create_directories(name.parent_path());
    if (odd == OddName::Link) fs::create_symlink(outside, name);
    if (odd == OddName::Pipe) {
        ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    }
    if (odd == OddName::Folder) fs::create_directory(name);

    // A write that waited on the pipe would never end (its other end is never opened): the child is
    // killed at the deadline instead.
    const ChildRun run = run_in_child(write);
    ASSERT_TRUE(run.finished) << "the write waited";
    EXPECT_EQ(text_of(outside), kOutsideText) << "written through the link";
    EXPECT_EQ(lstat_of(outside).st_mode & 07777, 0644u) << "the file outside changed its mode";
    const struct stat st = lstat_of(name);
    if (S_ISREG(st.st_mode)) {
        // No group or other bits may be set: 0600 passes, 0640 leaves 040 and fails.
        EXPECT_EQ(st.st_mode & 077, 0u) << "a file of the program's own is private";
    } else {
        EXPECT_TRUE(still_there(odd, name, outside)) << "neither replaced nor left as it was";
        EXPECT_TRUE(run.text.starts_with("failed: ")) << "a write that did not happen said: " << run.text;
    }
}

}  // namespace kzo::testing
