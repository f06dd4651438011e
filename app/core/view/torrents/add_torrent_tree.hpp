#pragma once
// The Add torrent window's file tree, apart from its drawing: the listing's real files grouped into their
// folders (one flat list of nodes linked by index, parents before children, siblings folders first and by
// lower-cased name), the root rules that decide which node is shown first, the check state a node's files
// give it, the rows shown for the open folders (an explicit stack, no recursion) and the toggles of a frame.
// Pure functions on the window thread; hostile names cost time linear in their size and never fail.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/torrents/torrent_records.hpp"

namespace kzo::app {

struct TorrentTreeNode {
    bool is_file = false;
    std::size_t file_index = 0;  // the file it shows; for a folder, the first file that made it
    std::string name;
    std::vector<std::size_t> children;  // node indices in display order
    std::vector<std::size_t> files;     // listing indices of the real files at or below it
    std::size_t depth = 0;
    std::uint64_t size = 0;
    bool operator==(const TorrentTreeNode&) const = default;
};

enum class TreeCheck : std::uint8_t { None, Some, All };

// A path's parts as a Windows path splits ("/" and "\" both separate): a leading separator is a part "\",
// empty parts and "." parts after the first go.
std::vector<std::string> torrent_path_parts(std::string_view path);
std::vector<TorrentTreeNode> build_torrent_tree(const TorrentListing& listing, bool create_folder);
// Whether `a` goes before `b` among siblings: folders first, then names lower-cased as bytes.
bool compare_tree_nodes(const TorrentTreeNode& a, const TorrentTreeNode& b);
TreeCheck tree_check_state(const std::vector<std::size_t>& files, const std::vector<bool>& chosen);
// The flags a new listing's tree opens with: nodes of depth 0 and 1 open.
std::vector<bool> initial_expanded(const std::vector<TorrentTreeNode>& tree);
// The shown rows as node indices: the root alone first when it is shown (`create_folder`, or a torrent that
// is no folder), else its children; open folders' children follow them.
std::vector<std::size_t> visible_tree_rows(const std::vector<TorrentTreeNode>& tree,
                                           const std::vector<bool>& expanded, bool create_folder,
                                           bool folder_rename);
// A node's files all chosen when not all were, else none of them; padding files are in no node.
void toggle_tree_check(const TorrentTreeNode& node, std::vector<bool>& chosen);
// "1.5  MiB": the size text with every space doubled.
std::string size_text_wide(std::uint64_t bytes);

}  // namespace kzo::app
