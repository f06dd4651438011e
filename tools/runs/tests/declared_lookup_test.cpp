/*
 * Checks how the video a page declares about itself is turned into one address to look up: the
 * title is trimmed, one entry is chosen, unsuitable addresses are refused, and only some look-ups
 * lead to the page being read at all. The first tests feed literals through tables, each row
 * naming its input when it fails. The later ones run whole look-ups or size probes against a local
 * web server, with either the installed yt-dlp or a fake one driven by a script file. Several of
 * them then read the server's record of requests, so the order of their calls decides which entry
 * belongs to which call.
 */
#include "tools/runs/declared_lookup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/task/network_options.hpp"
#include "platform/runtime/process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::tools {
namespace {

// A text that does not parse marks the test as failed but does not end it: the caller goes on with
// an empty Url, so the remaining rows of a table are still tried.
net::Url url(std::string_view text) {
    auto u = net::Url::parse(text);
    EXPECT_TRUE(u.has_value()) << text;
    return u.value_or(net::Url{});
}

// The flag comes before the title here, while PageVideo itself is filled as address, title, main.
// An entry is unmarked and untitled unless the test says otherwise.
engine::PageVideo video(std::string address, bool main = false,
                        std::optional<std::string> title = std::nullopt) {
    return engine::PageVideo{std::move(address), std::move(title), main};
}

TEST(DeclaredTitle, DropsTheSiteNameAtEitherEnd) {
    struct Case {
        std::string page;
        std::string name;
        std::string title;
    };
    const Case cases[] = {
        {"https://www.example.com/v", "My clip - Example", "My clip"},
        {"https://www.example.com/v", "Example | My clip", "My clip"},
        {"https://www.example.com/v", "Example: My clip", "Example: My clip"},
        {"https://www.example.com/v", "  Example  ", "Example"},
        {"https://news.example.co.uk/v", "Story — EXAMPLE News", "Story"},
        {"https://www.example.com/v", "Up-to-date clip", "Up-to-date clip"},
        {"http://192.168.1.1/v", "Clip - 192", "Clip - 192"},
    };
    for (const Case& c : cases) EXPECT_EQ(declared_title(c.name, url(c.page)), c.title) << c.name;
}

// The site's name written beside signs that are no letters, or with a no-break space as the white space.
TEST(DeclaredTitle, SignsAndNoBreakSpacesBesideTheSiteNameDoNotHideIt) {
    // Two bytes in UTF-8, so a check for white space that looks at single ASCII characters would
    // pass over it.
    const std::string nbsp = "\u00A0";
    struct Case {
        std::string name;
        std::string title;
    };
    const Case cases[] = {
        {"My clip - Example\u2122", "My clip"},
        {"My clip - Example\u00AE", "My clip"},
        {"My clip - Example\u2122 Videos", "My clip"},
        {"Example\u00AE | My clip", "My clip"},
        {"My clip -" + nbsp + "Example", "My clip"},
        {"My clip" + nbsp + "-" + nbsp + "Example\u2122", "My clip"},
        {"Example\u2122" + nbsp + "|" + nbsp + "My clip", "My clip"},
        {nbsp + "My clip - Example" + nbsp, "My clip"},
        {"Example\u2122", "Example\u2122"},
        {"Example\u2122: My clip", "Example\u2122: My clip"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(declared_title(c.name, url("https://www.example.com/v")), c.title) << c.name;
}

// Each pair is a start and an end past the last byte, covering the sign together with the white
// space on both sides. In "a - b" the range 1 to 4 leaves "a" before it and "b" at byte 4, so
// cutting there needs no further trimming.
TEST(TitleSeparators, OnlyBetweenWordsWithSpaceAfter) {
    using Pairs = std::vector<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(title_separators("a - b"), (Pairs{{1, 4}}));
    // This and the next two lines each take away one condition: a word before the sign, a space
    // after it, and a word after that space.
    EXPECT_EQ(title_separators("- a"), Pairs{});
    EXPECT_EQ(title_separators("a -b"), Pairs{});
    EXPECT_EQ(title_separators("a -"), Pairs{});
    EXPECT_EQ(title_separators("a:: b | c"), (Pairs{{5, 8}}));  // "a::" is a word of its own
    // Signs standing together between spaces make one separator: "::" with its two spaces fills
    // bytes 1 to 4, so the range ends at 5, where "b" stands.
    EXPECT_EQ(title_separators("a :: b | c"), (Pairs{{1, 5}, {6, 9}}));
    // The letter takes byte 0, each no-break space two bytes and the hyphen one, so "b" stands at
    // 1 + 2 + 1 + 2 = 6.
    EXPECT_EQ(title_separators("a\u00A0-\u00A0b"), (Pairs{{1, 6}}));  // byte positions
}

TEST(ChooseDeclaredVideo, PrefersStructuredDataAndOneMainEntry) {
    const net::Url page = url("https://www.example.com/page#top");
    // Two structured entries with neither marked as main are ambiguous, and the answer is none.
    // The single Open Graph entry is no way out: once structured data names videos, the lower
    // sources do not decide.
    engine::PageVideos two_unmarked;
    two_unmarked.structured_data = {video("https://cdn.example.com/a.mp4"),
                                    video("https://cdn.example.com/b.mp4")};
    two_unmarked.open_graph = {video("https://cdn.example.com/og.mp4")};
    EXPECT_FALSE(choose_declared_video(two_unmarked, page).has_value());

    engine::PageVideos og;
    // Without structured data the Open Graph entry goes before the player card. The title is
    // trimmed against the page's host, so "Clip - Example" becomes "Clip", and the page address is
    // kept with its fragment.
    og.open_graph = {video("https://cdn.example.com/og.mp4", false, "Clip - Example")};
    og.player_card = {video("https://cdn.example.com/card")};
    auto chosen = choose_declared_video(og, page);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->video, "https://cdn.example.com/og.mp4");
    EXPECT_EQ(chosen->page, "https://www.example.com/page#top");
    EXPECT_EQ(chosen->title, "Clip");

    engine::PageVideos marked;
    // One main entry settles the choice even though it is second in the list. Adding another main
    // entry below makes the same data ambiguous again, so the answer turns to none.
    marked.structured_data = {video("https://a.example.com/1"), video("https://a.example.com/2", true)};
    EXPECT_EQ(choose_declared_video(marked, page)->video, "https://a.example.com/2");
    marked.structured_data.push_back(video("https://a.example.com/3", true));
    EXPECT_FALSE(choose_declared_video(marked, page).has_value());
}

TEST(ChooseDeclaredVideo, RewritesVimeoAndRefusesUnsafeAddresses) {
    const net::Url page = url("https://www.example.com/page#top");
    struct Case {
        std::string address;
        std::string page;
        std::optional<std::string> chosen;
    };
    // A Vimeo page address becomes its player address, and a second path part becomes the "h"
    // parameter; a third part fits neither form, so that address passes unchanged. An address
    // equal to the page but for the fragment is no video. A private host is refused when a public
    // page names it, but accepted when the page is on a private host as well. Schemes such as ftp
    // and an address of over 5000 bytes are refused.
    const Case cases[] = {
        {"https://vimeo.com/12345", "https://www.example.com/p", "https://player.vimeo.com/video/12345"},
        {"https://www.Vimeo.com/12345/abc9", "https://www.example.com/p",
         "https://player.vimeo.com/video/12345?h=abc9"},
        {"https://vimeo.com/12345/abc/more", "https://www.example.com/p", "https://vimeo.com/12345/abc/more"},
        {"https://www.example.com/page", "https://www.example.com/page#top", std::nullopt},
        {"http://192.168.1.10/v.mp4", "https://www.example.com/p", std::nullopt},
        {"http://192.168.1.10/v.mp4", "http://192.168.1.1/p", "http://192.168.1.10/v.mp4"},
        {"http://localhost/v.mp4", "https://www.example.com/p", std::nullopt},
        {"ftp://files.example.com/v.mp4", "https://www.example.com/p", std::nullopt},
        {"https://cdn.example.com/" + std::string(5000, 'a'), "https://www.example.com/p", std::nullopt},
    };
    for (const Case& c : cases) {
        engine::PageVideos v;
        // The address is the only declaration of the page, so an empty result means that it was
        // refused itself and not outranked by another entry.
        v.player_card = {video(c.address)};
        auto chosen = choose_declared_video(v, url(c.page));
        // The message is cut to 80 bytes because one of the addresses is thousands of bytes long.
        EXPECT_EQ(chosen ? std::optional(chosen->video) : std::nullopt, c.chosen) << c.address.substr(0, 80);
    }
    engine::PageVideos long_title;
    // The title of 400 bytes is cut to 300 and still handed on; an overlong title does not cost
    // the video its place.
    long_title.open_graph = {video("https://cdn.example.com/x.mp4", false, std::string(400, 'x'))};
    EXPECT_EQ(choose_declared_video(long_title, page)->title->size(), 300u);
}

TEST(IsPrivateHost, LocalAndPrivateNetworks) {
    for (const char* host :
         {"localhost", "A.LocalHost.", "10.1.2.3", "127.0.0.1", "172.20.0.1", "192.168.0.9", "169.254.1.1",
          "0.0.0.0", "::1", "[::1]", "fd00::1", "fe80::1", "::ffff:10.0.0.1"})
        EXPECT_TRUE(is_private_host(host)) << host;
    for (const char* host : {"example.com", "8.8.8.8", "172.32.0.1", "2001:db8::1", "::ffff:8.8.8.8"})
        EXPECT_FALSE(is_private_host(host)) << host;
}

TEST(ShouldConsultPage, OnlyWhenYtdlpDidNotKnowThePage) {
    const net::Url page = url("https://www.example.com/article");
    // Builds a successful look-up from yt-dlp's output text and its message lines. The VideoInfo
    // is left empty, so the decision can rest only on those two.
    auto lookup = [](std::string out, std::vector<std::string> err) -> std::expected<PageLookup, ProcError> {
        return PageLookup{VideoInfo{}, HelperOutput{std::move(out), std::move(err), false}};
    };
    // Either sign is enough: the extractor's key in the JSON, or the message line about falling
    // back while the JSON says nothing. A key that names a real extractor means yt-dlp knew the
    // page, and output that is not JSON proves nothing, so both of those leave the page alone.
    EXPECT_TRUE(should_consult_page(page, lookup("{\"extractor_key\":\"Generic\"}", {})));
    EXPECT_TRUE(
        should_consult_page(page, lookup("{}", {"[generic] Falling back on generic information extractor"})));
    EXPECT_FALSE(should_consult_page(page, lookup("{\"extractor_key\":\"Vimeo\"}", {})));
    EXPECT_FALSE(should_consult_page(page, lookup("not json", {})));
    // Among failed runs the wording decides. An unsupported address may still have a page that
    // declares a video, whereas a 404 says that the page itself could not be had.
    EXPECT_TRUE(should_consult_page(
        page, std::unexpected(ProcError{ProcErrorKind::Failed, "yt-dlp", "Unsupported URL: https://x"})));
    EXPECT_FALSE(
        should_consult_page(page, std::unexpected(ProcError{ProcErrorKind::Failed, "yt-dlp", "HTTP 404"})));
    // A playlist is a result in its own right, so the page is not asked for a single video in its
    // place.
    std::expected<PageLookup, ProcError> playlist = PageLookup{PagePlaylist{3, "l"}, {}};
    EXPECT_FALSE(should_consult_page(page, playlist));
    // Here the address is on trial: an ftp address and a YouTube page are turned down although
    // both look-ups carry the generic key.
    EXPECT_FALSE(
        should_consult_page(url("ftp://example.com/v"), lookup("{\"extractor_key\":\"generic\"}", {})));
    EXPECT_FALSE(should_consult_page(url("https://www.youtube.com/watch?v=abc"),
                                     lookup("{\"extractor_key\":\"generic\"}", {})));
}

// Debian's yt-dlp reads the page with its generic extractor; the page's own declaration then names the video,
// which is looked up again with the page as its referer.
TEST(LookupWithDeclared, AGenericPageGivesWayToTheVideoItDeclares) {
    // GTEST_SKIP returns from the test body, so a machine without one of the tools reports a
    // skipped test and nothing below runs.
    for (const char* p : {"/usr/bin/yt-dlp", "/usr/bin/ffmpeg"})
        if (!std::filesystem::exists(p)) GTEST_SKIP() << p << " is not installed";
    if (!testing::NginxServer::installed()) GTEST_SKIP() << "nginx is not installed";
    // The server has to run before the files are made: the clip and both pages are written into
    // its root, and the article contains its address.
    auto server = testing::NginxServer::start();
    ASSERT_TRUE(server.has_value()) << server.error();
    platform::ProcessSpec make;
    make.program = "/usr/bin/ffmpeg";
    // The picture comes from ffmpeg's own test source, so no input file is needed: one second at
    // 10 frames a second, 160 by 120.
    make.args = {"-hide_banner",
                 "-loglevel",
                 "error",
                 "-f",
                 "lavfi",
                 "-i",
                 "testsrc=duration=1:size=160x120:rate=10",
                 "-c:v",
                 "libx264",
                 (server->root() / "clip.mp4").string()};
    auto made = platform::run_process(make);
    ASSERT_TRUE(made && made->succeeded());
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // page before anyone asks the server for it.
    std::ofstream(server->root() / "article.html")
        << "<html><head><title>Article</title><meta property=\"og:video\" content=\""
        << server->url("/clip.mp4")
        << "\"><meta property=\"og:video:type\" content=\"video/mp4\"></head><body>words</body></html>";
    std::ofstream(server->root() / "plain.html")
        << "<html><head><title>Nothing</title></head><body>x</body></html>";

    // The engine context keeps a pointer to the runtime, so the runtime is declared first and
    // outlives it.
    platform::Runtime runtime("declared", 1);
    EngineContext engine{&runtime, {}};
    BrowserData context;
    context.user_agent = "TestAgent/1";
    DeclaredLookup found =
        lookup_with_declared("/usr/bin/yt-dlp", server->url("/article.html"), context, engine, RunSettings{});
    // The text after the assertion is only evaluated when it fails, so error() is not called on a
    // look-up that holds a value.
    ASSERT_TRUE(found.lookup.has_value()) << fmt_proc_error(found.lookup.error());
    ASSERT_TRUE(found.declared.has_value());
    // Page and clip share one local server, so the rule about private hosts lets the clip through;
    // a public page naming the same address would be refused.
    EXPECT_EQ(found.declared->video, server->url("/clip.mp4"));
    EXPECT_EQ(found.declared->page, server->url("/article.html"));
    EXPECT_TRUE(std::holds_alternative<VideoInfo>(found.lookup->kind));
    // The second look-up went with the page as its referer.
    EXPECT_NE(server->access_log().find(server->url("/article.html")), std::string::npos);

    // A page without any declaration leaves declared empty. What yt-dlp itself made of the page is
    // not checked here.
    DeclaredLookup nothing =
        lookup_with_declared("/usr/bin/yt-dlp", server->url("/plain.html"), context, engine, RunSettings{});
    EXPECT_FALSE(nothing.declared.has_value());
}

// The size of a direct file, asked of its server with the browser's request data when yt-dlp gave none.
TEST(ProbeDirectSize, TheServersSizeBecomesEveryFormatsExactSize) {
    auto server = testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    (*server)->route("/clip.mp4", testing::reply(std::string(4321, 'v')));
    // A chunked reply carries no Content-Length, so this body has 100 bytes but the server never
    // tells that number in advance.
    testing::TestReply unsized = testing::reply(std::string(100, 'v'));
    unsized.chunked = true;
    (*server)->route("/live.mp4", unsized);
    platform::Runtime runtime("probe", 1);
    const EngineContext engine{&runtime, {}};
    BrowserData context;
    context.referer = "https://page.test/watch";
    context.origin = "https://page.test";
    context.cookies = "sid=7";
    context.user_agent = "TestAgent/1";

    EXPECT_EQ(probe_direct_size(engine, (*server)->url("/clip.mp4"), context), 4321u);
    // The record grows with every request, so the head is taken right after the probe it belongs
    // to and before the failing probes below.
    const std::string head = (*server)->request_heads().back();
    EXPECT_EQ(testing::head_header(head, "Referer"), "https://page.test/watch");
    EXPECT_EQ(testing::head_header(head, "Origin"), "https://page.test");
    EXPECT_EQ(testing::head_header(head, "Cookie"), "sid=7");
    EXPECT_EQ(testing::head_header(head, "User-Agent"), "TestAgent/1");
    // An unusable address and a path without a route both give no value instead of 0, which would
    // read as a known size.
    EXPECT_EQ(probe_direct_size(engine, "not an address", context), std::nullopt);
    EXPECT_EQ(probe_direct_size(engine, (*server)->url("/missing.mp4"), context), std::nullopt);

    struct Case {
        const char* what;
        bool direct;
        std::string path;
        std::optional<std::uint64_t> known;  // the first format's size from yt-dlp
        std::optional<std::uint64_t> size;   // every format's size afterwards
        bool approx;
    };
    // Only the first row is filled in. A single size known from yt-dlp is enough to leave all
    // formats alone: with 10 on the first format, the second still has none. A format that was not
    // filled keeps approx true, while a size from the server is exact and sets it to false.
    const Case cases[] = {
        {"direct file", true, "/clip.mp4", std::nullopt, 4321, false},
        {"not a direct file", false, "/clip.mp4", std::nullopt, std::nullopt, true},
        {"yt-dlp knew a size", true, "/clip.mp4", 10, std::nullopt, true},
        {"the server tells none", true, "/live.mp4", std::nullopt, std::nullopt, true},
    };
    for (const Case& c : cases) {
        VideoInfo info;
        info.direct = c.direct;
        // Two formats are needed: the first carries what yt-dlp knew, and the second shows whether
        // the server's size reached the others too.
        info.formats.resize(2);
        info.formats[0].size = c.known;
        fill_direct_size(info, engine, (*server)->url(c.path), context);
        EXPECT_EQ(info.formats[1].size, c.size) << c.what;
        EXPECT_EQ(info.formats[1].approx, c.approx) << c.what;
    }
}

// yt-dlp refuses the page, so the page is fetched for its declarations: with the site's rule applied, and
// with the rules left as they were afterwards.
TEST(LookupWithDeclared, ThePageFetchTakesTheSitesRule) {
    testing::TempDir dir{"declared-site"};
    // The fake yt-dlp answers every call with this failure. The words "Unsupported URL" matter,
    // because should_consult_page reads the page after a failed run only when it finds them.
    std::ofstream(dir.path() / "script") << "[default]\nerr ERROR: Unsupported URL: the page\nexit 1\n";
    ::setenv("KZO_FAKE_SCRIPT", (dir.path() / "script").c_str(), 1);
    ::setenv("KZO_FAKE_RECORD", dir.path().c_str(), 1);
    auto started = testing::HttpTestServer::start();
    ASSERT_TRUE(started) << started.error();
    auto& server = *started;
    server->route("/article", testing::html_page("<html><head><title>A</title></head><body>x</body></html>"));
    model::SiteRule rule;
    rule.site = "127.0.0.1";
    rule.user_agent = "SiteAgent/1";
    // X-Site has no rival in the browser's data, while the Referer competes with the one set in
    // the context below and has to lose.
    rule.headers = {{"X-Site", "ruled"}, {"Referer", "https://rule.example/"}};
    engine::NetworkOptions network;
    network.site_rules = {rule};
    // The rules are copied into a shared constant object, so later changes to network would not
    // reach the look-ups.
    const auto ruled = std::make_shared<const engine::NetworkOptions>(network);

    platform::Runtime runtime("declared-site", 1);
    engine::DownloadOptions given;
    const EngineContext engine{&runtime, given, ruled};
    BrowserData context;
    context.referer = "https://from.example/";
    // The context has no user agent yet, so the rule's agent fills the gap in this first look-up.
    DeclaredLookup found =
        lookup_with_declared(KZO_FAKE_YTDLP, server->url("/article"), context, engine, RunSettings{});
    EXPECT_FALSE(found.lookup.has_value());
    EXPECT_FALSE(found.declared.has_value());
    // Exactly one request shows that the page was fetched once and that the fake made none of its
    // own. It has to be fatal, since the next line reads the first entry.
    ASSERT_EQ(server->hits("/article"), 1u);
    const std::string head = server->request_heads().at(0);
    EXPECT_EQ(testing::head_header(head, "X-Site"), "ruled") << head;
    EXPECT_EQ(testing::head_header(head, "User-Agent"), "SiteAgent/1") << head;
    EXPECT_EQ(testing::head_header(head, "Referer"), "https://from.example/") << head;

    // The browser's agent goes before the rule's; without a rule the page goes without its header.
    context.user_agent = "Browser/2";
    // The results are dropped because only the requests count. This call leaves entry 1 in the
    // record and the next one, whose context has no network options, entry 2, so the two must not
    // change places.
    lookup_with_declared(KZO_FAKE_YTDLP, server->url("/article"), context, engine, RunSettings{});
    lookup_with_declared(KZO_FAKE_YTDLP, server->url("/article"), context, EngineContext{&runtime, given},
                         RunSettings{});
    ASSERT_EQ(server->hits("/article"), 3u);
    EXPECT_EQ(testing::head_header(server->request_heads().at(1), "User-Agent"), "Browser/2");
    EXPECT_EQ(testing::head_header(server->request_heads().at(1), "X-Site"), "ruled");
    EXPECT_EQ(testing::head_header(server->request_heads().at(2), "X-Site"), std::nullopt);
}

}  // namespace
}  // namespace kzo::tools
