#include "engine/net/dns/dns_choice.hpp"

#include <gtest/gtest.h>
#include <asio/ip/tcp.hpp>

#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"

namespace kzo::net {
namespace {

asio::ip::tcp::endpoint at(const char* address, std::uint16_t port) {
    return {asio::ip::make_address(address), port};
}

TEST(DnsProviders, FiveInTheirOrderFoundByExactId) {
    std::vector<std::string_view> ids;
    for (const auto& provider : dns_providers()) ids.push_back(provider.id);
    EXPECT_EQ(ids, (std::vector<std::string_view>{"cloudflare", "google", "quad9", "adguard", "nextdns"}));
    ASSERT_NE(find_dns_provider("quad9"), nullptr);
    EXPECT_EQ(find_dns_provider("quad9")->name, "Quad9");
    EXPECT_EQ(find_dns_provider("Quad9"), nullptr);
    EXPECT_EQ(find_dns_provider("quad"), nullptr);
}

TEST(DnsPreset, EachWay) {
    const auto& google = *find_dns_provider("google");
    auto plain = dns_preset(google, DnsWay::Plain, "", true);
    EXPECT_EQ(plain.name, DnsName::named("Google", DnsWay::Plain));
    EXPECT_TRUE(plain.fallback);
    EXPECT_EQ(std::get<PlainDns>(plain.kind).servers,
              (std::vector{at("8.8.8.8", 53), at("8.8.4.4", 53), at("2001:4860:4860::8888", 53),
                           at("2001:4860:4860::8844", 53)}));
    auto tls = dns_preset(google, DnsWay::Tls, "ignored", false);
    EXPECT_EQ(std::get<TlsDns>(tls.kind).tls_name, "dns.google");
    EXPECT_EQ(std::get<TlsDns>(tls.kind).servers.front(), at("8.8.8.8", 853));
    auto https = dns_preset(google, DnsWay::Https, "", false);
    EXPECT_EQ(std::get<HttpsDns>(https.kind).url, "https://dns.google/dns-query");
    EXPECT_EQ(std::get<HttpsDns>(https.kind).bootstrap.size(), 4u);
}

TEST(DnsPreset, NextDnsTakesTheConfigurationId) {
    const auto& next = *find_dns_provider("nextdns");
    auto tls = dns_preset(next, DnsWay::Tls, "  abc123 ", false);
    EXPECT_EQ(std::get<TlsDns>(tls.kind).tls_name, "abc123.dns.nextdns.io");
    auto https = dns_preset(next, DnsWay::Https, "abc123", false);
    EXPECT_EQ(std::get<HttpsDns>(https.kind).url, "https://dns.nextdns.io/abc123");
    auto plain_tls = dns_preset(next, DnsWay::Tls, " ", false);
    EXPECT_EQ(std::get<TlsDns>(plain_tls.kind).tls_name, "dns.nextdns.io");
    EXPECT_EQ(std::get<HttpsDns>(dns_preset(next, DnsWay::Https, "", false).kind).url,
              "https://dns.nextdns.io");
}

TEST(IsLocalName, Table) {
    struct Case {
        const char* host;
        bool local;
    };
    for (const Case& c :
         {Case{"", true}, Case{"nas", true}, Case{"nas..", true}, Case{"localhost", true},
          Case{"printer.local", true}, Case{"box.lan", true}, Case{"a.b.home.arpa", true},
          Case{"svc.internal", true}, Case{"app.localhost.", true}, Case{"home.arpa", true},
          Case{"example.org", false}, Case{"mylan", true}, Case{"x.mylan", false}, Case{"x.notlocal", false},
          Case{"printer.LOCAL", false}, Case{"arpa.home", false}}) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(is_local_name(c.host), c.local);
    }
}

TEST(ParseServerList, ReadsEveryForm) {
    auto list =
        parse_server_list(" 192.0.2.1, [2001:db8::1]:5353;192.0.2.2:54\n2001:db8::2\t[2001:db8::3]", 853);
    ASSERT_TRUE(list.has_value()) << list.error().item;
    EXPECT_EQ(*list, (std::vector{at("192.0.2.1", 853), at("2001:db8::1", 5353), at("192.0.2.2", 54),
                                  at("2001:db8::2", 853), at("2001:db8::3", 853)}));
    EXPECT_TRUE(parse_server_list("  ,; ", 53)->empty());
}

TEST(ParseServerList, NamesTheFirstBadPiece) {
    for (const auto& [text, bad] :
         std::vector<std::pair<std::string, std::string>>{{"192.0.2.1 dns.example", "dns.example"},
                                                          {"192.0.2.1:99999", "192.0.2.1:99999"},
                                                          {"2001:db8::1:53:x", "2001:db8::1:53:x"},
                                                          {"[192.0.2.1]:53", "[192.0.2.1]:53"},
                                                          {"192.0.2.1:", "192.0.2.1:"}}) {
        SCOPED_TRACE(text);
        auto list = parse_server_list(text, 53);
        ASSERT_FALSE(list.has_value());
        EXPECT_EQ(list.error(), NotAServer{bad});
    }
}

TEST(LookupError, Texts) {
    EXPECT_EQ(to_text(LookupError::no_such_name(DnsName::named("Quad9", DnsWay::Tls), "nowhere.example")),
              "Quad9 (DNS over TLS) says nowhere.example doesn't exist");
    EXPECT_EQ(to_text(LookupError::failed(DnsName::system(), "a.example", DnsProblem::said("timed out"))),
              "couldn't look up a.example with the system's DNS: timed out");
    EXPECT_EQ(
        to_text(LookupError::setup(DnsName::named("Mine"), DnsProblem::of(DnsProblemKind::NoServerGiven))),
        "Mine: no server given");
    EXPECT_EQ(to_text(LookupError::setup(DnsName::own(DnsWay::Https),
                                         DnsProblem::of(DnsProblemKind::NoServerGiven))),
              "your DNS (DNS over HTTPS): no server given");
    EXPECT_EQ(to_text(LookupError::from_adapter(AdapterError::down("wlan0"))),
              "the network adapter wlan0 is not connected");
}

TEST(LookupError, UserTextsFollowTheInterfaceLanguage) {
    auto failed = LookupError::failed(DnsName::system(), "a.example", DnsProblem::said("timed out"));
    EXPECT_EQ(lookup_error_user_text(failed), "couldn't look up a.example with the system's DNS: timed out");
    const auto& table = i18n::language_table();
    std::optional<std::size_t> german;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table.code_of(i) == "de") german = i;
    ASSERT_TRUE(german);
    i18n::set_active_language(*german);
    EXPECT_EQ(lookup_error_user_text(failed),
              "a.example konnte nicht über das DNS des Systems aufgelöst werden: timed out");
    EXPECT_EQ(lookup_error_user_text(LookupError::no_such_name(DnsName::named("Quad9"), "x.example")),
              "Quad9 meldet, dass es x.example nicht gibt");
    i18n::set_active_language(i18n::kEnglishIndex);
}

}  // namespace
}  // namespace kzo::net
