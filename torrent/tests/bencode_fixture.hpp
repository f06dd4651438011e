#pragma once
// Builds small .torrent files byte for byte, so a test shows exactly what the reader is given.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kzo::torrent::testing {

inline std::string bstr(std::string_view s) {
    return std::to_string(s.size()) + ":" + std::string(s);
}
inline std::string bint(std::int64_t v) {
    return "i" + std::to_string(v) + "e";
}
inline std::string blist(const std::vector<std::string>& encoded_items) {
    std::string out = "l";
    for (const std::string& item : encoded_items) out += item;
    return out + "e";
}
inline std::string bstrings(const std::vector<std::string>& texts) {
    std::vector<std::string> items;
    for (const std::string& t : texts) items.push_back(bstr(t));
    return blist(items);
}
// Entries in the order given (a real torrent sorts them; the readers must not need it).
inline std::string bdict(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string out = "d";
    for (const auto& [key, value] : entries) out += bstr(key) + value;
    return out + "e";
}

struct FileSpec {
    FileSpec(std::vector<std::string> p, std::uint64_t l = 1, std::string a = {},
             std::vector<std::pair<std::string, std::string>> e = {})
        : path(std::move(p)), length(l), attr(std::move(a)), extra(std::move(e)) {}
    std::vector<std::string> path;
    std::uint64_t length;
    std::string attr;                                        // "p" for padding, "l" for a link
    std::vector<std::pair<std::string, std::string>> extra;  // more keys of the entry (encoded values)
};

struct TorrentSpec {
    std::optional<std::string> name = "content";
    std::optional<std::string> name_utf8;
    std::optional<std::uint64_t> single_length = 100;  // used when `files` is empty and `multi` is false
    bool multi = false;
    std::vector<FileSpec> files;
    std::int64_t piece_length = 16384;
    std::optional<std::size_t> pieces_bytes;               // none: 20 per piece the lengths need
    std::vector<std::pair<std::string, std::string>> top;  // extra top-level entries (encoded values)
    std::vector<std::pair<std::string, std::string>> info_extra;
};

inline TorrentSpec multi_file(std::vector<FileSpec> files) {
    TorrentSpec spec;
    spec.multi = true;
    spec.files = std::move(files);
    return spec;
}

inline std::string make_torrent(const TorrentSpec& spec) {
    std::uint64_t total = 0;
    std::vector<std::pair<std::string, std::string>> info;
    if (spec.multi || !spec.files.empty()) {
        std::vector<std::string> files;
        for (const FileSpec& f : spec.files) {
            std::vector<std::pair<std::string, std::string>> entry = {
                {"length", bint(static_cast<std::int64_t>(f.length))}, {"path", bstrings(f.path)}};
            if (!f.attr.empty()) entry.insert(entry.begin(), {"attr", bstr(f.attr)});
            entry.insert(entry.end(), f.extra.begin(), f.extra.end());
            std::stable_sort(entry.begin(), entry.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            files.push_back(bdict(entry));
            total += f.length;
        }
        info.push_back({"files", blist(files)});
    } else if (spec.single_length) {
        info.push_back({"length", bint(static_cast<std::int64_t>(*spec.single_length))});
        total = *spec.single_length;
    }
    if (spec.name) info.push_back({"name", bstr(*spec.name)});
    if (spec.name_utf8) info.push_back({"name.utf-8", bstr(*spec.name_utf8)});
    info.push_back({"piece length", bint(spec.piece_length)});
    const std::uint64_t piece = spec.piece_length > 0 ? static_cast<std::uint64_t>(spec.piece_length) : 1;
    const std::size_t pieces = spec.pieces_bytes.value_or(20 * ((total + piece - 1) / piece));
    info.push_back({"pieces", bstr(std::string(pieces, 'x'))});
    for (const auto& extra : spec.info_extra) info.push_back(extra);
    // The info section is canonical, as the readers require: its keys sorted.
    std::stable_sort(info.begin(), info.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<std::string, std::string>> top = spec.top;
    top.push_back({"info", bdict(info)});
    return bdict(top);
}

}  // namespace kzo::torrent::testing

// The bencode builders the torrent tests use bare.
namespace kzo::torrent::bencode_names {

using testing::bdict;
using testing::blist;
using testing::bstr;
using testing::bstrings;

}  // namespace kzo::torrent::bencode_names
