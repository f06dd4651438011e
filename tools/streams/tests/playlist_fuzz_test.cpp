// The playlist fetch's readers, fed random damage to good playlists and fragment lists: a reading or a
// refusal, never a crash, and whatever is read holds only absolute web addresses.
#include <gtest/gtest.h>

#include <random>

#include "json/reader.hpp"
#include "tools/manifest/master_playlist.hpp"
#include "tools/streams/media_playlist.hpp"
#include "tools/streams/stream_plan.hpp"

namespace kzo::tools {
namespace {

// Edits that keep most of the shape: a byte changed, the text cut, bytes or a playlist token put in, a
// stretch repeated.
std::string mutate(std::string s, std::mt19937& rng) {
    // Whole tokens get past the first checks more often than single bytes do. Among them are a
    // number too large for 64 bits, one close to the limit of a double, and the six characters of
    // a JSON escape for NUL, which only turns into a NUL once the JSON is read.
    static constexpr std::string_view kTokens[] = {"\n",          "\r",
                                                   ",",           "\"",
                                                   "=",           "#EXT-X-KEY:",
                                                   "#EXTINF:",    "0x",
                                                   "-1",          "99999999999999999999",
                                                   "@",           "BYTERANGE=",
                                                   "URI=\"",      "\\u0000",
                                                   "#EXT-X-MAP:", "METHOD=AES-128",
                                                   "1e308"};
    // An earlier cut can leave nothing, and a modulo by a size of zero is undefined, so an empty
    // text is passed on unchanged.
    if (s.empty()) return s;
    const std::size_t at = rng() % s.size();
    switch (rng() % 5) {
        case 0:
            // Any byte value can come up here, NUL and invalid UTF-8 included.
            s[at] = static_cast<char>(rng() % 256);
            break;
        case 1:
            // Keeps only what stands before the chosen place, as if a transfer had broken off; a
            // place of 0 empties the text.
            s.resize(at);
            break;
        case 2:
            s.insert(at, std::string(1 + rng() % 4, static_cast<char>(rng() % 256)));
            break;
        case 3:
            s.insert(at, kTokens[rng() % std::size(kTokens)]);
            break;
        default: {
            // Repeats up to 64 bytes directly before themselves. The length is cut to what is left
            // of the text and is at least 1, because the place lies below the size. A repeated
            // stretch can double a tag, a quote or part of a number.
            const std::size_t length = std::min<std::size_t>(1 + rng() % 64, s.size() - at);
            s.insert(at, s.substr(at, length));
        }
    }
    return s;
}

// Stacks one to four edits on a fresh copy, so damage does not pile up from round to round and the
// good text stays good.
std::string damaged(const std::string& good, std::mt19937& rng) {
    std::string s = good;
    for (unsigned n = 1 + rng() % 4; n > 0; --n) s = mutate(std::move(s), rng);
    return s;
}

bool is_web_address(std::string_view text) {
    auto url = net::Url::parse(text);
    return url && (url->scheme() == "http" || url->scheme() == "https");
}

// Yields five pieces: the initialization section, two ranges of media.mp4 under a key, and two
// unencrypted pieces, one reached by a path upwards and one on another host. The second range
// gives no start and therefore continues at 720 + 1000 = 1720.
const std::string kMedia =
    "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:4\n#EXT-X-MEDIA-SEQUENCE:3\n"
    "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\n"
    "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.test/k?id=1\",IV=0x000102030405060708090a0b0c0d0e0f\n"
    "#EXTINF:4.000,\n#EXT-X-BYTERANGE:1000@720\nmedia.mp4\n#EXTINF:4.000,\n#EXT-X-BYTERANGE:1200\nmedia.mp4\n"
    "#EXT-X-KEY:METHOD=NONE\n#EXTINF:3.5,title\n../other/b.ts?x=1\n#EXT-X-DISCONTINUITY\n"
    "#EXTINF:2,\nhttp://cdn2.test/c.ts\n#EXT-X-ENDLIST\n";

TEST(PlaylistFuzz, MediaPlaylistsReadOrRefuseAndNameOnlyWebAddresses) {
    const net::Url base = *net::Url::parse("https://cdn.test/v/index.m3u8?token=abc");
    const fetch::MediaPlaylist extras{"sig=1", "ksig=2"};
    // The undamaged list must read first. Otherwise a mistake in the text itself would look like
    // the effect of the damage.
    auto good = read_media_playlist(kMedia, base, extras);
    ASSERT_TRUE(good) << media_playlist_failure_text(good.error());
    ASSERT_EQ(good->size(), 5u);
    std::mt19937 rng(36201);
    std::size_t read = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string text = damaged(kMedia, rng);
        // Odd rounds add the extra queries and even rounds do not, so addresses are checked both
        // with and without a query appended after resolving.
        auto pieces = read_media_playlist(text, base, i % 2 ? extras : fetch::MediaPlaylist{});
        if (!pieces) {
            // A refusal always says why, or sends the stream back to yt-dlp.
            EXPECT_TRUE(!media_playlist_failure_text(pieces.error()).empty()) << text;
            continue;
        }
        ++read;
        for (const Piece& piece : *pieces) {
            EXPECT_TRUE(is_web_address(piece.address)) << piece.address << "\n" << text;
            if (piece.key) {
                EXPECT_TRUE(is_web_address(piece.key->address)) << piece.key->address << "\n" << text;
            }
            if (piece.range) {
                // Unsigned addition wraps, so a sum below its own start reveals an overflow: the
                // highest 64-bit start with a length of 1 would give 0.
                EXPECT_GE(piece.range->start + piece.range->length, piece.range->start) << text;
            }
        }
    }
    // The damage leaves many playlists readable: the checks above saw real readings.
    EXPECT_GT(read, 400u);
}

// Four addresses are listed, in two media entries and two stream entries, and three variants are
// expected from them. The codecs hold a comma inside quotes, one frame rate is fractional and one
// address is absolute.
const std::string kMaster =
    "#EXTM3U\n#EXT-X-INDEPENDENT-SEGMENTS\n"
    "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aud\",NAME=\"English\",LANGUAGE=\"en\",URI=\"audio/en.m3u8\"\n"
    "#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID=\"subs\",NAME=\"Deutsch\",LANGUAGE=\"de\",URI=\"subs/de.m3u8\"\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=1280000,AVERAGE-BANDWIDTH=1000000,RESOLUTION=640x360,FRAME-RATE=29.970,"
    "CODECS=\"avc1.42e01e, mp4a.40.2\",AUDIO=\"aud\"\nlow/index.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=5000000,RESOLUTION=1920x1080,CODECS=\"avc1.640028\",AUDIO=\"aud\"\n"
    "https://other.test/high/index.m3u8\n";

TEST(PlaylistFuzz, MasterPlaylistsReadOrRefuseAndNameOnlyWebAddresses) {
    const net::Url base = *net::Url::parse("https://media.test/show/master.m3u8?t=1");
    // Joins splitting and reading into one step, so a refusal by either of them ends as an empty
    // result.
    auto read = [&](std::string_view text) -> std::optional<MasterPlaylist> {
        const auto lines = split_playlist_lines(text);
        if (!lines) return std::nullopt;
        return read_master_playlist(text, *lines, base);
    };
    auto good = read(kMaster);
    ASSERT_TRUE(good);
    ASSERT_EQ(good->variants.size(), 3u);
    std::mt19937 rng(35120);
    std::size_t read_count = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string text = damaged(kMaster, rng);
        auto master = read(text);
        if (!master) continue;
        ++read_count;
        for (const PlaylistVariant& variant : master->variants) {
            EXPECT_TRUE(is_web_address(variant.address)) << variant.address << "\n" << text;
            // The frame rate may be missing, but one that is given has to be above zero; damage
            // can turn it into 0, a negative number or no number.
            if (variant.fps) {
                EXPECT_GT(*variant.fps, 0) << text;
            }
        }
    }
    EXPECT_GT(read_count, 400u);
}

