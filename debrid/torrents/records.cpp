/*
 * Reads torrent answers whose shape varies and turns a user's file choice into Real-Debrid's
 * selection string. For that choice each chosen path is split into components and compared with
 * every listed file, and the ids of the matches are collected. Nothing here sends a request or
 * keeps state, so results depend on the arguments alone.
 */
#include "debrid/torrents/records.hpp"

#include <algorithm>

#include "platform/text/text.hpp"

namespace kzo::debrid {

namespace {

// The views point into the argument's text, so that text must outlive the result. For
// "/Show\a.mkv" the result is "Show", "a.mkv".
std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Runs one step past the end so that the last piece, which no separator closes, is added too.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
        std::string_view piece = platform::trim_unicode_space(path.substr(start, i - start));
        if (!piece.empty() && piece != ".") out.push_back(piece);
        start = i + 1;
    }
    return out;
}

}  // namespace

// An empty array gives an empty list, not none, so a caller must check before taking the first
// magnet.
std::optional<std::vector<alldebrid::AdMagnet>> alldebrid::read_magnets(const json::Value& value) {
    if (const json::Elements* items = value.if_array()) {
        std::vector<AdMagnet> out;
        bool all = true;
        for (const json::Value& item : *items) {
            auto one = json::Codec<AdMagnet>::read(item, json::ReadOptions{});
            if (!one) {
                all = false;
                break;
            }
            out.push_back(std::move(*one));
        }
        if (all) return out;
    }
    auto one = json::Codec<AdMagnet>::read(value, json::ReadOptions{});
    if (!one) return std::nullopt;
    return std::vector<AdMagnet>{std::move(*one)};
}

std::expected<premiumize::Item, DebridError> read_item_answer(const ServiceAnswer& answer) {
    return read_premiumize_answer<premiumize::Item>(answer);
}

std::expected<json::Value, DebridError> read_created_answer(const ServiceAnswer& answer) {
    auto created = read_premiumize_answer<premiumize::Created>(answer);
    if (!created) return std::unexpected(std::move(created.error()));
    return std::move(created->id);
}

bool chosen_path_matches(std::string_view file_path, std::string_view torrent_name, std::string_view chosen) {
    const auto wanted = path_components(chosen);
    if (wanted.empty()) return false;
    const auto listed = path_components(file_path);
    if (listed == wanted) return true;
    // With torrent "Show", the listed "/Show/S1/a.mkv" matches the chosen "S1/a.mkv": three
    // components against two, and the extra one is the torrent's name.
    if (listed.size() != wanted.size() + 1) return false;
    if (listed.front() != platform::trim_unicode_space(torrent_name)) return false;
    return std::equal(wanted.begin(), wanted.end(), listed.begin() + 1);
}

std::expected<std::string, ChosenPathMissing> rd_file_selection(
    const realdebrid::RdInfo& info, const std::optional<std::vector<std::string>>& chosen) {
    if (!chosen) return std::string("all");
    std::vector<std::uint64_t> ids;
    for (const std::string& path : *chosen) {
        bool found = false;
        for (const realdebrid::RdFile& file : info.files) {
            if (!chosen_path_matches(file.path, info.filename, path)) continue;
            found = true;
            ids.push_back(file.id);
        }
        if (!found) return std::unexpected(ChosenPathMissing{path});
    }
    // Different chosen paths can match the same file, and unique only drops neighbours, so the
    // sort comes first: 7, 3, 7 becomes "3,7".
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::string out;
    for (std::uint64_t id : ids) {
        if (!out.empty()) out += ',';
        out += std::to_string(id);
    }
    return out;
}

}  // namespace kzo::debrid
