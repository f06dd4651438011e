#include "platform/files/io_error.hpp"

#include <gtest/gtest.h>

namespace kzo::platform {
namespace {

// The English of a reason is its source with the values in place, as the text it always was.
TEST(IoReason, EnglishFillsTheNamedValues) {
    struct Case {
        std::string_view source;
        std::vector<std::pair<std::string, std::string>> values;
        std::string english;
    };
    const std::vector<Case> cases = {
        {"no such file", {}, "no such file"},
        {"program not found on PATH: {program}", {{"program", "7z"}}, "program not found on PATH: 7z"},
        {"cannot start {program}: no report", {{"program", "a {b}"}}, "cannot start a {b}: no report"},
        {"{folder}: {folder}", {{"folder", "/a"}, {"folder", "/b"}}, "/a: /a"},
        {"{path}: not a file path", {{"folder", "/a"}}, "{path}: not a file path"},
        {"an open {brace", {{"brace", "x"}}, "an open {brace"},
        {"{path}", {{"path", ""}}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(io_reason_english(IoReason{c.source, c.values}), c.english) << c.source;
        const IoError error = IoError::because(IoErrorKind::InvalidInput, c.source, c.values);
        EXPECT_EQ(error.text, c.english);
        EXPECT_EQ(error.kind, IoErrorKind::InvalidInput);
        EXPECT_EQ(error.os_code, 0);
        ASSERT_TRUE(error.reason);
        EXPECT_EQ(error.reason->source, c.source);
    }
}

// A wrapped cause is a new text: the reason goes, the kind and the code stay.
TEST(IoReason, WithTextDropsTheReason) {
    IoError error = IoError::because(IoErrorKind::WouldBlock, "the file is locked by another process");
    error.os_code = 11;
    const IoError wrapped = error.with_text("/d/a: " + error.text);
    EXPECT_FALSE(wrapped.reason);
    EXPECT_EQ(wrapped.text, "/d/a: the file is locked by another process");
    EXPECT_EQ(wrapped.kind, IoErrorKind::WouldBlock);
    EXPECT_EQ(wrapped.os_code, 11);
    EXPECT_FALSE(IoError::from_errno(2).reason);
    EXPECT_FALSE(IoError::make(IoErrorKind::Other, "words").reason);
}

// Two errors are one only when every field is: the program's own sentence is not the same words without it
// (those are shown untranslated), nor another sentence of the same English.
TEST(IoError, IsTheSameOnlyWhenEveryFieldIs) {
    IoError base = IoError::because(IoErrorKind::NotFound, "{path} is gone", {{"path", "/a"}});
    base.os_code = 2;
    const auto changed = [&base](auto change) {
        IoError error = base;
        change(error);
        return error;
    };
    const std::vector<std::pair<const char*, IoError>> cases = {
        {"kind", changed([](IoError& e) { e.kind = IoErrorKind::Other; })},
        {"text", changed([](IoError& e) { e.text = "/b is gone"; })},
        {"code", changed([](IoError& e) { e.os_code = 0; })},
        {"no reason", changed([](IoError& e) { e.reason.reset(); })},
        {"a reason of the same English",
         changed([](IoError& e) { e.reason->values.emplace_back("unused", "x"); })},
    };
    EXPECT_EQ(base, IoError(base));
    for (const auto& [differs, error] : cases) EXPECT_NE(base, error) << differs;
    EXPECT_EQ(cases.back().second.text, io_reason_english(*cases.back().second.reason));
}

}  // namespace
}  // namespace kzo::platform
