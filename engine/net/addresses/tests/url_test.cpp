#include "engine/net/addresses/url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kzo::net {
namespace {

struct RoundTrip {
    std::string_view text;
    std::string_view serialized;
};

TEST(Url, ParsesAndSerialisesTheWayItReadsBack) {
    const std::vector<RoundTrip> cases = {
        {"HTTP://Example.COM/a/b?x=1#top", "http://example.com/a/b?x=1#top"},
        {"http://example.com", "http://example.com/"},
        {"http://example.com:80/p", "http://example.com/p"},
        {"https://example.com:443", "https://example.com/"},
        {"https://example.com:8443/p", "https://example.com:8443/p"},
        {"http://h:/p", "http://h/p"},
        {"http://[2001:DB8:0:0:0:0:0:1]:8080/x", "http://[2001:db8::1]:8080/x"},
        {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://user:pa%20ss@host.example/", "http://user:pa%20ss@host.example/"},
        {"http://us er:p@ss@host/", "http://us%20er:p%40ss@host/"},
        {"http://user:@host/", "http://user@host/"},
        {"http://:secret@host/", "http://:secret@host/"},
        {"ftp://files.example:21/pub/", "ftp://files.example/pub/"},
        {"http://h/a b/\xc3\xbc?q=a b&c='x'#frag ment",
         "http://h/a%20b/%C3%BC?q=a%20b&c=%27x%27#frag%20ment"},
        {"foo://h/p?c='x'", "foo://h/p?c='x'"},
        {"http://h/%7Efoo/%2e%2E/bar", "http://h/bar"},
        {"http://h/a/./b/../c/", "http://h/a/c/"},
        {"http://h/100%/%zz", "http://h/100%/%zz"},
        {"http://h/p\x01q{}", "http://h/p%01q%7B%7D"},
        {"http://B\xc3\x9c"
         "cher.Example/",
         "http://b\xc3\x9c"
         "cher.example/"},
        {"  http://h/x\t y \n", "http://h/x%20y"},
        {"http://h/?", "http://h/?"},
        {"http://h/#", "http://h/#"},
        {"http://h/a#b#c", "http://h/a#b#c"},
        {"http:\\\\h\\a\\b", "http://h/a/b"},
        {"foo://Host/Path", "foo://Host/Path"},
        {"foo://h", "foo://h"},
        {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
        {"data:text/plain,a b\xc3\xa9", "data:text/plain,a b%C3%A9"},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->serialize(), c.serialized) << c.text;
        const auto again = Url::parse(url->serialize());
        ASSERT_TRUE(again) << c.serialized;
        EXPECT_EQ(again->serialize(), url->serialize()) << c.text;
        EXPECT_EQ(*again, *url) << c.text;
    }
}

TEST(Url, RefusesTextsThatAreNoAbsoluteAddress) {
    for (std::string_view text : {"", "no address", "example.com/x", "//h/p", "/p", "http://", "http:///",
                                  "http://exa mple/", "http://h:99999/", "http://h:8o/", "http://[::1/",
                                  "http://[1::2::3]/", "http://@/", "1http://h/"}) {
        EXPECT_FALSE(Url::parse(text)) << text;
    }
}

TEST(Url, GivesItsParts) {
    const auto url = Url::parse("HTTPS://u:p@[::1]:8443/a/b?c=d#e");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "[::1]");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->explicit_port(), std::optional<std::uint16_t>(8443));
    EXPECT_EQ(url->path(), "/a/b");
    EXPECT_EQ(url->query(), std::optional<std::string>("c=d"));
    EXPECT_EQ(url->path_and_query(), "/a/b?c=d");
    EXPECT_EQ(url->parts().username, "u");
    EXPECT_EQ(url->parts().password, std::optional<std::string>("p"));
    EXPECT_EQ(url->parts().fragment, std::optional<std::string>("e"));

