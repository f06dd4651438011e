/*
 * Checks the table of language rows and its lookups: by exact code, by code or variant, and by
 * English name.
 */
#include "i18n/language_names.hpp"

#include <gtest/gtest.h>

#include <set>

namespace kzo::i18n {
namespace {

TEST(LanguageNames, TheTableIsEnglishThenCodesInByteOrder) {
    const auto rows = language_rows();
    EXPECT_EQ(rows.front().code, "en");
    // Starts at 2 so that the first pair compared is rows 1 and 2; English in row 0 stands outside
    // the byte order.
    for (std::size_t i = 2; i < rows.size(); ++i) EXPECT_LT(rows[i - 1].code, rows[i].code) << rows[i].code;
    std::set<std::string_view> codes;
    for (const auto& r : rows) codes.insert(r.code);
    EXPECT_EQ(codes.size(), kLanguageRowCount);
    EXPECT_EQ(find_language("ca")->flag, "es-ct");
    EXPECT_EQ(find_language("uk")->native_name, "Українська");
}

TEST(LanguageNames, Lookups) {
    struct Case {
        const char* asked;
        const char* exact;    // find_language, "" for none
        const char* variant;  // find_language_or_variant
    };
    // "zh" has no row of its own but reaches zh-hans as a variant, while "en-us" finds nothing
    // either way: neither lookup shortens a tag to its language.
    const Case cases[] = {
        {"EN", "en", "en"},    {"En", "en", "en"},
        {"en-us", "", ""},     {"ca-ES-valencia", "ca-es-valencia", "ca-es-valencia"},
        {"zh", "", "zh-hans"}, {"sr", "sr", "sr"},
        {"no", "", ""},        {"PT", "pt", "pt"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const LanguageRow* exact = find_language(c.asked);
        const LanguageRow* variant = find_language_or_variant(c.asked);
        EXPECT_EQ(exact ? exact->code : "", c.exact);
        EXPECT_EQ(variant ? variant->code : "", c.variant);
    }
}

TEST(LanguageNames, EnglishNamesGoByThePrimarySubtag) {
    // Only the part before the hyphen or underscore is looked up, so zh_TW gets the name for "zh".
    // An unknown code comes back whole, as "xx-YY" does.
    const std::pair<const char*, const char*> cases[] = {
        {"pt-BR", "Portuguese (Portugal)"},
        {"zh_TW", "Chinese (Simplified)"},
        {"xx-YY", "xx-YY"},
        {"", ""},
        {"DE", "German"},
        {"sr-Latn", "Serbian (Cyrillic)"},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(language_english_name(code), name) << code;
}

}  // namespace
}  // namespace kzo::i18n
