/*
 * Checks that an opened folder keeps working on the folder itself and not on whatever its path
 * leads to later. The fixture lays out "real", which gets opened, and "outside", which must stay
 * untouched, and can swap the first for a link to the second. The other tests cover which links
 * are refused on the way to a folder and which names are accepted inside it.
 */
#include "platform/files/opened_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "platform/files/fs_helpers.hpp"
#include "platform/files/tests/temp_folder.hpp"

namespace kzo::platform {
namespace {

namespace fs = std::filesystem;

class OpenedFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Links in the temporary path are resolved first; otherwise the strict opening could
        // refuse a link that the test did not make.
        root = fs::canonical(dir.path());
        fs::create_directories(root / "real");
        fs::create_directories(root / "outside");
    }
    // The folder's path made a link to "outside", the folder itself moved aside.
    void swap_for_link() {
        // A rename moves the name and not the folder, so a descriptor opened earlier still refers
        // to the same folder, now found at "aside".
        fs::rename(root / "real", root / "aside");
        fs::create_directory_symlink(root / "outside", root / "real");
    }
    static void touch(const fs::path& path) { std::ofstream(path) << "x"; }

    test_helpers::TempFolder dir{"kzo-opened-folder"};
    fs::path root;
};

TEST_F(OpenedFolderTest, MakesRenamesAndRemovesInTheFolderItOpenedAfterItsPathBecameALink) {
    struct Case {
        const char* what;
        bool without_links;
    };
    for (const Case c : {Case{"as its path leads", false}, Case{"without links", true}}) {
        SCOPED_TRACE(c.what);
        // The round before left the opened folder at "aside", where it would stand in the way of
        // the next rename.
        fs::remove_all(root / "real");
        fs::remove_all(root / "aside");
        fs::create_directories(root / "real");
        touch(root / "real" / "old.bin");
        auto folder = c.without_links ? OpenedFolder::open_without_links(root / "real", root / "real")
                                      : OpenedFolder::open(root / "real");
        ASSERT_TRUE(folder) << folder.error().text;
        swap_for_link();

        auto made = folder->open_file("new.part", O_WRONLY | O_CREAT);
        ASSERT_TRUE(made) << made.error().text;
        ::close(*made);
        EXPECT_TRUE(folder->rename_no_replace("new.part", "new.bin"));
        // new.bin exists since the line above, so this must fail and leave old.bin in place for
        // the removal that follows.
        EXPECT_FALSE(folder->rename_no_replace("old.bin", "new.bin"));
        EXPECT_TRUE(folder->remove_file("old.bin"));
        EXPECT_EQ(folder->type_of("new.bin"), fs::file_type::regular);
        // The path is the one given at opening, although by now it leads to "outside".
        EXPECT_EQ(folder->path(), root / "real");

        EXPECT_TRUE(path_present(root / "aside" / "new.bin"));
        EXPECT_FALSE(path_present(root / "aside" / "old.bin"));
        EXPECT_TRUE(fs::is_empty(root / "outside"));
        // Removes the link alone, not the folder it points to, which the next round needs again.
        fs::remove(root / "real");
    }
}

TEST_F(OpenedFolderTest, AWayWithoutLinksRefusesALinkAnywhereOnIt) {
    fs::create_directories(root / "real" / "sub");
    fs::create_directory_symlink(root / "real", root / "to-real");
    fs::create_directory_symlink(root / "real" / "sub", root / "real" / "to-sub");
    touch(root / "real" / "file");
    struct Case {
        fs::path path;
        bool opens;
    };
    const Case cases[] = {
        {root / "real" / "sub", true},     {root / "to-real", false},       {root / "to-real" / "sub", false},
        {root / "real" / "to-sub", false}, {root / "real" / "file", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        auto opened = OpenedFolder::open_without_links(c.path, c.path);
        EXPECT_EQ(opened.has_value(), c.opens);
        if (!opened) {
            // This holds for each refused row, the plain file included, so a true answer alone
            // does not prove that a link was met.
            EXPECT_TRUE(OpenedFolder::is_link_on_the_way(opened.error())) << opened.error().text;
        }
    }
    // A missing part is no link.
    auto missing = OpenedFolder::open_without_links(root / "none", root / "none");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(OpenedFolder::is_link_on_the_way(missing.error()));
    // Its subfolders are opened the same way; one opened as its path leads follows theirs.
    auto strict = OpenedFolder::open_without_links(root / "real", root / "real");
    ASSERT_TRUE(strict);
    EXPECT_FALSE(strict->folder("to-sub"));
    EXPECT_TRUE(strict->folder("sub"));
    auto plain = OpenedFolder::open(root / "real");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->folder("to-sub"));
}

TEST_F(OpenedFolderTest, TakesOnlyANameInTheFolderAndNeverFollowsALinkThere) {
    touch(root / "outside" / "theirs");
    fs::create_symlink(root / "outside" / "theirs", root / "real" / "link");
    auto folder = OpenedFolder::open(root / "real");
    ASSERT_TRUE(folder);
    // ".", ".." and "../outside/theirs" all exist, so what refuses them is the form of the name
    // and not a missing entry.
    for (const std::string name : {"", ".", "..", "../outside/theirs", "sub/x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(folder->open_file(name, O_RDONLY));
        EXPECT_FALSE(folder->remove_file(name));
        EXPECT_FALSE(folder->folder(name));
    }
    // Had the link been followed, O_TRUNC would have emptied the target; the read below still
    // finds its "x".
    EXPECT_FALSE(folder->open_file("link", O_WRONLY | O_TRUNC));
    EXPECT_EQ(folder->type_of("link"), fs::file_type::symlink);
    EXPECT_TRUE(folder->remove_file("link"));
    EXPECT_EQ(read_file(root / "outside" / "theirs").value_or(""), "x");
    EXPECT_EQ(folder->type_of("link"), fs::file_type::not_found);
}

}  // namespace
}  // namespace kzo::platform
