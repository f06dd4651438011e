/*
 * Checks the cookie jar from the Set-Cookie lines it takes in to the Cookie header it gives out,
 * on a fake clock. Most tests store lines under one address and then ask for the header of
 * another, so one assertion covers parsing, matching, order and expiry together. Each test starts
 * with an empty jar, but within a test the stored cookies and the memory of https carry over from
 * step to step, so the order of the statements matters. Cases that must not affect each other
 * build their own jar. The last two tests cover address splitting and public suffixes without a
 * jar.
 */
#include "engine/net/http/cookie_jar.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kzo::net {
namespace {

using namespace std::chrono_literals;

// A jar on a fake clock with helpers that read like the answers a server gives.
struct JarFixture : ::testing::Test {
    // Declared before the jar because members are built in this order and the jar is constructed
    // from the clock. Advancing it is how a test makes cookies expire.
    platform::FakeClock clock;
    CookieJar jar{clock};

    // The address is the one the answer came from: it gives a cookie its default domain and path.
    void set(std::string_view address, std::initializer_list<std::string> lines) {
        std::vector<std::string> values(lines);
        jar.store_set_cookies(values, address);
    }
    std::string header(std::string_view address) { return jar.cookie_header(address).value_or("<none>"); }
};

TEST_F(JarFixture, OnceHttpsWasUsedNothingGoesOverPlainHttp) {
    set("http://example.com/", {"plain=1"});
    EXPECT_EQ(header("http://example.com/"), "plain=1");  // a fresh jar serves http
    EXPECT_FALSE(jar.https_seen());
    // This read alone sets the flag; nothing is stored between the two checks.
    EXPECT_EQ(header("https://example.com/"), "plain=1");
    EXPECT_TRUE(jar.https_seen());
    EXPECT_EQ(header("http://example.com/"), "<none>");  // even a cookie without Secure

    // A second jar whose flag is still clear, so that only the explicit mark can turn http off.
    CookieJar told(clock);
    std::vector<std::string> lines{"a=1"};
    told.store_set_cookies(lines, "http://example.com/");
    mark_jar_https(told, "http://example.com/");
    EXPECT_EQ(told.cookie_header("http://example.com/"), "a=1");  // an http address does not mark
    mark_jar_https(told, "HTTPS://example.com/");
    EXPECT_EQ(told.cookie_header("http://example.com/"), std::nullopt);
}

TEST_F(JarFixture, OtherSchemesNeverGetOrSetCookies) {
    set("http://example.com/", {"a=1"});
    set("ftp://example.com/", {"f=1"});
    EXPECT_EQ(header("ftp://example.com/"), "<none>");
    EXPECT_EQ(header("ws://example.com/"), "<none>");
    EXPECT_EQ(header("not an address"), "<none>");
    // Shows that f=1 was turned away when it arrived: had it been stored, its host and path would
    // match here and it would stand beside a=1.
    EXPECT_EQ(header("http://example.com/"), "a=1");
    EXPECT_FALSE(jar.https_seen());
}

TEST_F(JarFixture, LongerPathsFirstThenNamesInByteOrder) {
    set("http://example.com/docs/x",
        {"c=3; Path=/docs", "a=1; Path=/", "b=2; Path=/docs", "bb=4; Path=/docs", "B=5; Path=/docs"});
    // The longest path goes first, so a=1 with "/" comes last although its name sorts early. The
    // other four share /docs and go by byte value: "B" (0x42) before "b" (0x62), and "b" before
    // "bb", which it begins.
    EXPECT_EQ(header("http://example.com/docs/x"), "B=5; b=2; bb=4; c=3; a=1");
}

TEST_F(JarFixture, PathMatching) {
    set("http://example.com/", {"root=1; Path=/", "docs=1; Path=/docs", "slash=1; Path=/docs/"});
    struct Case {
        const char* address;
        const char* want;
    };
    // A cookie's path matches when it equals the request path or begins it at a slash. So /docs
    // reaches /docs/a but not /docsx, and /docs/ does not reach /docs. Query and fragment take no
    // part, and an address without a path counts as "/".
    const Case cases[] = {
        {"http://example.com/docs", "docs=1; root=1"},
        {"http://example.com/docs/", "slash=1; docs=1; root=1"},
        {"http://example.com/docs/a?q=/x#f", "slash=1; docs=1; root=1"},
        {"http://example.com/docsx", "root=1"},
        {"http://example.com/Docs", "root=1"},  // paths keep their case
        {"http://example.com", "root=1"},
        {"http://example.com?docs", "root=1"},
    };
    for (const Case& c : cases) EXPECT_EQ(header(c.address), c.want) << c.address;
}

TEST_F(JarFixture, DefaultPathIsTheRequestFolder) {
    set("http://example.com/a/b/page.html?x=/y/z", {"deep=1"});
    set("http://example.com/top", {"top=1"});
    set("http://example.com", {"bare=1"});
    const auto stored = jar.cookies();
    ASSERT_EQ(stored.size(), 3u);
    std::map<std::string, std::string> paths;
    // Looked up by name, so the test does not depend on the order in which the jar lists its
    // cookies.
    for (const auto& cookie : stored) paths[cookie.name] = cookie.path;
    // The path is cut at its last slash: /a/b/page.html gives /a/b, and the slashes in the query
    // do not count. /top has only its leading slash, which is kept, so the result is "/" and not
    // empty.
    EXPECT_EQ(paths["deep"], "/a/b");
    EXPECT_EQ(paths["top"], "/");
    EXPECT_EQ(paths["bare"], "/");
    EXPECT_EQ(header("http://example.com/a/b"), "deep=1; bare=1; top=1");
    EXPECT_EQ(header("http://example.com/a/bc"), "bare=1; top=1");
}

TEST_F(JarFixture, NameAndValueTogetherAtMost4096Bytes) {
    // 4000 + 100 = 4100 bytes is over the limit, while 4000 + 96 = 4096 just fits. The "=" is not
    // counted, or the second cookie would come to 4097 and be refused too.
    const std::string name4000(4000, 'n');
    set("http://example.com/", {name4000 + "=" + std::string(100, 'v')});
    EXPECT_TRUE(jar.cookies().empty());
    set("http://example.com/", {name4000 + "=" + std::string(96, 'v')});
    EXPECT_EQ(jar.cookies().size(), 1u);
}

TEST_F(JarFixture, SameSiteNoneNeedsSecure) {
    set("https://example.com/",
        {"alone=1; SameSite=None", "safe=1; SameSite=None; Secure", "lax=1; SameSite=Lax"});
    // The cookie named alone is missing even though it came over https: SameSite=None asks for the
    // Secure attribute itself, not just a secure connection.
    EXPECT_EQ(header("https://example.com/"), "lax=1; safe=1");
}

TEST_F(JarFixture, DomainAttribute) {
    struct Case {
        const char* address;
        const char* line;
        bool stored;
        bool host_only;
        const char* domain;
    };
    const Case cases[] = {
        {"http://www.example.com/", "c=1; Domain=.example.com", true, false, "example.com"},
        {"http://www.example.com/", "c=1; Domain=EXAMPLE.com", true, false, "example.com"},
        {"http://www.example.com/", "c=1; Domain=www.example.com", true, false, "www.example.com"},
        {"http://example.com/", "c=1; Domain=com", false, false, ""},
        {"http://example.com/", "c=1; Domain=.com", false, false, ""},
        {"http://localhost/", "c=1; Domain=localhost", true, true, "localhost"},
        {"http://LocalHost/", "c=1; Domain=.LOCALHOST", true, true, "localhost"},
        {"http://www.example.com/", "c=1; Domain=other.com", false, false, ""},
        {"http://www.example.com/", "c=1; Domain=ample.com", false, false, ""},
        {"http://example.com/", "c=1; Domain=www.example.com", false, false, ""},  // wider host only
        {"http://www.example.co.uk/", "c=1; Domain=co.uk", false, false, ""},      // public suffix
        {"http://www.example.co.uk/", "c=1; Domain=example.co.uk", true, false, "example.co.uk"},
        {"http://user.github.io/", "c=1; Domain=github.io", false, false, ""},  // private suffix
        {"http://github.io/", "c=1; Domain=github.io", true, true, "github.io"},
        {"http://www.example.com/", "c=1", true, true, "www.example.com"},
        {"http://[::1]:8080/", "c=1", true, true, "::1"},
        {"http://user:pw@Host.Example.com.:81/", "c=1", true, true, "host.example.com"},
    };
    for (const Case& c : cases) {
        // A jar for each case, as a cookie left from the case before would upset the count.
        CookieJar fresh(clock);
        std::vector<std::string> lines{c.line};
        fresh.store_set_cookies(lines, c.address);
        const auto stored = fresh.cookies();
        // Fatal on a mismatch, because stored[0] is read below and must exist.
        ASSERT_EQ(stored.size(), c.stored ? 1u : 0u) << c.address << " " << c.line;
        if (!c.stored) continue;
        EXPECT_EQ(stored[0].host_only, c.host_only) << c.line;
        EXPECT_EQ(stored[0].domain, c.domain) << c.line;
    }
}

TEST_F(JarFixture, HostOnlyAndDomainCookiesReachTheRightHosts) {
    set("http://www.example.com/", {"host=1", "wide=1; Domain=example.com"});
    struct Case {
        const char* address;
        const char* want;
    };
    // host=1 has no Domain and goes to the exact host alone, while wide=1 reaches example.com and
    // hosts at different depths below it. badexample.com shares the ending without a dot, and
    // example.com.evil.test only begins with the name, so neither matches.
    const Case cases[] = {
        {"http://www.example.com/", "host=1; wide=1"},
        {"http://WWW.EXAMPLE.COM/", "host=1; wide=1"},
        {"http://example.com/", "wide=1"},
        {"http://a.b.example.com/", "wide=1"},
        {"http://sub.www.example.com/", "wide=1"},
        {"http://badexample.com/", "<none>"},
        {"http://example.com.evil.test/", "<none>"},
    };
    for (const Case& c : cases) EXPECT_EQ(header(c.address), c.want) << c.address;
}

TEST_F(JarFixture, SecureCookiesOnlyForSecureOrLoopbackAddresses) {
    for (const char* host : {"example.com", "localhost", "127.0.0.1", "127.9.8.7", "[::1]", "128.0.0.1"}) {
        CookieJar fresh(clock);
        const std::string address = std::string("http://") + host + "/";
        std::vector<std::string> lines{"s=1; Secure", "p=1"};
        fresh.store_set_cookies(lines, address);
        const bool loopback =
            std::string_view(host) != "example.com" && std::string_view(host) != "128.0.0.1";
        // Only the header is looked at, so this holds whether the Secure cookie is refused on
        // arrival or held back when sending.
        EXPECT_EQ(fresh.cookie_header(address), loopback ? "p=1; s=1" : "p=1") << host;
    }
    set("https://example.com/", {"s=1; Secure"});
    EXPECT_EQ(header("https://example.com/"), "s=1");
}

TEST_F(JarFixture, ExpiryFollowsTheClockAndMaxAgeWins) {
    set("http://example.com/",
        {"short=1; Max-Age=60", "session=1", "both=1; Max-Age=3600; Expires=Thu, 01 Jan 2004 00:00:00 GMT",
         "dated=1; Expires=Mon, 01 Jan 2024 00:02:00 GMT"});  // the clock starts at 2024-01-01
    // both=1 carries a date long past and a Max-Age of an hour. It is present only because Max-Age
    // wins.
    EXPECT_EQ(header("http://example.com/"), "both=1; dated=1; session=1; short=1");
    // The steps add up to 61, 121 and 3721 seconds: just past Max-Age=60, then past the date at
    // 00:02:00, then past Max-Age=3600. session=1 has no end, so time does not remove it.
    clock.advance(61s);
    EXPECT_EQ(header("http://example.com/"), "both=1; dated=1; session=1");
    clock.advance(60s);
    EXPECT_EQ(header("http://example.com/"), "both=1; session=1");
    clock.advance(1h);
    EXPECT_EQ(header("http://example.com/"), "session=1");
}

TEST_F(JarFixture, ReplacingAndRemovingByDomainPathAndName) {
    set("http://example.com/", {"id=old", "id=other-path; Path=/x"});
    set("http://example.com/", {"id=new"});
    // Domain, path and name together identify a cookie. id=new took the place of id=old under "/",
    // while the id under /x is a different cookie and stays.
    EXPECT_EQ(header("http://example.com/x"), "id=other-path; id=new");
    set("http://example.com/", {"id=gone; Max-Age=0"});
    // Removal is a replacement that has already expired, so it has to name the same path: this one
    // leaves the cookie under /x alone.
    EXPECT_EQ(header("http://example.com/x"), "id=other-path");
    set("http://example.com/", {"id=gone; Path=/x; Expires=Thu, 01 Jan 1970 00:00:00 GMT"});
    EXPECT_EQ(header("http://example.com/x"), "<none>");
    set("http://example.com/", {"fresh=1; Max-Age=-1"});  // arriving expired stores nothing
    EXPECT_TRUE(jar.cookies().empty());
}

TEST_F(JarFixture, AnswerHeadersAreReadWithoutCaseAndBadLinesAreSkipped) {
    const HeaderPairs answer = {{"Content-Type", "text/html"},
                                {"set-cookie", "a=1"},
                                {"SET-COOKIE", "bad\xff=1"},
                                {"Set-Cookie", "no-equals"},
                                {"Set-Cookie", "b=2"}};
    // The line with the byte 0xff is dropped at this step, but "no-equals" passes and is turned
    // down only when the jar parses it.
    EXPECT_EQ(set_cookie_lines(answer), (std::vector<std::string>{"a=1", "no-equals", "b=2"}));
    store_set_cookies(jar, answer, "http://example.com/");
    EXPECT_EQ(jar_cookie_header(jar, "http://example.com/"), "a=1; b=2");

    const HeaderPairs none = {{"Content-Type", "text/html"}};
    store_set_cookies(jar, none, "http://example.com/");
    EXPECT_EQ(jar.cookies().size(), 2u);
}

TEST_F(JarFixture, RequestCookiesGoIntoTheJar) {
    set("http://example.com/", {"kept=jar"});
    HeaderPairs headers = {{"Accept", "*/*"}, {"cookie", " kept=request ; new=1;=empty;noeq; spaced = v "}};
    // The request's Cookie header is taken out of the list and its pairs go into the jar. A name
    // the jar already holds keeps the jar's value, so kept=request is ignored. Blanks around names
    // and values are trimmed, and pairs with no name or no "=" are skipped. With false as the last
    // argument no header is put back.
    sync_request_cookies(jar, "http://example.com/page", headers, false);
    EXPECT_EQ(headers, (HeaderPairs{{"Accept", "*/*"}}));
    EXPECT_EQ(header("http://example.com/"), "kept=jar; new=1; spaced=v");

    HeaderPairs again = {{"Cookie", "other=2"}};
    // With true the header is written anew from the jar, so the request carries the older cookies
    // as well as its own.
    sync_request_cookies(jar, "https://example.com/", again, true);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].second, "kept=jar; new=1; other=2; spaced=v");
    EXPECT_TRUE(jar.https_seen());
    // Cookies taken from an https request become Secure and those from an http request do not:
    // other must be Secure, new must not.
    for (const auto& cookie : jar.cookies()) {
        if (cookie.name == "other" || cookie.name == "new") {
            EXPECT_EQ(cookie.secure, cookie.name == "other") << cookie.name;
        }
    }

    // A jar that has served https takes nothing from a plain http request, and gives nothing back.
    HeaderPairs plain = {{"Cookie", "late=1"}};
    sync_request_cookies(jar, "http://example.com/", plain, true);
    EXPECT_TRUE(plain.empty());
    EXPECT_EQ(header("https://example.com/"), "kept=jar; new=1; other=2; spaced=v");

    // "huge" and its value make 4 + 4093 = 4097 bytes, one over the limit, so the jar stays at
    // four cookies.
    HeaderPairs big = {{"Cookie", "huge=" + std::string(4093, 'x')}};
    sync_request_cookies(jar, "https://example.com/", big, false);
    EXPECT_EQ(jar.cookies().size(), 4u);
}

