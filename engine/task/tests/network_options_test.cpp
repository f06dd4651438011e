/*
 * Checks how saved settings become the options a download runs with: proxy, DNS, adapter, user
 * agent, site rules and allowed certificates. Settings go through effective_proxy,
 * build_dns_choice and network_options into a NetworkOptions record, which options_for_download
 * and download_options_from turn into DownloadOptions. A NetworkContext holds the current record;
 * its tests check when a new one is taken, what earlier snapshots keep and how fetched proxy
 * scripts reach it. The proxy and DNS rules are tables of cases, labelled by name in failures. Two
 * tests switch the active interface language, which other tests share, and go back to English
 * afterwards.
 */
#include "engine/task/network_options.hpp"

#include <gtest/gtest.h>
#include <asio/ip/tcp.hpp>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/proxy/pac_scripts.hpp"
#include "engine/net/proxy/proxy_choice.hpp"
#include "engine/net/transport_error.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::engine {
namespace {

using net::ManualProxy;
using net::NoProxy;
using net::ProxyConfig;
using net::SystemProxy;

// This make_address overload throws on text that is no IP address, so a typing error in a table
// ends the test instead of giving a wrong endpoint to compare with.
asio::ip::tcp::endpoint at(const char* address, std::uint16_t port) {
    return {asio::ip::make_address(address), port};
}

// The settings' member defaults: proxy mode 0 with the browser's proxy allowed, the system's DNS.
model::Settings base() {
    // A new value on each call, so one case's edits can't reach the next.
    return model::Settings{};
}

struct ProxyCase {
    const char* name;
    // A plain function pointer, so the lambdas in the tables must capture nothing.
    void (*edit)(model::Settings&);
    // Empty means the settings make no proxy choice at all. That is kept apart from NoProxy, which
    // is a choice to connect directly.
    std::optional<ProxyConfig> expected;
};

// Builds the expected value for a typed proxy. The two flags say whether it serves http and https
// addresses; the SOCKS cases expect both to be true whatever the settings' own flags hold.
ProxyConfig manual(std::string url, std::optional<std::string> user, std::string password, bool http,
                   bool https) {
    return ProxyConfig{ManualProxy{std::move(url), std::move(user), std::move(password), http, https}};
}

// Runs each case on fresh settings. No fetched script is handed in, so script mode is seen here
// only in its waiting state, where SystemProxy is expected.
void expect_proxies(const std::vector<ProxyCase>& cases) {
    for (const auto& c : cases) {
        model::Settings s = base();
        c.edit(s);
        EXPECT_EQ(effective_proxy(s, nullptr), c.expected) << c.name;
        // The system's proxy stands in for a script only: a record follows the scripts exactly then.
        const bool scripted = c.expected && (std::holds_alternative<SystemProxy>(*c.expected) ||
                                             std::holds_alternative<net::PacScript>(*c.expected));
        // For example, mode 3 without a host expects SystemProxy while the browser's proxy is on,
        // so a script source must exist; with the browser's proxy off it expects nothing, and
        // there must be no source.
        EXPECT_EQ(proxy_script_source(s).has_value(), scripted) << c.name;
    }
}

// The modes that name no proxy of their own, with and without the browser's.
TEST(EffectiveProxy, FromTheModeAndTheBrowsersProxy) {
    expect_proxies({
        {"defaults use the system's proxy", [](model::Settings&) {}, SystemProxy{}},
        {"mode 0, browser proxy off, none chosen",
         [](model::Settings& s) {
             // With the browser's proxy off, mode 0 is decided by proxy_none_chosen: set, it gives
             // NoProxy; left unset, as in the next case, it gives no choice.
             s.proxy_from_browser = false;
             s.proxy_none_chosen = true;
         },
         NoProxy{}},
        {"mode 0, browser proxy off, never chosen", [](model::Settings& s) { s.proxy_from_browser = false; },
         std::nullopt},
        {"unknown mode acts as no choice", [](model::Settings& s) { s.proxy_mode = 7; }, SystemProxy{}},
        {"unknown mode is never chosen none",
         [](model::Settings& s) {
             // Mode 7 acts like mode 0 only while the browser's proxy is on. With that off the
             // none-chosen flag is not heeded, and the result is no choice rather than NoProxy.
             s.proxy_mode = 7;
             s.proxy_from_browser = false;
             s.proxy_none_chosen = true;
         },
         std::nullopt},
        {"system settings",
         [](model::Settings& s) {
             // Mode 1 asks for the system's proxy by itself, so turning the browser's proxy off
             // doesn't take it away.
             s.proxy_mode = 1;
             s.proxy_from_browser = false;
         },
         SystemProxy{}},
        {"script not fetched yet",
         [](model::Settings& s) {
             s.proxy_mode = 2;
             s.proxy_script = "http://wpad/x.pac";
         },
         SystemProxy{}},
        {"manual without a host, browser proxy off",
         [](model::Settings& s) {
             // An empty host makes mode 3 no choice. The browser flag alone then decides between
             // the system's proxy and nothing, and proxy_none_chosen does not turn the result into
             // NoProxy.
             s.proxy_mode = 3;
             s.proxy_from_browser = false;
             s.proxy_none_chosen = true;
         },
         std::nullopt},
        {"manual without a host, browser proxy on", [](model::Settings& s) { s.proxy_mode = 3; },
         SystemProxy{}},
    });
}

// A manual proxy: its kind, its port, its sign-in and the addresses it serves.
TEST(EffectiveProxy, ManualProxyByItsKindAndSignIn) {
    // The expected address is put together from a scheme, the host and the port. The scheme
    // follows proxy_kind, and for SOCKS also proxy_remote_dns; the port is left out when none is
    // set.
    expect_proxies({
        {"socks4 takes no sign-in",
         [](model::Settings& s) {
             // The user and password are both set but must not appear in the result. With remote
             // look-up off the scheme is socks4, not socks4a.
             s.proxy_mode = 3;
             s.proxy_host = "gate";
             s.proxy_port = "1080";
             s.proxy_kind = model::ProxyKind::Socks4;
             s.proxy_remote_dns = false;
             s.proxy_user = "u";
             s.proxy_pass = "p";
         },
         manual("socks4://gate:1080", std::nullopt, "", true, true)},
        {"socks4 with names looked up by the proxy",
         [](model::Settings& s) {
             // proxy_remote_dns is not touched, so the socks4a scheme also pins its default as on.
             // No port is set, so the address ends after the host.
             s.proxy_mode = 3;
             s.proxy_host = "gate";
             s.proxy_kind = model::ProxyKind::Socks4;
             s.proxy_user = "u";
         },
         manual("socks4a://gate", std::nullopt, "", true, true)},
        {"socks5 looked up here, with a sign-in",
         [](model::Settings& s) {
             // SOCKS5 keeps the sign-in that SOCKS4 drops. Remote look-up off gives socks5; the
             // form with the proxy looking names up is socks5h.
             s.proxy_mode = 3;
             s.proxy_host = "gate";
             s.proxy_port = "9050";
             s.proxy_kind = model::ProxyKind::Socks5;
             s.proxy_remote_dns = false;
             s.proxy_user = "u";
             s.proxy_pass = "p";
         },
         manual("socks5://gate:9050", "u", "p", true, true)},
        {"a port typed into the host is the only one",
         [](model::Settings& s) {
             // The host already ends in :3128, so 8080 is ignored; adding it would give
             // gate:3128:8080. The kind is left alone, which makes http the default scheme.
             s.proxy_mode = 3;
             s.proxy_host = "gate:3128";
             s.proxy_port = "8080";
             s.proxy_http = s.proxy_https = true;
         },
         manual("http://gate:3128", std::nullopt, "", true, true)},
        {"and so is one after a bracketed address",
         [](model::Settings& s) {
             // The colons inside the brackets belong to the address. Only the one after the
             // closing bracket starts a port, so 3128 is found and 8080 is ignored.
             s.proxy_mode = 3;
             s.proxy_host = "[fd00::1]:3128";
             s.proxy_port = "8080";
             s.proxy_http = s.proxy_https = true;
         },
         manual("http://[fd00::1]:3128", std::nullopt, "", true, true)},
        {"http proxy follows the two address flags",
         [](model::Settings& s) {
             // Only proxy_http is set, so https addresses are not served. Unlike SOCKS, an HTTP
             // proxy takes both flags as they stand.
             s.proxy_mode = 3;
             s.proxy_host = "proxy.lan";
             s.proxy_user = "u";
             s.proxy_pass = "p";
             s.proxy_http = true;
         },
         manual("http://proxy.lan", "u", "p", true, false)},
        {"a password without a user is no sign-in",
         [](model::Settings& s) {
             // The password is dropped because there is no user to go with it. The Https kind sets
             // the scheme used to reach the proxy, while proxy_https sets which addresses it
             // serves, so the two are independent.
             s.proxy_mode = 3;
             s.proxy_host = "proxy.lan";
             s.proxy_port = "3128";
             s.proxy_pass = "p";
             s.proxy_kind = model::ProxyKind::Https;
             s.proxy_https = true;
         },
         manual("https://proxy.lan:3128", std::nullopt, "", false, true)},
    });
}

// A scheme written before the host names the kind.
TEST(EffectiveProxy, ManualProxyByTheSchemeItsHostNames) {
    expect_proxies({
        {"scheme prefix wins over the kind",
         [](model::Settings& s) {
             s.proxy_mode = 3;
             s.proxy_host = "socks5h://10.0.0.1/";
             s.proxy_port = "1080";
             s.proxy_kind = model::ProxyKind::Http;
             s.proxy_remote_dns = false;
         },
         manual("socks5h://10.0.0.1:1080", std::nullopt, "", true, true)},
        {"socks prefix is socks5 looked up here",
         [](model::Settings& s) {
             // The short prefix stands for socks5 and is written out that way. It fixes the
             // look-up as local even though proxy_remote_dns is on.
             s.proxy_mode = 3;
             s.proxy_host = "socks://gate";
             s.proxy_remote_dns = true;
         },
         manual("socks5://gate", std::nullopt, "", true, true)},
        {"socks4a prefix",
         [](model::Settings& s) {
             // The kind is left at its default, so the prefix alone makes this a SOCKS proxy. Both
             // address kinds are then served though neither flag is set.
             s.proxy_mode = 3;
             s.proxy_host = "socks4a://gate:1081";
         },
         manual("socks4a://gate:1081", std::nullopt, "", true, true)},
        {"http prefix on a socks kind",
         [](model::Settings& s) {
             // The prefix is matched whatever its case and written in lower case. Since it makes
             // this an HTTP proxy, the two flags count again: only proxy_https is set, so http
             // addresses are not served.
             s.proxy_mode = 3;
             s.proxy_host = "HTTP://proxy.lan/";
             s.proxy_kind = model::ProxyKind::Socks5;
             s.proxy_https = true;
         },
         manual("http://proxy.lan", std::nullopt, "", false, true)},
        {"an unknown prefix is part of the host",
         [](model::Settings& s) {
             s.proxy_mode = 3;
             s.proxy_host = "ftp://gate";
             s.proxy_port = "21";
             s.proxy_kind = model::ProxyKind::Socks5;
         },
         manual("socks5h://ftp://gate:21", std::nullopt, "", true, true)},
    });
}

// The same script is handed in both times, so the mode alone makes the difference.
TEST(EffectiveProxy, FetchedScriptIsUsedOnlyInScriptMode) {
    auto script =
        std::make_shared<const std::string>("function FindProxyForURL(u, h) { return \"DIRECT\"; }");
    model::Settings s = base();
    s.proxy_mode = 2;
    s.proxy_script = "http://wpad/x.pac";
    EXPECT_EQ(effective_proxy(s, nullptr, script), std::optional<ProxyConfig>(net::PacScript{script}));
    // The script's address is still in the settings and its text is still passed, yet mode 1 must
    // ignore both.
    s.proxy_mode = 1;
    EXPECT_EQ(effective_proxy(s, nullptr, script), std::optional<ProxyConfig>(SystemProxy{}));
}

struct DnsCase {
    const char* name;
    // In order: the way, the provider's key, the server list, the TLS name, the HTTPS address, the
    // NextDNS ID and the fallback flag.
    DnsFields fields;
    std::optional<net::DnsChoice> choice;  // none: refused with `message`
    const char* message = "";
};

// The way is 0 for the system's DNS, 1 for plain, 2 for TLS and 3 for HTTPS; 9 ends as the
// system's. The ID is checked even for presets that don't use it: "abc12" is refused with google,
// while " abc12F " is trimmed and taken. Provider keys must match exactly, so "Google" is treated
// like the user's own servers and refused for its empty list.
TEST(BuildDnsChoice, Table) {
    using net::DnsChoice;
    const DnsCase cases[] = {
        {"system way ignores the provider", {0, "google", "", "", "", "", true}, DnsChoice{}},
        {"a way above 3 is the system's", {9, "google", "1.1.1.1", "", "", "", true}, DnsChoice{}},
        {"preset, plain",
         {1, "quad9", "", "", "", "", true},
         net::dns_preset(*net::find_dns_provider("quad9"), net::DnsWay::Plain, "", true)},
        {"nextdns is not offered as plain DNS",
         {1, "nextdns", "", "", "", "", false},
         std::nullopt,
         "NextDNS isn't offered as plain DNS."},
        {"nextdns over HTTPS with its id",
         {3, "nextdns", "", "", "", " abc12F ", false},
         net::dns_preset(*net::find_dns_provider("nextdns"), net::DnsWay::Https, "abc12F", false)},
        {"a five-character id is refused with any preset",
         {2, "google", "", "", "", "abc12", false},
         std::nullopt,
         "A NextDNS configuration ID is six letters and digits (0-9, a-f)."},
        {"a non-hex id is refused",
         {3, "cloudflare", "", "", "", "abcdeg", false},
         std::nullopt,
         "A NextDNS configuration ID is six letters and digits (0-9, a-f)."},
        {"preset keys are exact",
         {1, "Google", "", "", "", "", false},
         std::nullopt,
         "Type at least one server address."},
        {"own plain servers",
         {1, "custom", "9.9.9.9, [2620:fe::fe]:5353;149.112.112.112:54", "", "", "", true},
         DnsChoice{net::PlainDns{{at("9.9.9.9", 53), at("2620:fe::fe", 5353), at("149.112.112.112", 54)}},
                   net::DnsName::own(net::DnsWay::Plain), true}},
        {"own server that is no address",
         {1, "custom", "9.9.9.9 dns.example", "", "", "", false},
         std::nullopt,
         "\"dns.example\" isn't an IP address."},
        {"own TLS servers need a name",
         {2, "custom", "9.9.9.9", "  ", "", "", false},
         std::nullopt,
         "Type the name the server's certificate shows."},
        {"own TLS servers need a server",
         {2, "custom", " , ", "dns.example", "", "", false},
         std::nullopt,
         "Type at least one server address."},
        {"own TLS servers",
         {2, "custom", "9.9.9.9", " dns.example ", "", "", false},
         DnsChoice{net::TlsDns{"dns.example", {at("9.9.9.9", 853)}}, net::DnsName::own(net::DnsWay::Tls),
                   false}},
        {"own HTTPS needs an https address",
         {3, "custom", "", "", "http://dns.example/q", "", false},
         std::nullopt,
         "Type the server's https:// address."},
        {"own HTTPS address must be lower-case https",
         {3, "custom", "", "", "HTTPS://dns.example/q", "", false},
         std::nullopt,
         "Type the server's https:// address."},
        {"own HTTPS without bootstrap",
         {3, "custom", "", "", " https://dns.example/q ", "", false},
         DnsChoice{net::HttpsDns{"https://dns.example/q", {}}, net::DnsName::own(net::DnsWay::Https), false}},
        {"own HTTPS with bootstrap addresses, ports dropped",
         {3, "custom", "192.0.2.1 [2001:db8::1]:8443", "", "https://dns.example/q", "", true},
         DnsChoice{
             net::HttpsDns{"https://dns.example/q",
                           {asio::ip::make_address("192.0.2.1"), asio::ip::make_address("2001:db8::1")}},
             net::DnsName::own(net::DnsWay::Https), true}},
    };
    for (const auto& c : cases) {
        auto got = build_dns_choice(c.fields);
        if (c.choice) {
            // The streamed text is evaluated only when the check fails, which is exactly when got
            // holds an error. The check has to be an ASSERT because the next line reads the value.
            ASSERT_TRUE(got.has_value()) << c.name << ": " << dns_refusal_log_text(got.error());
            EXPECT_EQ(*got, *c.choice) << c.name;
        } else {
            ASSERT_FALSE(got.has_value()) << c.name;
            // The shown text and the logged text are the same here because the test runs with
            // English active. They part once another language is chosen, as a later test checks.
            EXPECT_EQ(dns_refusal_text(got.error()), c.message) << c.name;
            EXPECT_EQ(dns_refusal_log_text(got.error()), c.message) << c.name;
        }
    }
}

TEST(DnsFromSettings, RefusedSettingsFallBackToTheSystem) {
    model::Settings s = base();
    EXPECT_TRUE(dns_from_settings(s).is_system());  // "cloudflare" is chosen but the mode is 0
    // NextDNS over plain DNS is refused. The whole set-up then gives way to the default choice,
    // with nothing left of the provider.
    s.dns_mode = 1;
    s.dns_provider = "nextdns";
    s.dns_fallback = true;
    EXPECT_EQ(dns_from_settings(s), net::DnsChoice{});
    // The same provider is accepted over TLS. Its ID becomes the first label of the certificate
    // name, so "abc123" gives abc123.dns.nextdns.io.
    s.dns_mode = 2;
    s.dns_nextdns_id = "abc123";
    auto choice = dns_from_settings(s);
    EXPECT_EQ(choice.name, net::DnsName::named("NextDNS", net::DnsWay::Tls));
    EXPECT_EQ(net::to_text(choice.name), "NextDNS (DNS over TLS)");
    EXPECT_TRUE(choice.fallback);
    // std::get throws if the choice is of another kind, so this line checks the kind as well as
    // the name.
    EXPECT_EQ(std::get<net::TlsDns>(choice.kind).tls_name, "abc123.dns.nextdns.io");
}

// The settings are taken in one interface language; a look-up failure through the DNS they name is logged
// in English and shown in the language of the moment, the name worded with the rest (an HTTP client's
// failure and the FTP client's alike).
TEST(DnsChoiceName, ALookUpFailureIsLoggedInEnglishAndShownInTheInterfaceLanguage) {
    struct Case {
        const char* what;
        DnsFields fields;
        // Picks the failure to build: Failed carries a reason, while NoSuchName is worded as the
        // DNS server's own answer and has none.
        net::LookupErrorKind kind;
        std::string log;
        std::string shown;  // in German
    };
    const Case cases[] = {
        {"the system's DNS",
         {0, "", "", "", "", "", false},
         net::LookupErrorKind::Failed,
         "couldn't look up files.example with the system's DNS: timed out",
         "files.example konnte nicht über das DNS des Systems aufgelöst werden: timed out"},
        {"the user's own servers",
         {1, "custom", "192.0.2.53", "", "", "", false},
         net::LookupErrorKind::Failed,
         "couldn't look up files.example with your DNS (plain DNS): timed out",
         "files.example konnte nicht über Ihr DNS (einfaches DNS) aufgelöst werden: timed out"},
        {"a provider",
         {2, "nextdns", "", "", "", "abc123", false},
         net::LookupErrorKind::NoSuchName,
         "NextDNS (DNS over TLS) says files.example doesn't exist",
         "NextDNS (DNS über TLS) meldet, dass es files.example nicht gibt"},
    };
    const auto& table = i18n::language_table();
    std::optional<std::size_t> german;
    // German is found by its code, so the test doesn't depend on the order of the language table.
    // If the table has no such entry the test stops before using the index.
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table.code_of(i) == "de") german = i;
    ASSERT_TRUE(german);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The choice is built with German active and first worded with English active. If the name
        // were turned into text while being built, the log would come out partly in German.
        i18n::set_active_language(*german);
        const auto choice = build_dns_choice(c.fields);
        i18n::set_active_language(i18n::kEnglishIndex);
        ASSERT_TRUE(choice.has_value());
        // The reason "timed out" is passed on as reported text, which is why it stays as it is
        // inside the German sentences.
        const net::LookupError failed =
            c.kind == net::LookupErrorKind::Failed
                ? net::LookupError::failed(choice->name, "files.example", net::DnsProblem::said("timed out"))
                : net::LookupError::no_such_name(choice->name, "files.example");
        // The same look-up error is wrapped in two ways: through http_failure for HTTP, and
        // directly as a network failure for FTP. Both must give the same wording.
        const net::TransportError http = net::http_failure({net::HttpErrorClass::Connect, {}, failed});
        const net::TransportError ftp = net::fail::Net{net::NetKind::Connect, {}, failed};
        EXPECT_EQ(net::to_text(failed), c.log);
        EXPECT_EQ(net::fmt_transport_error(http), "cannot connect to the server (" + c.log + ")");
        EXPECT_EQ(net::fmt_transport_error(ftp), "cannot connect to the server (" + c.log + ")");
        i18n::set_active_language(*german);
        EXPECT_EQ(net::lookup_error_user_text(failed), c.shown);
        EXPECT_EQ(net::transport_error_text(http), "keine Verbindung zum Server möglich (" + c.shown + ")");
        EXPECT_EQ(net::transport_error_text(ftp), "keine Verbindung zum Server möglich (" + c.shown + ")");
        // The switch back also leaves English active for the tests that run afterwards.
        i18n::set_active_language(i18n::kEnglishIndex);
    }
}

