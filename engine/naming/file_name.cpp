/*
 * Turns outside text into a single valid file-name component and holds the measuring and cutting
 * helpers for that. Text is cleaned one code point at a time, trimmed, cut to the limits, and only
 * then checked for device names and side-file suffixes, because trimming and cutting can create
 * either. The extension-keeping variant runs the same cleaning on the whole, the extension and the
 * stem, then once more on the joined result. The functions share no mutable state, and the views
 * that the cutting and trimming helpers return point into the caller's text.
 */
#include "engine/naming/file_name.hpp"

#include <unicode/uchar.h>

#include <array>

#include "engine/naming/suffixes.hpp"
#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

// Compared by code point, not by byte. Both slashes are in the set, so a path has to be cut to its
// last part before cleaning, or "a/b.txt" becomes "a_b.txt".
constexpr std::u32string_view kForbidden = U"<>:\"/\\|?*";

bool is_format_char(char32_t cp) {
    return u_charType(static_cast<UChar32>(cp)) == U_FORMAT_CHAR;
}
bool is_control_char(char32_t cp) {
    return u_charType(static_cast<UChar32>(cp)) == U_CONTROL_CHAR;
}

}  // namespace

std::uint64_t utf16_length(std::string_view text) {
    std::uint64_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        platform::CodePoint cp = platform::next_code_point(text, i);
        // Code points above U+FFFF need a surrogate pair in UTF-16, so an emoji of four UTF-8
        // bytes counts as 2.
        units += cp.value > 0xFFFF ? 2 : 1;
        i += cp.length;
    }
    return units;
}

std::string_view cut_to_limits(std::string_view text, std::uint64_t max_units, std::uint64_t max_bytes) {
    std::uint64_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        platform::CodePoint cp = platform::next_code_point(text, i);
        std::uint64_t width = cp.value > 0xFFFF ? 2 : 1;
        // Stops before the first character that would break either limit, so none is split: "aé"
        // with max_bytes 2 gives "a", as 1 + 2 bytes is too many.
        if (units + width > max_units || i + cp.length > max_bytes) break;
        units += width;
        i += cp.length;
    }
    return text.substr(0, i);
}

std::string_view trim_name_end(std::string_view text) {
    // Removing dots can uncover blanks and the other way round, so both are repeated until the
    // size stays the same: "a. . " becomes "a. ", then "a".
    for (;;) {
        std::string_view trimmed = platform::trim_unicode_space_end(text);
        while (!trimmed.empty() && trimmed.back() == '.') trimmed.remove_suffix(1);
        if (trimmed.size() == text.size()) return trimmed;
        text = trimmed;
    }
}

bool is_reserved_device_name(std::string_view name) {
    // Only the part before the first dot counts, so "con .txt" gives "CON" and is reserved.
    std::string head = platform::to_ascii_upper(platform::trim_unicode_space(name.substr(0, name.find('.'))));
    static constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN",    "AUX",
                                                               "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view plain : kPlain)
        if (head == plain) return true;
    if (head.size() < 4 || !(head.starts_with("COM") || head.starts_with("LPT"))) return false;
    // Exactly one digit may follow, so "COM1" is reserved and "COM10" is not. The superscripts
    // take two bytes in UTF-8 and therefore miss the single-byte test.
    std::string_view tail = std::string_view(head).substr(3);
    if (tail.size() == 1) return tail[0] >= '0' && tail[0] <= '9';
    // The superscript digits, which Windows also maps to the ports.
    return tail == "\u00B9" || tail == "\u00B2" || tail == "\u00B3";
}

bool ends_with_side_suffix(std::string_view name) {
    for (std::string_view suffix : kSideSuffixes)
        if (name.size() >= suffix.size() &&
            platform::equal_ignoring_ascii_case(name.substr(name.size() - suffix.size()), suffix))
            return true;
    return false;
}

std::string without_side_suffix(std::string name) {
    // The last dot of a matching name lies inside the suffix, so changing it ends the match while
    // the stem stays as it was.
    if (ends_with_side_suffix(name)) name[name.rfind('.')] = '_';
    return name;
}

std::string safe_file_name_or_empty(std::string_view text) {
    std::string mapped;
    mapped.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        platform::CodePoint cp = platform::next_code_point(text, i);
        i += cp.length;
        if (is_format_char(cp.value)) continue;
        if (is_control_char(cp.value) || kForbidden.find(cp.value) != std::u32string_view::npos) {
            mapped.push_back('_');
        } else {
            platform::append_utf8(mapped, cp.value);
        }
    }
    // Trimming comes before the cut so that leading blanks use up none of the limit. The view
    // points into mapped, which must stay alive and unchanged until name is copied.
    std::string_view name = trim_name_end(platform::trim_unicode_space_start(mapped));
    // A cut can leave a dot or a blank at the end again.
    name = trim_name_end(cut_to_limits(name, kMaxNameUnits, kMaxNameBytes));
    if (name.empty()) return {};
    if (!is_reserved_device_name(name)) return without_side_suffix(std::string(name));
    // The "_" takes one unit and one byte; a name at the cap gives up its last character for it.
    std::string out = "_";
    out += trim_name_end(cut_to_limits(name, kMaxNameUnits - 1, kMaxNameBytes - 1));
    return without_side_suffix(std::move(out));
}

std::string safe_file_name(std::string_view text) {
    std::string name = safe_file_name_or_empty(text);
    if (name.empty()) return std::string(kFallbackName);
    return name;
}

std::string safe_name_keeping_extension_or_empty(std::string_view text) {
    // Longer "extensions" are more likely words after a dot in a title than a file type.
    constexpr std::size_t kMaxKeptExtension = 16;
    std::string whole = safe_file_name_or_empty(text);
    const NameParts raw = split_extension(text);
    const std::string ext = safe_file_name_or_empty(raw.ext);
    // The whole name is good enough when there is no real extension, when it is over 16 bytes, or
    // when the cut did not remove it.
    if (ext.size() < 2 || ext.front() != '.' || ext.size() > kMaxKeptExtension || whole.ends_with(ext))
        return whole;
    const std::string stem = safe_file_name_or_empty(raw.stem);
    // The extension's size is taken off the limits first: 300 letters "a" plus ".mp4" keep 184
    // letters, 188 bytes in all. With ext at most 16 bytes, neither subtraction can wrap.
    const std::string_view kept =
        trim_name_end(cut_to_limits(stem, kMaxNameUnits - utf16_length(ext), kMaxNameBytes - ext.size()));
    if (kept.empty()) return whole;
    // Cleaned again because joining can form a new side-file suffix, such as a stem cut to end in
    // ".kzo" followed by ".part".
    return safe_file_name_or_empty(std::string(kept) + ext);
}

std::optional<std::string> name_from_path_text(std::string_view text) {
    std::size_t slash = text.find_last_of("/\\");
    std::string name =
        safe_name_keeping_extension_or_empty(slash == std::string_view::npos ? text : text.substr(slash + 1));
    if (name.empty()) return std::nullopt;
    return name;
}

NameParts split_extension(std::string_view name) {
    // Only the last dot splits: "a.tar.gz" gives "a.tar" and ".gz", and "name." gives the
    // extension ".".
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {std::string(name), {}};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

}  // namespace kzo::engine
