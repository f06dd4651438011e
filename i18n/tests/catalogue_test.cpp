/*
 * Tests the catalogue reader from the single row up to whole files. Two tables drive
 * parse_catalogue_row, one with rows it must refuse and one with rows it must accept; smaller
 * tests cover placeholders, message templates and line splitting. The read_catalogue tests then
 * combine these: a bad row becomes a problem text with its place, and the remaining rows are still
 * loaded. The number of plural forms is passed in as a plain number, so no language rules are
 * involved.
 */
#include "i18n/catalogue.hpp"

#include <gtest/gtest.h>

namespace kzo::i18n {
namespace {

// A raw row without its line end, the number of plural forms the translation must have, and the
// complete error text.
struct BadRow {
    const char* line;
    std::size_t form_count;
    const char* problem;
};

class RefusedRow : public ::testing::TestWithParam<BadRow> {};

// Compares the whole message, so any change of wording in the parser has to be repeated in the
// table.
TEST_P(RefusedRow, GivesItsProblemText) {
    const BadRow& row = GetParam();
    auto parsed = parse_catalogue_row(row.line, row.form_count);
    ASSERT_FALSE(parsed.has_value()) << row.line;
    EXPECT_EQ(parsed.error(), row.problem) << row.line;
}

// Rows with two faults pin down the order of the checks, because only the first fault is reported.
// Columns are split at tabs before escapes are read, so a backslash right before a tab is a
// trailing one. Repeated placeholders count: "{a} {a}" does not match "{a}". The number of plural
// forms must be exact, and two forms are refused where one is expected. Both sides of "{a}{b}"
// agree, so that row fails only for having no text between its placeholders.
INSTANTIATE_TEST_SUITE_P(
    EveryCheck, RefusedRow,
    ::testing::Values(
        BadRow{"a\tb\tc\td", 2, "4 columns; expected 3"}, BadRow{"\tFile", 2, "2 columns; expected 3"},
        BadRow{"no tab at all", 2, "1 columns; expected 3"},
        // The column count is checked before anything else.
        BadRow{"\tA\\q\tB\tC", 2, "4 columns; expected 3"},
        BadRow{"\tFi\xEF\xBB\xBFle\tDatei", 2, "invisible character in the row"},
        BadRow{"\tFile\x01\tDatei", 2, "invisible character in the row"},
        BadRow{"\tFile\tDa\rtei", 2, "invisible character in the row"},
        BadRow{"\tFile\tDa\xC2\x85tei", 2, "invisible character in the row"},
        BadRow{"\tFile\tDa\x7Ftei", 2, "invisible character in the row"},
        BadRow{"\tA\\q\tB", 2, "unknown escape \\q"},
        BadRow{"\tA\\\xC3\xA9\tB", 2, "unknown escape \\\xC3\xA9"},
        BadRow{"\tA\\\tB", 2, "trailing backslash"},
        // Context first, then source, then translation: the context's escape is reported.
        BadRow{"x\\y\tA\\q\tB", 2, "unknown escape \\y"},
        BadRow{"\t\tDatei", 2, "empty source text or translation"},
        BadRow{"\tFile\t", 2, "empty source text or translation"},
        BadRow{"@id\tlanguage.name\t", 2, "empty source text or translation"},
        BadRow{"\tOpen\u2026\t\u00D6ffnen", 2, "trailing \u2026 differs from the source text"},
        BadRow{"\tOpen\t\u00D6ffnen\u2026", 2, "trailing \u2026 differs from the source text"},
        BadRow{"\t{n} files\t{count} Dateien", 2, "placeholders differ from the source text"},
        BadRow{"\t{a} {a}\t{a}", 2, "placeholders differ from the source text"},
        BadRow{"@title\tx\ty", 2, "unknown reserved context @title"},
        BadRow{"@plural\t{n} file\t{n} Datei", 2, "plural source text must be one|other"},
        BadRow{"@plural\ta|b|c\tx|y", 2, "plural source text must be one|other"},
        BadRow{"@plural\t{n} file|\tx|y", 2,
               "plural source forms must be nonempty with the same placeholders"},
        BadRow{"@plural\t{n} file|files\tx|y", 2,
               "plural source forms must be nonempty with the same placeholders"},
        BadRow{"@plural\t{n} file|{n} files\t{n} plik|{n} pliki", 3, "expected 3 nonempty plural forms"},
        BadRow{"@plural\t{n} file|{n} files\t{n} a||{n} c", 3, "expected 3 nonempty plural forms"},
        BadRow{"@plural\t{n} file|{n} files\t{n} x|{n} y", 1, "expected 1 nonempty plural forms"},
        BadRow{"@plural\t{n} file|{n} files\t{n} a|{count} b|{n} c", 3,
               "plural form placeholders differ from the source text"},
        BadRow{"@msg\t{a}{b}\t{a}{b}", 2, "unmatchable message template"},
        BadRow{"@msg\t{a}\t{a}", 2, "unmatchable message template"},
        BadRow{"@msg\t{a} of {b}\t{a} von {c}", 2, "placeholders differ from the source text"},
        BadRow{"@msgplural\t{n}|{n}\t{n}|{n}", 2, "unmatchable message template"},
        BadRow{"@msgplural\t{n} file|{n}{m}\tx|y", 2,
               "plural source forms must be nonempty with the same placeholders"}));

// The three fields are the expected values after the escapes are resolved, not the raw columns.
struct GoodRow {
    const char* line;
    std::size_t form_count;
    const char* context;
    const char* source;
    const char* translation;
};

class AcceptedRow : public ::testing::TestWithParam<GoodRow> {};

TEST_P(AcceptedRow, KeepsItsFieldsWithEscapesResolved) {
    const GoodRow& row = GetParam();
    auto parsed = parse_catalogue_row(row.line, row.form_count);
    // Has to stop the test on failure, since the lines below read the parsed row.
    ASSERT_TRUE(parsed.has_value()) << row.line << ": " << parsed.error();
    EXPECT_EQ(parsed->context, row.context);
    EXPECT_EQ(parsed->source, row.source);
    EXPECT_EQ(parsed->translation, row.translation);
}

// Translations may reorder placeholders, as "{b} and {a}" to "{a} und {b}" shows. In the escape
// row the C++ text \\none is a backslash, an "n" and "one", which the parser turns into a line
// break and "one". A language with one plural form gives a single text without "|", although the
// source still has two. The form count has no effect on rows outside the plural contexts.
INSTANTIATE_TEST_SUITE_P(
    Forms, AcceptedRow,
    ::testing::Values(
        GoodRow{"\tFile\tDatei", 2, "", "File", "Datei"},
        GoodRow{"menu\tFile\tDatei", 2, "menu", "File", "Datei"},
        GoodRow{"\tLine\\none\\tand \\\\\tZeile\\neins\\tund \\\\", 2, "", "Line\none\tand \\",
                "Zeile\neins\tund \\"},
        GoodRow{"\tOpen\u2026\t\u00D6ffnen\u2026", 2, "", "Open\u2026", "\u00D6ffnen\u2026"},
        GoodRow{"\t{b} and {a}\t{a} und {b}", 2, "", "{b} and {a}", "{a} und {b}"},
        GoodRow{"@id\tlanguage.name\tDeutsch", 2, "@id", "language.name", "Deutsch"},
        // "@id" rows are not checked further.
        GoodRow{"@id\tanything\t{x}\u2026", 2, "@id", "anything", "{x}\u2026"},
        GoodRow{"@plural\t{n} file|{n} files\t{n} plik|{n} pliki|{n} plik\xC3\xB3w", 3, "@plural",
                "{n} file|{n} files", "{n} plik|{n} pliki|{n} plik\xC3\xB3w"},
        GoodRow{"@plural\t{n} file|{n} files\t{n} \xE4\xB8\xAA\xE6\x96\x87\xE4\xBB\xB6", 1, "@plural",
                "{n} file|{n} files", "{n} \xE4\xB8\xAA\xE6\x96\x87\xE4\xBB\xB6"},
        GoodRow{"@msg\t{a} of {b}\t{a} von {b}", 2, "@msg", "{a} of {b}", "{a} von {b}"},
        GoodRow{"@msg\t{{}}\t{{}}", 2, "@msg", "{{}}", "{{}}"},
        GoodRow{"@msgplural\t{n} file in {d}|{n} files in {d}\t{n} Datei in {d}|{n} Dateien in {d}", 2,
                "@msgplural", "{n} file in {d}|{n} files in {d}", "{n} Datei in {d}|{n} Dateien in {d}"}));

TEST(PlaceholderNames, AreSortedWithRepeatsAndStopAtAnUnclosedBrace) {
    using V = std::vector<std::string_view>;
    // Sorting makes the lists of two texts comparable whatever their word order, and keeping
    // repeats makes a lost one visible.
    EXPECT_EQ(placeholder_names("{b} {a} {a}"), (V{"a", "a", "b"}));
    // A name runs from the opening brace to the next closing one, so a second opening brace inside
    // becomes part of the name.
    EXPECT_EQ(placeholder_names("x {a{b} y"), (V{"a{b"}));
    EXPECT_EQ(placeholder_names("{a} { {b}"), (V{" {b", "a"}));  // byte order: " " before "a"
    EXPECT_EQ(placeholder_names("{a} {"), (V{"a"}));
    // Empty braces count as a placeholder with an empty name; the lone closing brace and the
    // unclosed opening one add nothing.
    EXPECT_EQ(placeholder_names("{} }{"), (V{""}));
    EXPECT_TRUE(placeholder_names("no braces").empty());
}

TEST(MessageTemplate, ReadsDoubledBracesAsLiteralsAndLoneBracesAsText) {
    // Doubled braces become single ones in the literal "{a} ", then comes the placeholder "n". The
    // stray "}" and the unclosed "{x" join into one last literal, which makes three segments.
    std::vector<TemplateSegment> segments = parse_message_template("{{a}} {n} } {x");
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_FALSE(segments[0].is_placeholder);
    EXPECT_EQ(segments[0].text, "{a} ");
    EXPECT_TRUE(segments[1].is_placeholder);
    EXPECT_EQ(segments[1].text, "n");
    EXPECT_EQ(segments[2].text, " } {x");
    // No value means the template is usable.
    EXPECT_FALSE(check_message_template("{a} of {b}").has_value());
    // With no text between them, nothing marks where the first value ends and the second begins.
    EXPECT_EQ(check_message_template("{a}{b}"), "unmatchable message template");
    EXPECT_EQ(check_message_template(""), "unmatchable message template");
}

TEST(CatalogueLines, SkipTheMarkEmptyLinesAndCommentsButCountThem) {
    // The five lines are a comment behind a byte order mark, a lone CR, the A row, an empty line
    // and the C row. The mark must go first, or the comment would not start with "#". The last row
    // counts although no line end follows it.
    std::string text = "\xEF\xBB\xBF# comment\n\r\n\tA\tB\r\n\n\tC\tD";
    std::vector<CatalogueLine> lines = catalogue_lines(text);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].number, 3u);
    // The CR before the line end is not part of the text.
    EXPECT_EQ(lines[0].text, "\tA\tB");
    EXPECT_EQ(lines[1].number, 5u);
    EXPECT_EQ(lines[1].text, "\tC\tD");
}