// The log says why the DNS set-up is refused in English whatever the interface language; the DNS window
// shows it translated.
TEST(DnsFromSettings, TheRefusalIsLoggedInEnglishAndShownInTheInterfaceLanguage) {
    // The pseudo language puts brackets round each translated text, so a translated line can be
    // told from an English one at a glance.
    i18n::set_active_language(i18n::kPseudoIndex);
    std::vector<std::string> logged;
    // The sink writes into a local vector by reference, so it has to be removed before that vector
    // goes away.
    log::set_sink([&](log::Level, std::string_view, std::string_view line) { logged.emplace_back(line); });
    model::Settings s = base();
    s.dns_mode = 1;
    s.dns_provider = "nextdns";
    const NetworkOptions options = network_options(s, NetworkFacts{});
    log::set_sink({});
    // The refusal is made a second time to get its error, since network_options only logs it. The
    // sink is already gone, so this call can't add to the captured lines.
    const auto refused = build_dns_choice({1, "nextdns", "", "", "", "", false});
    ASSERT_FALSE(refused.has_value());
    // The text has to be made while the pseudo language is still active; worded after the switch
    // back, it would be plain English.
    const std::string shown = dns_refusal_text(refused.error());
    i18n::set_active_language(i18n::kEnglishIndex);

    EXPECT_TRUE(options.dns.is_system());
    // Comparing the whole vector also checks that the refusal is logged exactly once.
    EXPECT_EQ(logged,
              std::vector<std::string>{"dns: the DNS set-up is refused (NextDNS isn't offered as plain "
                                       "DNS.); the system's DNS is used"});
    // The inner pair of brackets shows that the name of the way is translated by itself and then
    // put into the translated sentence.
    EXPECT_EQ(shown, "\u27e6NextDNS isn't offered as \u27e6plain DNS\u27e7.\u27e7");
}

