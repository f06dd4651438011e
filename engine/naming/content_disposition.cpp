/*
 * Finds the file name a Content-Disposition header gives. The header is cut into parameters with
 * lower-case names and unquoted values; filename* is then tried first and filename second,
 * wherever they stand in the header. Both routes bring the value to UTF-8 before
 * name_from_path_text drops the folders and makes the name valid. No state is kept between calls.
 */
#include "engine/naming/content_disposition.hpp"

#include <vector>

#include "engine/naming/file_name.hpp"

#include "platform/text/text.hpp"

namespace kzo::engine {

namespace {

struct Param {
    std::string name;  // lower case
    std::string value;
};

// A Latin-1 byte has the same number as its code point, so 0xE9 becomes U+00E9, two bytes in
// UTF-8; hence the doubled reserve. The cast keeps bytes from 0x80 up from turning negative where
// char is signed.
std::string latin1_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) platform::append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

// The text of a quoted string starting at its opening quote, escapes undone; an unclosed one runs to the end.
std::string unquote(std::string_view value) {
    std::string out;
    for (std::size_t i = 1; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            out.push_back(value[++i]);
        } else if (value[i] == '"') {
            break;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

// The header split at the semicolons outside quoted strings; segments without "=" (the disposition type)
// are left out.
std::vector<Param> parameters(std::string_view header) {
    std::vector<Param> out;
    std::size_t start = 0;
    bool quoted = false;
    // The extra pass at i == header.size() ends the last segment, which has no semicolon after it.
    for (std::size_t i = 0; i <= header.size(); ++i) {
        if (i < header.size()) {
            char c = header[i];
            // Inside quotes a backslash shields the next character, so the inner quote of "a\";b"
            // does not close the string and the semicolon stays in the value.
            if (quoted && c == '\\') {
                ++i;
                continue;
            }
            if (c == '"') quoted = !quoted;
            if (quoted || c != ';') continue;
        }
        std::string_view segment = header.substr(start, i - start);
        start = i + 1;
        std::size_t eq = segment.find('=');
        if (eq == std::string_view::npos) continue;
        std::string name = platform::to_ascii_lower(platform::trim_ascii_whitespace(segment.substr(0, eq)));
        std::string_view raw = platform::trim_ascii_whitespace(segment.substr(eq + 1));
        if (name.empty()) continue;
        out.push_back(
            {std::move(name), !raw.empty() && raw.front() == '"' ? unquote(raw) : std::string(raw)});
    }
    return out;
}

// The first of several parameters with the same name wins. The pointer leads into params and is
// good only while that vector is unchanged.
const Param* find_param(const std::vector<Param>& params, std::string_view name) {
    for (const auto& p : params)
        if (p.name == name) return &p;
    return nullptr;
}

// An RFC 8187 value: charset'language'percent-encoded bytes. Only UTF-8 and ISO-8859-1 are read.
std::optional<std::string> extended_value(std::string_view value) {
    // UTF-8''na%C3%AFve.txt has its quotes at 5 and 6, so decoding starts at 7. The language
    // between them is ignored, and later quotes belong to the text.
    std::size_t first = value.find('\'');
    if (first == std::string_view::npos) return std::nullopt;
    std::size_t second = value.find('\'', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    std::string charset = platform::to_ascii_lower(platform::trim_ascii_whitespace(value.substr(0, first)));
    std::string bytes = platform::percent_decoded(value.substr(second + 1));
    if (charset == "utf-8") {
        if (!platform::is_valid_utf8(bytes)) return std::nullopt;
        return bytes;
    }
    if (charset == "iso-8859-1") return latin1_to_utf8(bytes);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> disposition_file_name(std::string_view header_value) {
    std::vector<Param> params = parameters(header_value);
    if (const Param* star = find_param(params, "filename*")) {
        // An unreadable value, or one that leaves no name, falls through to the plain filename.
        if (auto text = extended_value(star->value)) {
            if (auto name = name_from_path_text(*text)) return name;
        }
    }
    if (const Param* plain = find_param(params, "filename")) {
        std::string text =
            platform::is_valid_utf8(plain->value) ? plain->value : latin1_to_utf8(plain->value);
        return name_from_path_text(text);
    }
    return std::nullopt;
}

}  // namespace kzo::engine
