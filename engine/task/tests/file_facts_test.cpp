/*
 * Checks the rules that decide whether a new answer still describes the same file, using plain
 * values with no server or runtime. A table runs contradicts over pairs of known and answered
 * facts, and two further tests cover which validator goes into If-Range and how validators are
 * read from headers. A fact missing on either side is never a contradiction in these cases.
 */
#include "engine/task/file_facts.hpp"

#include <gtest/gtest.h>

namespace kzo::engine {
namespace {

constexpr std::uint64_t kSize = 1000;

// Facts of a 1000-byte file that supports ranges; the cases vary only the validators.
FileFacts known(std::optional<std::string> etag, std::optional<std::string> modified) {
    return FileFacts{kSize, Validators{std::move(etag), std::move(modified)}, RangeSupport::Yes};
}

struct ContradictionCase {
    const char* name;
    FileFacts known;
    AnswerFacts answer;
    // Leaves the modification time out of the comparison. A different size or ETag still
    // contradicts.
    bool ignore_mtime;
    bool contradicts;
};

TEST(FileFacts, AnAnswerContradictsWhatIsKnownOnlyWhenBothSidesGiveADifferentFact) {
    const std::string tag = "\"a\"";
    const std::string other_tag = "\"b\"";
    const std::string monday = "Mon, 01 Jan 2024 00:00:00 GMT";
    const std::string tuesday = "Tue, 02 Jan 2024 00:00:00 GMT";
    // ETags are compared as whole text, so W/"a" against "a" is a different fact although the
    // quoted part is equal. Sizes must match exactly: 1001 or 999 against 1000 contradicts.
    const ContradictionCase cases[] = {
        {"the same facts", known(tag, monday), {kSize, {tag, monday}}, false, false},
        {"nothing said", known(tag, monday), {std::nullopt, {}}, false, false},
        {"another size", known(tag, monday), {kSize + 1, {tag, monday}}, false, true},
        {"a size where none is known", FileFacts{}, {kSize, {}}, false, false},
        {"another ETag", known(tag, monday), {kSize, {other_tag, monday}}, false, true},
        {"a weak ETag against the strong one",
         known(tag, std::nullopt),
         {kSize, {"W/" + tag, {}}},
         false,
         true},
        {"an ETag where none is known", known(std::nullopt, monday), {kSize, {tag, monday}}, false, false},
        {"no ETag where one is known", known(tag, monday), {kSize, {std::nullopt, monday}}, false, false},
        {"another time", known(tag, monday), {kSize, {tag, tuesday}}, false, true},
        {"another time, times ignored", known(tag, monday), {kSize, {tag, tuesday}}, true, false},
        {"another ETag, times ignored", known(tag, monday), {kSize, {other_tag, monday}}, true, true},
        {"another size, times ignored", known(tag, monday), {kSize - 1, {tag, monday}}, true, true},
        {"a time where none is known", known(tag, std::nullopt), {kSize, {tag, tuesday}}, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(contradicts(c.known, c.answer, c.ignore_mtime), c.contradicts) << c.name;
    }
}

// If-Range needs a strong validator, because pieces joined from two versions would corrupt the
// file. A weak ETag is therefore passed over for the time, and with no time either there is
// nothing to send.
TEST(FileFacts, IfRangeCarriesAStrongETagElseTheTime) {
    const std::string monday = "Mon, 01 Jan 2024 00:00:00 GMT";
    EXPECT_EQ(if_range_validator({"\"a\"", monday}), std::optional<std::string>("\"a\""));
    EXPECT_EQ(if_range_validator({"W/\"a\"", monday}), std::optional<std::string>(monday));
    EXPECT_EQ(if_range_validator({"W/\"a\"", std::nullopt}), std::nullopt);
    EXPECT_EQ(if_range_validator({std::nullopt, monday}), std::optional<std::string>(monday));
    EXPECT_EQ(if_range_validator({}), std::nullopt);
}

TEST(FileFacts, ValidatorsAreReadFromTheAnswersHeaders) {
    // The lower-case name checks that header names match in any case.
    const net::HeaderPairs headers{{"etag", "\"a\""}, {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}};
    EXPECT_EQ(validators_of(headers), (Validators{"\"a\"", "Mon, 01 Jan 2024 00:00:00 GMT"}));
    EXPECT_EQ(validators_of({}), Validators{});
}

}  // namespace
}  // namespace kzo::engine
