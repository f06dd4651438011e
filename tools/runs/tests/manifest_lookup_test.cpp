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

std::optional<VideoInfo> look_up(const std::string& address) {
    platform::Runtime runtime("manifest", 1);
    const EngineContext engine{&runtime, {}};
    auto found = runtime.run_on_this_thread(lookup_manifest(address, page_data(), engine, {}));
    return found ? *found : std::nullopt;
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

}  // namespace
}  // namespace kzo::tools