TEST(NetworkOptionsFromSettings, AgentAdapterRulesAndExceptions) {
    net::Adapter eth{"eth0", {asio::ip::make_address_v4("192.168.1.5")}, {}, {}, 2, true};
    // The adapter list is handed in, so the test machine needs no eth0 of its own.
    NetworkFacts facts{{eth}, nullptr};

    model::Settings s = base();
    NetworkOptions plain = network_options(s, facts);
    EXPECT_EQ(plain.custom_user_agent, std::nullopt);
    EXPECT_TRUE(plain.adapter.is_none());
    EXPECT_EQ(plain.proxy, std::optional<ProxyConfig>(SystemProxy{}));
    EXPECT_TRUE(plain.dns.is_system());

    // An agent made only of blanks counts as none. In the next value the outer spaces go and the
    // inner one stays.
    s.user_agent = " \t ";
    EXPECT_EQ(network_options(s, facts).custom_user_agent, std::nullopt);
    s.user_agent = "  Agent/2 (x) ";
    EXPECT_EQ(network_options(s, facts).custom_user_agent, "Agent/2 (x)");

    struct AdapterCase {
        const char* setting;
        net::AdapterBinding expected;
    };
    // The setting is trimmed, its name is matched without regard to case, and an adapter's address
    // works in place of its name. An adapter that isn't in the list is kept as a named binding and
    // not dropped, so the user's choice isn't lost.
    for (const auto& c : {AdapterCase{"  ", net::AdapterBinding::none()},
                          AdapterCase{" ETH0 ", net::resolve_adapter("eth0", {eth})},
                          AdapterCase{"192.168.1.5", net::resolve_adapter("192.168.1.5", {eth})},
                          AdapterCase{"wlan0", net::AdapterBinding::named("wlan0")}}) {
        s.net_adapter = c.setting;
        EXPECT_EQ(network_options(s, facts).adapter, c.expected) << c.setting;
    }
    // The expected values above come from resolve_adapter too, so equality alone doesn't show that
    // eth0 was found. A bound adapter here does.
    s.net_adapter = "eth0";
    ASSERT_NE(network_options(s, facts).adapter.as_bound(), nullptr);

    // Its agent is blank and it has no headers; a user and password alone don't keep a rule.
    model::SiteRule empty{"*.quiet.example", " ", false, {}, std::nullopt, "user", "pass"};
    model::SiteRule agent{"*.a.example", "A/1", false, {}, std::nullopt, "", ""};
    // The empty string is a value here, unlike the nullopt in the other rules, so this rule is
    // kept although nothing else in it is set.
    model::SiteRule direct{"b.example", "", false, {}, std::string(), "", ""};
    model::SiteRule browser{"c.example", "", true, {}, std::nullopt, "", ""};
    model::SiteRule header{"d.example", "", false, {{"X-A", "1"}}, std::nullopt, "", ""};
    // The empty rule stands both first and in the middle, to show that dropping it leaves the
    // others in their order.
    s.site_rules = {empty, agent, direct, empty, browser, header};
    s.conn_exceptions = {{"*.slow.example", 1}, {"fast.example", 16}};
    NetworkOptions got = network_options(s, facts);
    EXPECT_EQ(got.site_rules, (std::vector<model::SiteRule>{agent, direct, browser, header}));
    EXPECT_EQ(got.conn_exceptions, s.conn_exceptions);
}

