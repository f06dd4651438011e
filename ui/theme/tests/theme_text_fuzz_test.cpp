/*
 * Throws damaged and random texts at parse_theme_text and passes those that read to an object on
 * to apply_theme_table. An input may end in an error with a message or in a document with
 * non-empty notes; a crash ends the whole run. One generator is handed by reference through the
 * helpers, so each draw shifts the ones after it: changing a seed text, a piece or an edit changes
 * the later inputs too.
 */
#include <gtest/gtest.h>

#include <random>

#include "ui/theme/colour_schemes.hpp"
#include "ui/theme/theme_loader.hpp"

namespace kzo::ui::theme {
namespace {

// Well-formed texts of each reader, which the damage starts from.
constexpr std::pair<std::string_view, std::string_view> kSeeds[] = {
    {"t.toml",
     "name = \"x\"\ninherits = \"classic\"\n[seeds]\naccent = \"#ff8800\"\n[seeds.dark]\n"
     "background = \"#101010\"\n[light]\n\"segments.done\" = [\"#ffffff\"]\n[sizes]\nradius = 3.5\n"
     "when = 1979-05-27T07:32:00Z\n"},
    {"t.json",
     R"({"name": "x", "seeds": {"accent": "#ff8800", "light": {"text": "#000000"}},)"
     R"( "colors": {"text": "#123456", "dark": true}, "controls": {"check": "aqua"}, "sizes": {"radius": 4}})"},
    {"t.yaml",
     "scheme: x\npalette:\n  base00: \"1d1f21\"\n  base01: '282a2e'\n  base04: b4b7b4\n"
     "  base05: c5c8c6 # c\n  base08: cc6666\n  base0A: f0c674\n  base0B: b5bd68\n  base0D: 81a2be\n"},
    {"colors.json",
     R"({"wallpaper": "/a/b.png", "special": {"background": "#101010", "foreground": "#e0e0e0"},)"
     R"( "colors": {"color0": "#000", "color1": "#c33", "color2": "#3c3", "color3": "#cc3",)"
     R"( "color4": "#39f", "color8": "#999"}})"},
};

// Mostly marks and words with a meaning in one of the formats, plus multi-byte characters and a
// number too large for a double, so that an insertion reaches deeper than a random byte would.
constexpr std::string_view kPieces[] = {"\"",
                                        "'",
                                        "#",
                                        ":",
                                        "=",
                                        "[",
                                        "]",
                                        "{",
                                        "}",
                                        ",",
                                        "\n",
                                        "\r",
                                        " ",
                                        "\\",
                                        "\0",
                                        "\xff",
                                        "\xEF\xBB\xBF",
                                        "base0",
                                        "#ffffff",
                                        "[[",
                                        "seeds",
                                        "inherits",
                                        "1e999",
                                        "-",
                                        "\t",
                                        "palette:",
                                        "colors",
                                        "é",
                                        "\xE3\x80\x80",
                                        "\"\"\"",
                                        "'''"};

std::string damaged(std::string text, std::mt19937& rng) {
    const int edits = std::uniform_int_distribution<int>(1, 3)(rng);
    for (int i = 0; i < edits; ++i) {
        // The position may equal the size, one past the last character: an insert then appends,
        // and erase and resize change nothing. It is never larger, which erase and insert would
        // answer with an exception.
        const std::size_t at =
            text.empty() ? 0 : std::uniform_int_distribution<std::size_t>(0, text.size())(rng);
        switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
            case 0:
                // A count that runs past the end is cut to what is left.
                text.erase(at, std::uniform_int_distribution<std::size_t>(1, 8)(rng));
                break;
            case 1:
                text.insert(at, kPieces[rng() % std::size(kPieces)]);
                break;
            case 2:
                // The one edit that needs a character at the position; the cast keeps the low byte
                // of the draw.
                if (at < text.size()) text[at] = static_cast<char>(rng());
                break;
            default:
                // Cuts the text off here, as a half-written file would be.
                text.resize(at);
        }
    }
    return text;
}

std::string random_bytes(std::mt19937& rng) {
    std::string text(std::uniform_int_distribution<std::size_t>(0, 200)(rng), '\0');
    for (char& c : text) c = static_cast<char>(rng());
    return text;
}

TEST(ThemeTextFuzz, DamagedTextsAreRefusedOrNotedNeverACrash) {
    // The fixed seed makes runs repeatable with the same standard library. The generator's output
    // is standardised but that of uniform_int_distribution is not, so another library may produce
    // other inputs.
    std::mt19937 rng(20261227);
    std::size_t refused = 0, read = 0;
    for (int round = 0; round < 10000; ++round) {
        for (const auto& [path, text] : kSeeds) {
            // Every fifth round uses random bytes: of 10000 rounds with four texts each, 8000
            // inputs are random and 32000 are damaged copies.
            const std::string input = round % 5 == 0 ? random_bytes(rng) : damaged(std::string(text), rng);
            const auto parsed = parse_theme_text(path, input);
            if (!parsed) {
                EXPECT_FALSE(parsed.error().empty()) << path;
                ++refused;
                continue;
            }
            ++read;
            // A text can read well and still have a root that is no table; it counts as read but
            // has nothing to apply.
            if (!parsed->first.is_object()) continue;
            ResolvedTheme theme = classic_theme();
            // Starts from the parser's own notes, so that they are checked below as well.
            Notes notes = parsed->second;
            apply_theme_table(parsed->first, theme, notes);
            for (const std::string& note : notes) EXPECT_FALSE(note.empty());
        }
    }
    // Both outcomes are exercised, or the damage says nothing.
    EXPECT_GT(refused, 2000u);
    EXPECT_GT(read, 2000u);
}

}  // namespace
}  // namespace kzo::ui::theme
