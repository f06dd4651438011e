/*
 * Imports Base16 scheme text and pywal JSON as theme tables. Each importer gathers its named
 * colours, refuses the input with a message if one is malformed or a needed one is absent, and
 * lays them out as the nine SchemeRoles. Both then finish the same way: raise_scheme_contrast
 * adjusts the roles, and scheme_theme_table writes them as a table that inherits classic. The
 * contrast step has to come first, since the table holds only hex text. Its notes go back beside
 * the table.
 */
#include "ui/theme/colour_schemes.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <map>
#include <optional>

#include "json/writer.hpp"
#include "platform/text/text.hpp"

namespace kzo::ui::theme {
namespace {

// No line feed here, as lines are split before they are trimmed. The carriage return is included,
// so files with CRLF endings read the same.
constexpr std::string_view kSpace = " \t\r\v\f";

std::string_view trim(std::string_view s) {
    const auto b = s.find_first_not_of(kSpace);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

// Leaves the front alone, so take_line can still tell whether a line was indented.
std::string_view trim_end(std::string_view s) {
    const auto e = s.find_last_not_of(kSpace);
    return e == std::string_view::npos ? std::string_view{} : s.substr(0, e + 1);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One "key: value" line after clean-up: the key in lower case without its quotes, the value
// without quotes or trailing comment.
struct SchemeLine {
    std::string key;
    std::string value;
};

// The value after the ':' of a line; the error text when its quoting is broken.
std::expected<std::string, std::string> line_value(std::string_view raw, std::size_t n) {
    // Expects raw already trimmed, so a quote can only be its first character. The next quote of
    // the same kind closes it; there are no escapes. Only a comment may follow.
    if (!raw.empty() && (raw[0] == '"' || raw[0] == '\'')) {
        const auto close = raw.find(raw[0], 1);
        if (close == std::string_view::npos)
            return std::unexpected(fmt::format("line {}: a quote isn't closed", n));
        const std::string_view rest = trim(raw.substr(close + 1));
        if (!rest.empty() && rest[0] != '#')
            return std::unexpected(fmt::format("line {}: text after a quoted value", n));
        return std::string(raw.substr(1, close - 1));
    }
    // A leading '#' starts a colour here, not a comment, so the value runs to the first white
    // space: "#ab12cd # red" gives "#ab12cd".
    if (!raw.empty() && raw[0] == '#') return std::string(raw.substr(0, raw.find_first_of(kSpace)));
    // In a plain value a '#' opens a comment only after a space: "Foo # x" gives "Foo", while
    // "a#b" stays whole.
    return std::string(trim(raw.substr(0, std::min(raw.find(" #"), raw.size()))));
}

std::expected<SchemeLine, std::string> read_line(std::string_view content, std::size_t n) {
    // Only the first colon splits the line, so the value may hold others.
    const auto colon = content.find(':');
    if (colon == std::string_view::npos)
        return std::unexpected(fmt::format("line {}: not a key: value line", n));
    std::string_view key = trim(content.substr(0, colon));
    while (!key.empty() && (key.front() == '"' || key.front() == '\'')) key.remove_prefix(1);
    while (!key.empty() && (key.back() == '"' || key.back() == '\'')) key.remove_suffix(1);
    auto value = line_value(trim(content.substr(colon + 1)), n);
    if (!value) return std::unexpected(std::move(value.error()));
    return SchemeLine{platform::to_ascii_lower(key), std::move(*value)};
}

// The entry number of a "baseXY" key, when it is one.
std::optional<int> base_number(std::string_view key) {
    // Expects the lower-case key from read_line. "base0a" gives 10 and "base10" gives 16, so the
    // caller must check the number before using it as an index.
    if (key.size() != 6 || !key.starts_with("base")) return std::nullopt;
    const int hi = hex_digit(key[4]), lo = hex_digit(key[5]);
    if (hi < 0 || lo < 0) return std::nullopt;
    return hi * 16 + lo;
}

// What the lines read so far have given. any_key tells a file that is no scheme at all from one
// that only lacks some entries, and the two get different messages.
struct Base16 {
    std::array<std::optional<Colour>, 16> entries{};
    bool any_key = false;
    std::string name;
    bool has_name = false;
};

// Takes in one line and returns an error text, or nothing when the line was used or skipped.
// palette carries over between calls: it says whether indented lines belong to a "palette:" block.
std::optional<std::string> take_line(std::string_view line, std::size_t n, bool& palette, Base16& s) {
    const std::string_view end = trim_end(line);
    const std::string_view content = trim(end);
    const bool indented = content.size() < end.size();
    if (content.empty() || content[0] == '#' || content == "---" || content == "...") return std::nullopt;
    // Indented lines of other blocks are dropped before they are parsed, so their contents can't
    // raise an error.
    if (indented && !palette) return std::nullopt;
    auto kv = read_line(content, n);
    if (!kv) return std::move(kv.error());
    // Every parsed unindented line opens or closes the block. Blank lines and comments returned
    // earlier, so they don't end it.
    if (!indented) palette = kv->key == "palette" && kv->value.empty();
    if (const auto number = base_number(kv->key)) {
        s.any_key = true;
        // Higher entries are passed over before their value is looked at, so a bad colour there
        // does no harm.
        if (*number >= 16) return std::nullopt;
        const auto colour = parse_scheme_colour(kv->value);
        if (!colour) return fmt::format("line {}: {}: {} is not a colour", n, kv->key, kv->value);
        // When an entry is given twice, the later line wins.
        s.entries[*number] = *colour;
    } else if (!indented && !kv->value.empty() && kv->key == "name") {
        // "name" replaces whatever "scheme" gave before it, and "scheme" is taken only while no
        // name is set, so "name" wins in either order.
        s.name = kv->value;
        s.has_name = true;
    } else if (!indented && !kv->value.empty() && kv->key == "scheme" && !s.has_name) {
        s.name = kv->value;
        s.has_name = true;
    }
    return std::nullopt;
}

std::string compact(const json::Value& v) {
    return json::to_text(v);
}

// One pywal entry: none when absent, the refusal when present and not a colour.
std::expected<std::optional<Colour>, std::string> pywal_entry(const json::Value* table,
                                                              std::string_view section,
                                                              std::string_view key) {
    // A section that is absent or not an object counts as having no entries, which the caller then
    // reports as missing colours.
    if (!table || !table->is_object()) return std::nullopt;
    const json::Members members = sorted_members(*table);
    const json::Value* v = member_value(members, key);
    if (!v) return std::nullopt;
    const std::string* text = v->if_string();
    // A value that isn't a string goes the same way as unreadable text and is refused.
    const auto colour = text ? parse_scheme_colour(*text) : std::nullopt;
    if (!colour) return std::unexpected(fmt::format("{}.{}: {} is not a colour", section, key, compact(*v)));
    return colour;
}

std::string pywal_name(const json::Value* wallpaper) {
    const std::string* text = wallpaper ? wallpaper->if_string() : nullptr;
    if (!text) return "pywal";
    // Both kinds of slash count, so "C:\walls\lake.png" gives "pywal: lake.png". A path ending in
    // a slash leaves nothing and falls back to "pywal".
    const auto slash = text->find_last_of("/\\");
    const std::string part = slash == std::string::npos ? *text : text->substr(slash + 1);
    if (part.empty() || part == "None") return "pywal";
    return "pywal: " + part;
}

// Sets alpha to 255 so that colour_hex writes six digits and leaves the channels as they are.
std::string hex6(Colour c) {
    return colour_hex(Colour{c.r, c.g, c.b, 255});
}

}  // namespace

std::optional<Colour> parse_scheme_colour(std::string_view text) {
    text = trim(text);
    while (!text.empty() && text[0] == '#') text.remove_prefix(1);
    if (text.size() != 3 && text.size() != 6) return std::nullopt;
    std::array<int, 6> d{};
    for (std::size_t i = 0; i < 6; ++i) {
        // Three digits are doubled by halving the index: "f80" is read as f, f, 8, 8, 0, 0 and
        // gives (255, 136, 0).
        d[i] = hex_digit(text[text.size() == 3 ? i / 2 : i]);
        if (d[i] < 0) return std::nullopt;
    }
    auto byte = [&](int i) { return static_cast<std::uint8_t>(d[i] * 16 + d[i + 1]); };
    return Colour{byte(0), byte(2), byte(4), 255};
}

// Changes roles 3 to 5 in place to read on roles 0 to 2, which stay as they are. For example, a
// muted #808080 on white has a ratio of about 3.95, under 4.5, and is darkened.
Notes raise_scheme_contrast(SchemeRoles& roles) {
    Notes notes;
    const std::array<Colour, 3> against{roles[0], roles[1], roles[2]};
    const std::tuple<std::size_t, std::string_view, float, std::string_view> targets[] = {
        {3, "text", 4.5f, "4.5"}, {4, "text.muted", 4.5f, "4.5"}, {5, "accent", 3.0f, "3"}};
    for (const auto& [index, role, ratio, ratio_text] : targets) {
        const Colour old = roles[index];
        Colour c = old;
        // Raising the colour against one background can spoil it against another, so all three are
        // tested again before each round. The limit of four ends the loop when a dark and a light
        // background pull in opposite directions.
        for (int round = 0; round < 4; ++round) {
            if (std::all_of(against.begin(), against.end(),
                            [&](Colour bg) { return contrast_ratio(c, bg) >= ratio; }))
                break;
            for (Colour bg : against) c = ensure_contrast(c, bg, ratio);
        }
        // Only a colour that really changed is written back and noted.
        if (c == old) continue;
        roles[index] = c;
        notes.push_back(
            fmt::format("contrast: {} {} made {} to read at {}:1", role, hex6(old), hex6(c), ratio_text));
    }
    return notes;
}

// The indexes follow the order in which both importers fill the roles, so a change there must be
// made here too. The accent also serves as the selection, and the muted text goes under "colors",
// not among the seeds.
json::Value scheme_theme_table(const SchemeRoles& r, std::string_view name) {
    auto colour = [](Colour c) { return json::Value(hex6(c)); };
    json::Members seeds{{"background", colour(r[0])}, {"surface", colour(r[1])}, {"header", colour(r[2])},
                        {"text", colour(r[3])},       {"accent", colour(r[5])},  {"selection", colour(r[5])},
                        {"error", colour(r[6])},      {"warning", colour(r[7])}, {"success", colour(r[8])}};
    json::Members colours{{"text.muted", colour(r[4])}};
    return json::Value::object({{"name", json::Value(name)},
                                {"inherits", json::Value("classic")},
                                {"seeds", json::Value::object(std::move(seeds))},
                                {"colors", json::Value::object(std::move(colours))}});
}

SchemeImport import_base16(const std::filesystem::path& path, std::string_view text) {
    Base16 s;
    const std::string stem = path.stem().string();
    // The file's stem serves as the name only when it is valid UTF-8, since it ends up in a JSON
    // value; otherwise the default is empty.
    const std::string default_name = platform::is_valid_utf8(stem) ? stem : std::string();
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    bool palette = false;
    std::size_t n = 0;
    // The test on n makes an empty text run once as one blank line; it then fails at the any_key
    // check. Line numbers in messages start at 1.
    while (!text.empty() || n == 0) {
        const auto lf = text.find('\n');
        const std::string_view line = text.substr(0, lf);
        text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
        if (auto error = take_line(line, ++n, palette, s)) return std::unexpected(std::move(*error));
    }
    if (!s.any_key) return std::unexpected(std::string("not a Base16 scheme: no base00 to base0F"));
    std::string missing;
    // Only the eight entries the roles use are required. The missing ones are gathered into one
    // message, such as "the scheme lacks base08, base0D".
    for (int i : {0x00, 0x01, 0x04, 0x05, 0x08, 0x0A, 0x0B, 0x0D})
        if (!s.entries[i]) missing += fmt::format("{}base{:02X}", missing.empty() ? "" : ", ", i);
    if (!missing.empty()) return std::unexpected(fmt::format("the scheme lacks {}", missing));
    // Dereferences without a test, so it may only be given entries from the list checked above.
    auto e = [&](int i) { return *s.entries[i]; };
    // base01 is used twice, for the background and the header, while base00 is the surface between
    // them.
    SchemeRoles roles{e(0x01), e(0x00), e(0x01), e(0x05), e(0x04), e(0x0D), e(0x08), e(0x0A), e(0x0B)};
    Notes notes = raise_scheme_contrast(roles);
    return std::pair{scheme_theme_table(roles, s.has_name ? s.name : default_name), std::move(notes)};
}

SchemeImport import_pywal(const json::Value& document) {
    const json::Members members = sorted_members(document);
    const json::Value* special = member_value(members, "special");
    const json::Value* colors = member_value(members, "colors");
    // Missing colours are collected and reported together further down, but a malformed one ends
    // the import at once.
    std::vector<std::string> missing;
    std::map<std::string, Colour> found;
    for (std::string_view key : {"background", "foreground"}) {
        auto c = pywal_entry(special, "special", key);
        if (!c) return std::unexpected(std::move(c.error()));
        if (*c)
            found[std::string(key)] = **c;
        else
            missing.push_back(fmt::format("special.{}", key));
    }
    // All sixteen are read, so a malformed color12 refuses the file although no role uses it.
    for (int i = 0; i < 16; ++i) {
        const std::string key = fmt::format("color{}", i);
        auto c = pywal_entry(colors, "colors", key);
        if (!c) return std::unexpected(std::move(c.error()));
        if (*c) found[key] = **c;
    }
    for (std::string_view key : {"color1", "color2", "color3", "color4"})
        if (!found.contains(std::string(key))) missing.push_back(fmt::format("colors.{}", key));
    if (!missing.empty()) {
        std::string list;
        for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
        return std::unexpected(fmt::format("pywal's colours lack {}", list));
    }
    // Indexing a map adds a default entry for an absent key; the check above makes sure these
    // keys, and the four used in the roles, are there.
    const Colour bg = found["background"], fg = found["foreground"];
    // color8 is optional: without it the muted text is the foreground moved 35% of the way to the
    // background.
    const Colour muted = found.contains("color8") ? found["color8"] : mix_colours(fg, bg, 0.35f);
    // pywal has no separate shades for background and header, so both are the surface colour moved
    // 6% towards the text.
    SchemeRoles roles{mix_colours(bg, fg, 0.06f),
                      bg,
                      mix_colours(bg, fg, 0.06f),
                      fg,
                      muted,
                      found["color4"],
                      found["color1"],
                      found["color3"],
                      found["color2"]};
    Notes notes = raise_scheme_contrast(roles);
    return std::pair{scheme_theme_table(roles, pywal_name(member_value(members, "wallpaper"))),
                     std::move(notes)};
}

}  // namespace kzo::ui::theme
