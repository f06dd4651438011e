// Random damage to valid inputs from outside: every reader either refuses or gives a sound result.

#include <gtest/gtest.h>

#include <random>

#include "tools/manifest/master_playlist.hpp"
#include "tools/streams/media_playlist.hpp"
#include "tools/video/choices.hpp"
#include "tools/video/info_reader.hpp"

namespace kzo::tools {
namespace {

// The two formats cover different shapes: 140 is audio only with an exact size, 137 is video only
// with a fractional approximate size and a language of its own. A subtitle name is null, so an
// absent value is met before any damage is done.
constexpr std::string_view kVideo = R"({"title": "Talk", "duration": 61.5, "format_id": "137+140",
 "extractor_key": "Youtube", "language": "en",
 "subtitles": {"en": [{"name": "English"}], "de": [{"name": null}]},
 "automatic_captions": {"fr": [{"name": "French"}]},
 "formats": [
  {"format_id": "140", "ext": "m4a", "vcodec": "none", "acodec": "mp4a.40.2", "tbr": 129.5, "filesize": 1000},
  {"format_id": "137", "ext": "mp4", "height": 1080, "fps": 30, "vcodec": "avc1.640028", "acodec": "none",
   "protocol": "m3u8_native", "dynamic_range": "SDR", "filesize_approx": 5000.5, "language": "en-US"}]})";

// Three variant addresses and a subtitle list, with one stream that has a resolution and one that
// has none, so readings with and without width and height both occur.
constexpr std::string_view kMaster = R"(#EXTM3U
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="English",LANGUAGE="en",URI="audio/en.m3u8"
#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="subs",NAME="English",LANGUAGE="en",URI="subs/en.m3u8"
#EXT-X-STREAM-INF:BANDWIDTH=1000000,RESOLUTION=1920x1080,FRAME-RATE=25,CODECS="avc1.640028,mp4a.40.2",AUDIO="aud"
hd/index.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS="mp4a.40.5",NAME="radio"
radio.m3u8
)";

// Makes one to four edits, each of which overwrites one byte, inserts one byte or erases a run of
// one to eight. The edits build on each other, since every round picks its place in the text as
// the earlier rounds left it.
std::string damage(std::string_view valid, std::mt19937& random) {
    std::string text(valid);
    const int edits = 1 + static_cast<int>(random() % 4);
    // The bytes are mostly those with a meaning in JSON or in playlists, plus a backslash, a
    // control byte and two bytes above 0x7f that are not valid UTF-8 on their own.
    const std::string_view alphabet = "\"{}[],:0123456789.-+eE#=xX\n\r\t \\a\x80\xff\x01";
    // The check for an empty text must stay in the condition: erasing can use up the text, and the
    // next modulo by its size would then divide by zero.
    for (int i = 0; i < edits && !text.empty(); ++i) {
        const std::size_t at = random() % text.size();
        const char c = alphabet[random() % alphabet.size()];
        switch (random() % 3) {
            case 0:
                text[at] = c;
                break;
            case 1:
                text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
                break;
            default:
                // erase stops at the end of the text, so a run longer than what is left is
                // harmless; at is below the size and therefore a valid start.
                text.erase(at, 1 + random() % 8);
                break;
        }
    }
    return text;
}

// The fixed seed makes a failure repeatable, and each check prints the damaged text that caused
// it.
TEST(DamagedInput, VideoDescriptions) {
    std::mt19937 random(7);
    int read = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string text = damage(kVideo, random);
        const auto info = parse_video_info(text);
        if (!info) continue;
        ++read;
        for (const Format& f : info->formats) {
            // An empty id is accepted only if the damaged text itself spells an empty format_id;
            // in any other text the reader must have refused the format or named it.
            EXPECT_FALSE(f.id.empty() && text.find("\"format_id\": \"\"") == std::string::npos) << text;
            EXPECT_TRUE(!f.fps || *f.fps > 0) << text;
            EXPECT_TRUE(!f.size || *f.size > 0) << text;
        }
        // The choices are built from damaged but readable descriptions too, with and without
        // ffmpeg, and each one must carry a selector.
        for (bool ffmpeg : {false, true}) {
            for (const Choice& c : add_height_choices(*info, ffmpeg))
                EXPECT_FALSE(c.selector.empty()) << text;
        }
    }
    // Without this floor the test would also pass if the reader refused everything, because the
    // checks in the loop run on readable texts only.
    EXPECT_GT(read, 100) << "the damage should leave many descriptions readable";
}

TEST(DamagedInput, MasterPlaylists) {
    std::mt19937 random(11);
    const net::Url base = *net::Url::parse("https://media.test/m/master.m3u8");
    int read = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string text = damage(kMaster, random);
        // The lines are split first and handed to the reader together with the text they came
        // from. A text that cannot be split counts as refused.
        const auto lines = split_playlist_lines(text);
        if (!lines) continue;
        const auto master = read_master_playlist(text, *lines, base);
        if (!master) continue;
        ++read;
        EXPECT_LE(master->variants.size(), kMaxVariants);
        for (const PlaylistVariant& v : master->variants) {
            EXPECT_TRUE(v.address.starts_with("http://") || v.address.starts_with("https://")) << v.address;
            // A resolution is read whole or not at all: one side without the other would be half a
            // reading.
            EXPECT_EQ(v.width.has_value(), v.height.has_value());
            EXPECT_TRUE(!v.tbr || *v.tbr > 0);
        }
    }
    EXPECT_GT(read, 100);
}

// The list has an initialization section, a key with a short IV and a byte range, so the edits
// reach each of those readers.
TEST(DamagedInput, MediaPlaylists) {
    constexpr std::string_view media =
        "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:3\n#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\n"
        "#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\",IV=0x1f\n#EXTINF:4,\n"
        "#EXT-X-BYTERANGE:1000@720\nall.mp4\n#EXTINF:4,\nb.ts\n#EXT-X-ENDLIST\n";
    std::mt19937 random(13);
    const net::Url base = *net::Url::parse("https://media.test/m/index.m3u8");
    int read = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string text = damage(media, random);
        const auto pieces = read_media_playlist(text, base, {});
        if (!pieces) {
            EXPECT_TRUE(!media_playlist_failure_text(pieces.error()).empty()) << text;
            continue;
        }
        ++read;
        // A list without pieces has to come back as a failure, never as an empty success.
        EXPECT_FALSE(pieces->empty());
        for (const Piece& p : *pieces) {
            EXPECT_TRUE(p.address.starts_with("http://") || p.address.starts_with("https://")) << p.address;
            if (p.key) {
                EXPECT_TRUE(p.key->address.starts_with("http")) << p.key->address;
            }
            if (p.range) {
                // Checks that start plus length fits in 64 bits. It subtracts from the maximum
                // because the sum itself could wrap and hide the overflow.
                EXPECT_GE(UINT64_MAX - p.range->start, p.range->length);
            }
        }
    }
    EXPECT_GT(read, 100);
}

}  // namespace
}  // namespace kzo::tools