TEST_F(JarFixture, BrowserCookiesAreImported) {
    // The browser's expiry is in seconds since 1970. It is counted from the fake clock, since that
    // is the clock the jar compares it with.
    const double later = static_cast<double>(
        std::chrono::duration_cast<std::chrono::seconds>((clock.system_now() + 1h).time_since_epoch())
            .count());
    // sid tests a leading dot and capitals in the domain, host an empty path and no expiry, old an
    // expiry one second after the epoch, and the last row an empty name. The last two must not
    // show up.
    const std::vector<ipc::BrowserCookie> given = {
        {"sid", "abc", ".Example.com", false, "/", true, later},
        {"host", "1", "www.example.com", true, "", false, std::nullopt},
        {"old", "1", "example.com", false, "/", false, 1.0},
        {"", "nameless", "example.com", false, "/", false, std::nullopt},
    };
    jar.import_browser_cookies(given);
    EXPECT_EQ(header("https://www.example.com/a"), "host=1; sid=abc");
    EXPECT_EQ(header("https://example.com/"), "sid=abc");
    clock.advance(2h);
    EXPECT_EQ(header("https://www.example.com/"), "host=1");
}

TEST_F(JarFixture, HeaderWithoutControlCharactersOnly) {
    // An import brings ready fields, not a Set-Cookie line, so a value can hold a line break. Sent
    // as it is, it would start a header of its own in the request.
    jar.import_browser_cookies(
        std::vector<ipc::BrowserCookie>{{"x", "a\r\nInjected: 1", "example.com", true, "/", false, {}}});
    EXPECT_EQ(header("http://example.com/"), "<none>");
}