TEST(OptionsForDownload, OwnAgentAndTheChoices) {
    // A record with nothing set still gives complete options: the program's own agent, a direct
    // connection, the system's DNS and no adapter.
    NetworkOptions none;
    DownloadOptions options = options_for_download(none);
    EXPECT_EQ(options.effective_user_agent(), kOwnUserAgent);
    EXPECT_EQ(options.user_agent, kOwnUserAgent);
    EXPECT_FALSE(options.default_agent);
    EXPECT_EQ(options.custom_user_agent, std::nullopt);
    EXPECT_EQ(options.connection.proxy, ProxyConfig(NoProxy{}));
    EXPECT_TRUE(options.connection.dns.is_system());
    EXPECT_TRUE(options.connection.adapter.is_none());
    // The rest keeps the record's defaults.
    DownloadOptions defaults;
    EXPECT_EQ(options.connections, defaults.connections);
    EXPECT_EQ(options.retry_limit, defaults.retry_limit);
    EXPECT_EQ(options.connection.connect_timeout, defaults.connection.connect_timeout);
    EXPECT_EQ(options.fallback_agents, defaults.fallback_agents);
    EXPECT_EQ(options.ftp_passive, defaults.ftp_passive);

    NetworkOptions set;
    set.custom_user_agent = "Mine/3";
    set.proxy = ManualProxy{"socks5h://10.0.0.1:1080", std::nullopt, "", true, true};
    set.dns = net::DnsChoice{net::PlainDns{{at("9.9.9.9", 53)}}, net::DnsName::own(net::DnsWay::Plain), true};
    set.adapter = net::AdapterBinding::named("wlan0");
    options = options_for_download(set);
    EXPECT_EQ(options.effective_user_agent(), "Mine/3");
    // The custom agent is kept beside user_agent and does not overwrite it; effective_user_agent
    // prefers the custom one.
    EXPECT_EQ(options.user_agent, kOwnUserAgent);
    EXPECT_EQ(options.connection.proxy, *set.proxy);
    EXPECT_EQ(options.connection.dns, set.dns);
    EXPECT_EQ(options.connection.adapter, set.adapter);

    set.proxy = NoProxy{};
    EXPECT_EQ(options_for_download(set).connection.proxy, ProxyConfig(NoProxy{}));
}

