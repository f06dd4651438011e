// The main window speaks the user's language: drawn in each shipped language, it shows no English
// caption that the language's catalogue translates.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/translate.hpp"

namespace kzo::window {
namespace {

using main_testing::MainHarness;

// A drawn text without the direction marks the list puts round names and numbers.
std::string plain(std::string_view text) {
    // Copies byte by byte and drops each three-byte mark whole. Text without marks comes back
    // unchanged, and empty text stays empty.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 3, "\xE2\x81\xA6") == 0 || text.compare(i, 3, "\xE2\x81\xA7") == 0 ||
            text.compare(i, 3, "\xE2\x81\xA8") == 0 || text.compare(i, 3, "\xE2\x81\xA9") == 0) {
            // Two bytes are skipped here and the loop's own ++i takes the third.
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

// Reads the shapes the root window holds from its last frame, so the caller must have drawn one. A
// text drawn several times is kept once.
std::set<std::string> drawn_texts(Context& ctx) {
    std::set<std::string> out;
    for (const auto& s : ctx.shapes(Context::root())->shapes)
        if (const auto* t = std::get_if<Shape::Text>(&s.what); t && t->block)
            out.insert(plain(t->block->text));
    return out;
}

class WindowLanguages : public ::testing::Test {
  protected:
    // The active language is shared by the whole process, so a test that left its own behind would
    // change what later tests draw.
    void TearDown() override { i18n::set_active_language(before); }
    std::size_t before = i18n::language_index();
};

TEST_F(WindowLanguages, NoCaptionStaysEnglishWhereTheCatalogueTranslatesIt) {
    const i18n::LanguageTable& table = i18n::language_table();
    int languages = 0;
    for (std::size_t lang = 0; lang < table.size(); ++lang) {
        // English is the language being looked for, and the pseudo-locale has a test of its own
        // below.
        if (table.code_of(lang) == "en" || table.code_of(lang) == "pseudo") continue;
        ++languages;
        // Set before the harness exists, so texts made while the window is built are in this
        // language too.
        i18n::set_active_language(lang);
        MainHarness m;
        m.with_items(main_testing::every_state());
        m.window.layout.branches = {true, true, true, true};
        m.settle();
        for (const std::string& text : drawn_texts(m.h.ctx())) {
            // A drawn text no longer tells which context it was asked in, so only the row without
            // a context is looked up.
            const i18n::LookupKey key{{}, text};
            const auto translated = i18n::lookup_translation(table, lang, std::span(&key, 1));
            // No row means nothing to compare, and a translation spelt like the English is
            // accepted: only a differing one shows that the caption was left untranslated.
            if (translated && *translated != text)
                ADD_FAILURE() << table.code_of(lang) << ": \"" << text
                              << "\" is drawn in English, the catalogue says \"" << *translated << "\"";
        }
    }
    // Keeps the test from passing because the table was nearly empty.
    EXPECT_GE(languages, 10);
}

// Under the pseudo-locale every translated text is bracketed: whatever the window draws in words without
// the brackets did not go through the catalogue (the downloads' own names aside).
TEST_F(WindowLanguages, EveryCaptionGoesThroughTheCatalogue) {
    const i18n::LanguageTable& table = i18n::language_table();
    std::optional<std::size_t> pseudo;
    for (std::size_t lang = 0; lang < table.size(); ++lang)
        if (table.code_of(lang) == "pseudo") pseudo = lang;
    ASSERT_TRUE(pseudo);
    i18n::set_active_language(*pseudo);
    MainHarness m;
    m.with_items(main_testing::every_state());
    m.window.layout.branches = {true, true, true, true};
    m.settle();
    std::set<std::string> names;
    for (const model::Item& item : m.core.items()) names.insert(item.file_name);
    const auto texts = drawn_texts(m.h.ctx());
    // Checked first, as a window drawn in another language would make every caption below look
    // like a fault.
    EXPECT_TRUE(
        texts.contains("\xE2\x9F\xA6"
                       "Categories"
                       "\xE2\x9F\xA7"))
        << "the pseudo-locale is in force";
    for (const std::string& text : texts) {
        // std::isalpha is undefined for a negative char, hence the cast. Texts of digits and signs
        // alone, such as "12:30", need no translation.
        const bool words =
            std::ranges::any_of(text, [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        // Only the opening bracket is asked for, so a caption cut short at its end still counts as
        // translated.
        if (words && !text.starts_with("\xE2\x9F\xA6") && !names.contains(text))
            ADD_FAILURE() << "\"" << text << "\" is drawn without the catalogue";
    }
}

}  // namespace
}  // namespace kzo::window
