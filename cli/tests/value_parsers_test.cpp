#include "cli/value_parsers.hpp"

#include <gtest/gtest.h>

using namespace kzo::cli;

namespace {

TEST(ProxyArg, Keywords) {
    EXPECT_EQ(parse_proxy_arg("  System ", std::nullopt)->form, ProxyChoice::Form::System);
    EXPECT_EQ(parse_proxy_arg("DIRECT", std::nullopt)->form, ProxyChoice::Form::None);
    EXPECT_EQ(parse_proxy_arg("none", std::nullopt)->form, ProxyChoice::Form::None);
}

TEST(ProxyArg, Addresses) {
    struct Row {
        const char* text;
        std::optional<std::string> password;
        const char* address;
        std::optional<ProxyLogin> login;
    };
    const Row rows[] = {
        {"host:3128", std::nullopt, "http://host:3128", std::nullopt},
        {"socks5://ann@host:1080", "pw", "socks5://host:1080", ProxyLogin{"ann", "pw"}},
        {"socks5://ann@host:1080", std::nullopt, "socks5://host:1080", ProxyLogin{"ann", ""}},
        {"socks5h://a%20b@host:1080", std::nullopt, "socks5h://host:1080", ProxyLogin{"a b", ""}},
        {"http://host:8080/", "unused", "http://host:8080", std::nullopt},
    };
    for (const Row& row : rows) {
        auto r = parse_proxy_arg(row.text, row.password);
        ASSERT_TRUE(r) << row.text << ": " << r.error();
        EXPECT_EQ(r->form, ProxyChoice::Form::Address) << row.text;
        EXPECT_EQ(r->address, row.address) << row.text;
        EXPECT_EQ(r->login, row.login) << row.text;
    }
}

TEST(ProxyArg, Refusals) {
    const std::pair<const char*, const char*> rows[] = {
        {"ftp://host",
         "ftp:// is not a proxy's: none, system, or http://, https://, socks5://, socks5h://, socks4://, "
         "socks4a://"},
        {"http://", "http://: empty host"},
        {"http://ann:secret@host:1",
         "a password on the command line can be read by other programs: give the user name in "
         "the address (socks5://ann@host:1080) and the password in the KZO_PROXY_PASSWORD "
         "environment variable"},
        // The scheme is checked before the password.
        {"ftp://ann:secret@host",
         "ftp:// is not a proxy's: none, system, or http://, https://, socks5://, socks5h://, socks4://, "
         "socks4a://"},
    };
    for (const auto& [text, message] : rows) {
        auto r = parse_proxy_arg(text, "set");
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error(), message) << text;
    }
}

TEST(DnsArg, Choices) {
    EXPECT_EQ(parse_dns_arg("")->way, DnsChoice::Way::System);
    EXPECT_EQ(parse_dns_arg("SYSTEM")->way, DnsChoice::Way::System);
    auto q = parse_dns_arg("Quad9-TLS");
    ASSERT_TRUE(q);
    EXPECT_EQ(q->way, DnsChoice::Way::Tls);
    EXPECT_EQ(q->provider, "quad9");
    EXPECT_EQ(q->label, "Quad9 (TLS)");
    EXPECT_EQ(parse_dns_arg("cloudflare-https")->label, "Cloudflare (https)");
    auto plain = parse_dns_arg("1.1.1.1, 9.9.9.9:5353;[2001:db8::1]:54 ::1");
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->servers,
              (std::vector<DnsServer>{{"1.1.1.1", 53}, {"9.9.9.9", 5353}, {"2001:db8::1", 54}, {"::1", 53}}));
    auto doh = parse_dns_arg("https://");
    ASSERT_TRUE(doh);
    EXPECT_EQ(doh->way, DnsChoice::Way::Https);
    EXPECT_EQ(doh->https_address, "https://");
}

TEST(DnsArg, Refusals) {
    const std::pair<const char*, const char*> rows[] = {
        {"nextdns-plain", "NextDNS isn't offered as plain"},
        {"cloudflare-doh", "`doh`: plain, tls or https"},
        {"my-dns-server", "`my-dns-server`: not a DNS server's address, a service or an https:// address"},
        {"HTTPS://x", "`HTTPS://x`: not a DNS server's address, a service or an https:// address"},
        {"1.1.1.1,,nope", "`nope`: not a DNS server's address, a service or an https:// address"},
    };
    for (const auto& [text, message] : rows) {
        auto r = parse_dns_arg(text);
        ASSERT_FALSE(r) << text;
        EXPECT_EQ(r.error(), message) << text;
    }
}