// "Mark downloaded files as coming from the internet" reaches the options a download starts from, whichever
// way they are made, and a change of it alone is a new record for the holder.
TEST(OptionsForDownload, TheOriginMarkFollowsTheSetting) {
    NetworkContext context;
    // The second and third steps differ from the record before them by the mark alone, so replace
    // returning true there shows that the mark takes part in the comparison.
    for (bool mark : {false, true, false}) {
        model::Settings s = base();
        s.mark_downloads = mark;
        const NetworkOptions network = network_options(s, NetworkFacts{});
        EXPECT_EQ(network.mark_origin, mark);
        EXPECT_EQ(download_options_from(network).mark_origin, mark);
        EXPECT_EQ(options_for_download(network).mark_origin, mark);
        EXPECT_TRUE(context.replace(network)) << "each step turns the mark over";
        EXPECT_EQ(context.download_options().mark_origin, mark);
        // The settings swap's way in gives the same record.
        NetworkContext swapped;
        swapped.take_settings(s);
        EXPECT_EQ(swapped.download_options().mark_origin, mark);
    }
}

TEST(NetworkContextHolder, ReplacedOnlyWhenDifferentAndEarlierOptionsKeepTheirs) {
    NetworkContext context;
    EXPECT_EQ(*context.snapshot(), NetworkOptions{});
    // An equal record is not taken, and the false result tells the caller that nothing changed.
    EXPECT_FALSE(context.replace(NetworkOptions{}));
    EXPECT_EQ(context.own_request_options().connection.proxy, ProxyConfig(NoProxy{}));
    EXPECT_EQ(context.own_request_options().effective_user_agent(), kOwnUserAgent);
    // The options and the snapshot are both taken before the change, to be compared with the
    // holder's new record further down.
    DownloadOptions before = context.own_request_options();
    const std::shared_ptr<const NetworkOptions> kept = context.snapshot();

    model::Settings s = base();
    s.proxy_mode = 3;
    s.proxy_host = "proxy.lan";
    s.proxy_port = "3128";
    s.proxy_http = s.proxy_https = true;
    s.user_agent = "Mine/3";
    NetworkOptions chosen = network_options(s, NetworkFacts{});
    EXPECT_TRUE(context.replace(chosen));
    EXPECT_FALSE(context.replace(chosen));
    EXPECT_EQ(*context.snapshot(), chosen);
    EXPECT_EQ(context.snapshot()->custom_user_agent, "Mine/3");

    DownloadOptions after = context.own_request_options();
    EXPECT_EQ(after.connection.proxy,
              ProxyConfig(ManualProxy{"http://proxy.lan:3128", std::nullopt, "", true, true}));
    EXPECT_EQ(after.effective_user_agent(), "Mine/3");
    EXPECT_EQ(before.connection.proxy, ProxyConfig(NoProxy{}));
    EXPECT_EQ(before.effective_user_agent(), kOwnUserAgent);
    EXPECT_EQ(*kept, NetworkOptions{}) << "a snapshot taken earlier keeps its record";
    // The user's downloads get the proxy without the program's own identity.
    EXPECT_EQ(context.download_options().connection.proxy, after.connection.proxy);
    EXPECT_EQ(context.download_options().effective_user_agent(),
              download_options_from(chosen).effective_user_agent());
}

