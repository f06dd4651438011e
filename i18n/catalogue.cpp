/*
 * Turns translation text, one row of three tab-separated columns per line, into a lookup by
 * context and source text. catalogue_lines picks the lines that hold rows, and parse_catalogue_row
 * splits, unescapes and checks each by the rules of its context. read_catalogue collects the
 * accepted rows of the common text and then of the app text, so the app's translations win. A bad
 * row is reported with its line number and left out, and loading goes on. find_language_name uses
 * the same line and row parsing to fetch a single name without building a catalogue.
 */
#include "i18n/catalogue.hpp"

#include <algorithm>

#include "platform/text/text.hpp"

namespace kzo::i18n {

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // U+2026
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Empty parts are kept, so n separators give n + 1 parts: "a||b" gives "a", "" and "b", and an
// empty text gives one empty part. Callers rely on this to count columns and to notice empty
// plural forms. The parts are views into text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// Tab (0x09) is left out because it separates the columns. A carriage return inside a line does
// count, as catalogue_lines strips only one at the end.
bool is_invisible(char32_t c) {
    return c <= 0x08 || (c >= 0x0A && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) || c == 0xFEFF;
}

// The test goes by code point, not by byte: the ellipsis is stored as E2 80 A6, and its byte 0x80
// alone would look like a control character.
bool has_invisible_character(std::string_view line) {
    for (std::size_t pos = 0; pos < line.size();) {
        platform::CodePoint c = platform::next_code_point(line, pos);
        if (is_invisible(c.value)) return true;
        pos += c.length;
    }
    return false;
}

// Only U+2026 counts, so three full stops in a translation do not match an ellipsis in the source.
bool ends_with_ellipsis(std::string_view text) {
    return text.ends_with(kEllipsis);
}

}  // namespace

// Rows are split at real tabs before this runs, so a tab made from an escape cannot add a column.
// The result is never longer than the field, which makes the reserved size enough.
std::expected<std::string, std::string> unescape_field(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (i + 1 == field.size()) return std::unexpected(std::string("trailing backslash"));
        char next = field[i + 1];
        if (next == '\\') {
            out.push_back('\\');
        } else if (next == 'n') {
            out.push_back('\n');
        } else if (next == 't') {
            out.push_back('\t');
        } else {
            // The whole code point is decoded so that the message does not cut a multi-byte
            // character in half.
            platform::CodePoint cp = platform::next_code_point(field, i + 1);
            return std::unexpected("unknown escape \\" + std::string(field.substr(i + 1, cp.length)));
        }
        ++i;
    }
    return out;
}

// Sorting makes the comparison of two texts ignore order, while repeats still count: "{n} of
// {total}" and "{total}: {n}" both give n, total, but using {n} twice differs from using it once.
// The names are views into text, and an unclosed brace ends the search.
std::vector<std::string_view> placeholder_names(std::string_view text) {
    std::vector<std::string_view> names;
    std::size_t pos = 0;
    while (true) {
        std::size_t open = text.find('{', pos);
        if (open == std::string_view::npos) break;
        std::size_t close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        names.push_back(text.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The source has two forms whatever the language, while the translation needs form_count of them.
// For "{n} file|{n} files" and a form_count of 3, three nonempty parts are needed, each with
// exactly {n}. There is no escape for the bar, so it cannot appear inside a form. No value means
// the row is good.
std::optional<std::string> check_plural_row(std::string_view source, std::string_view translation,
                                            std::size_t form_count) {
    std::vector<std::string_view> sources = split(source, '|');
    if (sources.size() != 2) return "plural source text must be one|other";
    if (sources[0].empty() || sources[1].empty() ||
        placeholder_names(sources[0]) != placeholder_names(sources[1])) {
        return "plural source forms must be nonempty with the same placeholders";
    }
    std::vector<std::string_view> forms = split(translation, '|');
    bool some_empty = std::any_of(forms.begin(), forms.end(), [](std::string_view f) { return f.empty(); });
    if (forms.size() != form_count || some_empty) {
        return "expected " + std::to_string(form_count) + " nonempty plural forms";
    }
    std::vector<std::string_view> wanted = placeholder_names(sources[1]);
    for (std::string_view form : forms) {
        if (placeholder_names(form) != wanted) return "plural form placeholders differ from the source text";
    }
    return std::nullopt;
}

// Neighbouring literal pieces are merged and empty ones dropped, so two literal segments never
// follow each other. "Copied {n} of {{x}}" gives the literal "Copied ", the placeholder n and the
// literal " of {x}". A brace without its partner stays literal text.
std::vector<TemplateSegment> parse_message_template(std::string_view text) {
    std::vector<TemplateSegment> segments;
    auto literal = [&](std::string_view piece) {
        if (piece.empty()) return;
        if (segments.empty() || segments.back().is_placeholder) segments.push_back({false, {}});
        segments.back().text.append(piece);
    };
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // Doubled braces must be tested before a single one, or "{{x}}" would open a placeholder
        // named "{x".
        if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
            literal("{");
            i += 2;
        } else if (c == '}' && i + 1 < text.size() && text[i + 1] == '}') {
            literal("}");
            i += 2;
        } else if (c == '{') {
            std::size_t close = text.find('}', i + 1);
            if (close == std::string_view::npos) {
                literal("{");
                ++i;
            } else {
                segments.push_back({true, std::string(text.substr(i + 1, close - i - 1))});
                i = close + 1;
            }
        } else {
            literal(text.substr(i, 1));
            ++i;
        }
    }
    return segments;
}

// Placeholders need literal text between them, and the whole needs at least one literal: "{a}:
// {b}" passes, while "{a}{b}", "{a}" and an empty text fail.
std::optional<std::string> check_message_template(std::string_view text) {
    std::vector<TemplateSegment> segments = parse_message_template(text);
    bool has_literal = false;
    bool previous_placeholder = false;
    for (const TemplateSegment& segment : segments) {
        if (segment.is_placeholder) {
            if (previous_placeholder) return "unmatchable message template";
            previous_placeholder = true;
        } else {
            has_literal = true;
            previous_placeholder = false;
        }
    }
    if (!has_literal) return "unmatchable message template";
    return std::nullopt;
}

std::expected<CatalogueRow, std::string> parse_catalogue_row(std::string_view line, std::size_t form_count) {
    std::vector<std::string_view> fields = split(line, '\t');
    if (fields.size() != 3) return std::unexpected(std::to_string(fields.size()) + " columns; expected 3");
    // This looks at the raw line, before unescaping, so a line break written as an escape is
    // allowed while a raw control character is not.
    if (has_invisible_character(line)) return std::unexpected(std::string("invisible character in the row"));

    CatalogueRow row;
    for (auto [field, out] : {std::pair{fields[0], &row.context}, std::pair{fields[1], &row.source},
                              std::pair{fields[2], &row.translation}}) {
        auto text = unescape_field(field);
        if (!text) return std::unexpected(std::move(text.error()));
        *out = std::move(*text);
    }
    if (row.source.empty() || row.translation.empty()) {
        return std::unexpected(std::string("empty source text or translation"));
    }

    const std::string& context = row.context;
    if (context == kIdContext) return row;
    // Plural rows return before the whole-text comparisons below: with two source forms and three
    // translated ones, {n} would occur twice against three times and a correct row would fail.
    if (context == kPluralContext || context == kMsgPluralContext) {
        if (auto problem = check_plural_row(row.source, row.translation, form_count)) {
            return std::unexpected(std::move(*problem));
        }
        if (context == kMsgPluralContext) {
            for (std::string_view part : split(row.source, '|')) {
                if (auto problem = check_message_template(part)) return std::unexpected(std::move(*problem));
            }
        }
        return row;
    }
    // A mistyped reserved context is reported here instead of passing as an ordinary one.
    if (context.starts_with('@') && context != kMsgContext) {
        return std::unexpected("unknown reserved context " + context);
    }
    if (placeholder_names(row.source) != placeholder_names(row.translation)) {
        return std::unexpected(std::string("placeholders differ from the source text"));
    }
    if (ends_with_ellipsis(row.source) != ends_with_ellipsis(row.translation)) {
        return std::unexpected(std::string("trailing \xE2\x80\xA6 differs from the source text"));
    }
    if (context == kMsgContext) {
        if (auto problem = check_message_template(row.source)) return std::unexpected(std::move(*problem));
    }
    return row;
}

std::vector<CatalogueLine> catalogue_lines(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    std::vector<CatalogueLine> lines;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty() && line.front() != '#') lines.push_back({number, line});
        start = next;
    }
    return lines;
}

