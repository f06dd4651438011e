// The videos a page declares: a table of page fixtures for structured data, Open Graph groups and the
// player card, and fetching a page through the engine with its size rule.

#include "engine/resolve/declared_videos.hpp"

#include <gtest/gtest.h>

#include "engine/failure/download_failure.hpp"
#include "engine/task/tests/download_support.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::engine {
namespace {

using V = std::vector<PageVideo>;
const net::Url kPage = *net::Url::parse("https://site.test/watch/42?t=1#top");

// Builds an expected entry. The address must be given in its resolved form, and leaving out the
// later arguments asserts that there is no title and that the main flag is off.
PageVideo video(std::string address, std::optional<std::string> title = std::nullopt, bool main = false) {
    return PageVideo{std::move(address), std::move(title), main};
}

// The JSON goes in unescaped, so a fixture must not contain a closing script tag. The type can be
// varied because it decides whether the block is read at all: the table has one accepted in mixed
// case with a charset, and "application/json" ignored.
std::string ld(std::string_view json, std::string_view type = "application/ld+json") {
    return "<script type=\"" + std::string(type) + "\">" + std::string(json) + "</script>";
}

// The content is not escaped: a double quote in it would end the attribute, and an entity such as
// "&amp;" reaches the parser as written, to be decoded there. The twitter tags carry their key in
// "name" instead of "property", so the fixtures write those by hand.
std::string meta(std::string_view property, std::string_view content) {
    return "<meta property=\"" + std::string(property) + "\" content=\"" + std::string(content) + "\">";
}

TEST(DeclaredVideos, StructuredData) {
    struct Case {
        const char* name;
        std::string page;
        // In the order the videos appear in the page, which the comparison checks too.
        V expected;
    };
    // In the array case, "javascript:play" can't be fetched, so the next member, {"url":"c.mp4"},
    // is taken and "d.mp4" is not reported. In the repeat case both objects resolve to the same
    // k.mp4: one entry remains, with the title "First" and the main flag that only the second
    // object earns by naming the page.
    const std::vector<Case> cases = {
        {"contentUrl, resolved, fragment dropped, title decoded and collapsed",
         ld(R"({"@type":"VideoObject","contentUrl":"/media/a.mp4#t=3","name":"  Caf&eacute;\n  tour  "})"),
         {video("https://site.test/media/a.mp4", "Café tour")}},
        {"embedUrl when there is no contentUrl; headline when name is empty",
         ld(R"({"@type":"VideoObject","embedUrl":"https://player.test/e/1","name":" ","headline":"News"})"),
         {video("https://player.test/e/1", "News")}},
        {"an address object and an array whose first usable member wins",
         ld(R"([{"@type":"VideoObject","contentUrl":{"@id":"b.mp4"}},)"
            R"({"@type":"VideoObject","contentUrl":["javascript:play",{"url":"c.mp4"},"d.mp4"]}])"),
         {video("https://site.test/watch/b.mp4"), video("https://site.test/watch/c.mp4")}},
        {"prefixed and listed types, nested anywhere",
         ld(R"({"@context":"https://schema.org","@graph":[{"@type":"WebPage","video":{"@type":"schema:VideoObject",)"
            R"("contentUrl":"e.mp4"}},{"@type":["Thing","https://schema.org/VideoObject"],"contentUrl":"f.mp4"}]})"),
         {video("https://site.test/watch/e.mp4"), video("https://site.test/watch/f.mp4")}},
        {"main under mainEntity, or when its url is the page",
         ld(R"({"@type":"WebPage","mainEntity":{"@type":"VideoObject","contentUrl":"g.mp4"}})") +
             ld(R"({"@type":"VideoObject","contentUrl":"h.mp4","url":"https://site.test/watch/42?t=1"})") +
             ld(R"({"@type":"VideoObject","contentUrl":"i.mp4","mainEntityOfPage":{"@id":"/watch/42?t=1"}})") +
             ld(R"({"@type":"VideoObject","contentUrl":"j.mp4","url":"/other"})"),
         {video("https://site.test/watch/g.mp4", std::nullopt, true),
          video("https://site.test/watch/h.mp4", std::nullopt, true),
          video("https://site.test/watch/i.mp4", std::nullopt, true),
          video("https://site.test/watch/j.mp4")}},
        {"a repeat or-s its main flag into the first entry",
         ld(R"([{"@type":"VideoObject","contentUrl":"k.mp4","name":"First"},)"
            R"({"@type":"VideoObject","contentUrl":"k.mp4","name":"Second","url":"https://site.test/watch/42?t=1"}])"),
         {video("https://site.test/watch/k.mp4", "First", true)}},
        {"type parameters and case",
         ld(R"({"@type":"VideoObject","contentUrl":"l.mp4"})", "Application/LD+JSON; charset=utf-8"),
         {video("https://site.test/watch/l.mp4")}},
        {"not http, not a video, not ld+json, not JSON",
         ld(R"({"@type":"VideoObject","contentUrl":"ftp://files.test/m.mp4"})") +
             ld(R"({"@type":"ImageObject","contentUrl":"n.jpg"})") +
             ld(R"({"@type":"VideoObject","contentUrl":"o.mp4"})", "application/json") + ld("{not json"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PageVideos got =
            declared_videos_in(kPage, "<html><head>" + c.page + "</head><body></body></html>");
        EXPECT_EQ(got.structured_data, c.expected);
        // The fixtures hold script blocks only, so anything in the other two lists would have
        // leaked in from structured data.
        EXPECT_TRUE(got.open_graph.empty());
        EXPECT_TRUE(got.player_card.empty());
    }
}

TEST(DeclaredVideos, OpenGraphGroupsAndThePlayerCard) {
    struct Case {
        const char* name;
        std::string page;
        V open_graph;
        V player_card;
    };
    // In the first case og:video opens a group with 1.mp4 and the secure address replaces it with
    // 1s.mp4. The group already has its plain address, so og:video:url opens a second one for
    // 2.mp4. In the second case the group has no plain address yet, so "/3.mp4" joins it and one
    // entry comes out, not two.
    const std::vector<Case> cases = {
        {"groups in order; the secure address wins; the first og:title for all",
         meta("og:title", "Big &amp; small") + meta("og:video", "http://cdn.test/1.mp4") +
             meta("og:video:secure_url", "https://cdn.test/1s.mp4") + meta("og:video:type", "video/mp4") +
             meta("og:video:url", "http://cdn.test/2.mp4") + meta("og:title", "Later title"),
         {video("https://cdn.test/1s.mp4", "Big & small"), video("http://cdn.test/2.mp4", "Big & small")},
         {}},
        {"a secure address first opens a group that the plain one fills",
         meta("og:video:secure_url", "https://cdn.test/3s.mp4") + meta("og:video", "/3.mp4"),
         {video("https://cdn.test/3s.mp4")},
         {}},
        {"an unusable secure address falls back to the plain one; flash is skipped",
         meta("og:video", "/4.mp4") + meta("og:video:secure_url", "mailto:x@y.test") +
             meta("og:video", "/5.swf") + meta("og:video:type", " Application/X-Shockwave-Flash "),
         {video("https://site.test/4.mp4")},
         {}},
        {"the player card takes the twitter title, else the og title",
         meta("og:title", "OG") + "<meta name=\"twitter:player\" content=\"https://player.test/p/9\">" +
             "<meta name=\"twitter:title\" content=\"Card\">" +
             "<meta name=\"twitter:player\" content=\"/second\">",
         {},
         {video("https://player.test/p/9", "Card")}},
        {"og title for the card",
         meta("og:title", "OG") + "<meta name=\"twitter:player\" content=\"/p/10\">",
         {},
         {video("https://site.test/p/10", "OG")}},
        {"a first card that does not resolve gives none",
         "<meta name=\"twitter:player\" content=\"javascript:play()\"><meta name=\"twitter:player\" "
         "content=\"/p/11\">",
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PageVideos got = declared_videos_in(kPage, "<html><head>" + c.page + "</head></html>");
        EXPECT_EQ(got.open_graph, c.open_graph);
        EXPECT_EQ(got.player_card, c.player_card);
        // No fixture here has a script block, so meta tags alone must never fill this list.
        EXPECT_TRUE(got.structured_data.empty());
    }
}

TEST(DeclaredVideos, ThePageIsFetchedWithinItsSizeLimit) {
    auto server = testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    // Shared by the small page and the oversized one: the oversized page does declare a video, so
    // an empty result for it can only come from the size rule.
    const std::string head = "<html><head>" + meta("og:video", "/v.mp4") + "</head><body>";
    (*server)->route("/watch", testing::html_page(head + "</body></html>"));
    (*server)->route("/moved", testing::TestReply{302, {{"Location", "/watch"}}, {}, false, {}, {}});
    // Past the limit by its announced length: not read at all.
    (*server)->route("/huge",
                     testing::html_page(head + std::string(kDeclaredVideoPageLimit, ' ') + "</body></html>"));
    // Declared after the first 262144 bytes: cut off, so not seen.
    auto late = testing::html_page("<html><body>" + std::string(kDeclaredVideoPageLimit, ' ') +
                                   meta("og:video", "/late.mp4"));
    // A chunked reply announces no length, so the limit can only act while the body is being read.
    // The opening tags take 12 bytes, which puts the declaration 12 bytes past the limit.
    late.chunked = true;
    (*server)->route("/late", late);

    platform::Runtime runtime{"videos-test", 1};
    // Runs one fetch to its end on the calling thread and hands back its outcome, so the checks
    // below run strictly one after another.
    auto find = [&](std::string_view path) {
        auto finding =
            find_declared_videos(*net::Url::parse((*server)->url(path)), {}, test::quick_options());
        auto done = runtime.run_on_this_thread(std::move(finding));
        // EXPECT, because ASSERT returns without a value and can't be used in a lambda that
        // returns one. A run without an outcome is recorded here, then turned into a Cancelled
        // failure that the caller's own check stops on.
        EXPECT_TRUE(done.has_value());
        return done ? std::move(*done) : std::unexpected(engine::DownloadFailure(net::fail::Cancelled{}));
    };
    auto moved = find("/moved");
    ASSERT_TRUE(moved) << moved.error();
    // The address starts at the root, so it resolves alike from /moved and /watch; finding it
    // shows that the redirect was followed.
    EXPECT_EQ(moved->open_graph, V{video((*server)->url("/v.mp4"))});
    auto huge = find("/huge");
    ASSERT_TRUE(huge) << huge.error();
    // A page over the limit is a success with three empty lists, not a failure.
    EXPECT_EQ(*huge, PageVideos{});
    auto cut = find("/late");
    ASSERT_TRUE(cut) << cut.error();
    // Being cut off is no failure either: what was read before the limit is still searched, and it
    // holds no declaration.
    EXPECT_EQ(*cut, PageVideos{});
    // No route was set for this path, so the server answers 404.
    auto missing = find("/missing");
    ASSERT_FALSE(missing);
    // An error status comes back as the failure itself, which keeps a page that could not be had
    // apart from one that declares nothing.
    EXPECT_EQ(missing.error(), engine::DownloadFailure(net::fail::Status{404}));
}

}  // namespace
}  // namespace kzo::engine