TEST(NetworkContextHolder, TheAdapterAloneIsReplacedAndTheRestOfTheRecordStays) {
    model::Settings s = base();
    s.user_agent = "Mine/3";
    NetworkContext context(network_options(s, NetworkFacts{}));
    const std::shared_ptr<const NetworkOptions> before = context.snapshot();
    // The first call changes the binding and returns true; the second names the same adapter and
    // returns false.
    EXPECT_TRUE(context.set_adapter(net::AdapterBinding::named("eth9")));
    EXPECT_FALSE(context.set_adapter(net::AdapterBinding::named("eth9")));
    EXPECT_EQ(context.adapter(), net::AdapterBinding::named("eth9"));
    EXPECT_EQ(context.own_request_options().connection.adapter, net::AdapterBinding::named("eth9"));
    EXPECT_EQ(context.snapshot()->custom_user_agent, "Mine/3");
    EXPECT_EQ(before->adapter, net::AdapterBinding::none()) << "the earlier record is not changed in place";
    // Two holders are two records: one program's choices never leak into another's.
    NetworkContext other;
    EXPECT_EQ(other.adapter(), net::AdapterBinding::none());
}

// Two holders in one process with scripts under the same address: each one's records choose by its own
// script and keep its answers in its own table, and a record outlives its holder with both.
TEST(NetworkContextHolder, EachHolderChoosesByTheScriptsItFetched) {
    model::Settings s = base();
    s.proxy_mode = 2;
    s.proxy_script = "http://wpad.test/proxy.pac";
    // Makes a script that gives one fixed answer, so the answer shows which holder's script was
    // run.
    const auto pac = [](std::string_view answer) {
        return "function FindProxyForURL(url, host) { return '" + std::string(answer) + "'; }";
    };
    net::ProxyChoiceContext choosing;
    // The scripts are run by a helper program under KZO_BIN_DIR, so it must be built before this
    // test can pass.
    choosing.pac.runner = std::filesystem::path(KZO_BIN_DIR) / "kivodownloadmanager-pac";
    // Fixed local addresses and a system without a proxy keep the results independent of the test
    // machine.
    choosing.pac.my_addresses = [] { return std::vector<std::string>{"192.0.2.55"}; };
    choosing.system_proxy = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    // A failed look and a direct route both read as "DIRECT", so it is the proxy answers that
    // prove a script was run.
    const auto chosen_by = [&](const DownloadOptions& options) {
        auto route = net::proxy_route_for(options.connection.proxy, "http://files.example/a.bin", choosing);
        return route && *route ? net::proxy_transport_text(**route) : std::string("DIRECT");
    };

    // Held in an optional so that it can be destroyed halfway through the test while the options
    // taken from it live on.
    std::optional<NetworkContext> first(std::in_place);
    NetworkContext second;
    // Both scripts are stored under the same address; a table shared between the holders would let
    // the second replace the first.
    first->scripts()->scripts.store(s.proxy_script, pac("PROXY first.example:1"));
    second.scripts()->scripts.store(s.proxy_script, pac("PROXY second.example:2"));
    first->replace(network_options(s, first->scripts()));
    second.replace(network_options(s, second.scripts()));
    EXPECT_EQ(chosen_by(first->download_options()), "http://first.example:1");
    EXPECT_EQ(chosen_by(second.download_options()), "http://second.example:2");
    EXPECT_EQ(chosen_by(download_options_from(network_options(s, second.scripts()))),
              "http://second.example:2");
    EXPECT_EQ(second.scripts()->answers.size(), 1u) << "the second look is answered from the table";
    EXPECT_EQ(chosen_by(download_options_from(network_options(s))), "DIRECT")
        << "without fetched scripts the system's proxy stands in (none here)";

    const DownloadOptions held = first->download_options();
    // Keeps the tables reachable for the last check, after the holder that handed them out is
    // gone.
    const std::shared_ptr<net::ProxyScripts> tables = first->scripts();
    first.reset();
    EXPECT_EQ(chosen_by(held), "http://first.example:1");
    // Still one answer, so the look made after the holder's end used the entry from the earlier
    // look for the same address.
    EXPECT_EQ(tables->answers.size(), 1u);
}

