// The trash: the ".trashinfo" text, the home trash with its name rules, and a second volume (a small tmpfs)
// with its own trash folders, including one whose trash cannot be used.

#include "platform/desktop/trash.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/files/tests/temp_folder.hpp"
#include "testing/small_tmpfs.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next line can move or read it. An existing file is emptied first.
void write_file(const fs::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

// A missing file reads as "", just like an empty one, so the tests compare against text that is
// not empty.
std::string read_file(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The "Path=" line of an info file, decoded.
std::string info_path(const fs::path& info) {
    const std::string text = read_file(info);
    // `start` is the line break before "Path=", so the value begins 6 characters later. In "[Trash
    // Info]\nPath=/x\n" that break is at 12, the value at 18 and the next break at 20, which gives
    // a length of 20 - 12 - 6 = 2.
    const auto start = text.find("\nPath=");
    // The texts in angle brackets cannot be a path the tests expect, so a failed comparison shows
    // which step went wrong.
    if (start == std::string::npos) return "<no Path>";
    const auto end = text.find('\n', start + 1);
    return trash_info_path(text.substr(start + 6, end - start - 6)).value_or("<bad escape>");
}

// The encoding goes byte by byte, not by character: \xff\xfe, which is not valid UTF-8, becomes
// %FF%FE, and a two-byte é becomes %C3%A9. Slash, dash and dot stay as they are.
TEST(Trash, InfoTextEncodesEveryAwkwardByteAndDecodesBack) {
    struct Case {
        std::string path;
        const char* encoded;
    } cases[] = {
        {"/home/u/a b.txt", "/home/u/a%20b.txt"},
        {"/d/-rf", "/d/-rf"},
        {"/d/line\nbreak", "/d/line%0Abreak"},
        {"/d/100%", "/d/100%25"},
        {"/d/\"q\"'s", "/d/%22q%22%27s"},
        {std::string("/d/\xff\xfe"), "/d/%FF%FE"},
        {"/d/\xc3\xa9t\xc3\xa9", "/d/%C3%A9t%C3%A9"},
    };
    // 365 days after the epoch, which is 1 January 1971 in UTC.
    const std::time_t when = 86400 * 365;
    for (const auto& c : cases) {
        const std::string text = trash_info_text(c.path, when);
        EXPECT_TRUE(text.starts_with("[Trash Info]\nPath=" + std::string(c.encoded) + "\nDeletionDate="))
            << text;
        // The header, the path and the date end in one line break each, so 3; a raw break from
        // "line\nbreak" would make it 4.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "no line break from the name: " << text;
        EXPECT_EQ(trash_info_path(c.encoded), c.path);
    }
    const std::string date =
        trash_info_text("/x", when).substr(std::string("[Trash Info]\nPath=/x\n").size());
    // Just the length is compared, so the check holds whatever time zone the date is written in.
    ASSERT_EQ(date.size(), std::string("DeletionDate=1971-01-01T00:00:00\n").size()) << date;
    // An escape with no digits, with one digit, with digits that are not hexadecimal, and an
    // encoded NUL, which no path can contain.
    for (const char* bad : {"/a%", "/a%2", "/a%zz", "/a%00b"}) EXPECT_FALSE(trash_info_path(bad)) << bad;
}

TEST(Trash, HomeTrashTakesFilesFoldersAndLinksWithoutReplacingAnything) {
    test_helpers::TempFolder dir("kzo-trash");
    // Neither "data" nor "Trash" exists yet: the first move has to create the whole chain.
    const fs::path trash = dir.path() / "data" / "Trash";
    const fs::path downloads = dir.path() / "downloads";
    fs::create_directories(downloads / "folder" / "inner");
    const TrashOptions options{trash};

    write_file(downloads / "a b.zip", "first");
    const TrashResult first = move_to_trash(downloads / "a b.zip", options);
    ASSERT_EQ(first.outcome, TrashOutcome::Trashed) << first.reason;
    EXPECT_FALSE(fs::exists(downloads / "a b.zip"));
    EXPECT_EQ(first.trashed_as, trash / "files" / "a b.zip");
    EXPECT_EQ(read_file(first.trashed_as), "first");
    EXPECT_EQ(info_path(trash / "info" / "a b.zip.trashinfo"), (downloads / "a b.zip").string());
    struct stat st {};
    ASSERT_EQ(::stat(trash.c_str(), &st), 0);
    // The mask leaves the permission bits alone; the new trash must be open to its owner and
    // nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The same name again, then once more with a leftover in "files" that has no info file.
    write_file(downloads / "a b.zip", "second");
    // With "a b.zip" and "a b.zip.2" taken, the third move comes to ".3". Its info name is free
    // but its place in "files" is not, so the move must give that number up and go on to ".4".
    write_file(trash / "files" / "a b.zip.3", "leftover");
    const TrashResult second = move_to_trash(downloads / "a b.zip", options);
    ASSERT_EQ(second.outcome, TrashOutcome::Trashed) << second.reason;
    // The number comes after the whole name, extension included, and starts at 2.
    EXPECT_EQ(second.trashed_as, trash / "files" / "a b.zip.2");
    write_file(downloads / "a b.zip", "third");
    const TrashResult third = move_to_trash(downloads / "a b.zip", options);
    ASSERT_EQ(third.outcome, TrashOutcome::Trashed) << third.reason;
    EXPECT_EQ(third.trashed_as, trash / "files" / "a b.zip.4");
    EXPECT_EQ(read_file(trash / "files" / "a b.zip.3"), "leftover");
    EXPECT_FALSE(fs::exists(trash / "info" / "a b.zip.3.trashinfo")) << "a failed claim leaves no info file";
    EXPECT_EQ(read_file(first.trashed_as), "first");

    // A folder goes whole; a link goes itself, its target stays.
    write_file(downloads / "folder" / "inner" / "x", "x");
    ASSERT_EQ(move_to_trash(downloads / "folder", options).outcome, TrashOutcome::Trashed);
    EXPECT_EQ(read_file(trash / "files" / "folder" / "inner" / "x"), "x");
    write_file(downloads / "target", "kept");
    fs::create_symlink(downloads / "target", downloads / "-link");
    const TrashResult link = move_to_trash(downloads / "-link", options);
    ASSERT_EQ(link.outcome, TrashOutcome::Trashed) << link.reason;
    // is_symlink looks at the entry itself, so this fails if the link's target had been moved or
    // copied in its place.
    EXPECT_TRUE(fs::is_symlink(link.trashed_as));
    EXPECT_EQ(read_file(downloads / "target"), "kept");

    EXPECT_EQ(move_to_trash(downloads / "never there", options).outcome, TrashOutcome::Missing);
    // "target" is a regular file, so a path below it cannot exist; that counts as missing, like a
    // name that is not there.
    EXPECT_EQ(move_to_trash(downloads / "target" / "under a file", options).outcome, TrashOutcome::Missing);
}

TEST(Trash, OtherVolumeUsesItsOwnTrashAndKeepsTheFileWhenItHasNone) {
    testing::SmallTmpfs volume(4 << 20);
    KZO_SKIP_UNLESS_MOUNTED(volume);
    test_helpers::TempFolder dir("kzo-trash");
    // The home trash lies outside the tmpfs, so a move into it would cross file systems.
    const TrashOptions options{dir.path() / "Trash"};
    const fs::path top = volume.path();
    const std::string uid = std::to_string(::getuid());
    fs::create_directories(top / "sub");

    struct Case {
        const char* label;
        std::function<void()> prepare;
        std::optional<fs::path> trash;  // none: kept
    } cases[] = {
        {"no trash yet", [] {}, top / (".Trash-" + uid)},
        {"a shared sticky .Trash",
         [&] {
             // The umask can take bits from a newly created folder, so chmod sets the exact mode:
             // 01777 is write access for everyone plus the sticky bit.
             fs::create_directory(top / ".Trash");
             ::chmod((top / ".Trash").c_str(), 01777);
         },
         top / ".Trash" / uid},
        {"a .Trash without the sticky bit",
         [&] {
             // The same folder as in the case before except for the sticky bit, so that bit alone
             // decides between ".Trash/<uid>" and ".Trash-<uid>".
             fs::create_directory(top / ".Trash");
             ::chmod((top / ".Trash").c_str(), 0777);
         },
         top / (".Trash-" + uid)},
        {"a .Trash that is a link",
         [&] {
             // The link's target has the right mode, so being a link is the one reason to pass
             // ".Trash" over.
             fs::create_directory(top / "elsewhere");
             ::chmod((top / "elsewhere").c_str(), 01777);
             fs::create_directory_symlink(top / "elsewhere", top / ".Trash");
         },
         top / (".Trash-" + uid)},
        {"no usable trash", [&] { write_file(top / (".Trash-" + uid), "in the way"); }, std::nullopt},
    };
    for (const auto& c : cases) {
        // What an earlier case left, such as its ".Trash-<uid>", would change the choice in the
        // next one. For a link, remove_all removes the link and not its target.
        for (const auto& entry : fs::directory_iterator(top)) {
            if (entry.path().filename() != "sub") fs::remove_all(entry.path());
        }
        c.prepare();
        write_file(top / "sub" / "file.bin", "payload");
        const TrashResult result = move_to_trash(top / "sub" / "file.bin", options);
        // In this case a plain file holds the name ".Trash-<uid>", so no folder can be made there.
        // The file must stay where it was, and the caller must get a reason.
        if (!c.trash) {
            EXPECT_EQ(result.outcome, TrashOutcome::Kept) << c.label;
            EXPECT_FALSE(result.reason.empty()) << c.label;
            EXPECT_EQ(read_file(top / "sub" / "file.bin"), "payload") << c.label << ": never deleted instead";
            continue;
        }
        ASSERT_EQ(result.outcome, TrashOutcome::Trashed) << c.label << ": " << result.reason;
        EXPECT_EQ(result.trashed_as, *c.trash / "files" / "file.bin") << c.label;
        EXPECT_EQ(read_file(result.trashed_as), "payload") << c.label;
        // The home trash records the absolute path, a volume's trash the path below the volume's
        // top, which stays right when the volume is mounted elsewhere.
        EXPECT_EQ(info_path(*c.trash / "info" / "file.bin.trashinfo"), "sub/file.bin")
            << c.label << ": relative to the volume's top";
        EXPECT_FALSE(fs::exists(options.home_trash->parent_path() / "Trash" / "files")) << c.label;
    }
    EXPECT_FALSE(fs::exists(top / "elsewhere" / uid)) << "a linked .Trash is never followed";
}

}  // namespace
}  // namespace kzo::platform
