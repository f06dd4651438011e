/*
 * Checks how an address finds its settings: pattern matching, the merging of site rules, limits on
 * connections, and sign-ins including what becomes of them on a redirect. Tests build their lists
 * in place and share no state; most parse their address through url() and compare the result with
 * a table or a complete expected value. List order matters throughout: each setting comes from the
 * first matching rule that supplies it, and the connection count from the first matching
 * exception. Sign-ins follow rules of their own, in which a path takes part and a longer one beats
 * an earlier entry.
 */
#include "model/site_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kzo::model;
using kzo::net::parse_url;
using kzo::net::ParsedUrl;

namespace {

// ASSERT macros need a function that returns void, so a failed parse is recorded here and the test
// goes on with an empty address instead of dereferencing nothing.
ParsedUrl url(const char* text) {
    auto parsed = parse_url(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(ParsedUrl{});
}

TEST(SitePattern, MatchesHostsPortsAndSchemes) {
    struct Case {
        const char* pattern;
        const char* address;
        bool expect;
    };
    // A pattern has to cover the whole host, so "a*b" takes "aab" but not "abba", and a star may
    // stand for no characters. A path or query in the pattern is ignored. A numeric port that is
    // out of range restricts nothing, while an empty or non-numeric one makes the pattern match
    // nothing. IPv6 hosts compare by value, so "[::1]" equals "[0::1]".
    const Case cases[] = {
        // "*.d" is every sub-domain, "d" only d, "*d" also hosts that merely end in d.
        {"*.example.com", "http://a.example.com/x", true},
        {"*.example.com", "http://a.b.example.com/x", true},
        {"*.example.com", "http://example.com/x", false},
        {"example.com", "http://example.com/x", true},
        {"example.com", "http://www.example.com/x", false},
        {"*example.com", "http://example.com/", true},
        {"*example.com", "http://a.example.com/", true},
        {"*example.com", "http://badexample.com/", true},
        {"ex*le.c*m", "http://example.com/", true},
        {"ex*le.c*m", "http://example.org/", false},
        {"a*a*a", "http://aaaa/", true},
        {"a*b", "http://aab/", true},
        {"a*b", "http://abba/", false},
        // Case and trailing dots do not count on either side.
        {"  EXAMPLE.Com. ", "http://example.com../", true},
        {"example.com", "http://EXAMPLE.COM./", true},
        // A scheme in the pattern must be the address's.
        {"https://example.com", "https://example.com/", true},
        {"https://example.com", "http://example.com/", false},
        {"HTTPS://example.com/any/path?q#f", "https://example.com/", true},
        {"ftp://example.com", "ftp://example.com/", true},
        // A port compares with the address's port or its scheme's default.
        {"example.com:443", "https://example.com/", true},
        {"example.com:443", "http://example.com:443/", true},
        {"example.com:443", "http://example.com/", false},
        {"example.com:8080", "http://example.com:8080/", true},
        {"example.com:8080", "http://example.com:8081/", false},
        {"example.com:1080", "socks5://example.com/", false},  // no default port to compare
        {"example.com:99999", "http://example.com:1234/", true},
        {"example.com:99999999999999999999", "http://example.com:1/", true},
        {"example.com:abc", "http://example.com/", false},
        {"example.com:", "http://example.com/", false},
        // IPv6 literals come in brackets.
        {"::1", "http://[::1]/", false},
        {"[::1]:8080", "http://[::1]:8080/", true},
        {"[::1]:8080", "http://[::1]:8081/", false},
        {"[::1]", "http://[0::1]/", true},
        // Stars alone.
        {"*", "http://anything.example/", true},
        {"*", "https://10.0.0.1:8443/", true},
        {"**", "http://anything.example/", false},
        {"***", "http://a/", false},
        {"", "http://a/", false},
        {"   ", "http://a/", false},
        {"...", "http://a/", false},
        {"/path", "http://a/", false},
        {"*", "mailto:someone@example.com", false},  // no host
    };
    for (const auto& c : cases)
        EXPECT_EQ(site_pattern_matches(url(c.address), c.pattern), c.expect)
            << c.pattern << " ~ " << c.address;
}

// Sets nothing but the site, so whatever a test finds in the result comes from what it assigned
// itself.
SiteRule rule(std::string site) {
    SiteRule r;
    r.site = std::move(site);
    return r;
}

TEST(SiteSettings, NoMatchingRuleDecidesNothing) {
    std::vector<SiteRule> rules = {rule("other.example")};
    rules[0].user_agent = "UA";
    // An empty proxy is a decision to connect directly, not an absent value, so it would show in
    // the result if this rule matched by mistake.
    rules[0].proxy = "";
    std::vector<ConnException> exceptions = {{"other.example", 4}};
    EXPECT_EQ(site_settings_for(rules, exceptions, url("http://example.com/")), SiteSettings{});
    // This call passes text instead of a parsed address; text that does not parse yields the
    // defaults.
    EXPECT_EQ(site_settings_for(rules, exceptions, "not an address"), SiteSettings{});
}

TEST(SiteSettings, FirstRuleThatSetsSomethingWinsIt) {
    // Each setting is decided separately as the rules are walked in order. For dl.example.com the
    // first rule drops out and the other three match, each adding only what is still open.
    std::vector<SiteRule> rules(4);
    rules[0] = rule("other.example");  // does not match: sets nothing here
    rules[0].user_agent = "Other";
    rules[0].proxy = "";
    rules[1] = rule("*.example.com");
    rules[1].user_agent = "   ";  // blank: the next rule's counts
    rules[1].proxy = " \t ";      // refused by the proxy check: left to later rules
    rules[1].headers = {{"X-A", "first"}, {"Accept", "*/*"}};
    rules[2] = rule("dl.example.com");
    // The spaces around the value are removed before it is used. Being set here, it also beats
    // "Agent/3" from the next rule.
    rules[2].user_agent = "  Agent/2  ";
    // Header names compare without regard to case. "x-a" is therefore a duplicate of the earlier
    // "X-A" and is dropped, while "X-B" is new and added.
    rules[2].headers = {{"x-a", "second"}, {"X-B", "b"}};
    rules[2].browser_like = true;
    rules[3] = rule("*");
    // The trailing slash is missing from the expected result, so the address is normalised, not
    // copied.
    rules[3].proxy = "socks5://127.0.0.1:1080/";
    rules[3].proxy_user = "me";
    // An empty password beside a user name still makes a login.
    rules[3].proxy_pass = "";
    rules[3].user_agent = "Agent/3";
    rules[3].headers = {{"ACCEPT", "later"}, {"X-C", "c"}};

    // The second exception is the first to match and gives 3. The more exact third one, with 8, is
    // not considered.
    std::vector<ConnException> exceptions = {{"nomatch", 1}, {"*.example.com", 3}, {"dl.example.com", 8}};
    SiteSettings got = site_settings_for(rules, exceptions, url("https://dl.example.com/file.zip"));

    SiteSettings expect;
    // Headers stand in the order in which the rules first brought them, in the spelling of that
    // first rule.
    expect.headers = {{"X-A", "first"}, {"Accept", "*/*"}, {"X-B", "b"}, {"X-C", "c"}};
    expect.user_agent = "Agent/2";
    expect.proxy = ProxyServer{"socks5://127.0.0.1:1080", ProxyLogin{"me", ""}};
    expect.connections = 3;
    expect.browser_like = true;
    EXPECT_EQ(got, expect);
}

TEST(SiteSettings, ProxyDecisions) {
    // Makes one rule for each proxy value, all for the same site and with the same login, so only
    // the values and their order can affect the decision.
    auto decide = [](std::vector<std::optional<std::string>> proxies, std::string user = "",
                     std::string pass = "") {
        std::vector<SiteRule> rules;
        for (auto& p : proxies) {
            SiteRule r = rule("example.com");
            r.proxy = p;
            r.proxy_user = user;
            r.proxy_pass = pass;
            rules.push_back(r);
        }
        return site_settings_for(rules, {}, url("http://example.com/")).proxy;
    };
    using P = SiteProxyChoice;
    // No value leaves the choice open, whereas the empty text in the next check decides for a
    // direct connection and keeps the later proxy from counting.
    EXPECT_EQ(decide({std::nullopt}), P{ProxyUndecided{}});
    EXPECT_EQ(decide({"", "proxy:3128"}), P{ProxyDirect{}});
    // The missing value is passed over and the second rule decides; the empty text after it comes
    // too late. An address without a scheme becomes an http one.
    EXPECT_EQ(decide({std::nullopt, "proxy:3128", ""}), P(ProxyServer{"http://proxy:3128", std::nullopt}));
    // Unusable values count as not set. With no rule left after them, the choice stays open
    // instead of turning into a direct connection.
    EXPECT_EQ(decide({"ftp://bad", "  "}), P{ProxyUndecided{}});
    // A proxy address with a login inside it is refused, so the next rule decides. The login has
    // its own fields.
    EXPECT_EQ(decide({"http://user:pw@proxy:1", "socks5h://p:2"}),
              P(ProxyServer{"socks5h://p:2", std::nullopt}));
    // A password without a user name gives no login.
    EXPECT_EQ(decide({"proxy:3128"}, "", "secret"), P(ProxyServer{"http://proxy:3128", std::nullopt}));
    EXPECT_EQ(decide({"proxy:3128"}, "u", "p"), P(ProxyServer{"http://proxy:3128", ProxyLogin{"u", "p"}}));
}

TEST(SiteSettings, UserAgentAndProxyMayComeFromDifferentRules) {
    std::vector<SiteRule> rules(2, rule("example.com"));
    rules[0].proxy = "proxy:8080";
    rules[1].user_agent = "Agent";
    // The later wish for a direct connection loses to the first rule's proxy, although this same
    // rule supplies the user agent.
    rules[1].proxy = "";
    SiteSettings got = site_settings_for(rules, {}, url("http://example.com/"));
    EXPECT_EQ(got.user_agent, "Agent");
    EXPECT_EQ(got.proxy, SiteProxyChoice(ProxyServer{"http://proxy:8080", std::nullopt}));
    EXPECT_FALSE(got.browser_like);
    EXPECT_EQ(got.connections, std::nullopt);
}

TEST(SiteSettings, ConnectionCountZeroIsStillAnException) {
    // Zero is a value of its own. If it were taken for "not set", example.com would fall through
    // to the star and get 5.
    std::vector<ConnException> exceptions = {{"example.com", 0}, {"*", 5}};
    EXPECT_EQ(site_settings_for({}, exceptions, url("http://example.com/")).connections, 0u);
    EXPECT_EQ(site_settings_for({}, exceptions, url("http://other/")).connections, 5u);
}

TEST(SiteRuleHasSettings, AnythingSetCounts) {
    SiteRule empty = rule("example.com");
    EXPECT_FALSE(site_rule_has_settings(empty));
    SiteRule blank_agent = empty;
    // A no-break space counts as blank too, so this agent sets nothing.
    blank_agent.user_agent = " \u00a0\t";
    blank_agent.proxy_user = "user";  // a login without a proxy sets nothing
    blank_agent.proxy_pass = "pass";
    EXPECT_FALSE(site_rule_has_settings(blank_agent));

    // A header with an empty value and an empty proxy both count, since the second asks for a
    // direct connection.
    SiteRule agent = empty, browser = empty, header = empty, direct = empty;
    agent.user_agent = "A";
    browser.browser_like = true;
    header.headers = {{"X", ""}};
    direct.proxy = "";
    for (const auto* r : {&agent, &browser, &header, &direct}) EXPECT_TRUE(site_rule_has_settings(*r));
}

TEST(HeadersText, OneLinePerHeader) {
    EXPECT_EQ(headers_text({}), "");
    std::vector<HeaderPair> one = {{"X-A", "1"}};
    EXPECT_EQ(headers_text(one), "X-A: 1");
    // Repeated names stay, in their order, and a colon within a value is not escaped. Line breaks
    // stand only between headers, and an empty value leaves "Accept: " with its trailing space.
    std::vector<HeaderPair> three = {{"X-A", "1"}, {"Accept", ""}, {"X-A", "a: b"}};
    EXPECT_EQ(headers_text(three), "X-A: 1\nAccept: \nX-A: a: b");
}

TEST(SiteLogins, MatchByHostSchemePortAndPath) {
    // The entry without a path comes first, yet "/private/deeper/f" goes to "deeper": the longest
    // matching path wins over list order. Hosts ignore case and a trailing dot, but paths are
    // case-sensitive. The out-of-range port makes its login unusable, whereas in a site pattern it
    // restricts nothing.
    std::vector<SiteLogin> logins = {
        {"example.com", "plain", "1"},
        {"https://secure.example", "tls", "2"},
        {"*.files.example", "wild", "3"},
        {"example.com/private", "private", "4"},
        {"example.com/private/deeper/", "deeper", "5"},
        {"ftp://example.com:2121", "ftp", "6"},
        {"Mixed.Example./Case", "case", "7"},
        {"bad.example:99999", "never", "8"},
    };
    struct Case {
        const char* address;
        const char* user;  // nullptr: no login
    };
    const Case cases[] = {
        {"http://example.com/file", "plain"},
        {"https://EXAMPLE.com./file", "plain"},
        {"http://www.example.com/file", nullptr},  // exact host only
        {"http://notexample.com/", nullptr},
        {"https://secure.example/", "tls"},
        {"http://secure.example/", nullptr},  // an https login never goes over plain http
        {"http://a.files.example/", "wild"},
        {"http://a.b.files.example/", "wild"},
        {"http://files.example/", nullptr},
        {"http://badfiles.example/", nullptr},
        {"http://example.com/private", "private"},
        {"http://example.com/private/x", "private"},
        {"http://example.com/privateer", "plain"},  // a path matches at a "/" boundary
        {"http://example.com/private/deeper/f", "deeper"},
        {"ftp://example.com:2121/pub", "ftp"},
        {"ftp://example.com/pub", "plain"},
        {"http://mixed.example/Case/x", "case"},
        {"http://mixed.example/case/x", nullptr},
        {"http://bad.example/", nullptr},
        {"mailto:me@example.com", nullptr},
    };
    for (const auto& c : cases) {
        auto got = match_site_login(logins, url(c.address));
        if (!c.user) {
            EXPECT_EQ(got, std::nullopt) << c.address;
        } else {
            // Stops before the optional is dereferenced on the next line.
            ASSERT_TRUE(got) << c.address;
            EXPECT_EQ(got->user, c.user) << c.address;
        }
    }
}

TEST(SiteLogins, FirstOfEqualEntriesWins) {
    // The two hosts differ only in case, so they are equally good matches and list order decides.
    std::vector<SiteLogin> logins = {{"example.com", "first", "1"}, {"EXAMPLE.COM", "second", "2"}};
    EXPECT_EQ(match_site_login(logins, url("http://example.com/"))->user, "first");
}

TEST(SiteLogins, RedirectsNeverCarryALoginToAnotherHost) {
    std::vector<SiteLogin> logins = {{"example.com", "me", "pw"}, {"cdn.example", "cdn", "pw2"}};
    struct Case {
        const char* from;
        const char* to;
        const char* user;
    };
    // A login survives only on the same host, without a step down from https and without a move to
    // another port. The upgrade to https is allowed although it changes the default port from 80
    // to 443.
    const Case cases[] = {
        {"http://example.com/a", "http://example.com/b", "me"},
        {"http://example.com/a", "https://example.com/b", "me"},  // an upgrade on the same host
        {"https://example.com/a", "http://example.com/b", nullptr},
        {"http://example.com/a", "http://cdn.example/b", nullptr},  // another host, even with its own login
        {"http://example.com/a", "http://example.com:8080/b", nullptr},
        {"http://example.com/a", "http://EXAMPLE.com./b", "me"},
    };
    for (const auto& c : cases) {
        // Needs both addresses, because the target alone can't show a change of host or a lost
        // https.
        auto got = match_site_login_after_redirect(logins, url(c.from), url(c.to));
        if (!c.user) {
            EXPECT_EQ(got, std::nullopt) << c.from << " -> " << c.to;
        } else {
            ASSERT_TRUE(got) << c.from << " -> " << c.to;
            EXPECT_EQ(got->user, c.user);
        }
    }
}

}  // namespace