TEST(ReadCatalogue, ReportsBadRowsWithTheirLineNumbersAndKeepsTheRest) {
    std::string app =
        "# German\n"
        "\tFile\tDatei\n"
        "\r\n"
        "\tSave\\q\tSpeichern\n"
        "menu\tFile\tDatei (Men\xC3\xBC)\n";
    CatalogueLoad load = read_catalogue("de", "", app, 2);
    ASSERT_EQ(load.problems.size(), 1u);
    // The prefix names the language and which of the two texts the row is in. The line is 4
    // because the comment and the blank CRLF line are counted.
    EXPECT_EQ(load.problems[0], "de/app: line 4: unknown escape \\q");
    // Two of the three rows are left; the refused one is not stored. "File" appears twice because
    // the context is part of the key.
    EXPECT_EQ(load.catalogue.size(), 2u);
    EXPECT_EQ(load.catalogue.find("", "File"), "Datei");
    EXPECT_EQ(load.catalogue.find("menu", "File"), "Datei (Men\xC3\xBC)");
    EXPECT_FALSE(load.catalogue.find("menu", "Save").has_value());
}

// Two rules meet here. Within one text the first row wins and the repeat is reported; between the
// texts the app row replaces the common one without a problem, so only one problem is expected.
TEST(ReadCatalogue, KeepsTheFirstOfARowDefinedTwiceAndLetsAppReplaceCommon) {
    std::string common = "\tFile\tGemein\n\tEdit\tBearbeiten\n";
    std::string app = "\tFile\tDatei\n\tFile\tDatei zwei\n";
    CatalogueLoad load = read_catalogue("de", common, app, 2);
    ASSERT_EQ(load.problems.size(), 1u);
    EXPECT_EQ(load.problems[0],
              "de/app: line 2: defined twice (same context and source text); the first is kept");
    EXPECT_EQ(load.catalogue.find("", "File"), "Datei");
    EXPECT_EQ(load.catalogue.find("", "Edit"), "Bearbeiten");
    // "File" and "Edit": the replaced and the repeated rows add no entries of their own.
    EXPECT_EQ(load.catalogue.size(), 2u);
}

