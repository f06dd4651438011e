#include "engine/net/http/request.hpp"

#include <gtest/gtest.h>

#include "platform/runtime/runtime.hpp"

namespace kzo::net {
namespace {

using namespace std::chrono_literals;

TEST(ContentRangeHeader, ReadsTheThreeNumbers) {
    struct Case {
        std::string value;
        std::optional<ContentRange> range;
    };
    const std::vector<Case> cases = {
        {"bytes 0-99/100", ContentRange{0, 99, 100}},
        {"bytes 100-199/*", ContentRange{100, 199, std::nullopt}},
        {"bytes  +5 - 9 / 20 ", ContentRange{5, 9, 20}},
        {"bytes 9-5/1", ContentRange{9, 5, 1}},  // callers compare with what they asked for
        {"bytes */1000", std::nullopt},
        {"Bytes 0-1/2", std::nullopt},
        {"bytes -5-10/20", std::nullopt},
        {"bytes +-1/2", std::nullopt},
        {"bytes 0-1", std::nullopt},
        {"bytes 0-18446744073709551616/2", std::nullopt},
        {"bytes 0-1/x", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto range = parse_content_range({{"content-range", c.value}});
        if (c.range) {
            EXPECT_EQ(range, *c.range) << c.value;
        } else {
            ASSERT_FALSE(range) << c.value;
            EXPECT_EQ(range.error(), TransportError(fail::BadRange{c.value}));
        }
    }
}

TEST(ContentRangeHeader, MissingOrUnreadableHeaderGivesAnEmptyText) {
    EXPECT_EQ(parse_content_range({}).error(), TransportError(fail::BadRange{""}));
    EXPECT_EQ(parse_content_range({{"Content-Range", "bytes 0-1/2\x01"}}).error(),
              TransportError(fail::BadRange{""}));
    EXPECT_EQ(fmt_transport_error(parse_content_range({{"Content-Range", "nope"}}).error()),
              "server sent an unexpected range: nope");
}

TEST(AnswerTotalSize, ByStatus) {
    const HeaderPairs range = {{"Content-Range", "bytes 0-9/500"}};
    EXPECT_EQ(answer_total_size(206, range, 10), 500u);
    EXPECT_EQ(answer_total_size(206, {{"Content-Range", "bytes 0-9/*"}}, 10), std::nullopt);
    EXPECT_EQ(answer_total_size(206, {}, 10), std::nullopt);
    EXPECT_EQ(answer_total_size(200, range, 10), 10u);
    EXPECT_EQ(answer_total_size(200, {}, std::nullopt), std::nullopt);
    EXPECT_EQ(answer_total_size(203, {}, 10), std::nullopt);
}

// A resolution that answers from a script, one entry per attempt, and remembers what it was handed.

}  // namespace
}  // namespace kzo::net
