/*
 * Checks disposition_file_name against a table of header values, each paired with the name it must
 * give or with nullopt. The rows cover the plain and the extended parameter, which of them wins,
 * how bytes are decoded, quoting, and the cleaning of the result. One loop runs them all, so a new
 * header form needs just a new row.
 */
#include "engine/naming/content_disposition.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kzo::engine {
namespace {

TEST(DispositionFileName, ReadsEveryForm) {
    struct Case {
        std::string header;
        // Empty when the header yields no usable name: "..." is trimmed away to nothing and counts
        // the same as a missing filename.
        std::optional<std::string> name;
    };
    // Rows with \xc3\xa9 and \xe9 are ordinary literals, since in a raw one the escapes would stay
    // as text. Both give the same letter: C3 A9 is its UTF-8 form and a lone E9, which is not
    // valid UTF-8, is its Latin-1 form.
    const std::vector<Case> cases = {
        {R"(attachment; filename="report.pdf")", "report.pdf"},
        {"attachment; filename=report.pdf", "report.pdf"},
        {R"(Attachment; FileName = "spaced.txt" )", "spaced.txt"},
        {R"(filename="no-type.bin")", "no-type.bin"},
        {"inline; filename=page.html", "page.html"},
        // filename* wins, before or after filename
        {"attachment; filename*=UTF-8''%E2%82%AC%20rates.txt", "\u20AC rates.txt"},
        {R"(attachment; filename="fallback.txt"; filename*=UTF-8''na%C3%AFve.txt)", "na\u00EFve.txt"},
        {R"(attachment; filename*=utf-8'en'first.txt; filename="second.txt")", "first.txt"},
        {"attachment; filename*=ISO-8859-1'en'%A3%20rates.txt", "\u00A3 rates.txt"},
        // an unreadable filename* falls back
        {R"(attachment; filename*=UTF-8''%FF%FE.txt; filename="plain.txt")", "plain.txt"},
        {R"(attachment; filename*=KOI8-R''%C1.txt; filename="plain.txt")", "plain.txt"},
        {R"(attachment; filename*=no-quotes.txt; filename="plain.txt")", "plain.txt"},
        // bytes of the plain form: UTF-8 when they are, Latin-1 otherwise
        {"attachment; filename=\"caf\xc3\xa9.txt\"", "caf\u00E9.txt"},
        {"attachment; filename=\"caf\xe9.txt\"", "caf\u00E9.txt"},
        // quoted strings keep their semicolons and undo their escapes
        {R"(attachment; filename="a\"b;c.txt"; size=3)", "a_b;c.txt"},
        // path parts are dropped
        {R"(attachment; filename="../../etc/passwd")", "passwd"},
        {R"(attachment; filename=C:\temp\evil.exe)", "evil.exe"},
        {"attachment; filename*=UTF-8''dir%5Cinner%2Fname.txt", "name.txt"},
        // and the rest is made safe
        {R"(attachment; filename="CON.txt")", "_CON.txt"},
        {R"(attachment; filename=" what?.txt ")", "what_.txt"},
        // nothing usable
        {"attachment", std::nullopt},
        {"", std::nullopt},
        {R"(attachment; filename="")", std::nullopt},
        {R"(attachment; filename="...")", std::nullopt},
        {R"(attachment; filename="dir/")", std::nullopt},
        {R"(attachment; name="field")", std::nullopt},
        {R"(attachment; filename="unclosed.txt)", "unclosed.txt"},
    };
    // The header is printed because the rows have no names of their own, and EXPECT lets the rows
    // after a failure still run.
    for (const auto& c : cases) EXPECT_EQ(disposition_file_name(c.header), c.name) << "header: " << c.header;
}

}  // namespace
}  // namespace kzo::engine
