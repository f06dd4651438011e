/*
 * Checks parse_toml_document on one text that mixes the TOML forms, compared through its JSON
 * rendering, and on texts it must refuse. Errors begin with line and column.
 */
#include "ui/theme/toml_document.hpp"

#include <gtest/gtest.h>

#include "json/writer.hpp"

namespace kzo::ui::theme {
namespace {

TEST(TomlDocument, ReadsIntoTheDocumentValue) {
    // The leading byte order mark is skipped. Of the four quotes that end the note, the first
    // belongs to the text and the last three close it.
    const auto doc = parse_toml_document(
        "\xEF\xBB\xBF# thème été\nname = \"mer-été \\\" ü\" # ж\ninherits = 'Ж'\nnote = "
        "\"\"\"a\n\"é\"\"\"\"\n"
        "[sizes]\nradius = 3\nborder = 1.5\n[[list]]\nx = true\n");
    ASSERT_TRUE(doc.has_value()) << doc.error();
    EXPECT_EQ(json::to_text(*doc),
              R"({"inherits":"Ж","list":[{"x":true}],"name":"mer-été \" ü","note":"a\n\"é\"","sizes":)"
              R"({"border":1.5,"radius":3}})");
}

TEST(TomlDocument, RefusesWithWhereAndWhy) {
    // Five quotes after x are two of text and three closing, which puts é at column 15. An
    // unclosed 'x ends with its line, so the é after it is reported. An empty string matches any
    // error, so that row asks just for a refusal.
    const std::pair<std::string_view, std::string_view> cases[] = {
        // Outside texts and comments only ASCII is read.
        {"é = 1", "line 1, column 1: only ASCII outside texts and comments"},
        {"a = 1\n[sizes]\nb = 2 é", "line 3, column 7: only ASCII outside texts and comments"},
        {"a = 'x\né = 1", "line 2, column 1: only ASCII outside texts and comments"},
        {"a = \"\"\"x\"\"\"\"\" é", "line 1, column 15: only ASCII outside texts and comments"},
        {"a = \"x\\\" é", ""},
        {"name = \"x\"\nname = \"y\"", "line 2, "},
        {"a = ", "line 1, "},
        {"[a\n", "line 1, "},
    };
    for (const auto& [text, error] : cases) {
        const auto doc = parse_toml_document(text);
        ASSERT_FALSE(doc.has_value()) << text;
        EXPECT_TRUE(doc.error().starts_with(error)) << text << " gave " << doc.error();
    }
}

}  // namespace
}  // namespace kzo::ui::theme