TEST(NetworkContextHolder, TheSettingsKeepTheBindingAndAScriptThatArrivesLaterIsRead) {
    // The process ID keeps the address different between test processes.
    const std::string address = "http://pac.test/later-" + std::to_string(::getpid()) + ".pac";
    model::Settings s = base();
    s.proxy_mode = 2;
    s.proxy_script = address;
    s.user_agent = "Mine/3";
    NetworkContext context;
    // The adapter is set before the settings are taken, so the check below can show that
    // take_settings leaves it alone.
    EXPECT_TRUE(context.set_adapter(net::AdapterBinding::named("eth9")));
    EXPECT_TRUE(context.take_settings(s));
    EXPECT_FALSE(context.take_settings(s));
    EXPECT_EQ(context.adapter(), net::AdapterBinding::named("eth9")) << "the binding is the watch's";
    EXPECT_EQ(context.snapshot()->custom_user_agent, "Mine/3");
    const std::shared_ptr<const NetworkOptions> before = context.snapshot();
    EXPECT_EQ(before->proxy, std::optional<ProxyConfig>(SystemProxy{})) << "standing in until it arrives";

    const std::string first = "function FindProxyForURL(u, h) { return \"PROXY 192.0.2.1:3128\"; }";
    // Storing the script is enough: neither replace nor take_settings is called, and the next
    // options taken from the holder already carry its text.
    context.scripts()->scripts.store(address, first);
    const ProxyConfig arrived = context.download_options().connection.proxy;
    // An ASSERT, because std::get on the next line would throw for another kind of proxy.
    ASSERT_TRUE(std::holds_alternative<net::PacScript>(arrived));
    EXPECT_EQ(*std::get<net::PacScript>(arrived).script, first);
    EXPECT_EQ(before->proxy, std::optional<ProxyConfig>(SystemProxy{})) << "an earlier record stays";
    NetworkContext other;
    other.take_settings(s);
    EXPECT_EQ(other.snapshot()->proxy, std::optional<ProxyConfig>(SystemProxy{}))
        << "another holder reads its own scripts";
    EXPECT_FALSE(context.take_settings(s)) << "the same settings read the same script";

    // A script fetched again with new text replaces the old one.
    const std::string second = "function FindProxyForURL(u, h) { return \"DIRECT\"; }";
    context.scripts()->scripts.store(address, second);
    EXPECT_EQ(*std::get<net::PacScript>(*context.snapshot()->proxy).script, second);

    // A typed proxy follows no script.
    s.proxy_mode = 3;
    s.proxy_host = "proxy.lan";
    s.proxy_port = "3128";
    // This returns true because the proxy has changed. The record must also drop its script
    // source, so that a script stored later can't push the typed proxy aside.
    EXPECT_TRUE(context.take_settings(s));
    EXPECT_EQ(context.snapshot()->proxy_script, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<ManualProxy>(*context.snapshot()->proxy));
    EXPECT_EQ(context.adapter(), net::AdapterBinding::named("eth9"));
}

