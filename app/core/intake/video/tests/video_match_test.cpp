// A video request against the list's video downloads: the same address, the same video from the same page
// at an address that differs in what signed media addresses change, and everything that keeps them apart.

#include "app/core/intake/video/video_match.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

// A text that does not parse is recorded as a failure with its wording, and an empty address is
// returned so that the test runs on without reading an empty optional.
net::Url url(std::string_view text) {
    auto parsed = net::Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : net::Url{};
}

model::Item video_item(std::string address, std::optional<std::uint32_t> duration,
                       std::optional<std::string> page = "https://videos.example/watch?v=1") {
    model::Item item;
    item.url = std::move(address);
    item.page = std::move(page);
    item.video = model::VideoSpec{};
    item.video->selector = "b";
    item.video->duration = duration;
    return item;
}

// The default page differs from the one in `video_item` only by `#t=30`, so any match through the
// page also shows that the fragment is ignored.
VideoKey key_of(std::string_view address, std::optional<std::uint32_t> duration,
                std::optional<std::string> page = "https://videos.example/watch?v=1#t=30") {
    return VideoKey{url(address), std::move(page), "b", duration, std::nullopt};
}

TEST(VideoMatch, RequestsAgainstTheListsVideos) {
    // The two addresses differ in the first host label, the middle of the path and the signing
    // keys. They agree on `itag=18` and the last path word, which is enough for a loose match when
    // the lengths agree.
    const std::string a = "https://r3.media.example/v/123/abc/clip.mp4?itag=18&token=one";
    const std::string b = "https://r7.media.example/v/999/xyz/clip.mp4?expires=2&itag=18";
    struct Case {
        const char* what;
        model::Item item;
        VideoKey key;
        VideoMatch want;
    };
    // With lengths known, 300 against 301 still matches and 302 does not, and a 9-second video is
    // not matched loosely at all. Without lengths the strict rules apply: `SIG`, `x-amz-date` and
    // `X-Goog-Expires` are left out in either letter case, while a differing `q` keeps two videos
    // apart.
    const Case cases[] = {
        {"same address", video_item(a, 300), key_of(a, 300), VideoMatch::Same},
        {"loosely, same length", video_item(a, 300), key_of(b, 300), VideoMatch::Similar},
        {"two seconds apart", video_item(a, 300), key_of(b, 302), VideoMatch::Different},
        {"one second apart", video_item(a, 300), key_of(b, 301), VideoMatch::Similar},
        {"nine seconds long", video_item(a, 9), key_of(b, 9), VideoMatch::Different},
        {"strict: other first label and volatile keys",
         video_item("https://r1.cdn.example/clip.mp4?SIG=1&x-amz-date=2&q=1", std::nullopt),
         key_of("https://r2.cdn.example/clip.mp4?q=1&X-Goog-Expires=3", std::nullopt), VideoMatch::Similar},
        {"a kept key differs", video_item("https://r1.cdn.example/clip.mp4?q=1", std::nullopt),
         key_of("https://r2.cdn.example/clip.mp4?q=2", std::nullopt), VideoMatch::Different},
        {"x-amz without its dash is kept", video_item("https://cdn.example/c.mp4?x-amz=1", std::nullopt),
         key_of("https://cdn.example/c.mp4?x-amz=2", std::nullopt), VideoMatch::Different},
        {"two-label site and one more label", video_item("https://example.org/c.mp4", std::nullopt),
         key_of("https://www.example.org/c.mp4", std::nullopt), VideoMatch::Similar},
        {"two two-label sites", video_item("https://example.org/c.mp4", std::nullopt),
         key_of("https://example.net/c.mp4", std::nullopt), VideoMatch::Different},
        {"other IP address", video_item("http://10.0.0.1/c.mp4", std::nullopt),
         key_of("http://10.0.0.2/c.mp4", std::nullopt), VideoMatch::Different},
        {"other port", video_item("https://cdn.example/c.mp4", std::nullopt),
         key_of("https://cdn.example:8443/c.mp4", std::nullopt), VideoMatch::Different},
        {"page differs in its query", video_item(a, 300), key_of(b, 300, "https://videos.example/watch?v=2"),
         VideoMatch::Different},
        {"no page with the request", video_item(a, 300), key_of(b, 300, std::nullopt), VideoMatch::Different},
    };
    for (const Case& c : cases) EXPECT_EQ(match_video_download(c.key, c.item), c.want) << c.what;
}

// The address and length stay equal throughout, so each `Different` comes from the selector, the
// part or the missing video spec.
TEST(VideoMatch, SelectorKindAndPartKeepThemApart) {
    const std::string a = "https://videos.example/watch?v=1";
    model::Item item = video_item(a, 60);
    VideoKey key = key_of(a, 60);
    key.selector = "ba";
    EXPECT_EQ(match_video_download(key, item), VideoMatch::Different);
    key.selector = "b";
    key.part = model::VideoCut{10, 20, false};
    EXPECT_EQ(match_video_download(key, item), VideoMatch::Different);
    // Once both sides have the same part the match is back; the `exact` flag alone then breaks it
    // again, so it counts as part of the cut.
    item.video->part = model::VideoCut{10, 20, false};
    EXPECT_EQ(match_video_download(key, item), VideoMatch::Same);
    item.video->part->exact = true;
    EXPECT_EQ(match_video_download(key, item), VideoMatch::Different);
    // The same address as a plain file download is no match for a video request.
    model::Item plain = item;
    plain.video.reset();
    EXPECT_EQ(match_video_download(key, plain), VideoMatch::Different);
}

TEST(VideoMatch, SitesQueriesAndPathWords) {
    EXPECT_EQ(site_of(url("https://a.b.c.example/x")), "b.c.example");
    EXPECT_EQ(site_of(url("https://example/x")), "example");
    EXPECT_EQ(site_of(url("http://[::1]:8080/x")), "[::1]");
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // `Token` is dropped, and the rest is decoded and sorted by key, then value: `%41+b` becomes
    // `A b` and comes after `1`. Sorting makes the order of the query irrelevant to a match.
    EXPECT_EQ(kept_query_pairs(url("https://h.example/?b=2&Token=x&a=%41+b&a=1")),
              (Pairs{{"a", "1"}, {"a", "A b"}, {"b", "2"}}));
    // Empty segments vanish, so doubled slashes don't matter, but escapes in the path are left
    // undecoded, unlike those in the query.
    EXPECT_EQ(path_words(url("https://h.example//a/%20b//c/")), (std::vector<std::string>{"a", "%20b", "c"}));
}

}  // namespace
}  // namespace kzo::app
