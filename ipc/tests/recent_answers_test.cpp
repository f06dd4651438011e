/*
 * Reads answers as JSON and compares what the program writes back, which shows defaults, dropped
 * keys and key order in one step. Texts that must be refused have no expected output.
 */
#include <gtest/gtest.h>

#include "ipc/answers.hpp"
#include "json/codec.hpp"

namespace kzo::ipc {
namespace {

TEST(RecentAnswers, ReadAsTheProgramWritesThem) {
    struct Case {
        std::string text;
        std::optional<std::string> written;  // none: the read fails
    };
    // What an answer without any keys becomes, with the defaults written out.
    const std::string empty =
        R"({"downloads":[],"counts":{"all":0,"running":0,"done":0,"failed":0},"running":0,"speed":0,"icons":{},"share":false})";
    // A repeated key inside "icons" is allowed and the last value wins, so "b" ends as "3" and the
    // keys come out sorted. A repeated "share" is refused. "counts" may be an array: [1,2] fills
    // "all" and "running", and the rest stay 0.
    std::vector<Case> cases = {
        {"{}", empty},
        {R"({"icons":{"b":"1","a":"2","b":"3"}})",
         R"({"downloads":[],"counts":{"all":0,"running":0,"done":0,"failed":0},"running":0,"speed":0,"icons":{"a":"2","b":"3"},"share":false})"},
        {R"({"counts":[1,2],"share":true,"other":[null]})",
         R"({"downloads":[],"counts":{"all":1,"running":2,"done":0,"failed":0},"running":0,"speed":0,"icons":{},"share":true})"},
        {R"({"counts":{"all":-1}})", std::nullopt},
        {R"({"running":2.5})", std::nullopt},
        {R"({"icons":{"a":1}})", std::nullopt},
        {R"({"share":true,"share":false})", std::nullopt},
        {R"({"downloads":[{"id":1}]})", std::nullopt},
    };
    for (const Case& c : cases) {
        auto read = read_recent_answer(c.text);
        ASSERT_EQ(read.has_value(), c.written.has_value()) << c.text;
        if (read) {
            // A failed write becomes an empty text, which matches no expected value and so fails
            // the check.
            EXPECT_EQ(json::write_text(*read).value_or(""), *c.written) << c.text;
        }
    }
    // Neither the null "why" nor the unknown "x" shows up in the written text.
    auto act = read_recent_act_answer(R"({"done":false,"why":null,"x":1})");
    ASSERT_TRUE(act);
    EXPECT_EQ(json::write_text(*act).value_or(""), R"({"done":false})");
    EXPECT_FALSE(read_recent_act_answer(R"({"done":"yes"})"));
}

}  // namespace
}  // namespace kzo::ipc
