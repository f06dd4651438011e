/*
 * Checks the post limiter, the site read from an Origin or Referer value, and the way a form post
 * becomes a CnlPost, by direct calls without a socket. The limiter is given its time as an
 * argument, so the minute passes without waiting.
 */
#include "cnl/handler.hpp"

#include <gtest/gtest.h>

namespace kzo::cnl {
namespace {

using namespace std::chrono_literals;

TEST(PostLimiter, TenASiteAMinuteAndAHundredSites) {
    PostLimiter limiter;
    auto t0 = std::chrono::steady_clock::time_point{} + 1h;
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.admit("a.example", t0 + std::chrono::seconds(i)));
    EXPECT_FALSE(limiter.admit("a.example", t0 + 30s));
    // The ten posts came at seconds 0 to 9, so at second 60 exactly one place is free again.
    EXPECT_TRUE(limiter.admit("a.example", t0 + 60s));  // the oldest is a minute old
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(limiter.admit(std::nullopt, t0 + 60s));
    EXPECT_FALSE(limiter.admit(std::nullopt, t0 + 60s));
    // a.example and the posts without a site already hold two of the hundred places; s0 to s97
    // fill the other 98. A new site is then refused, while a known one such as s1 still gets in.
    for (int i = 0; i < 98; ++i) EXPECT_TRUE(limiter.admit("s" + std::to_string(i), t0 + 61s));
    EXPECT_FALSE(limiter.admit("new.example", t0 + 61s));
    EXPECT_TRUE(limiter.admit("s1", t0 + 61s));
}

// A usable value gives the host in small letters without port or path, and an IPv6 host keeps its
// brackets. Another scheme, a control byte or a host with non-ASCII letters makes it unusable.
TEST(HeaderSite, OriginsAndReferers) {
    EXPECT_EQ(header_site(std::nullopt).first, HeaderSite::Absent);
    EXPECT_EQ(header_site(std::string("null")).first, HeaderSite::Unusable);
    EXPECT_EQ(header_site(std::string("ftp://a.example")).first, HeaderSite::Unusable);
    EXPECT_EQ(header_site(std::string("http://a.example/\x01")).first, HeaderSite::Unusable);
    EXPECT_EQ(header_site(std::string("https://B\xC3\xBC.Example:8/x")).first, HeaderSite::Unusable);
    EXPECT_EQ(header_site(std::string("https://A.Example:8443/x")),
              (std::pair{HeaderSite::Site, std::string("a.example")}));
    EXPECT_EQ(header_site(std::string("http://[::1]:80/")).second, "[::1]");
}

TEST(FlashPost, CountsPackagePasswordsAndTheSink) {
    std::vector<CnlPost> got;
    CnlShared shared;
    shared.sink = [&](CnlPost p) {
        got.push_back(std::move(p));
        // True for the first post and false for the second, which is stored in got all the same so
        // that its site can be checked below.
        return got.size() < 2;
    };
    std::string urls;
    for (int i = 0; i < 501; ++i) urls += "http%3A%2F%2Fa.example%2F" + std::to_string(i) + "%0A";
    FlashRequest many{std::string("http://s.example"), std::nullopt, "urls=" + urls};
    EXPECT_EQ(handle_flash_post(shared, "add", many).body, "failed: too many links");
    std::string name(250, 'n');
    std::string passwords;
    for (int i = 0; i < 12; ++i) passwords += "p" + std::to_string(i) + "%0A%0A";
    FlashRequest one{std::nullopt, std::string("http://r.example/page"),
                     "urls=http%3A%2F%2Fa.example%2F&package=" + name + "&passwords=" + passwords};
    EXPECT_EQ(handle_flash_post(shared, "add", one).body, "success");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].package.size(), 200u);
    EXPECT_EQ(got[0].passwords.size(), 10u);
    EXPECT_EQ(got[0].site, "r.example");
    FlashRequest null_origin{std::string("null"), std::string("http://r.example/"),
                             "urls=http%3A%2F%2Fb.example%2F"};
    EXPECT_EQ(handle_flash_post(shared, "add", null_origin).body, "failed: not taken");  // the sink is full
    // The Referer is a good one, but an Origin of "null" is present and unusable, so it is not
    // consulted.
    EXPECT_EQ(got.back().site, std::nullopt);
}

}  // namespace
}  // namespace kzo::cnl
