#include <gtest/gtest.h>

#include <string>

#include "i18n/text_case.hpp"

namespace kzo::i18n {
namespace {

TEST(LowerText, WholeTexts) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"Report.ZIP", "report.zip"},
        {"", ""},
        {"a\tB\x01"
         "C",
         "a\tb\x01"
         "c"},
        {"ÄRGER.TXT", "ärger.txt"},
        {"ΟΔΟΣ", "οδος"},
        {"ab\xff"
         "C",
         "ab\xef\xbf\xbd"
         "c"},
    };
    for (const Case& c : cases) EXPECT_EQ(lower_text(c.in), c.out) << c.in;
}

TEST(SentenceStart, TheFirstLetterOnlyWhereTheScriptHasCases) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"the site's certificate", "The site's certificate"},
        {"das Zertifikat", "Das Zertifikat"},
        {"сертификат сайта", "Сертификат сайта"},
        {"élan", "Élan"},
        {"Already", "Already"},
        {"شهادة", "شهادة"},
        {"証明書", "証明書"},
        {"7-Zip", "7-Zip"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(sentence_start(c.in), c.out) << c.in;
}

// Plain ASCII takes a shorter way: it must lower every byte as the full mapping does.
TEST(LowerText, EveryAsciiByteLowersAsInAnyOtherText) {
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
    EXPECT_EQ(lower_text(ascii) + "é", lower_text(ascii + "É"));
}

// The caseless marks and spaces of formatted cells keep the short way: each must come out as the full
// mapping gives it, beside letters of both cases, and a broken sequence still becomes U+FFFD.
TEST(LowerText, CaselessMarksLowerAsTheFullMappingDoes) {
    struct Case {
        std::string mark;
        std::string out;  // of "A" + mark + "B"
    };
    const Case cases[] = {
        {"\u2066", "a\u2066b"},          // LRI, around a folder or a number
        {"\u2069", "a\u2069b"},          // PDI
        {"\u200e", "a\u200eb"},          // LRM
        {"\u202f", "a\u202fb"},          // narrow no-break space, French grouping
        {"\u00a0", "a\u00a0b"},          // no-break space
        {"\u2000", "a\u2000b"},          // the first of General Punctuation
        {"\u206f", "a\u206fb"},          // and its last
        {"\u0663", "a\u0663b"},          // Arabic-Indic three
        {"\u066b", "a\u066bb"},          // Arabic decimal separator
        {"\u06f5", "a\u06f5b"},          // extended Arabic-Indic five
        {"\u2070", "a\u2070b"},          // just past the block: the full mapping, same text
        {"\u0130", "ai\u0307b"},         // a capital that lowers to two: the full mapping
        {"\xe2\x81", "a\ufffd\ufffdb"},  // cut short: each byte replaced
        {"\xe2\x81\xa6\xa6", "a\u2066\ufffdb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lower_text("A" + c.mark + "B"), c.out) << c.out;
        // An É beside it sends the whole text the full way: both ways agree.
        EXPECT_EQ(lower_text("A" + c.mark + "B") + "\u00e9", lower_text("A" + c.mark + "B\u00c9")) << c.out;
        std::string tail = "Kept " + ("A" + c.mark + "B");
        lower_tail(tail, 5);
        EXPECT_EQ(tail, "Kept " + c.out);
    }
}

}  // namespace
}  // namespace kzo::i18n
