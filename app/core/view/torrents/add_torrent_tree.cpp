/*
 * Turns a torrent's flat file listing into a vector of nodes and works out which rows show, which
 * are open and how each is checked. build_torrent_tree hangs the non-padding files below node 0,
 * sorts the siblings and then applies the root rules; the row and check functions work on the
 * finished nodes. Nodes refer to each other by position, so one that falls out of use is emptied,
 * not erased. Building and visible_tree_rows need the same create_folder, since it sets both the
 * depths and the first row.
 */
#include "app/core/view/torrents/add_torrent_tree.hpp"

#include <algorithm>
#include <utility>

#include "i18n/size_text.hpp"
#include "torrent/torrent_text.hpp"

namespace kzo::app {

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// Walks from the root to the file's node, making the nodes it lacks.
void add_file(std::vector<TorrentTreeNode>& tree, std::size_t index, const ListingFile& file) {
    // The root counts the file even when its path has no parts and so makes no node.
    tree[0].files.push_back(index);
    tree[0].size += file.size;
    const std::vector<std::string> parts = torrent_path_parts(file.path);
    std::size_t at = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const bool last = p + 1 == parts.size();
        // The vector's size means "not found" and is also the index a new node gets. The last part
        // skips the search, so two files with the same path get a node each.
        std::size_t next = tree.size();
        if (!last)
            for (std::size_t child : tree[at].children)
                if (!tree[child].is_file && tree[child].name == parts[p]) next = child;
        if (next == tree.size()) {
            TorrentTreeNode node;
            node.is_file = last;
            node.file_index = index;
            node.name = parts[p];
            node.depth = tree[at].depth + 1;
            tree.push_back(std::move(node));
            // Indexed afresh, because push_back may have moved the nodes.
            tree[at].children.push_back(next);
        }
        at = next;
        tree[at].files.push_back(index);
        tree[at].size += file.size;
    }
}

void apply_root_rules(std::vector<TorrentTreeNode>& tree, std::size_t real, bool create_folder) {
    if (real <= 1 && !tree[0].children.empty()) {
        const std::size_t child = tree[0].children.front();
        std::swap(tree[0], tree[child]);
        tree[0].depth = 0;
        // The old root now sits at its child's index and still lists that index, so it would be
        // its own child. Cleared, it stays as an unlinked node and the other indices hold.
        tree[child].children.clear();
        tree[child].files.clear();
        return;
    }
    if (create_folder) return;
    // Nodes after the first start at depth 1 or more, so this can't wrap below zero.
    for (std::size_t i = 1; i < tree.size(); ++i) tree[i].depth -= 1;
}

}  // namespace

std::vector<std::string> torrent_path_parts(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    if (!path.empty() && is_separator(path.front())) {
        parts.emplace_back("\\");
        while (i < path.size() && is_separator(path[i])) ++i;
    }
    while (i < path.size()) {
        std::size_t end = i;
        while (end < path.size() && !is_separator(path[end])) ++end;
        std::string_view part = path.substr(i, end - i);
        // "/a//./b" gives "\", "a" and "b", while "./a" keeps its first "." and gives "." and "a".
        if (!part.empty() && (part != "." || parts.empty())) parts.emplace_back(part);
        i = end + 1;
    }
    return parts;
}

bool compare_tree_nodes(const TorrentTreeNode& a, const TorrentTreeNode& b) {
    if (a.is_file != b.is_file) return !a.is_file;
    return torrent::fold_case(a.name) < torrent::fold_case(b.name);
}

std::vector<TorrentTreeNode> build_torrent_tree(const TorrentListing& listing, bool create_folder) {
    std::vector<TorrentTreeNode> tree(1);
    tree[0].name = listing.name;
    std::size_t real = 0;
    for (std::size_t i = 0; i < listing.files.size(); ++i) {
        if (listing.files[i].padding) continue;
        ++real;
        add_file(tree, i, listing.files[i]);
    }
    // Lower-cased once per node, not once per comparison.
    std::vector<std::string> keys;
    // keys[i] belongs to tree[i], so no node may change place before the sort is done.
    keys.reserve(tree.size());
    for (const TorrentTreeNode& node : tree) keys.push_back(torrent::fold_case(node.name));
    for (TorrentTreeNode& node : tree)
        std::ranges::stable_sort(node.children, [&](std::size_t a, std::size_t b) {
            if (tree[a].is_file != tree[b].is_file) return !tree[a].is_file;
            return keys[a] < keys[b];
        });
    apply_root_rules(tree, real, create_folder);
    return tree;
}

TreeCheck tree_check_state(const std::vector<std::size_t>& files, const std::vector<bool>& chosen) {
    std::size_t on = 0;
    for (std::size_t f : files)
        if (f < chosen.size() && chosen[f]) ++on;
    // Tested first, so that a node without files is None and not All.
    if (on == 0) return TreeCheck::None;
    return on == files.size() ? TreeCheck::All : TreeCheck::Some;
}

std::vector<bool> initial_expanded(const std::vector<TorrentTreeNode>& tree) {
    std::vector<bool> open;
    open.reserve(tree.size());
    for (const TorrentTreeNode& node : tree) open.push_back(node.depth < 2);
    return open;
}

std::vector<std::size_t> visible_tree_rows(const std::vector<TorrentTreeNode>& tree,
                                           const std::vector<bool>& expanded, bool create_folder,
                                           bool folder_rename) {
    std::vector<std::size_t> rows;
    if (tree.empty()) return rows;
    std::vector<std::size_t> stack;
    if (create_folder || !folder_rename)
        stack.push_back(0);
    else
        stack.assign(tree[0].children.rbegin(), tree[0].children.rend());
    while (!stack.empty()) {
        const std::size_t at = stack.back();
        stack.pop_back();
        if (at >= tree.size()) continue;
        rows.push_back(at);
        const TorrentTreeNode& node = tree[at];
        if (node.is_file || at >= expanded.size() || !expanded[at]) continue;
        // Pushed in reverse, so the first child is popped next and its whole subtree comes before
        // its sibling.
        stack.insert(stack.end(), node.children.rbegin(), node.children.rend());
    }
    return rows;
}

void toggle_tree_check(const TorrentTreeNode& node, std::vector<bool>& chosen) {
    // Decided before the first write: None and Some turn the files on, All turns them off.
    const bool to = tree_check_state(node.files, chosen) != TreeCheck::All;
    for (std::size_t f : node.files)
        if (f < chosen.size()) chosen[f] = to;
}

std::string size_text_wide(std::uint64_t bytes) {
    std::string text = i18n::format_size(bytes);
    std::string wide;
    for (char c : text) {
        wide += c;
        if (c == ' ') wide += ' ';
    }
    return wide;
}

}  // namespace kzo::app
