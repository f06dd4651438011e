/*
 * Parses file type texts into patterns, builds an index from the patterns of the categories and
 * finds the category of an extension in it. The order of the index entries is the priority: custom
 * categories come first, then the built-ins, and the lowest matching entry wins. Plain patterns
 * are looked up in a map and wildcard prefixes are tried from a list, both of which lead back to
 * an entry's position. Matching ignores letter case in the ASCII range only, by lowering the
 * patterns beforehand and the extension when it is compared.
 */
#include "app/core/view/categories/extension_index.hpp"

#include <algorithm>
#include <array>

#include "app/core/view/categories/categories.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

using model::Category;
using model::CategoryKind;

namespace {

using namespace std::string_view_literals;

// These tables skip parse_type_list, so a new pattern must be written as that function would leave
// it: lower case, without a leading dot, with "*" only at the end. "r0*" takes r00, r01 and so on.
constexpr std::array kCompressed{"zip"sv,  "rar"sv,  "r0*"sv,  "r1*"sv,   "arj"sv, "gz"sv,  "sit"sv, "sitx"sv,
                                 "sea"sv,  "ace"sv,  "bz2"sv,  "7z"sv,    "tar"sv, "xz"sv,  "zst"sv, "lz"sv,
                                 "lzma"sv, "lz4"sv,  "tgz"sv,  "tbz2"sv,  "txz"sv, "cab"sv, "iso"sv, "img"sv,
                                 "vhd"sv,  "vhdx"sv, "vmdk"sv, "qcow2"sv, "wim"sv, "esd"sv};
constexpr std::array kDocuments{"doc"sv, "pdf"sv,  "ppt"sv,  "pps"sv,  "docx"sv, "pptx"sv,
                                "xls"sv, "xlsx"sv, "odt"sv,  "ods"sv,  "odp"sv,  "csv"sv,
                                "md"sv,  "epub"sv, "mobi"sv, "azw3"sv, "djvu"sv};
constexpr std::array kMusic{"mp3"sv, "wav"sv, "wma"sv, "mpa"sv,  "ram"sv,  "ra"sv,   "aac"sv,
                            "aif"sv, "m4a"sv, "tsa"sv, "flac"sv, "opus"sv, "aiff"sv, "m4b"sv};
constexpr std::array kPrograms{"exe"sv,        "msi"sv,      "msix"sv, "msixbundle"sv, "appx"sv,
                               "appxbundle"sv, "apk"sv,      "apks"sv, "xapk"sv,       "aab"sv,
                               "ipa"sv,        "appimage"sv, "deb"sv,  "rpm"sv,        "flatpak"sv,
                               "snap"sv,       "dmg"sv,      "pkg"sv,  "run"sv,        "jar"sv};
constexpr std::array kVideo{"avi"sv, "mpg"sv, "mpe"sv, "mpeg"sv, "asf"sv,  "wmv"sv,  "mov"sv,
                            "qt"sv,  "rm"sv,  "mp4"sv, "flv"sv,  "m4v"sv,  "webm"sv, "ogv"sv,
                            "ogg"sv, "mkv"sv, "ts"sv,  "tsv"sv,  "m2ts"sv, "mts"sv};

// The order settles ties: when edits give two built-ins the same type, the earlier one here gets
// the file. Torrents has no default patterns and enters the index only through edited types.
constexpr std::array kBuiltinOrder{Category::Compressed, Category::Documents, Category::Music,
                                   Category::Programs,   Category::Video,     Category::Torrents};

template <std::size_t N>
std::vector<std::string> copy_types(const std::array<std::string_view, N>& types) {
    return {types.begin(), types.end()};
}

const model::BuiltinEdit* edit_in(const std::vector<model::BuiltinEdit>& builtin,
                                  const CategoryKind& category) {
    for (const model::BuiltinEdit& edit : builtin)
        if (same_category(edit.category, category)) return &edit;
    return nullptr;
}

bool is_separator(std::string_view character) {
    return character == "," || character == ";" || platform::trim_unicode_space(character).empty();
}

// "*.ZIP" and ".zip" both become "zip". A piece with nothing left, as between the comma and the
// space of "zip, rar", is dropped.
void push_pattern(std::vector<std::string>& out, std::string_view piece) {
    while (piece.starts_with("*.")) piece.remove_prefix(2);
    while (piece.starts_with('.')) piece.remove_prefix(1);
    if (!piece.empty()) out.push_back(platform::to_ascii_lower(piece));
}

// `lower` must already be in lower case, as only `text` is lowered. Comparing the sizes first
// keeps the indexing inside both.
bool equal_lower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (platform::ascii_lower(text[i]) != lower[i]) return false;
    return true;
}

// UTF-8 continuation bytes have the top bits 10. In "é" (C3 A9), A9 & C0 is 80 and so one, while
// C3 & C0 is C0 and starts a character.
bool is_continuation_byte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The prefix (lower case) starts the extension, ending on a character boundary of it.
bool starts_with_prefix(std::string_view extension, std::string_view prefix) {
    const std::size_t n = prefix.size();
    if (extension.size() < n) return false;
    if (n < extension.size() && is_continuation_byte(extension[n])) return false;
    return equal_lower(extension.substr(0, n), prefix);
}

bool matches(const ExtensionPattern& pattern, std::string_view extension) {
    return pattern.prefix ? starts_with_prefix(extension, pattern.text)
                          : equal_lower(extension, pattern.text);
}

