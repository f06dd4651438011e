/*
 * Judges a torrent in stages and hands it on only if it passes them all: checked_torrent decodes
 * the bytes, tests the piece arithmetic, applies the engine's rules and then tests the decoded
 * names. The order matters, since validate_torrent_info counts on the limits that
 * check_piece_layout sets, and content_files needs the encoding that validation guessed.
 * Single-file and multi-file torrents reach the same name rules by way of raw_files.
 * check_torrent_path puts a path given as one text through check_file_name, part by part.
 */
#include "torrent/names.hpp"

#include <array>
#include <set>
#include <unordered_set>

#include "platform/text/text.hpp"
#include "torrent/torrent_text.hpp"

namespace kzo::torrent {

namespace {

constexpr std::uint64_t kMaxPieceLength = 536870912;
constexpr std::uint64_t kBlock = 16384;
constexpr std::uint64_t kMax32 = 4294967295u;

bool is_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

std::vector<char32_t> code_points(std::string_view text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        const std::size_t length = platform::decode_utf8(text, i, cp);
        // A byte that starts no sequence reads as U+FFFD, as everywhere else.
        out.push_back(length ? cp : U'\uFFFD');
        i += length ? length : 1;
    }
    return out;
}

// Windows knows a device name whatever its case or extension, so just the text before the first
// dot counts, less the spaces at its end: "con .txt" gives "CON" and matches, while "console" and
// "COM10" don't.
bool is_device_stem(std::string_view name) {
    std::string_view stem = name.substr(0, name.find('.'));
    stem = platform::trim_unicode_space_end(stem);
    if (stem.size() < 3) return false;
    const std::string upper = platform::to_ascii_upper(stem);
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (upper == device) return true;
    if (upper.starts_with("COM") || upper.starts_with("LPT")) {
        // What follows COM or LPT has to be one digit, 0 included, or a superscript 1, 2 or 3.
        // Those take two bytes in UTF-8, so they are compared as text and not as one char.
        std::string_view last = std::string_view(upper).substr(3);
        if (last.size() == 1 && last[0] >= '0' && last[0] <= '9') return true;
        return last == "\u00B9" || last == "\u00B2" || last == "\u00B3";
    }
    return false;
}

UnsafeName unsafe(std::string path, std::string_view why) {
    return UnsafeName{std::move(path), std::string(why)};
}

// Windows reads "x:" in front, a leading separator, or a "." first or ".." anywhere as no plain name.
bool has_no_plain_component(std::string_view t) {
    // An empty text passes here and is refused later: split_path makes one empty part of it, which
    // check_file_name turns away.
    if (t.empty()) return false;
    if (t.front() == '/' || t.front() == '\\') return true;
    const std::size_t first_end = t.find_first_of("/\\");
    const std::string_view first = t.substr(0, first_end);
    if (first.size() >= 2 && first[1] == ':') return true;
    if (first == "." || first == "..") return true;
    std::size_t start = 0;
    while (start <= t.size()) {
        const std::size_t end = t.find_first_of("/\\", start);
        const std::string_view part = t.substr(start, end == std::string_view::npos ? t.npos : end - start);
        // A ".." counts in any part, a "." just in the first; a later one, as in "a/./b", is left
        // to check_file_name.
        if (part == "..") return true;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return false;
}

// Empty parts are kept: "a//b" gives "a", "", "b", and "a/" gives "a", "". check_torrent_path then
// refuses them as empty names, which it couldn't do if they were dropped here.
std::vector<std::string> split_path(std::string_view t) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = t.find_first_of("/\\", start);
        parts.emplace_back(t.substr(start, end == std::string_view::npos ? t.npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

// Step 4 of the engine's rules: every name the torrent holds, in order.
std::vector<std::string_view> encoding_samples(const Metainfo& info) {
    // The views point into info's own strings, so they hold only while info stays in place and
    // unchanged.
    std::vector<std::string_view> texts;
    if (auto name = info.chosen_name()) texts.push_back(*name);
    if (info.files)
        for (const MetaFile& file : *info.files)
            for (const std::string& part : file.parts()) texts.push_back(part);
    return texts;
}

// Each file's raw parts as the engine's rules see them (a single file has its one part).
std::vector<std::pair<std::vector<std::string>, bool>> raw_files(const Metainfo& info) {
    std::vector<std::pair<std::vector<std::string>, bool>> out;
    if (info.files) {
        for (const MetaFile& file : *info.files) out.emplace_back(file.parts(), file.padding);
    } else {
        out.emplace_back(std::vector<std::string>{info.single_part()}, false);
    }
    return out;
}

// Counts pieces and blocks rounded up, the last piece by what it really holds. For 100000 bytes in
// pieces of 32768: 4 pieces, 2 blocks in a whole one, 1696 bytes in the last, so 3 * 2 + 1 = 7
// blocks. The zero tests come first because a piece length of 0 would divide by zero and a total
// of 0 would make pieces - 1 wrap.
std::optional<InfoRule> layout_refusal(const Metainfo& info, std::uint64_t total) {
    if (total == 0) return InfoRule::ZeroLength;
    if (info.piece_length == 0) return InfoRule::ZeroPieceLength;
    const std::uint64_t pieces = (total + info.piece_length - 1) / info.piece_length;
    const std::uint64_t per_piece = (info.piece_length + kBlock - 1) / kBlock;
    const std::uint64_t last = total - (pieces - 1) * info.piece_length;
    if (pieces > kMax32 || (pieces - 1) > kMax32 / per_piece ||
        (pieces - 1) * per_piece + (last + kBlock - 1) / kBlock > kMax32)
        return InfoRule::TooManyPieces;
    return std::nullopt;
}

std::optional<InfoRule> file_refusal(const Metainfo& info, const std::string& encoding) {
    const auto files = raw_files(info);
    for (const auto& [parts, padding] : files) {
        for (const std::string& part : parts)
            if (part == "..") return InfoRule::PathTraversal;
        if (parts.empty()) return InfoRule::NamelessFile;
    }
    // Holds decoded paths with their empty parts left out, so the parts "a", "", "b" and the parts
    // "a", "b" clash. The comparison is exact: names that differ by case get past it and are left
    // to check_content_names.
    std::set<std::string> seen;
    for (const auto& [parts, padding] : files) {
        if (padding) continue;
        std::vector<std::string> texts;
        for (const std::string& part : parts)
            if (!part.empty()) texts.push_back(decode_torrent_text(part, encoding));
        const std::string path = join_parts(texts, "\\");
        if (path.empty()) return InfoRule::NamelessFile;
        if (!seen.insert(path).second) return InfoRule::DuplicateNames;
    }
    return std::nullopt;
}

}  // namespace

std::string join_parts(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// The first broken rule gives the reason, so the order decides what is reported: "CON." fails for
// its final dot, "CON.txt" as a device name. Ruling out the empty name first is also what lets
// chars.back() be read further down.
std::optional<std::string_view> check_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return kBadDotName;
    const std::vector<char32_t> chars = code_points(name);
    for (char32_t c : chars)
        if (c == '/' || c == '\\' || is_control(c)) return kSeparatorInName;
    for (char32_t c : chars)
        if (std::u32string_view(U":<>\"|?*").find(c) != std::u32string_view::npos) return kWindowsCharacter;
    if (chars.back() == '.' || chars.back() == ' ') return kDotOrSpaceAtEnd;
    if (is_device_stem(name)) return kDeviceName;
    return std::nullopt;
}

std::expected<void, TorrentError> check_torrent_path(std::string_view path) {
    const std::string t = platform::lossy_utf8(path);
    if (has_no_plain_component(t)) return std::unexpected(unsafe(t, kBadDotName));
    const std::vector<std::string> parts = split_path(t);
    for (const std::string& part : parts)
        if (auto problem = check_file_name(part))
            return std::unexpected(unsafe(join_parts(parts, "/"), *problem));
    return {};
}

std::expected<void, TorrentError> check_content_names(const std::vector<ContentFile>& files) {
    // Both sets hold case-folded whole paths, not bare names, so "x/a" and "y/a" don't clash.
    std::unordered_set<std::string> folders;
    std::unordered_set<std::string> names;
    for (const ContentFile& file : files) {
        if (file.padding) continue;
        const std::string path = join_parts(file.parts, "/");
        if (file.parts.empty()) return std::unexpected(unsafe(path, kNoName));
        for (const std::string& part : file.parts)
            if (auto problem = check_file_name(part)) return std::unexpected(unsafe(path, *problem));
        std::string prefix;
        for (std::size_t i = 0; i + 1 < file.parts.size(); ++i) {
            if (i) prefix += '/';
            prefix += file.parts[i];
            std::string folded = fold_case(prefix);
            // A file and a folder are compared both ways, so their order in the list doesn't
            // matter: with "A" first, "a/b" finds its folder among the names; with "a/b" first,
            // "A" is found among the folders below.
            if (names.contains(folded)) return std::unexpected(unsafe(path, kFileAndFolder));
            folders.insert(std::move(folded));
        }
        std::string folded = fold_case(path);
        if (folders.contains(folded)) return std::unexpected(unsafe(path, kFileAndFolder));
        if (!names.insert(std::move(folded)).second) return std::unexpected(unsafe(path, kCaseTwins));
    }
    return {};
}

std::expected<void, TorrentError> check_piece_layout(const Metainfo& info) {
    if (info.piece_length < 1 || info.piece_length > kMaxPieceLength) return std::unexpected(BadPieces{});
    std::uint64_t total = 0;
    if (info.single_length && !info.files) {
        total = *info.single_length;
    } else if (info.files && !info.single_length) {
        for (const MetaFile& file : *info.files)
            if (__builtin_add_overflow(total, file.length, &total)) return std::unexpected(BadPieces{});
    } else {
        // With both kinds of length, or neither, there is no one total to test;
        // validate_torrent_info refuses such a torrent as BothModes.
        return {};
    }
    // Rounds up without adding to total, which may be so near the top of 64 bits that a sum would
    // wrap.
    const std::uint64_t pieces = total / info.piece_length + (total % info.piece_length ? 1 : 0);
    if (pieces > kMax32) return std::unexpected(BadPieces{});
    const std::uint64_t per_piece = (info.piece_length + kBlock - 1) / kBlock;
    // The last piece counts as a whole one here, which is stricter than layout_refusal. The
    // product can't wrap: pieces fits 32 bits and per_piece is at most 32768.
    if (pieces * per_piece > kMax32) return std::unexpected(BadPieces{});
    if (info.v1) {
        // Each piece has a SHA-1 of 20 bytes, so 4 pieces need 80. A total of 0 needs none and is
        // refused later as ZeroLength.
        if (info.pieces.size() != 20 * pieces) return std::unexpected(BadPieces{});
        return {};
    }
    // Version 2 only: pieces of a power of two, at least a block, and a hash tree root for every file.
    if (info.piece_length < kBlock || (info.piece_length & (info.piece_length - 1)) != 0)
        return std::unexpected(BadPieces{});
    for (const MetaFile& file : *info.files)
        if (!file.padding && file.length > 0 && file.pieces_root.size() != 32)
            return std::unexpected(BadPieces{});
    return {};
}

// Run check_piece_layout first: its cap on piece_length lets the casts to 32 bits keep the value,
// and its limit on pieces keeps the rounded-up sums from wrapping.
std::expected<CheckedTorrentInfo, InfoRule> validate_torrent_info(Metainfo info) {
    if (info.single_length.has_value() == info.files.has_value()) return std::unexpected(InfoRule::BothModes);
    if (info.files && info.files->empty()) return std::unexpected(InfoRule::NoFiles);
    std::uint64_t total = info.single_length.value_or(0);
    if (info.files)
        for (const MetaFile& file : *info.files)
            if (__builtin_add_overflow(total, file.length, &total))
                return std::unexpected(InfoRule::TooManyPieces);
    if (auto refusal = layout_refusal(info, total)) return std::unexpected(*refusal);
    std::string encoding = guess_text_encoding(encoding_samples(info));
    if (auto refusal = file_refusal(info, encoding)) return std::unexpected(*refusal);
    CheckedTorrentInfo checked;
    const std::uint64_t pieces = (total + info.piece_length - 1) / info.piece_length;
    checked.layout.total_length = total;
    checked.layout.piece_length = static_cast<std::uint32_t>(info.piece_length);
    checked.layout.pieces = static_cast<std::uint32_t>(pieces);
    // A total that divides evenly leaves a whole last piece, not 0: 65536 bytes in pieces of 32768
    // give 65536 - 32768 = 32768.
    checked.layout.last_piece_length = static_cast<std::uint32_t>(total - (pieces - 1) * info.piece_length);
    checked.layout.blocks_per_piece = static_cast<std::uint32_t>((info.piece_length + kBlock - 1) / kBlock);
    checked.encoding = std::move(encoding);
    checked.info = std::move(info);
    return checked;
}

// Unlike file_refusal, this keeps empty parts and padding entries, so the result matches the
// torrent's own list index by index.
std::vector<ContentFile> content_files(const CheckedTorrentInfo& checked) {
    std::vector<ContentFile> out;
    for (auto& [parts, padding] : raw_files(checked.info)) {
        ContentFile file;
        file.padding = padding;
        for (const std::string& part : parts)
            file.parts.push_back(decode_torrent_text(part, checked.encoding));
        out.push_back(std::move(file));
    }
    return out;
}

TorrentResult<CheckedTorrentInfo> checked_torrent(std::string_view bytes) {
    auto info = decode_metainfo(bytes);
    if (!info) return std::unexpected(info.error());
    if (!check_piece_layout(*info)) return std::unexpected(BadPieces{});
    auto checked = validate_torrent_info(std::move(*info));
    if (!checked) return std::unexpected(InfoRefused{checked.error()});
    if (auto names = check_content_names(content_files(*checked)); !names)
        return std::unexpected(names.error());
    // The move is needed because the result type differs from that of `checked`; without it the
    // whole record would be copied.
    return std::move(*checked);
}

std::expected<void, TorrentError> check_torrent_files(std::string_view bytes) {
    auto checked = checked_torrent(bytes);
    if (!checked) return std::unexpected(checked.error());
    return {};
}

}  // namespace kzo::torrent
