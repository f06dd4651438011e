// The Proxy / Socks page's rules: the type a typed scheme shows, a chosen type cleaning the host, when "No
// proxy/socks" counts as chosen, the desktop's proxy taken as the manual one, the adapter entries and line.

#include "app/core/view/options/proxy_options.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kzo::app {
namespace {

using model::ProxyKind;

// Feeds hand-built settings, desktop proxy rules and adapter lists to the page's rule functions
// and compares what comes back. The settings are edited in place by the choosing, settling and
// taking calls, while the shown_ calls only read them, so a test can check what the page displays
// apart from what is stored. Each test starts from default settings changed by an optional edit,
// so that a field it leaves out keeps its default. Tables of cases cover the choices that hang on
// several values at once, and no test needs a window or a real network.
model::Settings settings(const std::function<void(model::Settings&)>& edit = {}) {
    model::Settings s = model::default_settings();
    if (edit) edit(s);
    return s;
}

TEST(ProxyPage, ATypedSchemeShowsItsTypeUntilATypeIsChosen) {
    // The stored type and the stored name lookup both contradict the typed scheme, so the two
    // checks that follow can pass only if the scheme wins. Spaces, capitals and the closing slash
    // around it must not hide it.
    model::Settings s = settings([](model::Settings& e) {
        e.proxy_mode = 3;
        e.proxy_host = " SOCKS5H://gate.lan/ ";
        e.proxy_kind = ProxyKind::Http;
        e.proxy_remote_dns = false;
    });
    EXPECT_EQ(shown_proxy_kind(s), ProxyKind::Socks5);
    EXPECT_TRUE(shown_names_via_proxy(s));
    EXPECT_EQ(s.proxy_host, " SOCKS5H://gate.lan/ ") << "showing changes nothing";
    // Choosing a type is the step that writes: the host loses its scheme, slash and spaces, and
    // the passed type replaces the scheme's Socks5. The name lookup has to be read from the scheme
    // before the scheme is cut off, or the stored false would remain.
    choose_proxy_kind(s, ProxyKind::Socks4);
    EXPECT_EQ(s.proxy_host, "gate.lan");
    EXPECT_EQ(s.proxy_kind, ProxyKind::Socks4);
    EXPECT_TRUE(s.proxy_remote_dns) << "taken from the typed scheme";
    // With no scheme left in the host, the stored flag is what shows, so this choice is visible at
    // once.
    choose_names_via_proxy(s, false);
    EXPECT_FALSE(shown_names_via_proxy(s));
    // An unknown scheme stays in the host and the stored type shows.
    s.proxy_host = "ftp://gate";
    EXPECT_EQ(shown_proxy_kind(s), ProxyKind::Socks4);
}

TEST(ProxyPage, AChosenTypeSwitchesBothAddressBoxesOnOnlyWhenBothAreOff) {
    for (const bool one_on : {false, true}) {
        model::Settings s = settings([&](model::Settings& e) {
            e.proxy_mode = 3;
            e.proxy_http = one_on;
            e.proxy_https = false;
        });
        choose_proxy_kind(s, ProxyKind::Https);
        EXPECT_TRUE(s.proxy_http);
        // With one_on false both boxes begin off and both come on; with one_on true HTTPS stays
        // off, since a user who ticked one box has already chosen.
        EXPECT_EQ(s.proxy_https, !one_on);
    }
}

TEST(ProxyPage, NoProxyCountsAsChosenWhenTheUserTouchedTheChoice) {
    // The values named now and none_before, with browser_now, go into the settings; start,
    // before_radios, browser_start and touched go into the record of how the page stood earlier.
    struct Case {
        const char* what;
        std::uint8_t start, before_radios, now;
        bool browser_start, browser_now, touched, none_before;
        bool none_after, http_after;
    };
    // The first two rows differ only in touched: the same unchanged mode sets the flag in one and
    // leaves it alone in the other. In the fourth the mode had already gone from 0 to 3 before the
    // radios, and an old flag is cleared without any touch. In the last, a touched move from 1 to
    // 3 with both boxes off also switches the boxes on.
    const std::vector<Case> cases = {
        {"No proxy clicked again", 0, 0, 0, true, true, true, false, true, false},
        {"nothing touched keeps it", 0, 0, 0, true, true, false, false, false, false},
        {"the browser box recomputes it", 0, 0, 0, true, false, false, false, true, false},
        {"Get System moved the mode", 0, 3, 3, false, false, false, true, false, false},
        {"manual chosen with both boxes off", 1, 1, 3, false, false, true, true, false, true},
    };
    for (const Case& c : cases) {
        model::Settings s = settings([&](model::Settings& e) {
            e.proxy_mode = c.now;
            e.proxy_from_browser = c.browser_now;
            e.proxy_none_chosen = c.none_before;
            // Both boxes begin off, so a row that expects them on can only get that from the
            // settling.
            e.proxy_http = e.proxy_https = false;
        });
        settle_proxy_choice(s, {c.start, c.before_radios, c.browser_start, c.touched});
        EXPECT_EQ(s.proxy_none_chosen, c.none_after) << c.what;
        EXPECT_EQ(s.proxy_http && s.proxy_https, c.http_after) << c.what;
    }
}

// An argument of {} makes an empty optional, meaning the desktop names no proxy for that kind of
// address, which is different from a text that cannot be read.
net::SystemProxyRules rules(std::optional<std::string> http, std::optional<std::string> https,
                            std::optional<std::string> all) {
    net::SystemProxyRules r;
    r.http = std::move(http);
    r.https = std::move(https);
    r.all = std::move(all);
    return r;
}

net::Adapter adapter(std::string name, std::optional<std::string> v4, std::optional<std::string> v6) {
    net::Adapter a;
    a.name = std::move(name);
    if (v4) a.ipv4.push_back(asio::ip::make_address_v4(*v4));
    if (v6) a.ipv6.push_back(asio::ip::make_address_v6(*v6));
    // An adapter counts as up here when it has at least one address, which is what makes wlan0
    // below read as not connected.
    a.up = v4 || v6;
    return a;
}

TEST(ProxyPage, GetSystemTakesTheDesktopsProxyAsTheManualOne) {
    struct Case {
        const char* what;
        net::SystemProxyRules rules;
        bool taken;
        ProxyKind kind;
        std::string host, port;
        bool http, https;
    };
    const std::vector<Case> cases = {
        {"one for all", rules({}, {}, "proxy.lan:3128"), true, ProxyKind::Http, "proxy.lan", "3128", true,
         true},
        {"http and https the same", rules("http://p:8080", "p:8080", {}), true, ProxyKind::Http, "p", "8080",
         true, true},
        {"differing: http only", rules("p:8080", "q:8080", {}), true, ProxyKind::Http, "p", "8080", true,
         false},
        {"https alone", rules({}, "p:8443", {}), true, ProxyKind::Http, "p", "8443", false, true},
        {"socks for all", rules({}, {}, "socks5://s:1080"), true, ProxyKind::Socks5, "s", "1080", true, true},
        {"none", rules({}, {}, {}), false, ProxyKind::Http, "", "", false, false},
        {"junk", rules("http://", {}, {}), false, ProxyKind::Http, "", "", false, false},
    };
    for (const Case& c : cases) {
        // A user name is stored beforehand to show that taking the desktop's proxy leaves the
        // login alone, whether or not the proxy is taken.
        model::Settings s = settings([](model::Settings& e) { e.proxy_user = "kept"; });
        EXPECT_EQ(take_system_proxy(s, c.rules), c.taken) << c.what;
        EXPECT_EQ(s.proxy_user, "kept") << c.what;
        // When nothing is taken only the mode and the user name are checked, so the type, host and
        // port in those rows are fillers.
        if (!c.taken) {
            EXPECT_EQ(s.proxy_mode, 0) << c.what;
            continue;
        }
        EXPECT_EQ(s.proxy_mode, 3) << c.what;
        EXPECT_EQ(s.proxy_kind, c.kind) << c.what;
        EXPECT_EQ(s.proxy_host, c.host) << c.what;
        EXPECT_EQ(s.proxy_port, c.port) << c.what;
        EXPECT_EQ(s.proxy_http, c.http) << c.what;
        EXPECT_EQ(s.proxy_https, c.https) << c.what;
    }
}

TEST(ProxyPage, AdapterEntriesNameTheirAddressAndKeepAGoneOne) {
    const std::vector<net::Adapter> list{adapter("eth0", "192.168.1.5", {}), adapter("wg0", {}, "fd00::2"),
                                         adapter("wlan0", {}, {})};
    // Entry 0 is fixed, the three adapters follow at 1 to 3 in list order, and the stored name,
    // trimmed, is added at 4 because no adapter has it.
    const auto entries = adapter_entries(list, " USB0 ");
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].value, "");
    EXPECT_EQ(entries[1].label, "eth0 \u2014 192.168.1.5");
    EXPECT_EQ(entries[2].label, "wg0 \u2014 fd00::2");
    EXPECT_EQ(entries[3].label, "wlan0 (not connected)");
    EXPECT_EQ(entries[4].label, "USB0 (not connected)");
    EXPECT_EQ(entries[4].value, "USB0");
    EXPECT_EQ(shown_adapter(entries, " USB0 "), 4u);
    // The stored name is matched without regard to case, so ETH0 finds eth0 at 1 and adds no fifth
    // entry.
    EXPECT_EQ(shown_adapter(adapter_entries(list, "ETH0"), "ETH0"), 1u);
    EXPECT_EQ(adapter_entries(list, "ETH0").size(), 4u) << "a present one is not added again";
    EXPECT_EQ(shown_adapter(entries, ""), 0u);

    EXPECT_FALSE(adapter_line("", list).error);
    EXPECT_EQ(adapter_line("", list).text, "Each connection takes the system's route.");
    const AdapterLine up = adapter_line("eth0", list);
    EXPECT_FALSE(up.error);
    EXPECT_NE(up.text.find("192.168.1.5"), std::string::npos);
    // A chosen adapter that is missing from the list is an error, because downloads wait for it
    // instead of falling back to another route.
    const AdapterLine gone = adapter_line("usb0", list);
    EXPECT_TRUE(gone.error);
    EXPECT_EQ(gone.text, "usb0 is not connected: nothing is downloaded until it is back.");
}

}  // namespace
}  // namespace kzo::app
