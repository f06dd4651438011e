/*
 * Decides from the address alone, without any request, whether a page holds a video or a gallery,
 * and turns an embedded player's address into that of its page. The tables set accepted addresses
 * beside near misses, so each rule for host, path and query is seen from both sides. The first
 * helper parses the text, since the page checks take a parsed address and the rewriting takes
 * plain text.
 */
#include "tools/video/site_addresses.hpp"

#include <gtest/gtest.h>

namespace kzo::tools {
namespace {

// A text that does not parse fails the test but yields an empty address, so the loop goes on to
// the remaining cases.
net::Url url(std::string_view text) {
    auto parsed = net::Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(net::Url());
}

// The host ignores case but the path does not, so "/Shorts/" fails where "/shorts/" passes. A
// stream manifest counts on an unknown host too, whatever the case of its ending, but not over
// ftp. A needed query value must not be empty, as "watch?v=" shows.
TEST(SiteAddresses, VideoPages) {
    const std::pair<const char*, bool> cases[] = {
        {"https://WWW.YouTube.com/watch?v=abc", true},
        {"https://m.youtube.com/shorts/abc", true},
        {"https://www.youtube.com/Shorts/abc", false},
        {"https://www.youtube.com/watch?v=", false},
        {"https://www.youtube.com/watch/?v=abc", false},
        {"https://www.youtube.com/playlist?list=PL1", true},
        {"https://youtu.be/abc", true},
        {"https://youtu.be/abc/def", false},
        {"https://cdn.test/live/Master.M3U8", true},
        {"https://cdn.test/a/manifest.mpd?token=1", true},
        {"https://cdn.test/a/video.mp4", false},
        {"https://vimeo.com/channels/staff/123456", true},
        {"https://vimeo.com/channels/staff", false},
        {"https://x.com/user/status/1", true},
        {"https://twitter.com/user/likes/1", false},
        {"https://www.reddit.com/r/videos/comments/abc/title", true},
        {"https://www.facebook.com/watch/?v=12", true},
        {"https://www.facebook.com/page/videos/12", true},
        {"https://www.tiktok.com/@user/video/1", true},
        {"https://www.twitch.tv/videos/1", true},
        {"https://rumble.com/v1ab-title.html", true},
        {"https://geo.dailymotion.com/player/x.html?video=x8", true},
        {"ftp://cdn.test/a.m3u8", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(is_video_page_address(url(text)), expected) << text;
}

// A path ending in a picture's extension is the picture itself and not a gallery. Some hosts need
// more than a path: danbooru posts count only with tags.
TEST(SiteAddresses, GalleryPages) {
    const std::pair<const char*, bool> cases[] = {
        {"https://www.flickr.com/photos/someone", true},
        {"https://www.flickr.com/photos/someone/PIC.JPG", false},
        {"https://artist.deviantart.com/", true},
        {"https://www.deviantart.com/artist/gallery", true},
        {"https://commons.wikimedia.org/wiki/Category:Birds", true},
        {"https://imgur.com/a/xyz", true},
        {"https://www.pixiv.net/en/artworks/1", true},
        {"https://danbooru.donmai.us/posts?tags=cat", true},
        {"https://danbooru.donmai.us/posts", false},
        {"https://blog.tumblr.com/post/1", true},
        {"https://m.flickr.com/photos/someone", false},
        {"https://example.test/gallery/1", false},
        {"file:///photos/a", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(is_gallery_page_address(url(text)), expected) << text;
}

// Of two video values the first one wins. Whatever does not fit, such as an ID with a dash, an
// empty ID or a text that is no address, comes back unchanged.
TEST(SiteAddresses, EmbeddedPlayerBecomesThePage) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://GEO.dailymotion.com/player/xyz.html?video=x8abc&video=other",
         "https://www.dailymotion.com/video/x8abc"},
        {"https://geo.dailymotion.com/player.html?video=x8-abc",
         "https://geo.dailymotion.com/player.html?video=x8-abc"},
        {"https://geo.dailymotion.com/playr?video=x8", "https://geo.dailymotion.com/playr?video=x8"},
        {"https://geo.dailymotion.com/player/a.html?video=",
         "https://geo.dailymotion.com/player/a.html?video="},
        {"not an address", "not an address"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(video_page_address(text), expected) << text;
    // An encoded blank is a value, but an empty one is not. Keys are compared with case, so "K=1"
    // does not stand in for "k".
    EXPECT_TRUE(has_query_value(url("https://a.test/?k=%20"), "k"));
    EXPECT_FALSE(has_query_value(url("https://a.test/?k=&K=1"), "k"));
}

}  // namespace
}  // namespace kzo::tools
