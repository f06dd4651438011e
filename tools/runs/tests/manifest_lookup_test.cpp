// The look-up of a master playlist without yt-dlp, against loopback servers: which of the browser's data
// goes with its second request.
#include "tools/runs/manifest_lookup.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/runtime/runtime.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::tools {
namespace {

constexpr std::string_view kMaster =
    "#EXTM3U\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360,CODECS=\"avc1.64001e,mp4a.40.2\"\n"
    "v/index.m3u8\n";
constexpr std::string_view kMedia =
    "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4.0,\na.ts\n#EXTINF:4.0,\nb.ts\n#EXT-X-ENDLIST\n";

BrowserData page_data() {
    BrowserData context;
    context.referer = "http://127.0.0.1/watch";
    context.origin = "http://127.0.0.1";
    context.cookies = "sid=7";
    return context;
}

std::optional<VideoInfo> look_up(const std::string& address, const BrowserData& context = page_data()) {
    platform::Runtime runtime("manifest", 1);
    const EngineContext engine{&runtime, {}};
    auto found = runtime.run_on_this_thread(lookup_manifest(address, context, engine, {}));
    return found ? *found : std::nullopt;
}

// The master playlist with comment lines after its tag so that it is `size` bytes long, with `insert` put
// at byte `at` of them.
std::string master_of_size(std::size_t size, std::string_view insert = {}, std::size_t at = 0) {
    const std::string head = "#EXTM3U\n";
    const std::string tail(kMaster.substr(head.size()));
    std::string comment = "#" + std::string(size - head.size() - tail.size() - 2, 'x') + "\n";
    if (!insert.empty()) comment.replace(at - head.size(), insert.size(), insert);
    return head + comment + tail;
}

// The media playlist's request: the last head the server saw.
std::string media_head(const testing::HttpTestServer& server) {
    const std::vector<std::string> heads = server.request_heads();
    return heads.empty() ? std::string() : heads.back();
}

TEST(ManifestLookup, BrowserDataStaysWithThePlaylistsOwnOrigin) {
    auto site = testing::HttpTestServer::start();
    ASSERT_TRUE(site) << site.error();
    auto cdn = testing::HttpTestServer::start();
    ASSERT_TRUE(cdn) << cdn.error();
    for (auto* server : {site->get(), cdn->get()}) {
        server->route("/master.m3u8", testing::reply(std::string(kMaster)));
        server->route("/v/index.m3u8", testing::reply(std::string(kMedia)));
    }
    (*site)->route("/moved.m3u8", testing::reply_with(302, {{"Location", (*cdn)->url("/master.m3u8")}}));

    // On the page's own origin both playlists go with the page's cookie and referer.
    const auto same = look_up((*site)->url("/master.m3u8"));
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->duration, 8.0);
    const std::string at_site = media_head(**site);
    EXPECT_EQ(testing::head_header(at_site, "Cookie"), "sid=7") << at_site;
    EXPECT_EQ(testing::head_header(at_site, "Referer"), "http://127.0.0.1/watch") << at_site;

    // Moved to another origin: the video is still described, but that origin gets none of the page's data.
    const auto moved = look_up((*site)->url("/moved.m3u8"));
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->title, "master");
    const std::string at_cdn = media_head(**cdn);
    EXPECT_TRUE(at_cdn.starts_with("GET /v/index.m3u8")) << at_cdn;
    EXPECT_EQ(testing::head_header(at_cdn, "Cookie"), std::nullopt) << at_cdn;
    EXPECT_EQ(testing::head_header(at_cdn, "Referer"), std::nullopt) << at_cdn;
    EXPECT_EQ(testing::head_header(at_cdn, "Origin"), std::nullopt) << at_cdn;
}

