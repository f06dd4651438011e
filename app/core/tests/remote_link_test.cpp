/*
 * Pins down two text helpers of the remote page: a comma-separated host setting becomes a clean
 * list, and a language wish becomes a JSON object of page texts.
 */
#include "app/core/remote_link.hpp"

#include <gtest/gtest.h>

#include "json/reader.hpp"

namespace kzo::app {
namespace {

TEST(RemoteLink, ExtraHostsAreTrimmedAndEmptyOnesDropped) {
    EXPECT_EQ(split_remote_hosts(std::nullopt), std::vector<std::string>{});
    // An empty entry would let a request without Host pass the guard.
    EXPECT_EQ(split_remote_hosts(" kzo.lan , ,tunnel.example,"),
              (std::vector<std::string>{"kzo.lan", "tunnel.example"}));
    EXPECT_EQ(split_remote_hosts(","), std::vector<std::string>{});
}

TEST(RemoteLink, PageTextsHoldEveryTextOnceInKeyOrder) {
    // `xx-YY` yields no language here and the blank entry is passed over, so `lang` comes out as
    // `en`, where "Wait in {queue}" maps to itself.
    auto value = json::parse(remote_page_texts("xx-YY;q=0.9, ,en"));
    ASSERT_TRUE(value) << value.error().text();
    const json::Members& members = *value->if_object();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].key, "lang");
    EXPECT_EQ(*members[0].value.if_string(), "en");
    EXPECT_EQ(members[1].key, "rtl");
    const json::Members& texts = *members[2].value.if_object();
    EXPECT_EQ(texts.size(), 62u);
    // Strictly smaller keys prove the order and rule out duplicates in one go.
    for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_LT(texts[i - 1].key, texts[i].key);
    EXPECT_NE(value->find("texts")->find("{n} MB/sec"), nullptr);
    EXPECT_EQ(*value->find("texts")->find("Wait in {queue}")->if_string(), "Wait in {queue}");
}

}  // namespace
}  // namespace kzo::app