TEST(ReadCatalogue, FindsPluralRowsUnderTheirReservedContext) {
    CatalogueLoad load =
        read_catalogue("pl", "", "@plural\t{n} file|{n} files\t{n} plik|{n} pliki|{n} plik\xC3\xB3w\n", 3);
    EXPECT_TRUE(load.problems.empty());
    // The key is the whole source column with both English forms, and the value keeps its forms
    // joined by "|".
    EXPECT_EQ(load.catalogue.find("@plural", "{n} file|{n} files"), "{n} plik|{n} pliki|{n} plik\xC3\xB3w");
    // An ordinary lookup with an empty context must not come across plural rows.
    EXPECT_FALSE(load.catalogue.find("", "{n} file|{n} files").has_value());
}

TEST(FindLanguageName, SearchesAppBeforeCommonAndPassesOverBadRows) {
    EXPECT_EQ(find_language_name("@id\tlanguage.name\tCommon\n", "@id\tlanguage.name\tApp\n", 2), "App");
    // The bad escape makes the app row unusable, so the search goes on in the common text instead
    // of giving up.
    EXPECT_EQ(find_language_name("@id\tlanguage.name\tCommon\n", "@id\tlanguage.name\tBad\\q\n", 2),
              "Common");
    // The byte order mark and the CR have to be removed here too, or the row would not be
    // recognised or the name would end in a CR.
    EXPECT_EQ(find_language_name("", "\xEF\xBB\xBF@id\tlanguage.name\tDeutsch\r\n", 2), "Deutsch");
    // The same key in the ordinary context is just a translatable text, not the language's name.
    EXPECT_FALSE(find_language_name("", "\tlanguage.name\tDeutsch\n", 2).has_value());
}

}  // namespace
}  // namespace kzo::i18n
