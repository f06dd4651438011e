#include "engine/net/proxy/pac_answer.hpp"

#include <gtest/gtest.h>

namespace kzo::net {
namespace {

PacChoice proxy(std::string address) {
    return PacProxy{std::move(address)};
}

struct AnswerCase {
    std::string_view answer;
    std::vector<PacChoice> expected;
};

TEST(PacAnswer, ReadsEveryKeywordInOrder) {
    const std::vector<AnswerCase> cases = {
        {"PROXY a:1; SOCKS5 b:2; DIRECT", {proxy("http://a:1"), proxy("socks5h://b:2"), PacDirect{}}},
        {"PROXY proxy.example:8080; DIRECT", {proxy("http://proxy.example:8080"), PacDirect{}}},
        {"socks s.example:1080", {proxy("socks5h://s.example:1080")}},
        {"SOCKS4 Four.Example:1081", {proxy("socks4://Four.Example:1081")}},
        {"HTTPS secure:443;HTTP plain:3128", {proxy("https://secure:443"), proxy("http://plain:3128")}},
        {"  direct  ", {PacDirect{}}},
        {"\tPROXY\t[::1]:3128\n;", {proxy("http://[::1]:3128")}},
        // Words past the second are ignored; the host and port text is kept as written.
        {"PROXY a:1 extra words", {proxy("http://a:1")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_pac_answer(c.answer), c.expected) << c.answer;
    }
}

TEST(PacAnswer, SkipsUnusablePartsAndFallsBackToDirect) {
    const std::vector<AnswerCase> cases = {
        {"", {PacDirect{}}},
        {";;;", {PacDirect{}}},
        {"FTP a:1", {PacDirect{}}},
        {"PROXY", {PacDirect{}}},
        {"PROXY ; SOCKS5 b:2", {proxy("socks5h://b:2")}},
        {"BOGUS x:1; PROXY a:1", {proxy("http://a:1")}},
        {"DIRECTLY; PROXY a:1", {proxy("http://a:1")}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_pac_answer(c.answer), c.expected) << c.answer;
    }
}

}  // namespace
}  // namespace kzo::net