// Checks that readers on other threads get one record or the other while the holder is being
// replaced, and never parts of both.
TEST(NetworkContextHolder, ReadersSeeWholeRecords) {
    // Two records that differ in every choice; a torn read would mix them.
    NetworkOptions a;
    a.dns = net::DnsChoice{net::PlainDns{{at("9.9.9.9", 53)}}, net::DnsName::named("A"), true};
    a.proxy = ManualProxy{"http://a.example:1", "ua", "pa", true, true};
    // The agents differ in both length and letter, so a mix of the two would match neither record.
    a.custom_user_agent = std::string(200, 'a');
    a.site_rules = {model::SiteRule{"a.example", "A/1", false, {}, std::nullopt, "", ""}};
    a.conn_exceptions = {{"a.example", 1}};
    NetworkOptions b;
    b.dns = net::DnsChoice{net::HttpsDns{"https://b.example/q", {}}, net::DnsName::named("B"), false};
    b.proxy = NoProxy{};
    b.custom_user_agent = std::string(300, 'b');
    b.adapter = net::AdapterBinding::named("wlan0");
    b.conn_exceptions = {{"b.example", 2}, {"b2.example", 3}};
    NetworkContext context(a);

    // The expected options are worked out before the threads start, so the readers only compare
    // with constants.
    const DownloadOptions own_a = options_for_download(a);
    const DownloadOptions own_b = options_for_download(b);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::shared_ptr<const NetworkOptions> copy = context.snapshot();
                // With only these two records ever in the holder, a copy that equals neither must
                // be a mixture.
                if (*copy != a && *copy != b) ++torn;
                DownloadOptions own = context.own_request_options();
                // All four fields must come from the same record: the DNS of a with the proxy of b
                // fails both halves and counts as torn.
                bool whole = (own.connection.dns == own_a.connection.dns &&
                              own.connection.proxy == own_a.connection.proxy &&
                              own.custom_user_agent == own_a.custom_user_agent &&
                              own.connection.adapter == own_a.connection.adapter) ||
                             (own.connection.dns == own_b.connection.dns &&
                              own.connection.proxy == own_b.connection.proxy &&
                              own.custom_user_agent == own_b.custom_user_agent &&
                              own.connection.adapter == own_b.connection.adapter);
                if (!whole) ++torn;
                // Counted after both checks, so the loop below waits for finished reads.
                ++reads;
            }
        });
    }
    // Keep replacing until the readers have read many times while it happens.
    for (int i = 0; i < 2000 || reads.load() < 8000; ++i) EXPECT_TRUE(context.replace(i % 2 == 0 ? b : a));
    // The readers loop until they see this flag, so it has to be set before the joins. Once they
    // are joined the torn count is final.
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(AllowedCertsFrom, KeepsEachEntryWithItsServerAndProblem) {
    model::Settings settings;
    // The two entries differ in port, letter case and problem. "AB" must come through in upper
    // case, and each problem must turn into its counterpart among the net types.
    settings.allowed_certs = {model::AllowedCert{"a.example", 8443, "AB", model::CertProblem::WrongName},
                              model::AllowedCert{"b.example", 443, "cd", model::CertProblem::NotForWebsites}};
    const std::vector<net::AllowedCert> expected = {
        {"a.example", 8443, "AB", net::CertProblem::WrongName},
        {"b.example", 443, "cd", net::CertProblem::NotForWebsites}};
    EXPECT_EQ(allowed_certs_from(settings), expected);
    // Every download of the program carries them.
    EXPECT_EQ(options_for_download(network_options(settings)).connection.allowed_certs, expected);
}

}  // namespace
}  // namespace kzo::engine
