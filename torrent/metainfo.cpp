#include "torrent/metainfo.hpp"

#include <libtorrent/bdecode.hpp>
#include <libtorrent/hasher.hpp>

#include "platform/text.hpp"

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
    if (auto attr = string_of(entry, "attr")) file.padding = attr->find('p') != std::string::npos;
    return file;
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
    if (auto pieces = string_of(info, "pieces")) out.pieces = std::move(*pieces);
    return out;
}

std::string info_hash_of(const Metainfo& info) {
    lt::hasher hash(info.info_section.data(), static_cast<int>(info.info_section.size()));
    const lt::sha1_hash digest = hash.final();
    return platform::lower_hex({digest.data(), digest.size()});
}

}  // namespace kzo::torrent
