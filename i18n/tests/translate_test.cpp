/*
 * Checks how a source text becomes a translation: the order in which contexts and languages are
 * tried, the fallback to the source text, the pseudo language and the shipped catalogues. The
 * lookup tests share a fixture of three small languages, built anew for each test, and pass the
 * language index themselves. The last test goes through the active language and the built-in table
 * instead, so it depends on which language was set just before each call.
 */
#include "i18n/translate.hpp"

#include <gtest/gtest.h>

#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/tests/test_support.hpp"

namespace kzo::i18n {
namespace {

using testing::FixtureTable;

// pt-br falls back to pt; de stands alone.
class Lookup : public ::testing::Test {
  protected:
    // Each row is context, source text and translation, parted by tabs; a row that begins with a
    // tab belongs to the default context. The same texts sit in different contexts of pt and
    // pt-br, so the answer shows which place was searched first.
    FixtureTable fixture{{
        {"pt",
         "\tFile\tArquivo (pt)\n"
         "\tSave\tGuardar\n"
         "menu\tOpen\tAbrir (menu pt)\n"
         "menu\tPrint\tImprimir (menu pt)\n"},
        {"pt-br",
         "\tFile\tArquivo\n"
         "menu\tFile\tArquivo (menu)\n"
         "\tPrint\tImprimir\n"},
        {"de", "\tFile\tDatei\nmenu\tEdit\tBearbeiten\n"},
    }};
    // Members are initialised in the order they are declared, so `fixture` must stay above the
    // members that read it.
    const LanguageTable& table = fixture.table();
    std::size_t pt = fixture.index("pt");
    std::size_t pt_br = fixture.index("pt-br");
    std::size_t de = fixture.index("de");
};

TEST_F(Lookup, TriesEveryKeyInOneLanguageBeforeTheNextLanguage) {
    EXPECT_EQ(translate_with_context(table, pt_br, "menu", "File"), "Arquivo (menu)");
    // pt-br's default context comes before pt's "menu" context.
    EXPECT_EQ(translate_with_context(table, pt_br, "menu", "Print"), "Imprimir");
    EXPECT_EQ(translate_with_context(table, pt_br, "menu", "Open"), "Abrir (menu pt)");
    // The last of four steps: "menu" and then the default context of pt-br, "menu" of pt, and only
    // then pt's default context, which has the row.
    EXPECT_EQ(translate_with_context(table, pt_br, "menu", "Save"), "Guardar");
    EXPECT_EQ(translate_with_context(table, pt, "menu", "Print"), "Imprimir (menu pt)");
}

TEST_F(Lookup, FallsBackToTheParentAndThenToTheSourceText) {
    EXPECT_EQ(translate_in(table, pt_br, "Save"), "Guardar");
    EXPECT_EQ(translate_in(table, pt_br, "File"), "Arquivo");
    EXPECT_EQ(translate_in(table, pt, "File"), "Arquivo (pt)");
    // de has neither this row nor a parent to ask, so the source text itself comes back.
    EXPECT_EQ(translate_in(table, de, "Save"), "Save");
    // A context the catalogue lacks falls back to the default context.
    EXPECT_EQ(translate_with_context(table, de, "column", "File"), "Datei");
    // Only the given context and the default one are searched.
    EXPECT_EQ(translate_in(table, de, "Edit"), "Edit");
}

TEST_F(Lookup, EnglishAndUnknownIndicesGiveTheSourceText) {
    EXPECT_EQ(translate_in(table, kEnglishIndex, "File"), "File");
    EXPECT_EQ(translate_with_context(table, kEnglishIndex, "menu", "File"), "File");
    // table.size() is the first index past the end; it and a far larger one must give the source
    // text, not read outside the table.
    EXPECT_EQ(translate_in(table, table.size(), "File"), "File");
    EXPECT_EQ(translate_in(table, 12345, "File"), "File");
    const LookupKey key{{}, "File"};
    // The lookup itself reports a miss as no value, where translate_in gives "File" for the same
    // language and text.
    EXPECT_FALSE(lookup_translation(table, kEnglishIndex, std::span(&key, 1)).has_value());
    EXPECT_FALSE(lookup_translation(table, kPseudoIndex, std::span(&key, 1)).has_value());
}

TEST_F(Lookup, ReturnsViewsIntoTheCatalogue) {
    std::string_view first = translate_in(table, de, "File");
    std::string_view second = translate_in(table, de, std::string("File"));
    // The second key was a temporary that is gone by now, so equal addresses mean both views lead
    // to the stored translation.
    EXPECT_EQ(first.data(), second.data());
    std::string source = "Not translated";
    // On a miss the view is of the caller's own string, which must therefore outlive the result.
    EXPECT_EQ(translate_in(table, de, source).data(), source.data());
}

TEST(PseudoLocale, BracketsEveryLineAndKeepsPlaceholders) {
    EXPECT_EQ(pseudo_translate("Save"), "\u27E6Save\u27E7");
    EXPECT_EQ(pseudo_translate("a\nb"), "\u27E6a\u27E7\n\u27E6b\u27E7");
    EXPECT_EQ(pseudo_translate(""), "\u27E6\u27E7");
    EXPECT_EQ(pseudo_translate("{n} files"), "\u27E6{n} files\u27E7");
    // The second argument is a temporary string, so the same address shows that the result is kept
    // by the text's content, not by the caller's storage.
    EXPECT_EQ(pseudo_translate("Save").data(), pseudo_translate(std::string("Save")).data());
    EXPECT_EQ(translate_in(kPseudoIndex, "Save"), "\u27E6Save\u27E7");
    EXPECT_EQ(translate_with_context(kPseudoIndex, "menu", "Save"), "\u27E6Save\u27E7");
    // A line feed at the end starts one more line, which is empty and still gets its brackets.
    EXPECT_EQ(pseudo_rewrite("x\n"), "\u27E6x\u27E7\n\u27E6\u27E7");
}

TEST(Translate, UsesTheActiveLanguagesShippedCatalogue) {
    const LanguageTable& table = language_table();
    auto german = testing::find_code(table, "de");
    ASSERT_TRUE(german.has_value());
    set_active_language(*german);
    // The text is translated with its placeholder still in it and filled in afterwards; with the
    // program's name already in place it would match no row.
    EXPECT_EQ(
        format_named(translate("Usage: {program} [--version]"), {{"program", "kivodownloadmanager-cli"}}),
        "Aufruf: kivodownloadmanager-cli [--version]");
    EXPECT_EQ(translate_with_context(language_index(), "unit", "{n} KB/sec"), "{n} KB/s");
    EXPECT_EQ(translate("{n} KB/sec"), "{n} KB/sec");  // unit texts live in their own context
    EXPECT_EQ(translate("not in any catalogue"), "not in any catalogue");

    set_active_language(*testing::find_code(table, "es-mx"));  // no catalogue of its own: Spanish
    EXPECT_EQ(translate("cannot save {path}: the disk is full ({error}){suffix}"),
              "no se puede guardar {path}: el disco est\u00E1 lleno ({error}){suffix}");

    set_active_language(*testing::find_code(table, "it"));  // no catalogue at all: English
    EXPECT_EQ(translate("Usage: {program} [--version]"), "Usage: {program} [--version]");
    // The active language outlasts this test, so it is set back to English for whatever runs next.
    set_active_language(kEnglishIndex);
    EXPECT_EQ(translate("Usage: {program} [--version]"), "Usage: {program} [--version]");
}

}  // namespace
}  // namespace kzo::i18n
