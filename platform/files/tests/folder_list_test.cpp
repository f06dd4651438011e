/*
 * Builds one temporary tree that holds a file, a folder, links and a pipe, then lists several
 * paths in and around it. Each row of the table gives either the exact names and kinds expected or
 * the kind of error. The listing is brought into a fixed order first, since the order in which a
 * file system hands out entries is not defined.
 */
#include "platform/files/folder_list.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <utility>

#include "platform/files/tests/temp_folder.hpp"

using namespace kzo::platform;
namespace fs = std::filesystem;

namespace {

using Listing = std::vector<std::pair<std::string, EntryKind>>;

// Pairs compare by name first and bytes compare as unsigned, so ".hidden" comes before "a.txt"; a
// new row of expected entries must be written in that order too.
Listing sorted(const std::vector<FolderEntry>& entries) {
    Listing out;
    for (const auto& e : entries) out.emplace_back(e.name, e.kind);
    std::sort(out.begin(), out.end());
    return out;
}

void make_file(const fs::path& p) {
    std::ofstream(p) << "x";
}

}  // namespace

TEST(ListFolder, ListsEachKindOfEntryAndTellsWhyAFolderCannotBeListed) {
    test_helpers::TempFolder temp("kzo-folder-list");
    const fs::path root = temp.path();
    // The bytes 0xFF and 0xFE occur in no valid UTF-8, so this name matches only if it comes back
    // byte for byte.
    const std::string odd = "odd\xff\xfe name\x01";
    fs::create_directory(root / "full");
    make_file(root / "full" / "a.txt");
    make_file(root / "full" / ".hidden");
    make_file(root / "full" / odd);
    fs::create_directory(root / "full" / "sub");
    make_file(root / "full" / "sub" / "inner.txt");  // not listed: one level only
    // The relative target is resolved from the link's own folder, so it leads to full/sub.
    fs::create_directory_symlink("sub", root / "full" / "to-sub");
    fs::create_symlink("nowhere", root / "full" / "dangling");
    ASSERT_EQ(::mkfifo((root / "full" / "pipe").c_str(), 0600), 0);
    fs::create_directory(root / "empty");
    make_file(root / "plain-file");

    struct Case {
        fs::path folder;
        std::optional<Listing> listed;  // none: an error of kind `error`
        IoErrorKind error = IoErrorKind::Other;
    };
    const Case cases[] = {
        {root / "full", Listing{{".hidden", EntryKind::File},
                                {"a.txt", EntryKind::File},
                                {"dangling", EntryKind::Link},
                                {odd, EntryKind::File},
                                {"pipe", EntryKind::Other},
                                {"sub", EntryKind::Folder},
                                {"to-sub", EntryKind::Link}}},
        {root / "full" / "to-sub",
         Listing{{"inner.txt", EntryKind::File}}},  // a link to a folder is followed
        {root / "empty", Listing{}},
        {root / "missing", std::nullopt, IoErrorKind::NotFound},
        {root / "plain-file", std::nullopt, IoErrorKind::NotADirectory},
        {root / "full" / "dangling", std::nullopt, IoErrorKind::NotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        auto listed = list_folder(c.folder);
        if (c.listed) {
            ASSERT_TRUE(listed) << listed.error().text;
            EXPECT_EQ(sorted(*listed), *c.listed);
        } else {
            ASSERT_FALSE(listed);
            EXPECT_EQ(listed.error().kind, c.error);
            EXPECT_NE(listed.error().os_code, 0);
        }
    }
}
