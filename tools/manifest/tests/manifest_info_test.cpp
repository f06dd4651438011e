/*
 * Checks how the text of a master playlist and of one media playlist turn into a title, a
 * duration, sorted formats and subtitle tracks, or into no result. The tests start with the single
 * steps (address, title, duration) and then run manifest_video_info, which combines them. All
 * playlists are given as strings, so the outcome rests on the text and the base address alone. The
 * last test checks the sort order and the origin by themselves.
 */
#include "tools/manifest/manifest_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace kzo::tools {
namespace {

// A text that does not parse fails the test but does not stop it: the default Url stands in, so
// the later checks still run.
net::Url url(std::string_view text) {
    auto parsed = net::Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed.value_or(net::Url());
}

// The lengths add up to 9.5 s and the end tag is there, so this text yields a duration. A refusal
// in a test that uses it therefore comes from the master playlist.
constexpr std::string_view kMedia = "#EXTM3U\n#EXTINF:4.5,\na.ts\n#EXTINF:5,\nb.ts\n#EXT-X-ENDLIST\n";

std::string master(std::string_view variants) {
    return "#EXTM3U\n" + std::string(variants);
}

TEST(ManifestLookup, AddressChecksBeforeAnyRequest) {
    // The address must already be in its plain form: capitals in the scheme, host or ending are
    // refused, and so is a port that is merely the default. A query after the ending is accepted.
    const std::pair<const char*, bool> cases[] = {
        {"https://cdn.test/show/master.m3u8", true},  {"https://cdn.test/show/master.m3u8?token=1", true},
        {"HTTPS://cdn.test/show/master.m3u8", false}, {"https://cdn.test:443/show/master.m3u8", false},
        {"https://CDN.test/show/master.m3u8", false}, {"https://cdn.test/show/master.M3U8", false},
        {"https://cdn.test/show/a b.m3u8", false},    {"https://cdn.test/show/\u00e9.m3u8", false},
        {"ftp://cdn.test/show/master.m3u8", false},   {"https://cdn.test/show/master.mpd", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(is_manifest_address(text), expected) << text;
}

TEST(ManifestLookup, Titles) {
    // The last path segment is percent-decoded and loses its ending; a plus sign stays a plus.
    // There is no title when the decoded bytes are not UTF-8 (%ff), when only a space is left
    // (%20), or when the path has no last segment. A bare .m3u8 is kept whole.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"https://cdn.test/show/master.m3u8", "master"},
        {"https://cdn.test/show/stream%20one.m3u8", "stream one"},
        {"https://cdn.test/show/.m3u8", ".m3u8"},
        {"https://cdn.test/show/a+b.m3u8", "a+b"},
        {"https://cdn.test/show/%ff.m3u8", std::nullopt},
        {"https://cdn.test/show/%20.m3u8", std::nullopt},
        {"https://cdn.test/", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(playlist_title(url(text)), expected) << text;
}

TEST(ManifestLookup, Durations) {
    // Lengths are summed first and the sum is cut to whole seconds: 4.5 + 5 gives 9. A sum of 0.9
    // would be 0 and counts as unknown. One negative or unreadable length spoils the whole sum,
    // and so does a missing end tag. AES-128 keys do not hinder it, SAMPLE-AES does.
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {std::string(kMedia), 9},
        {"#EXTM3U\n#EXTINF:0.9,\na.ts\n#EXT-X-ENDLIST\n", std::nullopt},
        {"#EXTM3U\n#EXTINF:1.9\na.ts\n#EXT-X-ENDLIST\n", 1},
        {"#EXTM3U\n#EXTINF:-1,\na.ts\n#EXTINF:5,\n#EXT-X-ENDLIST\n", std::nullopt},
        {"#EXTM3U\n#EXTINF:long,\na.ts\n#EXT-X-ENDLIST\n", std::nullopt},
        {"#EXTM3U\n#EXTINF:10,\na.ts\n", std::nullopt},
        {"#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n#EXTINF:10,\na.ts\n#EXT-X-ENDLIST\n",
         std::nullopt},
        {"#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXTINF:10,\na.ts\n#EXT-X-ENDLIST\n", 10},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(media_playlist_duration(text), expected) << text;
}

TEST(ManifestLookup, FormatsInOrderWithUniqueIds) {
    const auto base = url("https://cdn.test/show/master.m3u8");
    const std::string text = master(R"(#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="s",NAME="x",URI="s.m3u8"
#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="s",NAME="y",LANGUAGE="de",URI="d.m3u8"
#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=1280x720,CODECS="avc1.64001f,mp4a.40.2",NAME="720p"
a.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=1000000,RESOLUTION=1280x720,CODECS="avc1.64001f,mp4a.40.2",NAME="720p"
b.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS="mp4a.40.2",NAME="flac"
c.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=500000,RESOLUTION=640x360,CODECS="avc1.4d401e,mp4a.40.2",NAME="mp4"
d.m3u8
)");
    // This is the first stream variant in the order of the text, not the first after sorting,
    // which would be c.m3u8.
    EXPECT_EQ(first_media_address(text, base), "https://cdn.test/show/a.m3u8");
    const auto info = manifest_video_info(text, base, "#EXTM3U\n#EXTINF:100,\nx.ts\n#EXT-X-ENDLIST\n");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->title, "master");
    EXPECT_EQ(info->duration, 100.0);
    ASSERT_EQ(info->formats.size(), 4u);
    std::vector<std::string> ids;
    for (const Format& f : info->formats) ids.push_back(f.id);
    // Ids are given after sorting: sound only, then 360 lines, then the two of 720 lines by rising
    // bandwidth. The shared label gets -0 and -1 in that order, so 720p-1 is the 2000 kbit/s
    // variant although the text lists it first.
    EXPECT_EQ(ids, (std::vector<std::string>{"fflac", "mp4", "720p-0", "720p-1"}));
    // 2000 kbit/s is 250000 bytes a second, and 100 s of that make 25000000 bytes.
    EXPECT_EQ(info->formats[3].size, 25000000u) << "2000 kbit/s for 100 s";
    EXPECT_TRUE(info->formats[3].approx);
    EXPECT_TRUE(info->formats[3].hls);
    EXPECT_EQ(info->formats[3].ext, "mp4");
    EXPECT_FALSE(info->formats[0].video);
    // The track without a LANGUAGE becomes "und", and the result has "de" first although the text
    // lists it second.
    EXPECT_EQ(info->subtitles, (std::vector<SubtitleTrack>{{"de", "de"}, {"und", "und"}}));
}

TEST(ManifestLookup, RefusesWhatItCannotDescribe) {
    const auto base = url("https://cdn.test/show/master.m3u8");
    // In turn: a video codec without a resolution, another host, another port, two equally large
    // variants with different frame rates, and two equally large variants of which one has its
    // sound in a separate rendition.
    const std::string cases[] = {
        master("#EXT-X-STREAM-INF:BANDWIDTH=1000,CODECS=\"avc1.64001f,mp4a.40.2\"\nv.m3u8\n"),
        master("#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=1x1\nhttps://other.test/v.m3u8\n"),
        master("#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=1x1\nhttps://cdn.test:8443/v.m3u8\n"),
        master("#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=1920x1080,FRAME-RATE=60\na.m3u8\n"
               "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=1920x1080,FRAME-RATE=30\nb.m3u8\n"),
        master(
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"en.m3u8\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=1280x720,CODECS=\"avc1.64001f,mp4a.40.2\"\nm.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=1280x720,CODECS=\"avc1.64001f,mp4a.40.2\",AUDIO="
            "\"a\"\n"
            "v.m3u8\n"),
    };
    for (const std::string& text : cases) EXPECT_FALSE(manifest_video_info(text, base, kMedia)) << text;
    // Rates of 60 and 59.9 count as equal here. The 30 fps variant has half the bandwidth, so its
    // different rate does not matter.
    const std::string agree = master(
        "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=1920x1080,FRAME-RATE=60\na.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=1920x1080,FRAME-RATE=59.9\nb.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=500,RESOLUTION=1920x1080,FRAME-RATE=30\nc.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=900,CODECS=\"mp4a.40.2\"\nd.m3u8\n");
    EXPECT_TRUE(manifest_video_info(agree, base, kMedia)) << "only the largest sizes are compared";
    const std::string smaller_silent = master(
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"en.m3u8\"\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=1280x720,CODECS=\"avc1.64001f,mp4a.40.2\"\nm.m3u8\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=900,RESOLUTION=1280x720,CODECS=\"avc1.64001f,mp4a.40.2\",AUDIO=\"a\"\n"
        "v.m3u8\n");
    EXPECT_TRUE(manifest_video_info(smaller_silent, base, kMedia))
        << "the smaller video-only one is not compared";
    EXPECT_FALSE(manifest_video_info(agree, base, "#EXTM3U\n#EXTINF:10,\na.ts\n")) << "a live media playlist";
    // After a redirect the variants belong to the final address's origin.
    EXPECT_TRUE(manifest_video_info(
        master("#EXT-X-STREAM-INF:BANDWIDTH=1,RESOLUTION=1x1\nhttps://other.test/v.m3u8\n"),
        url("https://other.test/m.m3u8"), kMedia));
}

TEST(ManifestLookup, VariantOrder) {
    // The width is derived as twice the height and is absent when the height is, so a variant made
    // without a height has no size at all.
    const auto v = [](std::string label, std::optional<std::uint32_t> h, std::optional<double> fps,
                      std::optional<std::string> vcodec) {
        PlaylistVariant p;
        p.label = std::move(label);
        p.height = h;
        p.width = h ? std::optional<std::uint32_t>(*h * 2) : std::nullopt;
        p.fps = fps;
        p.vcodec = std::move(vcodec);
        return p;
    };
    std::vector<PlaylistVariant> list{v("c", 720, 60, "avc1"), v("b", 720, std::nullopt, "avc1"),
                                      v("a", 1080, 30, "avc1"), v("s", std::nullopt, std::nullopt, "none"),
                                      v("d", 720, 60, "hvc1")};
    std::ranges::stable_sort(list, variant_order);
    std::string order;
    for (const PlaylistVariant& p : list) order += p.label;
    // No height comes first, then 720 before 1080. Within 720 the unknown rate (b) precedes 60 fps
    // (c, d). The 1080 variant comes last despite its lower rate, so height outweighs rate.
    EXPECT_EQ(order, "sbcda");
    const Origin origin = address_origin(url("HTTPS://CDN.test/x"));
    // Scheme and host are lowered and the default port is filled in, so addresses that differ only
    // in these spellings share one origin.
    EXPECT_EQ(origin, (Origin{"https", "cdn.test", 443}));
}

}  // namespace
}  // namespace kzo::tools
