#include "torrent/metainfo.hpp"

#include <libtorrent/bdecode.hpp>
#include <libtorrent/hasher.hpp>

#include "platform/text/text.hpp"
#include "torrent/bencode_scan.hpp"

namespace kzo::torrent {

namespace {

using Node = lt::bdecode_node;

std::optional<std::string> string_of(const Node& dict, lt::string_view key) {
    Node value = dict.dict_find(key);
    if (value.type() != Node::string_t) return std::nullopt;
    return std::string(value.string_value());
}

std::optional<std::vector<std::string>> strings_of(const Node& list) {
    if (list.type() != Node::list_t) return std::nullopt;
    std::vector<std::string> out;
    for (int i = 0; i < list.list_size(); ++i) {
        Node item = list.list_at(i);
        if (item.type() != Node::string_t) return std::nullopt;
        out.emplace_back(item.string_value());
    }
    return out;
}

std::optional<MetaFile> file_of(const Node& entry) {
    if (entry.type() != Node::dict_t) return std::nullopt;
    Node length = entry.dict_find("length");
    if (length.type() != Node::int_t || length.int_value() < 0) return std::nullopt;
    MetaFile file;
    file.length = static_cast<std::uint64_t>(length.int_value());
    auto path = strings_of(entry.dict_find("path"));
    if (!path) return std::nullopt;
    file.path = std::move(*path);
    if (Node utf8 = entry.dict_find("path.utf-8"); utf8.type() == Node::list_t)
        file.path_utf8 = strings_of(utf8);
    if (auto attr = string_of(entry, "attr")) {
        file.padding = attr->find('p') != std::string::npos;
        // A link holds no bytes of the torrent, whatever length it states: the engine lays it out empty, and
        // it is made as an empty file (never as a link; its target is not read).
        if (attr->find('l') != std::string::npos) file.length = 0;
    }
    return file;
}

// Folders of a "file tree" may nest this deep.
constexpr int kMaxTreeDepth = 100;

// One "file tree" entry after another in the tree's order, each file followed by the padding up to the next
// piece boundary, as the engine lays a torrent of version 2 out; false when the tree is malformed.
bool tree_files(const Node& tree, std::uint64_t piece_length, std::vector<std::string>& path,
                std::vector<MetaFile>& out) {
    if (tree.type() != Node::dict_t || tree.dict_size() == 0 || path.size() > kMaxTreeDepth) return false;
    for (int i = 0; i < tree.dict_size(); ++i) {
        auto [key, value] = tree.dict_at(i);
        if (value.type() != Node::dict_t) return false;
        if (key.empty()) return false;  // a file's own entry stands only inside its name
        path.emplace_back(key);
        Node leaf = value.dict_find_dict("");
        if (leaf) {
            Node length = leaf.dict_find("length");
            if (value.dict_size() != 1 || length.type() != Node::int_t || length.int_value() < 0)
                return false;
            MetaFile file;
            file.path = path;
            file.length = static_cast<std::uint64_t>(length.int_value());
            if (auto root = string_of(leaf, "pieces root")) file.pieces_root = std::move(*root);
            if (auto attr = string_of(leaf, "attr")) file.padding = attr->find('p') != std::string::npos;
            out.push_back(std::move(file));
            const std::uint64_t tail = piece_length ? out.back().length % piece_length : 0;
            if (tail != 0) {
                MetaFile pad;
                pad.length = piece_length - tail;
                pad.path = {".pad", std::to_string(pad.length)};
                pad.padding = true;
                out.push_back(std::move(pad));
            }
        } else if (!tree_files(value, piece_length, path, out)) {
            return false;
        }
        path.pop_back();
    }
    return true;
}

// A torrent of version 2 only: its files from the "file tree", a single file when the tree holds one file.
bool read_file_tree(const Node& info, Metainfo& out) {
    std::vector<std::string> path;
    std::vector<MetaFile> files;
    if (!tree_files(info.dict_find("file tree"), out.piece_length, path, files)) return false;
    out.files = std::move(files);
    return true;
}

}  // namespace

const std::vector<std::string>& MetaFile::parts() const {
    return path_utf8 && !path_utf8->empty() ? *path_utf8 : path;
}

std::optional<std::string_view> Metainfo::chosen_name() const {
    if (name_utf8 && !name_utf8->empty()) return *name_utf8;
    if (name) return *name;
    return std::nullopt;
}

std::string Metainfo::single_part() const {
    auto chosen = chosen_name();
    return chosen ? std::string(*chosen) : std::string("torrent-content");
}

TorrentResult<Metainfo> decode_metainfo(std::string_view bytes) {
    lt::error_code ec;
    Node top = lt::bdecode({bytes.data(), static_cast<std::ptrdiff_t>(bytes.size())}, ec);
    if (ec || top.type() != Node::dict_t) return std::unexpected(NotATorrent{});
    Node info = top.dict_find("info");
    if (info.type() != Node::dict_t) return std::unexpected(NotATorrent{});
    Metainfo out;
    out.info_section.assign(info.data_section().data(), static_cast<std::size_t>(info.data_section().size()));
    // The info hash is taken over these bytes as they stand: bytes that other programs would write
    // differently name another torrent for them.
    if (auto fault = noncanonical_bencode(out.info_section))
        return std::unexpected(NotATorrent{std::move(*fault)});
    out.name = string_of(info, "name");
    out.name_utf8 = string_of(info, "name.utf-8");
    if (Node length = info.dict_find("length"); length) {
        if (length.type() != Node::int_t || length.int_value() < 0) return std::unexpected(NotATorrent{});
        out.single_length = static_cast<std::uint64_t>(length.int_value());
    }
    if (Node files = info.dict_find("files"); files) {
        if (files.type() != Node::list_t) return std::unexpected(NotATorrent{});
        out.files.emplace();
        for (int i = 0; i < files.list_size(); ++i) {
            auto file = file_of(files.list_at(i));
            if (!file) return std::unexpected(NotATorrent{});
            out.files->push_back(std::move(*file));
        }
    }
    if (Node piece_length = info.dict_find("piece length"); piece_length) {
        if (piece_length.type() != Node::int_t || piece_length.int_value() < 0)
            return std::unexpected(NotATorrent{});
        out.piece_length = static_cast<std::uint64_t>(piece_length.int_value());
    }
    auto pieces = string_of(info, "pieces");
    if (pieces) out.pieces = std::move(*pieces);
    Node version = info.dict_find("meta version");
    out.v2 = version.type() == Node::int_t && version.int_value() == 2 &&
             info.dict_find("file tree").type() == Node::dict_t;
    out.v1 = pieces.has_value() || !out.v2;
    if (!out.v1 && (out.single_length || out.files || !read_file_tree(info, out)))
        return std::unexpected(NotATorrent{});
    return out;
}

std::string info_hash_of(const Metainfo& info) {
    if (!info.v1) return info_hash_v2_of(info)->substr(0, 40);
    lt::hasher hash(info.info_section.data(), static_cast<int>(info.info_section.size()));
    const lt::sha1_hash digest = hash.final();
    return platform::lower_hex({digest.data(), digest.size()});
}

std::optional<std::string> info_hash_v2_of(const Metainfo& info) {
    if (!info.v2) return std::nullopt;
    lt::hasher256 hash(info.info_section.data(), static_cast<int>(info.info_section.size()));
    const lt::sha256_hash digest = hash.final();
    return platform::lower_hex({digest.data(), digest.size()});
}

}  // namespace kzo::torrent
