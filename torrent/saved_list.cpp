/*
 * Converts the list of torrents to and from JSON and, before the engine starts, brings it into
 * line with the files beside it. check_saved_torrent_list reads the text, parse_saved_list turns
 * it into usable entries and a count of dropped ones, or a reason why it is no list at all, and
 * mend_entry then checks each entry against its .torrent copy. A text that is no list is renamed
 * out of the way; otherwise the list is written back if an entry or its trackers went.
 */
#include "torrent/saved_list.hpp"

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "safesave/safe_save.hpp"
#include "torrent/names.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/trackers.hpp"

namespace kzo::torrent {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "kzo_torrent::saved_list";
constexpr std::string_view kNoList = "no list of torrents in it";
// Tens of thousands of torrents.
constexpr std::uint64_t kMostSavedListBytes = std::uint64_t{256} << 20;

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

json::Value entry_json(const SavedTorrent& t) {
    json::Elements trackers;
    for (const auto& tr : t.trackers) trackers.emplace_back(tr);
    json::Members m;
    m.push_back({"info_hash", json::Value(t.info_hash), {}});
    m.push_back({"is_paused", json::Value(t.is_paused), {}});
    // Left out when there is no selection, so that no field (all files) and an empty array (no
    // file picked) stay apart when read_entry brings the entry back.
    if (t.only_files) {
        json::Elements files;
        for (auto f : *t.only_files) files.emplace_back(f);
        m.push_back({"only_files", json::Value::array(std::move(files)), {}});
    }
    m.push_back({"output_folder", json::Value(t.output_folder), {}});
    m.push_back({"trackers", json::Value::array(std::move(trackers)), {}});
    return json::Value::sorted_object(std::move(m));
}

// None for an entry the session can't bring back.
std::optional<SavedTorrent> read_entry(const json::Value& v) {
    if (!v.if_object()) return std::nullopt;
    const json::Value* hash = v.find("info_hash");
    if (!hash || !hash->if_string()) return std::nullopt;
    SavedTorrent t;
    // Only the hash is required. It becomes part of file names in the session folder, so it must
    // be exactly 40 hex digits: "../x" or a hash one digit short drops the entry. Lower-casing
    // comes first, so a hash in capitals passes and names the same files.
    t.info_hash = lower_ascii(*hash->if_string());
    if (t.info_hash.size() != 40 || t.info_hash.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    // From here a field that is absent or of the wrong type keeps its default, and a wrong element
    // in an array is passed over; the entry still counts.
    if (const json::Value* trackers = v.find("trackers"); trackers && trackers->if_array())
        for (const auto& e : *trackers->if_array())
            if (e.if_string()) t.trackers.push_back(*e.if_string());
    if (const json::Value* out = v.find("output_folder"); out && out->if_string())
        t.output_folder = *out->if_string();
    if (const json::Value* only = v.find("only_files"); only && only->if_array()) {
        t.only_files.emplace();
        for (const auto& e : *only->if_array())
            if (const std::uint64_t* n = e.if_u64()) t.only_files->push_back(*n);
    }
    if (const json::Value* paused = v.find("is_paused"); paused && paused->if_bool())
        t.is_paused = *paused->if_bool();
    return t;
}

std::uint64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before 1970 gives 0; the cast alone would turn a negative count into a huge
    // number.
    return since.count() < 0
               ? 0
               : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

void set_damaged_list_aside(const fs::path& file, std::size_t size, const std::string& reason) {
    const std::string base = file.string() + ".broken-" + std::to_string(unix_seconds());
    fs::path aside = base;
    std::error_code ec;
    // A rename may replace an existing file, so a free name is sought first:
    // "session.json.broken-1700000000", then the same with "-1", then "-2". If the check itself
    // fails, exists gives false and the loop ends; the rename then sets ec afresh.
    for (int n = 1; fs::exists(aside, ec); ++n) aside = base + "-" + std::to_string(n);
    fs::rename(file, aside, ec);
    if (!ec)
        log::warn(kTarget,
                  fmt::format("torrents: the saved torrent list {} could not be read ({} bytes: {}); kept "
                              "as {}, and the session starts with a new one. The download list's "
                              "torrents are added again from KZO's own .torrent copies when they start",
                              file.string(), size, reason, aside.string()));
    else
        log::warn(kTarget,
                  fmt::format("torrents: the saved torrent list {} could not be read ({} bytes: {}), nor "
                              "moved aside ({})",
                              file.string(), size, reason, ec.message()));
}

// False when the entry goes: its copy is missing or unsafe (side files deleted), or can't be mended.
bool mend_entry(const fs::path& folder, SavedTorrent& entry, bool udp_refused, bool& changed) {
    const fs::path copy = folder / (entry.info_hash + ".torrent");
    auto bytes = platform::read_regular_file(copy, kMaxTorrentFileBytes);
    if (!bytes || !check_torrent_files(*bytes)) {
        std::error_code ec;
        fs::remove(copy, ec);
        fs::remove(folder / (entry.info_hash + ".bitv"), ec);
        return false;
    }
    auto stripped = strip_refused_trackers(*bytes, udp_refused);
    if (!stripped) return false;
    // The copy is rewritten only if stripping changed its bytes. If that save fails the entry
    // goes, as the copy on disk would still name the refused trackers.
    if (*stripped != *bytes && !safesave::save_file(copy, *stripped)) return false;
    std::vector<std::string> kept;
    for (auto& t : entry.trackers)
        if (tracker_allowed(t, udp_refused)) kept.push_back(std::move(t));
    // Moving strings out leaves the vector's length alone, so the two sizes still compare. The
    // flag is raised but not cleared here, since it gathers the answer over all entries.
    if (kept.size() != entry.trackers.size()) changed = true;
    entry.trackers = std::move(kept);
    return true;
}

}  // namespace

std::string saved_list_json(const SavedList& list) {
    json::Members torrents;
    for (const auto& [key, t] : list) torrents.push_back({key, entry_json(t), {}});
    json::Members top;
    top.push_back({"torrents", json::Value::sorted_object(std::move(torrents)), {}});
    return json::to_text(json::Value::sorted_object(std::move(top)));
}

SavedListText parse_saved_list(std::string_view text) {
    SavedListText out;
    auto value = json::parse(text);
    if (!value) {
        out.damage = value.error().text();
        return out;
    }
    const json::Value* torrents = value->if_object() ? value->find("torrents") : nullptr;
    if (!torrents || !torrents->if_object()) {
        out.damage = std::string(kNoList);
        return out;
    }
    for (const auto& member : *torrents->if_object()) {
        auto entry = read_entry(member.value);
        // Entries go by the hash inside them, not by the member name around them. If two carry the
        // same hash, the first stays and the second counts as dropped.
        if (!entry || out.list.contains(entry->info_hash)) {
            ++out.dropped;
            continue;
        }
        out.list.emplace(entry->info_hash, std::move(*entry));
    }
    return out;
}

SavedList check_saved_torrent_list(const fs::path& session_folder, bool udp_trackers_refused) {
    const fs::path file = session_folder / "session.json";
    auto text = platform::read_regular_file(file, kMostSavedListBytes);
    if (!text) return {};
    SavedListText read = parse_saved_list(*text);
    if (read.damage) {
        // Moved aside before the empty list is returned, because the session later writes a new
        // session.json in its place.
        set_damaged_list_aside(file, text->size(), *read.damage);
        return {};
    }
    bool changed = read.dropped > 0;
    for (auto it = read.list.begin(); it != read.list.end();) {
        if (mend_entry(session_folder, it->second, udp_trackers_refused, changed)) {
            ++it;
        } else {
            // erase returns the next entry, so this branch must not advance the iterator as well.
            it = read.list.erase(it);
            changed = true;
        }
    }
    if (changed) write_saved_list(session_folder, read.list);
    return read.list;
}

void write_saved_list(const fs::path& session_folder, const SavedList& list) {
    if (auto saved = safesave::save_file(session_folder / "session.json", saved_list_json(list)); !saved)
        log::warn(kTarget, "torrents: the saved torrent list was not written: " + saved.error().text);
}

}  // namespace kzo::torrent
