/*
 * Turns the bytes of a .torrent file into what the program shows and compares: file entries, info
 * hash, magnet link, trackers and progress per file. Most functions first pass the bytes through
 * checked_torrent and hand on its error, so names and layout have been checked before a result is
 * built. The tracker list is read straight from the top dictionary, and the magnet link decodes
 * and validates in steps of its own. Nothing is kept between calls; the one table that outlives
 * them is the rename table a caller may pass in.
 */
#include "torrent/torrent_data.hpp"

#include <algorithm>

#include "engine/request/running.hpp"
#include "ipc/form_encoding.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"
#include "torrent/bencode_scan.hpp"
#include "torrent/metainfo.hpp"
#include "torrent/names.hpp"
#include "torrent/renames.hpp"
#include "torrent/torrent_text.hpp"

namespace kzo::torrent {

namespace {

// The table gives one path per hash, so it can only be applied when exactly one entry is not
// padding; with more, it would be unclear which file it means.
void apply_saved_rename(RenameTable& renames, const std::string& hash,
                        std::vector<TorrentFileEntry>& entries) {
    if (std::count_if(entries.begin(), entries.end(), [](const TorrentFileEntry& e) { return !e.padding; }) !=
        1)
        return;
    auto saved = rename_table_lookup(renames, hash);
    if (!saved) return;
    for (TorrentFileEntry& entry : entries)
        if (!entry.padding) {
            entry.path = *saved;
            return;
        }
}

}  // namespace

std::expected<std::string, TorrentFileFailure> read_torrent_file(const std::filesystem::path& path) {
    // One byte more than the limit is asked for, so that a file that is too large shows itself:
    // 10485760 bytes pass, 10485761 are refused, and a larger file is not read to its end.
    auto bytes = platform::read_file_at_most(path, kMaxTorrentFileBytes + 1);
    if (!bytes) return std::unexpected(bytes.error());
    if (bytes->size() > kMaxTorrentFileBytes) return std::unexpected(TorrentFileTooLarge{});
    return std::move(*bytes);
}

engine::RunError torrent_file_failure(const TorrentFileFailure& failure) {
    if (const auto* io = std::get_if<platform::IoError>(&failure)) return engine::io_run_error(*io);
    return engine::RunError::Message{"larger than a .torrent file can be", {}};
}

namespace {

std::vector<TorrentFileEntry> entries_of(const CheckedTorrentInfo& checked) {
    std::vector<TorrentFileEntry> entries;
    const std::vector<ContentFile> files = content_files(checked);
    for (std::size_t i = 0; i < files.size(); ++i) {
        TorrentFileEntry entry;
        entry.path = join_parts(files[i].parts, "\\");
        entry.padding = files[i].padding;
        // Index i must mean the same file in both lists. Without a file list the torrent has a
        // single length, which the check before has made sure of.
        entry.length = checked.info.files ? (*checked.info.files)[i].length : *checked.info.single_length;
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace

TorrentResult<std::vector<TorrentFileEntry>> read_torrent_files(std::string_view bytes,
                                                                RenameTable* renames) {
    auto checked = checked_torrent(bytes);
    if (!checked) return std::unexpected(checked.error());
    std::vector<TorrentFileEntry> entries = entries_of(*checked);
    // The rename is looked up by info hash, so it is found again whatever the .torrent file itself
    // is called.
    if (renames) apply_saved_rename(*renames, info_hash_of(checked->info), entries);
    return entries;
}

TorrentResult<std::vector<TorrentFileEntry>> metadata_files(std::string_view bytes) {
    auto checked = checked_torrent(bytes);
    if (!checked) return std::unexpected(checked.error());
    return entries_of(*checked);
}

TorrentResult<std::string> info_hash_hex(std::string_view bytes) {
    auto checked = checked_torrent(bytes);
    if (!checked) return std::unexpected(checked.error());
    return info_hash_of(checked->info);
}

std::optional<std::string> magnet_link_of_torrent(std::string_view bytes) {
    auto info = decode_metainfo(bytes);
    // A piece layout that doesn't match the files gives no link at all.
    if (!info || !check_piece_layout(*info)) return std::nullopt;
    // A hybrid torrent gives both hashes, so that programs of either version find its peers.
    std::string out = "magnet:?";
    // Both hashes are taken before validate_torrent_info, which is given the decoded info by move
    // and leaves nothing to hash here.
    if (info->v1) out += "xt=urn:btih:" + info_hash_of(*info);
    if (auto v2 = info_hash_v2_of(*info)) out += std::string(info->v1 ? "&" : "") + "xt=urn:btmh:1220" + *v2;
    auto checked = validate_torrent_info(std::move(*info));
    if (!checked) return std::nullopt;
    if (auto name = checked->info.chosen_name()) {
        const std::string text = decode_torrent_text(*name, checked->encoding);
        // A missing or empty name only leaves out this part; the link works by its hash.
        if (!text.empty()) out += "&dn=" + ipc::form_encode(text);
    }
    for (const std::string& tracker : torrent_trackers(bytes)) out += "&tr=" + ipc::form_encode(tracker);
    return out;
}

std::vector<std::string> torrent_trackers(std::string_view bytes) {
    auto entries = read_top_dictionary(bytes);
    if (!entries) return {};
    // These are views into the caller's bytes; the texts are copied only when they are put into
    // the result.
    std::vector<std::string_view> candidates;
    std::optional<TrackerTiers> tiers;
    std::optional<std::string_view> announce;
    for (const BencodeEntry& entry : *entries) {
        if (entry.key == "announce-list") tiers = read_announce_list(entry.raw_value);
        if (entry.key == "announce") announce = read_byte_string(entry.raw_value);
    }
    // The single announce address counts only when the list is missing or has no tiers, so the two
    // are never mixed.
    if (tiers && !tiers->empty()) {
        for (const auto& tier : *tiers) candidates.insert(candidates.end(), tier.begin(), tier.end());
    } else if (announce) {
        candidates.push_back(*announce);
    }
    std::vector<std::string> out;
    for (std::string_view candidate : candidates) {
        std::string text(platform::trim_unicode_space(platform::lossy_utf8(candidate)));
        // The first place of an address wins: tiers {a, b} and {a, c} give a, b, c.
        if (text.empty() || std::find(out.begin(), out.end(), text) != out.end()) continue;
        out.push_back(std::move(text));
    }
    return out;
}

// Counts for each file the bytes that lie in finished pieces. With pieces of 4 bytes, files of 6
// and 3 bytes and a map with pieces 0 and 2 set, the first file has 4 bytes done and the second
// has 1, the part of piece 2 that it covers.
std::optional<std::vector<std::uint64_t>> bytes_done_per_file(std::string_view bytes,
                                                              std::string_view piece_map) {
    auto checked = checked_torrent(bytes);
    if (!checked) return std::nullopt;
    const Metainfo& info = checked->info;
    std::vector<std::uint64_t> lengths;
    if (info.files)
        for (const MetaFile& file : *info.files) lengths.push_back(file.length);
    else
        lengths.push_back(*info.single_length);
    const std::uint64_t piece = info.piece_length;
    if (piece == 0) return std::nullopt;
    const std::uint64_t total = checked->layout.total_length;
    // Rounded up, because the last piece may be short: 9 bytes in pieces of 4 make 3 pieces.
    const std::uint64_t pieces = (total + piece - 1) / piece;
    // A map with too few bits gives no answer, which also keeps the lookup below within its
    // bounds; a longer one is accepted.
    if (piece_map.size() * 8 < pieces) return std::nullopt;
    auto has = [&](std::uint64_t j) {
        return (static_cast<unsigned char>(piece_map[j / 8]) >> (7 - j % 8)) & 1;
    };
    std::vector<std::uint64_t> done;
    std::uint64_t start = 0;
    for (std::uint64_t length : lengths) {
        const std::uint64_t end = start + length;
        std::uint64_t count = 0;
        // An empty file at the very start would make end - 1 wrap around to a huge number.
        if (length > 0)
            for (std::uint64_t j = start / piece; j <= (end - 1) / piece; ++j)
                if (has(j)) count += std::min(end, (j + 1) * piece) - std::max(start, j * piece);
        done.push_back(count);
        start = end;
    }
    return done;
}

// The flag changes which reason is given, not whether check_file_name runs: with it, a forbidden
// character and then a dot or space at the end are reported ahead of that function's own findings.
std::expected<void, TorrentError> check_new_torrent_name(std::string_view name, bool windows_checks_first) {
    auto refuse = [&](std::string_view why) {
        return std::unexpected(TorrentError(UnsafeName{std::string(name), std::string(why)}));
    };
    if (windows_checks_first) {
        if (name.find_first_of(":<>\"|?*") != std::string_view::npos) return refuse(kWindowsCharacter);
        if (!name.empty() && (name.back() == '.' || name.back() == ' ')) return refuse(kDotOrSpaceAtEnd);
    }
    if (auto problem = check_file_name(name)) return refuse(*problem);
    return {};
}

}  // namespace kzo::torrent
