// The Add torrent file tree: its nodes and their order, the root rules, the rows shown for the open
// folders, the three-state ticks, and hostile names (bidi controls, 64 KiB names, 10,000 levels) that cost
// no crash and make no path outside the torrent.

#include "app/core/view/torrents/add_torrent_tree.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/view/torrents/add_torrent_rename.hpp"

namespace kzo::app {
namespace {

// The hash is the same 40 digits for each listing, so trees differ only by names, paths, sizes and
// padding flags.
TorrentListing listing(std::string name, std::vector<ListingFile> files) {
    TorrentListing l;
    l.name = std::move(name);
    l.hash = std::string(40, 'a');
    l.files = std::move(files);
    return l;
}

// Each shown row as its depth, a "/" for folders, and the name: "0 Show/", "1 ep1.mkv".
std::vector<std::string> shown(const std::vector<TorrentTreeNode>& tree, const std::vector<bool>& open,
                               bool create_folder, bool folder) {
    std::vector<std::string> rows;
    // The depth is the node's own, not one counted from the rows, so a skipped level shows, as in
    // "0 sub/" followed by "2 only.bin".
    for (std::size_t i : visible_tree_rows(tree, open, create_folder, folder))
        rows.push_back(std::to_string(tree[i].depth) + " " + tree[i].name + (tree[i].is_file ? "" : "/"));
    return rows;
}

// Its 100 bytes make a slip visible: a root size of 113 instead of 13 in the sizes test would mean
// padding was counted.
const ListingFile kPad{".pad\\0", 100, true};

TEST(TorrentTree, RowsFollowTheRootRulesAndTheOpenFolders) {
    const TorrentListing several = listing(
        "Show",
        {{"S1\\Extras\\deep\\x.txt", 1}, {"S1\\b.mkv", 20}, kPad, {"S1\\a.mkv", 10}, {"readme.txt", 3}});
    struct Case {
        const char* what;
        TorrentListing listing;
        bool create_folder;
        std::vector<std::string> rows;
    };
    // Folders start open at depths 0 and 1 and closed at depth 2. With the torrent's own folder,
    // Extras has depth 2 and hides deep; without it, Extras has depth 1, so deep shows as a closed
    // row. The lone only.bin keeps depth 2, the depth it has below the torrent's own folder,
    // although sub is shown as the root at 0.
    const std::vector<Case> cases = {
        {"one file and padding: the file alone at depth 0",
         listing("movie", {kPad, {"movie.mkv", 7}, kPad}),
         true,
         {"0 movie.mkv"}},
        {"one file without its own folder choice",
         listing("movie", {{"movie.mkv", 7}}),
         false,
         {"0 movie.mkv"}},
        {"the only file in a sub-folder: the folder is the root",
         listing("n", {{"sub\\only.bin", 1}}),
         true,
         {"0 sub/", "2 only.bin"}},
        {"its own folder: the root open, depth 2 closed",
         several,
         true,
         {"0 Show/", "1 S1/", "2 Extras/", "2 a.mkv", "2 b.mkv", "1 readme.txt"}},
        {"no folder of its own: no root row, the top level and the level below open",
         several,
         false,
         {"0 S1/", "1 Extras/", "2 deep/", "1 a.mkv", "1 b.mkv", "0 readme.txt"}},
    };
    for (const Case& c : cases) {
        const auto tree = build_torrent_tree(c.listing, c.create_folder);
        const bool folder = rename_for_listing(c.listing).folder;
        EXPECT_EQ(shown(tree, initial_expanded(tree), c.create_folder, folder), c.rows) << c.what;
    }
}

TEST(TorrentTree, TurningTheOwnFolderOnKeepsTheSameNodesOpen) {
    const TorrentListing l = listing("Show", {{"S1\\Extras\\x.txt", 1}, {"S1\\a.mkv", 2}});
    const auto without = build_torrent_tree(l, false);
    // The flags are indexed by node and made on the tree without the own folder, where Extras has
    // depth 1 and starts open. Used on the other tree they must still show x.txt, although Extras
    // now has depth 2, where fresh flags would close it. That holds only if both trees give a node
    // the same index.
    const std::vector<bool> open = initial_expanded(without);
    const auto with = build_torrent_tree(l, true);
    ASSERT_EQ(with.size(), without.size());
    EXPECT_EQ(shown(with, open, true, true),
              (std::vector<std::string>{"0 Show/", "1 S1/", "2 Extras/", "3 x.txt", "2 a.mkv"}));
}

TEST(TorrentTree, SiblingsGoFoldersFirstThenByLowerCasedNameAndCaseTwinsStayApart) {
    // "A" and "a" are equal once lower-cased, yet each must stay a folder of its own. The accented
    // folder comes before a.txt because folders go first whatever their names.
    const TorrentListing l =
        listing("t", {{"b.txt", 1}, {"A\\x", 1}, {"a.txt", 1}, {"a\\y", 1}, {"\u00c9t\u00e9\\z", 1}});
    const auto tree = build_torrent_tree(l, true);
    std::vector<std::string> names;
    for (std::size_t child : tree[0].children) names.push_back(tree[child].name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a", "\u00c9t\u00e9", "a.txt", "b.txt"}));
}

TEST(TorrentTree, FolderSizesAndFilesCountRealFilesOnly) {
    const TorrentListing l = listing("t", {{"d\\a", 5}, kPad, {"d\\b", 7}, {"c", 1}});
    const auto tree = build_torrent_tree(l, true);
    EXPECT_EQ(tree[0].size, 13u);
    // A node's files are indices into the whole listing, padding counted: the padding at 1 leaves
    // a gap, so the root holds 0, 2 and 3 (5 + 7 + 1 = 13 bytes) and d holds 0 and 2.
    EXPECT_EQ(tree[0].files, (std::vector<std::size_t>{0, 2, 3}));
    const TorrentTreeNode& d = tree[tree[0].children.front()];
    EXPECT_EQ(d.name, "d");
    EXPECT_EQ(d.size, 12u);
    EXPECT_EQ(d.files, (std::vector<std::size_t>{0, 2}));
}

TEST(TorrentTree, PathsSplitAsWindowsSplitsThem) {
    struct Case {
        const char* path;
        std::vector<std::string> parts;
    };
    // A run of separators splits once, but a leading one stays as a part of its own. A "." is kept
    // at the start and dropped further in. ".." is kept as a part, so whoever uses the parts has
    // to deal with it.
    const Case cases[] = {
        {"a/b\\c", {"a", "b", "c"}}, {"a//b\\\\c", {"a", "b", "c"}}, {"./a/./b", {".", "a", "b"}},
        {"\\a", {"\\", "a"}},        {"..\\x", {"..", "x"}},         {"", {}},
        {"C:\\x", {"C:", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(torrent_path_parts(c.path), c.parts) << c.path;
}

TEST(TorrentTree, AFolderTickGoesToAllThenToNoneAndLeavesPaddingAlone) {
    const TorrentListing l = listing("t", {{"d\\a", 1}, kPad, {"d\\b", 1}, {"c", 1}});
    const auto tree = build_torrent_tree(l, true);
    const TorrentTreeNode& d = tree[tree[0].children.front()];
    // Ticks go by listing index: d\a is on, the padding and d\b are off, c is on. The first toggle
    // finds d partly ticked and fills it, the second empties it; index 1 (padding) and index 3
    // (outside d) never change.
    std::vector<bool> chosen{true, false, false, true};
    EXPECT_EQ(tree_check_state(d.files, chosen), TreeCheck::Some);
    toggle_tree_check(d, chosen);
    EXPECT_EQ(chosen, (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(tree_check_state(d.files, chosen), TreeCheck::All);
    toggle_tree_check(d, chosen);
    EXPECT_EQ(chosen, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(tree_check_state(d.files, chosen), TreeCheck::None);
    // An empty list must not read as All merely because no file in it is unticked.
    EXPECT_EQ(tree_check_state({}, chosen), TreeCheck::None) << "a node without files";
}

TEST(TorrentTree, ClosingAFolderHidesItsRowsAndAClosedOneShowsNone) {
    const TorrentListing l = listing("t", {{"d\\e\\a", 1}, {"d\\b", 1}, {"c", 1}});
    const auto tree = build_torrent_tree(l, true);
    std::vector<bool> open(tree.size(), true);
    // The six nodes are t, d, e, a, b and c. Closing d hides e, a and b although e's own flag is
    // still set: a row needs every folder above it open.
    EXPECT_EQ(shown(tree, open, true, true).size(), 6u);
    open[tree[0].children.front()] = false;
    EXPECT_EQ(shown(tree, open, true, true), (std::vector<std::string>{"0 t/", "1 d/", "1 c"}));
    open[0] = false;
    EXPECT_EQ(shown(tree, open, true, true), (std::vector<std::string>{"0 t/"}));
}

// Hostile listings: the tree is built and walked without recursion, and the names it shows are the
// listing's parts; whatever they hold, a rename of them cannot lead out of the torrent's folder.
TEST(TorrentTree, HostileNamesAreBuiltWalkedAndNeverRenamedOutOfTheFolder) {
    // Each "d\" adds a folder inside the last one, so a walk that called itself per level would go
    // 10,000 calls deep.
    std::string deep;
    for (int i = 0; i < 10000; ++i) deep += "d\\";
    deep += "leaf.bin";
    const std::string huge(64 * 1024, 'n');
    const std::string bidi = "\u202egnp.exe\u2066\u2069\u200f";
    const std::vector<TorrentListing> listings = {
        listing("deep", {{deep, 1}, {"other", 1}}),
        listing(huge, {{huge + "\\" + huge, 1}, {huge, 2}}),
        listing(bidi, {{bidi + "\\" + bidi, 1}, {"x\\" + bidi, 1}}),
        listing("climb", {{"..\\..\\etc\\passwd", 1}, {"\\abs", 1}, {"C:\\win", 1}}),
        listing("", {{"", 1}, {"\\\\", 1}, {".", 1}}),
    };
    for (const TorrentListing& l : listings) {
        for (const bool create_folder : {true, false}) {
            const auto tree = build_torrent_tree(l, create_folder);
            const auto rows =
                visible_tree_rows(tree, std::vector<bool>(tree.size(), true), create_folder, true);
            EXPECT_FALSE(rows.empty());
            for (std::size_t i = 1; i < tree.size(); ++i)
                for (std::size_t child : tree[i].children) EXPECT_GT(child, i);
        }
        for (const std::string& typed : {std::string(".."), std::string("..\\.."), std::string("a/../b"),
                                         huge, bidi + "/x", std::string("CON"), std::string("\u0007")}) {
            TorrentRename rename = rename_for_listing(l);
            rename.name = typed;
            TorrentListing renamed = l;
            apply_rename(rename, renamed);
            for (const std::string& part : torrent_path_parts(renamed.name)) EXPECT_NE(part, "..");
            // Comparing where the first separator stands covers both kinds of listed name: with
            // none in it, both sides are npos, and any separator taken over from the typed text
            // would differ.
            EXPECT_EQ(renamed.name.find_first_of("/\\"), rename.listed_name.find_first_of("/\\"))
                << "no separator comes in by a rename";
        }
    }
    const auto tree = build_torrent_tree(listings[0], true);
    // The root, 10,000 "d" folders, leaf.bin and "other" make 10,003 nodes. The last one has depth
    // 1, so it is "other": nodes are stored in the order the listing brings them, not level by
    // level, which would put leaf.bin last.
    EXPECT_EQ(tree.size(), 10000u + 3u);
    EXPECT_EQ(tree.back().depth, 1u);
}

}  // namespace
}  // namespace kzo::app