    const auto plain = Url::parse("http://h.example:80");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->port(), 80);
    EXPECT_FALSE(plain->explicit_port());
    EXPECT_FALSE(plain->query());
    EXPECT_EQ(plain->path_and_query(), "/");

    const auto empty_query = Url::parse("http://h/p?");
    ASSERT_TRUE(empty_query);
    EXPECT_EQ(empty_query->query(), std::optional<std::string>(""));
    EXPECT_EQ(empty_query->path_and_query(), "/p?");

    const auto opaque = Url::parse("mailto:x@y.example");
    ASSERT_TRUE(opaque);
    EXPECT_EQ(opaque->host(), "");
    EXPECT_EQ(opaque->port(), 0);
    EXPECT_EQ(opaque->path(), "x@y.example");

    const Url none;
    EXPECT_EQ(none.serialize(), "");
    EXPECT_EQ(none.display(), "");
    EXPECT_EQ(none.host(), "");
}

TEST(Url, DisplayLeavesOutTheLoginAndTheFragment) {
    struct Case {
        std::string_view text;
        std::string_view display;
    };
    const std::vector<Case> cases = {
        {"https://user:secret@h.example:8443/p?q=1#frag", "https://h.example:8443/p?q=1"},
        {"http://user@h.example/", "http://h.example/"},
        {"http://:secret@h.example/x", "http://h.example/x"},
        {"http://h.example/a b#f", "http://h.example/a%20b"},
        {"mailto:x@y#f", "mailto:x@y"},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->display(), c.display) << c.text;
        EXPECT_EQ(url->display().find("secret"), std::string::npos) << c.text;
    }
}

TEST(Url, EqualityComparesTheSerialisedTexts) {
    EXPECT_EQ(*Url::parse("HTTP://A.example:80/x/../y"), *Url::parse("http://a.example/y"));
    EXPECT_NE(*Url::parse("http://a.example/y"), *Url::parse("http://a.example/y?"));
    EXPECT_NE(*Url::parse("http://a.example/y"), *Url::parse("http://a.example/Y"));
    EXPECT_EQ(*Url::parse("http://a.example/a b"), *Url::parse("http://a.example/a%20b"));
}

struct JoinCase {
    std::string_view reference;
    std::string_view joined;
};

void expect_joins(std::string_view base_text, const std::vector<JoinCase>& cases) {
    const auto base = Url::parse(base_text);
    ASSERT_TRUE(base) << base_text;
    for (const auto& c : cases) {
        const auto joined = Url::join(*base, c.reference);
        ASSERT_TRUE(joined) << base_text << " + " << c.reference;
        EXPECT_EQ(joined->serialize(), c.joined) << base_text << " + " << c.reference;
    }
}