// The view points at the stored translation, so it must not be used after that entry is replaced.
std::optional<std::string_view> Catalogue::find(std::string_view context, std::string_view source) const {
    auto texts = contexts_.find(context);
    if (texts == contexts_.end() || texts->second.empty()) return std::nullopt;
    auto entry = texts->second.find(source);
    if (entry == texts->second.end()) return std::nullopt;
    return std::string_view(entry->second);
}

// size_ counts distinct pairs of context and source, so replacing a translation leaves it
// unchanged.
void Catalogue::insert_or_assign(const CatalogueRow& row) {
    Texts& texts = contexts_[row.context];
    auto [it, inserted] = texts.insert_or_assign(row.source, row.translation);
    if (inserted) ++size_;
}

CatalogueLoad read_catalogue(std::string_view code, std::string_view common, std::string_view app,
                             std::size_t form_count) {
    CatalogueLoad load;
    for (auto [slot, text] :
         {std::pair{std::string_view("common"), common}, std::pair{std::string_view("app"), app}}) {
        std::string prefix = std::string(code) + "/" + std::string(slot) + ": line ";
        std::vector<CatalogueRow> accepted;
        // It starts empty for each text, so a pair found in both is an override and not a double.
        // Rejected rows are not entered, and a later correct row for the same pair is still
        // accepted.
        Catalogue seen;  // the rows of this text so far, to find doubles
        for (const CatalogueLine& line : catalogue_lines(text)) {
            auto row = parse_catalogue_row(line.text, form_count);
            if (!row) {
                load.problems.push_back(prefix + std::to_string(line.number) + ": " + row.error());
                continue;
            }
            if (seen.contains(row->context, row->source)) {
                load.problems.push_back(prefix + std::to_string(line.number) +
                                        ": defined twice (same context and source text); the first is kept");
                continue;
            }
            // The copy into seen has to come before the move on the next line, which empties the
            // row.
            seen.insert_or_assign(*row);
            accepted.push_back(std::move(*row));
        }
        for (const CatalogueRow& row : accepted) load.catalogue.insert_or_assign(row);
    }
    return load;
}

// The app text is searched first and the first row that parses wins, which agrees with the
// precedence in read_catalogue. A matching row with a fault is passed over and the search goes on,
// into the common text if need be.
std::optional<std::string> find_language_name(std::string_view common, std::string_view app,
                                              std::size_t form_count) {
    constexpr std::string_view kPrefix = "@id\tlanguage.name\t";
    for (std::string_view text : {app, common}) {
        for (const CatalogueLine& line : catalogue_lines(text)) {
            if (!line.text.starts_with(kPrefix)) continue;
            auto row = parse_catalogue_row(line.text, form_count);
            if (row) return std::move(row->translation);
        }
    }
    return std::nullopt;
}

}  // namespace kzo::i18n