// yt-dlp's description of a format fetched in pieces, as the stream plan reads it.
const std::string kFormat =
    R"({"format_id": "dash-v1", "protocol": "http_dash_segments", "url": "https://cdn.test/v.mpd",
 "fragment_base_url": "https://cdn.test/v/", "filesize": 4096,
 "fragments": [{"path": "init.mp4"}, {"path": "seg-1.m4s", "duration": 4}, {"url": "https://cdn.test/x/seg-2.m4s"}],
 "http_headers": {"User-Agent": "UA", "Cookie": "a=b"}})";

// A damaged text has to get through two readers here, the JSON parser and then the stream plan,
// and only those that pass both are counted.
TEST(PlaylistFuzz, FragmentListsPlanOrRefuse) {
    auto good = json::parse(kFormat);
    ASSERT_TRUE(good) << good.error().text();
    auto plan = stream_plan(*good, "out.mp4");
    ASSERT_TRUE(plan);
    // The damage is meant for the fragment reader, so the undamaged format must be planned in
    // pieces and not as one file.
    ASSERT_TRUE(std::holds_alternative<fetch::Pieces>(plan->fetch));
    std::mt19937 rng(36210);
    std::size_t planned = 0;
    for (int i = 0; i < 4000; ++i) {
        const std::string text = damaged(kFormat, rng);
        auto value = json::parse(text);
        if (!value) continue;
        auto made = stream_plan(*value, "out.mp4");
        if (!made) continue;
        ++planned;
        // The plan's own address is checked for every kind of fetch, because an edit to the
        // protocol can turn the format into one that is not planned in pieces.
        EXPECT_TRUE(is_web_address(made->address)) << made->address << "\n" << text;
        if (const auto* pieces = std::get_if<fetch::Pieces>(&made->fetch)) {
            // A plan in pieces has at least one piece; an empty or unusable fragment list must be
            // refused instead.
            EXPECT_FALSE(pieces->pieces.empty()) << text;
            for (const Piece& piece : pieces->pieces)
                EXPECT_TRUE(is_web_address(piece.address)) << piece.address << "\n" << text;
        }
    }
    EXPECT_GT(planned, 100u);
}

}  // namespace
}  // namespace kzo::tools