// RFC 3986 section 5.4, in the parser's own serialised form (a special address always has a path).
TEST(Url, JoinsTheReferenceResolutionExamples) {
    expect_joins("http://a/b/c/d;p?q", {
                                           {"g:h", "g:h"},
                                           {"g", "http://a/b/c/g"},
                                           {"./g", "http://a/b/c/g"},
                                           {"g/", "http://a/b/c/g/"},
                                           {"/g", "http://a/g"},
                                           {"//g", "http://g/"},
                                           {"?y", "http://a/b/c/d;p?y"},
                                           {"g?y", "http://a/b/c/g?y"},
                                           {"#s", "http://a/b/c/d;p?q#s"},
                                           {"g#s", "http://a/b/c/g#s"},
                                           {"g?y#s", "http://a/b/c/g?y#s"},
                                           {";x", "http://a/b/c/;x"},
                                           {"g;x", "http://a/b/c/g;x"},
                                           {"g;x?y#s", "http://a/b/c/g;x?y#s"},
                                           {"", "http://a/b/c/d;p?q"},
                                           {".", "http://a/b/c/"},
                                           {"./", "http://a/b/c/"},
                                           {"..", "http://a/b/"},
                                           {"../", "http://a/b/"},
                                           {"../g", "http://a/b/g"},
                                           {"../..", "http://a/"},
                                           {"../../", "http://a/"},
                                           {"../../g", "http://a/g"},
                                           // the abnormal examples
                                           {"../../../g", "http://a/g"},
                                           {"../../../../g", "http://a/g"},
                                           {"/./g", "http://a/g"},
                                           {"/../g", "http://a/g"},
                                           {"g.", "http://a/b/c/g."},
                                           {".g", "http://a/b/c/.g"},
                                           {"g..", "http://a/b/c/g.."},
                                           {"..g", "http://a/b/c/..g"},
                                           {"./../g", "http://a/b/g"},
                                           {"./g/.", "http://a/b/c/g/"},
                                           {"g/./h", "http://a/b/c/g/h"},
                                           {"g/../h", "http://a/b/c/h"},
                                           {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
                                           {"g;x=1/../y", "http://a/b/c/y"},
                                           {"g?y/./x", "http://a/b/c/g?y/./x"},
                                           {"g?y/../x", "http://a/b/c/g?y/../x"},
                                           {"g#s/./x", "http://a/b/c/g#s/./x"},
                                           {"g#s/../x", "http://a/b/c/g#s/../x"},
                                           {"http:g", "http://a/b/c/g"},
                                       });
}

TEST(Url, JoinsLocationHeadersAgainstAFullBase) {
    expect_joins("https://user:pw@files.example:8443/dir/file.bin?x=1#frag",
                 {
                     {"other.bin", "https://user:pw@files.example:8443/dir/other.bin"},
                     {"/root.bin", "https://user:pw@files.example:8443/root.bin"},
                     {"//cdn.example/f", "https://cdn.example/f"},
                     {"HTTP://Elsewhere.example:80", "http://elsewhere.example/"},
                     {"?y=2", "https://user:pw@files.example:8443/dir/file.bin?y=2"},
                     {"#g", "https://user:pw@files.example:8443/dir/file.bin?x=1#g"},
                     {"", "https://user:pw@files.example:8443/dir/file.bin?x=1"},
                     {"\\\\back.example\\slash?a\\b", "https://back.example/slash?a\\b"},
                     {"sub\\f", "https://user:pw@files.example:8443/dir/sub/f"},
                     {"a b", "https://user:pw@files.example:8443/dir/a%20b"},
                     {" /trimmed\n", "https://user:pw@files.example:8443/trimmed"},
                     {"%2e%2e/up", "https://user:pw@files.example:8443/up"},
                     {"https:x", "https://user:pw@files.example:8443/dir/x"},
                     {"ftp:x", "ftp://x/"},
                 });
    // A base without a path beyond its host, and one whose scheme is no special one.
    expect_joins("http://h.example", {{"a", "http://h.example/a"}, {"../a", "http://h.example/a"}});
    expect_joins("foo://h/p/q", {{"r", "foo://h/p/r"}, {"/r", "foo://h/r"}, {"foo:r", "foo:r"}});
    expect_joins("foo://h", {{"r", "foo://h/r"}});
}

TEST(Url, JoinRefusesWhatGivesNoAddress) {
    const auto base = Url::parse("http://a.example/b");
    ASSERT_TRUE(base);
    EXPECT_FALSE(Url::join(*base, "http://exa mple/"));
    EXPECT_FALSE(Url::join(*base, "//"));
    EXPECT_FALSE(Url::join(*base, "http://h:70000/"));

    // An opaque path takes a fragment and nothing else.
    const auto mail = Url::parse("mailto:x@y.example?subject=a");
    ASSERT_TRUE(mail);
    const auto with_fragment = Url::join(*mail, "#f");
    ASSERT_TRUE(with_fragment);
    EXPECT_EQ(with_fragment->serialize(), "mailto:x@y.example?subject=a#f");
    EXPECT_FALSE(Url::join(*mail, "other"));
    EXPECT_FALSE(Url::join(*mail, ""));
    const auto absolute = Url::join(*mail, "http://h.example/");
    ASSERT_TRUE(absolute);
    EXPECT_EQ(absolute->serialize(), "http://h.example/");
}

TEST(Url, TellsHostsOnThisComputerWithoutLookingNamesUp) {
    for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.9.8.7", "::1", "[::1]"}) {
        EXPECT_TRUE(is_local_host(host)) << host;
    }
    for (const char* host : {"localhost.example", "128.0.0.1", "10.0.0.1", "::2", "", "127.0.0", "my-pc"}) {
        EXPECT_FALSE(is_local_host(host)) << host;
    }
}

}  // namespace
}  // namespace kzo::net