// The entries walked pattern by pattern: for extensions too long to lower on the stack.
CategoryKind match_in_order(std::string_view extension, const ExtensionIndex& index) {
    // The first hit in entry order is returned, the same priority match_extension reaches through
    // the map and the wildcard list.
    for (const ExtensionEntry& entry : index.entries)
        for (const ExtensionPattern& pattern : entry.patterns)
            if (matches(pattern, extension)) return entry.category;
    return CategoryKind{};
}

}  // namespace

std::vector<std::string> parse_type_list(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // Steps by whole characters, so white space of several bytes is seen as one separator and
        // no piece begins or ends inside a character.
        const std::size_t length = platform::next_code_point(text, at).length;
        // For "zip, .RAR" the comma pushes "zip", the space pushes an empty piece that is dropped,
        // and the rest after the loop gives "rar".
        if (is_separator(text.substr(at, length))) {
            push_pattern(out, text.substr(start, at - start));
            start = at + length;
        }
        at += length;
    }
    // The last piece has no separator behind it and would be lost without this.
    push_pattern(out, text.substr(start));
    return out;
}

std::vector<std::string> default_category_types_in(const std::vector<model::CustomCategory>& custom,
                                                   const CategoryKind& category) {
    switch (category.kind) {
        case Category::Compressed:
            return copy_types(kCompressed);
        case Category::Documents:
            return copy_types(kDocuments);
        case Category::Music:
            return copy_types(kMusic);
        case Category::Programs:
            return copy_types(kPrograms);
        case Category::Video:
            return copy_types(kVideo);
        case Category::Custom:
            for (const model::CustomCategory& c : custom)
                if (c.id == category.id) return parse_type_list(c.types);
            return {};
        case Category::General:
        case Category::Torrents:
            break;
    }
    return {};
}

std::vector<std::string> category_types_in(const std::vector<model::CustomCategory>& custom,
                                           const std::vector<model::BuiltinEdit>& builtin,
                                           const CategoryKind& category) {
    const model::BuiltinEdit* edit = category.kind == Category::Custom ? nullptr : edit_in(builtin, category);
    // An edit with an empty type text still counts: the category then has no patterns, rather than
    // its defaults.
    if (edit && edit->types) return parse_type_list(*edit->types);
    return default_category_types_in(custom, category);
}

// For a custom category with "mp3 fl*", entry 0 maps mp3 to 0 and lists the wildcard "fl" for 0.
// Music comes later: its mp3 leaves the map as it is, and its flac is added with Music's own
// position.
ExtensionIndex build_extension_index(const std::vector<model::CustomCategory>& custom,
                                     const std::vector<model::BuiltinEdit>& builtin) {
    ExtensionIndex index;
    auto add = [&](const CategoryKind& category) {
        ExtensionEntry entry{category, {}};
        for (std::string& type : category_types_in(custom, builtin, category)) {
            // The star is cut off and kept as the prefix flag. A lone "*" becomes an empty prefix,
            // which takes every extension.
            const bool prefix = type.ends_with('*');
            if (prefix) type.pop_back();
            entry.patterns.push_back({std::move(type), prefix});
        }
        // Categories without patterns get no entry, so an entry's position is not the category's
        // place in the lists.
        if (entry.patterns.empty()) return;
        const std::size_t at = index.entries.size();
        for (const ExtensionPattern& pattern : entry.patterns) {
            // Wildcards are appended in entry order, which match_extension needs for its early
            // break. try_emplace keeps the earlier entry when a plain pattern comes twice.
            if (pattern.prefix)
                index.wildcards.push_back({at, pattern.text});
            else
                index.first_entry.try_emplace(pattern.text, at);
        }
        // Added after the loop, so that `at` is this entry's position and the patterns are still
        // there to be read above.
        index.entries.push_back(std::move(entry));
    };
    for (const model::CustomCategory& c : custom) add(CategoryKind::custom(c.id));
    for (Category kind : kBuiltinOrder) {
        const model::BuiltinEdit* edit = edit_in(builtin, {kind, 0});
        if (!edit || !edit->deleted) add({kind, 0});
    }
    return index;
}

CategoryKind match_extension(std::string_view extension, const ExtensionIndex& index) {
    // Plain patterns are lower case: the extension lowered in the ASCII range finds them in one look-up.
    std::array<char, 64> lowered;
    // Extensions of up to 64 bytes fit the buffer; a longer one takes the slower walk with the
    // same result.
    if (extension.size() > lowered.size()) return match_in_order(extension, index);
    for (std::size_t i = 0; i < extension.size(); ++i) lowered[i] = platform::ascii_lower(extension[i]);
    // One past the last entry means nothing found yet, and each wildcard's entry lies below it.
    std::size_t best = index.entries.size();
    if (const auto it = index.first_entry.find(std::string_view(lowered.data(), extension.size()));
        it != index.first_entry.end())
        best = it->second;
    for (const ExtensionIndex::Wildcard& wildcard : index.wildcards) {
        // The list ascends by entry, so from here on no wildcard could beat the match already
        // held. With the index from "mp3 fl*" above, "FLAC" first finds Music in the map, then the
        // wildcard of entry 0 wins.
        if (wildcard.entry >= best) break;
        if (starts_with_prefix(extension, wildcard.prefix)) best = wildcard.entry;
    }
    return best < index.entries.size() ? index.entries[best].category : CategoryKind{};
}

// "a.tar.gz" gives "gz" and "README" gives none. "name." gives an empty extension, which is not
// the same as none: a lone "*" pattern matches it. The result is a view into file_name and lives
// no longer than its text.
std::optional<std::string_view> file_extension(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return file_name.substr(dot + 1);
}

}  // namespace kzo::app