TEST(QualityArg, HeightsAndRefusals) {
    EXPECT_EQ(*parse_quality_arg("720p"), (QualityChoice{QualityChoice::Form::Height, 720}));
    EXPECT_EQ(*parse_quality_arg("720P"), (QualityChoice{QualityChoice::Form::Height, 720}));
    EXPECT_EQ(*parse_quality_arg(" 1080 "), (QualityChoice{QualityChoice::Form::Height, 1080}));
    EXPECT_EQ(parse_quality_arg("Compatible")->form, QualityChoice::Form::Compatible);
    for (const char* bad : {"0", "p", "720pp", "-5", "4294967296"}) {
        auto r = parse_quality_arg(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), std::string(bad) + " is not a height (such as 1080 or 720p) or \"compatible\"");
    }
}

TEST(ChecksumArg, LengthDecidesOrMustMatch) {
    using A = ExpectedChecksum::Algorithm;
    const std::pair<std::string, A> good[] = {
        {"d41d8cd98f00b204e9800998ecf8427e", A::Md5},
        {"sha256:" + std::string(64, 'a'), A::Sha256},
        {" SHA-1=" + std::string(40, 'F') + " ", A::Sha1},
        {"crc32:0000abcd", A::Crc32},
        {std::string(128, '0'), A::Sha512},
    };
    for (const auto& [text, algorithm] : good) {
        auto r = parse_checksum_arg(text);
        ASSERT_TRUE(r) << text;
        EXPECT_EQ(r->algorithm, algorithm) << text;
    }
    EXPECT_EQ(parse_checksum_arg("crc32:0000abcd")->digest, (std::vector<std::uint8_t>{0, 0, 0xab, 0xcd}));
    for (std::string bad : {std::string("md5:") + std::string(64, 'a'), std::string("xyz"), std::string(""),
                            std::string("sha9:") + std::string(64, 'a'), std::string(63, 'a')}) {
        auto r = parse_checksum_arg(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), "not a checksum (hex MD5, SHA-1, SHA-256, SHA-512 or CRC32)");
    }
}

TEST(UrlArg, AbsoluteOnly) {
    EXPECT_TRUE(parse_url_arg("https://example.com/a"));
    EXPECT_TRUE(parse_url_arg("ftp://example.com/a"));
    EXPECT_EQ(parse_url_arg("example.com").error(), "relative URL without a base");
    EXPECT_EQ(parse_url_arg("http://").error(), "empty host");
    EXPECT_EQ(parse_url_arg("http://h:99999/").error(), "invalid port number");
}

TEST(CountArg, RustLikeReasons) {
    EXPECT_EQ(*parse_count_arg("+5"), 5u);
    EXPECT_EQ(*parse_count_arg("0"), 0u);
    EXPECT_EQ(*parse_count_arg("18446744073709551615"), UINT64_MAX);
    EXPECT_EQ(parse_count_arg("").error(), "cannot parse integer from empty string");
    EXPECT_EQ(parse_count_arg(" 5").error(), "invalid digit found in string");
    EXPECT_EQ(parse_count_arg("-1").error(), "invalid digit found in string");
    EXPECT_EQ(parse_count_arg("+").error(), "invalid digit found in string");
    EXPECT_EQ(parse_count_arg("18446744073709551616").error(), "number too large to fit in target type");
}

TEST(RangedArg, Bounds) {
    EXPECT_EQ(*parse_ranged_arg("1", 1, 128), 1u);
    EXPECT_EQ(*parse_ranged_arg("128", 1, 128), 128u);
    EXPECT_EQ(parse_ranged_arg("0", 1, 128).error(), "0 is not in 1..=128");
    EXPECT_EQ(parse_ranged_arg("129", 1, 128).error(), "129 is not in 1..=128");
    EXPECT_EQ(parse_ranged_arg("-5", 1, 128).error(), "-5 is not in 1..=128");
    EXPECT_EQ(parse_ranged_arg("0", 1, std::nullopt).error(), "0 is not in 1..");
    EXPECT_EQ(parse_ranged_arg("x", 1, 128).error(), "invalid digit found in string");
}

}  // namespace
