// Random listings for the Add torrent tree: paths of random parts (separators of both kinds, "." and
// "..", bidi controls, long and empty names, raw bytes), padding and sizes at random. Whatever they hold,
// the tree keeps its shape (parents before children, siblings in order, every real file in one file
// node, folder sizes the sums of their files), the shown rows and ticks stay inside it, and a random
// rename never leads out of the torrent's folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/core/view/torrents/add_torrent_rename.hpp"
#include "app/core/view/torrents/add_torrent_tree.hpp"
#include "testing/fuzz_input.hpp"

namespace kzo::app {
namespace {

std::string random_part(std::mt19937& rng) {
    static const std::vector<std::string> kParts = {
        "a", "B", "b", "é", "..", ".", "", "\u202e", "\u2066x\u2069", "CON", "name.mkv", " ", "ﬁ"};
    std::uniform_int_distribution<int> kind(0, 9);
    switch (kind(rng)) {
        case 0:
            return testing::random_input(rng, 12);
        case 1:
            return std::string(std::uniform_int_distribution<std::size_t>(1, 300)(rng), 'n');
        default:
            return kParts[std::uniform_int_distribution<std::size_t>(0, kParts.size() - 1)(rng)];
    }
}

std::string random_path(std::mt19937& rng) {
    std::string path;
    if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) path += "\\";
    const std::size_t parts = std::uniform_int_distribution<std::size_t>(0, 30)(rng);
    for (std::size_t i = 0; i < parts; ++i) {
        if (i > 0) path += std::uniform_int_distribution<int>(0, 1)(rng) ? "\\" : "/";
        path += random_part(rng);
    }
    return path;
}

TorrentListing random_listing(std::mt19937& rng) {
    TorrentListing l;
    l.name = random_part(rng);
    l.hash = std::string(40, 'a');
    const std::size_t files = std::uniform_int_distribution<std::size_t>(0, 40)(rng);
    for (std::size_t i = 0; i < files; ++i)
        l.files.push_back({random_path(rng), std::uniform_int_distribution<std::uint64_t>(0, 1u << 30)(rng),
                           std::uniform_int_distribution<int>(0, 7)(rng) == 0});
    return l;
}

// The nodes reachable from the root, each once, parents before children.
std::vector<std::size_t> reachable(const std::vector<TorrentTreeNode>& tree) {
    std::vector<std::size_t> order{0};
    for (std::size_t k = 0; k < order.size(); ++k)
        for (std::size_t child : tree[order[k]].children) order.push_back(child);
    return order;
}

void check_shape(const TorrentListing& l, const std::vector<TorrentTreeNode>& tree, bool create_folder) {
    ASSERT_FALSE(tree.empty());
    std::size_t real = 0;
    for (const ListingFile& f : l.files) real += f.padding ? 0 : 1;
    const std::vector<std::size_t> nodes = reachable(tree);
    ASSERT_EQ(std::set<std::size_t>(nodes.begin(), nodes.end()).size(), nodes.size()) << "a node twice";
    std::multiset<std::size_t> in_file_nodes;
    for (std::size_t at : nodes) {
        const TorrentTreeNode& node = tree[at];
        ASSERT_LT(node.file_index, std::max<std::size_t>(l.files.size(), 1));
        const std::uint64_t sum =
            std::accumulate(node.files.begin(), node.files.end(), std::uint64_t{0},
                            [&](std::uint64_t s, std::size_t f) { return s + l.files[f].size; });
        EXPECT_EQ(node.size, sum);
        for (std::size_t f : node.files) EXPECT_FALSE(l.files[f].padding) << "padding is in no node";
        if (node.is_file) {
            EXPECT_TRUE(node.children.empty());
            if (real > 1) {
                EXPECT_EQ(node.files, std::vector<std::size_t>{node.file_index});
            }
            in_file_nodes.insert(node.file_index);
            continue;
        }
        std::multiset<std::size_t> below;
        for (std::size_t i = 0; i < node.children.size(); ++i) {
            const std::size_t child = node.children[i];
            ASSERT_GT(child, at) << "children come after their parent";
            ASSERT_LT(child, tree.size());
            // A lone file in a sub-folder keeps its depth under the folder made the root.
            const std::size_t step = at == 0 && !create_folder && real > 1 ? 0 : 1;
            if (real > 1 || at != 0) {
                EXPECT_EQ(tree[child].depth, node.depth + step);
            } else {
                EXPECT_GE(tree[child].depth, 1u);
            }
            if (i > 0) {
                EXPECT_FALSE(compare_tree_nodes(tree[child], tree[node.children[i - 1]]));
            }
            below.insert(tree[child].files.begin(), tree[child].files.end());
        }
        // A folder holds exactly the files below it (a path of no parts stays at the root).
        if (at != 0) {
            EXPECT_EQ(below, std::multiset<std::size_t>(node.files.begin(), node.files.end()));
        }
    }
    for (std::size_t f : in_file_nodes) EXPECT_EQ(in_file_nodes.count(f), 1u) << "one node per file";
}

void check_rows_and_ticks(std::mt19937& rng, const TorrentListing& l,
                          const std::vector<TorrentTreeNode>& tree, bool create_folder) {
    std::vector<bool> open(tree.size());
    for (std::size_t i = 0; i < open.size(); ++i) open[i] = std::uniform_int_distribution<int>(0, 1)(rng);
    for (const bool folder_rename : {true, false}) {
        const std::vector<std::size_t> rows = visible_tree_rows(tree, open, create_folder, folder_rename);
        EXPECT_EQ(std::set<std::size_t>(rows.begin(), rows.end()).size(), rows.size());
        for (std::size_t row : rows) EXPECT_LT(row, tree.size());
    }
    const std::vector<std::size_t> all_open =
        visible_tree_rows(tree, std::vector<bool>(tree.size(), true), true, true);
    EXPECT_EQ(all_open.size(), reachable(tree).size()) << "every node shows when every folder is open";
    std::vector<bool> chosen(l.files.size());
    for (std::size_t i = 0; i < chosen.size(); ++i) chosen[i] = std::uniform_int_distribution<int>(0, 1)(rng);
    const std::vector<bool> before = chosen;
    const TorrentTreeNode& node = tree[std::uniform_int_distribution<std::size_t>(0, tree.size() - 1)(rng)];
    toggle_tree_check(node, chosen);
    if (!node.files.empty()) {
        EXPECT_NE(tree_check_state(node.files, chosen), TreeCheck::Some);
    }
    for (std::size_t i = 0; i < l.files.size(); ++i)
        if (l.files[i].padding) {
            EXPECT_EQ(chosen[i], before[i]) << "padding keeps its tick";
        }
}

void check_rename(std::mt19937& rng, const TorrentListing& l) {
    TorrentRename rename = rename_for_listing(l);
    rename.name = std::uniform_int_distribution<int>(0, 1)(rng) ? random_path(rng) : random_part(rng);
    rename.extension = random_part(rng);
    TorrentListing renamed = l;
    apply_rename(rename, renamed);
    // No step up comes in by a rename (a listed name or path holding one is the engine's to refuse).
    std::vector<std::string> listed = torrent_path_parts(l.name);
    if (rename.file)
        for (std::string& part : torrent_path_parts(l.files[*rename.file].path))
            listed.push_back(std::move(part));
    if (std::ranges::find(listed, "..") == listed.end()) {
        for (const std::string& part : torrent_path_parts(renamed.name))
            EXPECT_NE(part, "..") << renamed.name;
    }
    EXPECT_EQ(renamed.name.find_first_of("/\\"), rename.listed_name.find_first_of("/\\"))
        << "no separator comes in by a rename";
    // A name the check lets through is one plain name: no separator, no step up.
    if (!check_rename(rename)) {
        const std::string name = renamed_file_name(rename);
        EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << name;
        EXPECT_NE(name, "..");
        EXPECT_NE(name, ".");
        if (rename.file) {
            ASSERT_LT(*rename.file, renamed.files.size());
            EXPECT_EQ(renamed.files[*rename.file].path, rename.parent ? *rename.parent + "\\" + name : name);
        }
    }
}

TEST(TorrentTreeFuzz, RandomListingsKeepTheTreeWholeAndEveryRenameInsideTheFolder) {
    std::mt19937 rng(20261230);
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE(round);
        const TorrentListing l = random_listing(rng);
        for (const bool create_folder : {true, false}) {
            const std::vector<TorrentTreeNode> tree = build_torrent_tree(l, create_folder);
            check_shape(l, tree, create_folder);
            check_rows_and_ticks(rng, l, tree, create_folder);
        }
        check_rename(rng, l);
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
}  // namespace kzo::app