TEST_F(JarFixture, SharedBetweenThreads) {
    // Each thread writes a cookie name of its own, so the end state is known however the threads
    // interleave: the last write of each is 199.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                std::vector<std::string> lines{"t" + std::to_string(t) + "=" + std::to_string(i)};
                jar.store_set_cookies(lines, "http://example.com/");
                (void)jar.cookie_header("http://example.com/");
            }
        });
    }
    // The header is read only after all threads have ended. A thread object destroyed while still
    // joinable would end the program.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(header("http://example.com/"), "t0=199; t1=199; t2=199; t3=199");
}

TEST(CookieAddress, Split) {
    struct Case {
        const char* address;
        std::optional<std::tuple<std::string, std::string, std::string>> want;
    };
    const Case cases[] = {
        {"HTTPS://Example.COM:443/A/b?c#d", std::tuple{"https", "example.com", "/A/b"}},
        {"http://[2001:DB8::1]:8080", std::tuple{"http", "2001:db8::1", "/"}},
        {"http://u:p@h/x", std::tuple{"http", "h", "/x"}},
        {"http://h#frag/x", std::tuple{"http", "h", "/"}},
        {"http:///path", std::nullopt},
        {"example.com/path", std::nullopt},
        {"http://[::1/x", std::nullopt},
    };
    for (const Case& c : cases) {
        auto parts = split_cookie_address(c.address);
        // Once both sides agree on having a value, the check below makes it sound to dereference
        // the expected one.
        ASSERT_EQ(parts.has_value(), c.want.has_value()) << c.address;
        if (!parts) continue;
        EXPECT_EQ(std::tuple(parts->scheme, parts->host, parts->path), *c.want) << c.address;
    }
}

TEST(PublicSuffix, KnownSuffixes) {
    // The suffix itself counts, a name one label below it does not, and case makes no difference.
    EXPECT_TRUE(is_public_suffix("com"));
    EXPECT_TRUE(is_public_suffix("co.uk"));
    EXPECT_TRUE(is_public_suffix("GitHub.io"));
    EXPECT_FALSE(is_public_suffix("example.com"));
    EXPECT_FALSE(is_public_suffix("example.co.uk"));
}

}  // namespace
}  // namespace kzo::net
