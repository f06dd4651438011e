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

// Plain ASCII takes a shorter way: it must lower every byte as the full mapping does.
TEST(LowerText, EveryAsciiByteLowersAsInAnyOtherText) {
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) ascii.push_back(static_cast<char>(c));
    EXPECT_EQ(lower_text(ascii) + "é", lower_text(ascii + "É"));
}

}  // namespace
}  // namespace kzo::i18n
