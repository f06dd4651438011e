/*
 * Checks how response headers are turned into a CDN name, and how the facts of an answer are
 * written into a net::ServerInfo. The first test sends a table of header lists through cdn_of and
 * compares the optional name that comes back. The second passes three answers in turn to
 * note_answer_facts on the same ServerInfo, so the expectations after each call also rest on what
 * the calls before it left there.
 */
#include "engine/resolve/cdn.hpp"

#include <gtest/gtest.h>

namespace kzo::engine {
namespace {

TEST(CdnOf, TheFirstRuleThatHoldsNamesTheCdn) {
    struct Case {
        net::HeaderPairs headers;
        std::optional<std::string> expected;
    };
    // Header names and values match in any case: "CF-RAY" and "cf-ray" both name Cloudflare, and
    // so does the value "CloudFlare". Rows with two headers that point to different CDNs show that
    // the order of the rules decides, not the order of the headers.
    const std::vector<Case> cases = {
        {{{"CF-RAY", "8a1b2c3d4e5f-FRA"}}, "Cloudflare"},
        {{{"Server", "CloudFlare"}}, "Cloudflare"},
        {{{"x-amz-cf-id", "abc=="}}, "Amazon CloudFront"},
        {{{"Via", "1.1 0123abcd.CloudFront.net (CloudFront)"}}, "Amazon CloudFront"},
        {{{"X-Served-By", "cache-fra-eddf8230045-FRA"}}, "Fastly"},
        {{{"x-fastly-request-id", "f00"}}, "Fastly"},
        {{{"Server", "AkamaiNetStorage"}}, "Akamai"},
        {{{"X-Akamai-Transformed", "9 - 0 pmb=mRUM,1"}}, "Akamai"},
        {{{"akamai-grn", "0.1.2"}}, "Akamai"},
        {{{"X-Azure-Ref", "0abc"}}, "Azure Front Door"},
        {{{"x-msedge-ref", "Ref A: 1"}}, "Azure Front Door"},
        {{{"x-goog-generation", "1700000000"}}, "Google"},
        {{{"Server", "gws"}}, "Google"},
        {{{"Via", "1.1 google"}}, "Google"},
        {{{"X-Bunny-Cache", "HIT"}}, "Bunny CDN"},
        {{{"Server", "BunnyCDN-DE1-1054"}}, "Bunny CDN"},
        {{{"CDN-RequestId", "1f2e"}}, "Bunny CDN"},
        // Order: Cloudflare before CloudFront before Fastly before Akamai, and so on.
        {{{"Via", "1.1 cloudfront"}, {"cf-ray", "1"}}, "Cloudflare"},
        {{{"x-fastly-request-id", "1"}, {"via", "1.1 x.cloudfront.net"}}, "Amazon CloudFront"},
        {{{"Server", "AkamaiGHost"}, {"X-Served-By", "cache-ams"}}, "Fastly"},
        {{{"Server", "AkamaiGHost"}, {"x-msedge-ref", "1"}}, "Akamai"},
        {{{"Server", "gws"}, {"x-azure-ref", "1"}}, "Azure Front Door"},
        {{{"Server", "BunnyCDN"}, {"x-goog-generation", "1"}}, "Google"},
        // Any value of a repeated header counts.
        {{{"Via", "1.1 varnish"}, {"Via", "1.1 abc.cloudfront.net"}}, "Amazon CloudFront"},
        {{{"Server", "nginx"}, {"Via", "1.1 varnish"}, {"X-Served-By", "web-1"}}, std::nullopt},
        {{{"X-Cache", "HIT"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cdn_of(cases[i].headers), cases[i].expected) << "case " << i;
    }
}

TEST(NoteAnswerFacts, StoresTheCdnThePeerAndHttps) {
    net::ServerInfo info;
    note_answer_facts(info, {{"cf-ray", "1"}}, asio::ip::make_address("192.0.2.7"), true);
    EXPECT_EQ(info.cdn(), "Cloudflare");
    EXPECT_EQ(info.peer(), asio::ip::make_address("192.0.2.7"));
    EXPECT_TRUE(info.https());

    // An answer that names no CDN clears it; with its peer unknown the peer stays, and https follows the
    // address.
    note_answer_facts(info, {{"Server", "nginx"}}, std::nullopt, false);
    // The name stored by the first call must not outlive an answer without one, or the old CDN
    // would be shown for a server that no longer uses it.
    EXPECT_EQ(info.cdn(), std::nullopt);
    EXPECT_EQ(info.peer(), asio::ip::make_address("192.0.2.7"));
    EXPECT_FALSE(info.https());

    note_answer_facts(info, {{"x-goog-generation", "1"}}, asio::ip::make_address("2001:db8::1"), false);
    EXPECT_EQ(info.cdn(), "Google");
    // A known peer replaces the stored one, even across address families: the IPv4 address gives
    // way to an IPv6 one.
    EXPECT_EQ(info.peer(), asio::ip::make_address("2001:db8::1"));
    EXPECT_FALSE(info.https());
    EXPECT_EQ(server_summary(info).cdn, "Google");
}

}  // namespace
}  // namespace kzo::engine