// Each playlist answer the fetch takes or refuses: redirects it follows itself (five at most), the
// Content-Type's charset, the size limit, a byte-order mark, "<meta" near the start, other statuses and
// unusable Locations.
TEST(ManifestLookup, OnlySmallPlainUtf8PlaylistsWithinFiveRedirectsAreRead) {
    auto site = testing::HttpTestServer::start();
    ASSERT_TRUE(site) << site.error();
    testing::HttpTestServer& server = **site;
    const std::string absolute = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000,RESOLUTION=640x360\n" +
                                 server.url("/v/index.m3u8") + "\n";
    server.route("/v/index.m3u8", testing::reply(std::string(kMedia)));
    server.route_redirect_chain("/five.m3u8", 5, testing::reply(absolute));
    server.route_redirect_chain("/six.m3u8", 6, testing::reply(absolute));
    const auto typed = [](std::string type) {
        return testing::reply_with(200, {{"Content-Type", std::move(type)}}, std::string(kMaster));
    };
    server.route("/plain.m3u8", typed("application/vnd.apple.mpegurl"));
    server.route("/capitals.m3u8", typed("application/vnd.apple.mpegurl; charset=UTF-8"));
    server.route("/latin.m3u8", typed("application/vnd.apple.mpegurl; charset=ISO-8859-1"));
    server.route("/more.m3u8", typed("application/vnd.apple.mpegurl; charset=utf-8; x=1"));
    server.route("/limit.m3u8", testing::reply(master_of_size(kManifestReadLimit)));
    server.route("/over.m3u8", testing::reply(master_of_size(kManifestReadLimit + 1)));
    server.route("/bom.m3u8", testing::reply("\xEF\xBB\xBF" + std::string(kMaster)));
    server.route("/meta1019.m3u8", testing::reply(master_of_size(4000, "<meta", 1019)));
    server.route("/meta1020.m3u8", testing::reply(master_of_size(4000, "<meta", 1020)));
    server.route("/latin1.m3u8", testing::reply(master_of_size(4000, "\xE9", 100)));
    server.route("/gone.m3u8", testing::reply(404, std::string(kMaster)));
    server.route("/kept.m3u8", testing::reply(304, std::string(kMaster)));
    server.route("/space.m3u8", testing::reply_with(302, {{"Location", "/a b.m3u8"}}));
    server.route("/ftp.m3u8", testing::reply_with(302, {{"Location", "ftp://127.0.0.1/x.m3u8"}}));
    const std::pair<const char*, bool> cases[] = {
        {"/five.m3u8", true},   {"/six.m3u8", false},      {"/plain.m3u8", true},    {"/capitals.m3u8", true},
        {"/latin.m3u8", false}, {"/more.m3u8", false},     {"/limit.m3u8", true},    {"/over.m3u8", false},
        {"/bom.m3u8", false},   {"/meta1019.m3u8", false}, {"/meta1020.m3u8", true}, {"/latin1.m3u8", false},
        {"/gone.m3u8", false},  {"/kept.m3u8", false},     {"/space.m3u8", false},   {"/ftp.m3u8", false},
    };
    for (const auto& [path, read] : cases) EXPECT_EQ(look_up(server.url(path)).has_value(), read) << path;
}

// The browser's texts go trimmed, and a blank one not at all.
TEST(ManifestLookup, TheBrowsersTextsAreSentTrimmedAndBlankOnesNot) {
    auto site = testing::HttpTestServer::start();
    ASSERT_TRUE(site) << site.error();
    (*site)->route("/master.m3u8", testing::reply(std::string(kMaster)));
    (*site)->route("/v/index.m3u8", testing::reply(std::string(kMedia)));
    BrowserData context = page_data();
    context.cookies = "  sid=7 ";
    context.referer = "   ";
    ASSERT_TRUE(look_up((*site)->url("/master.m3u8"), context));
    const std::string head = media_head(**site);
    EXPECT_EQ(testing::head_header(head, "Cookie"), "sid=7") << head;
    EXPECT_EQ(testing::head_header(head, "Referer"), std::nullopt) << head;
    EXPECT_EQ(testing::head_header(head, "Origin"), "http://127.0.0.1") << head;
}

}  // namespace
}  // namespace kzo::tools
