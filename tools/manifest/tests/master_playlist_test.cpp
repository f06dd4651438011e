/*
 * Checks the reading of master playlists from the bottom up: line splitting, attribute lists,
 * numbers, codecs, protection and addresses, then whole playlists through read(), which chains the
 * splitter and the reader. Tables pair an input with its exact reading, and the variant types tell
 * a value that can be ignored from one that makes the whole playlist unusable. The last test feeds
 * in a playlist written by a real ffmpeg and is skipped where that program is missing.
 */
#include "tools/manifest/master_playlist.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::tools {
namespace {

using hls::Absent;
using hls::Codecs;
using hls::Invalid;
using hls::NotANumber;
using hls::Size;
using hls::Unrecognised;

// The object is static, so the returned reference stays valid for the whole run. Its query must
// not show up in addresses resolved against it.
const net::Url& base() {
    static const net::Url url = *net::Url::parse("https://media.test/show/master.m3u8?t=1");
    return url;
}

// The lines are views into text, so text must outlive the call. Both a failed split and a refused
// playlist come back as nullopt, and a test that uses this helper cannot tell them apart.
std::optional<MasterPlaylist> read(std::string_view text) {
    const auto lines = split_playlist_lines(text);
    if (!lines) return std::nullopt;
    return read_master_playlist(text, *lines, base());
}

TEST(PlaylistLines, SplitsAtEveryBreak) {
    using Lines = std::vector<std::string_view>;
    // Two carriage returns are two breaks with an empty line between them, while a carriage return
    // with a line feed is one break. A break at the very end opens no further line, and an empty
    // text has no lines at all.
    EXPECT_EQ(split_playlist_lines("a\r\rb"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split_playlist_lines("a\r\nb\n"), (Lines{"a", "b"}));
    EXPECT_EQ(split_playlist_lines("a\n\nb\r"), (Lines{"a", "", "b"}));
    EXPECT_EQ(split_playlist_lines(""), Lines{});
    EXPECT_EQ(split_playlist_lines("\ta é"), Lines{"\ta é"});
    // Control characters and the Unicode line breaks refuse the whole text, while a tab and other
    // non-ASCII letters pass. The first view is given its length of 3, as it would otherwise end
    // at the zero byte.
    for (std::string_view bad :
         {std::string_view("a\0b", 3), std::string_view("a\x7f"), std::string_view("\u2028"),
          std::string_view("\u0085"), std::string_view("\x1b[0m")})
        EXPECT_FALSE(split_playlist_lines(bad)) << bad;
    std::string many;
    for (std::size_t i = 0; i < kMaxPlaylistLines; ++i) many += "x\n";
    EXPECT_TRUE(split_playlist_lines(many));
    EXPECT_FALSE(split_playlist_lines(many + "y"));
}

TEST(AttributeLists, ReadOnlyWellShapedAttributes) {
    struct Case {
        const char* line;
        std::optional<AttributeList> expected;
    };
    // A malformed attribute is dropped and the rest of the line is still read. Dropped are empty
    // values, text after a closing quote, a quote inside a bare value, an unclosed quote and names
    // in small letters. Of a repeated name the last value stays, so A=1,A=2 gives 2. Commas inside
    // quotes do not split. An empty line gives an empty list, not a failure.
    const Case cases[] = {
        {R"(#EXT-X-STREAM-INF:BANDWIDTH=1280000,CODECS="avc1.42e01e,mp4a.40.2",RESOLUTION=640x360)",
         AttributeList{
             {"BANDWIDTH", "1280000"}, {"CODECS", "avc1.42e01e,mp4a.40.2"}, {"RESOLUTION", "640x360"}}},
        {R"(#EXT-X-MEDIA:NAME="",TYPE=AUDIO)", AttributeList{{"TYPE", "AUDIO"}}},
        {R"(#X:NAME="a"b,TYPE=AUDIO)", AttributeList{{"TYPE", "AUDIO"}}},
        {R"(#X:A=1,A=2,b=3,C=)", AttributeList{{"A", "2"}}},
        {R"(#X:A=x"y,B="open)", AttributeList{}},
        {"", AttributeList{}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_attribute_list(c.line), c.expected) << c.line;
    // The names A0 to A63 differ, so they fill the list to its limit of 64, and the comma at the
    // end adds nothing. One more name refuses the whole line instead of being dropped.
    std::string line = "#X:";
    for (int i = 0; i < 64; ++i) line += "A" + std::to_string(i) + "=1,";
    EXPECT_EQ(parse_attribute_list(line)->size(), 64u);
    EXPECT_FALSE(parse_attribute_list(line + "B=2"));
    // The value alone has 16384 characters, so the name and quotes around it push the line over
    // the limit.
    EXPECT_FALSE(parse_attribute_list("#X:A=\"" + std::string(kMaxAttributeLine, 'a') + "\""));
}

TEST(PlaylistNumbers, DecimalsAndResolutions) {
    // NotANumber is text that a caller may ignore; Invalid makes the playlist unusable. Plain
    // words and trailing letters are the first kind. Infinity, NaN, underscores, overflow and
    // non-ASCII text are the second. Too small a number is no error: 1e-400 becomes 0.
    const std::pair<const char*, DecimalRead> decimals[] = {
        {" 29.97 ", 29.97},     {"-1", -1.0},         {"+2e3", 2000.0},       {"1e-400", 0.0},
        {"word", NotANumber{}}, {"", NotANumber{}},   {"1.5x", NotANumber{}}, {"inf", Invalid{}},
        {"NaN", Invalid{}},     {"1_000", Invalid{}}, {"1e400", Invalid{}},   {"3\u00a0", Invalid{}},
    };
    for (const auto& [text, expected] : decimals) EXPECT_EQ(parse_decimal(text), expected) << text;
    // The size is searched for within the text, so "w12 640x360" skips the first word. Spaces
    // around the x leave no match, which reads as Absent. A number that does not fit 32 bits is
    // Invalid; 4294967295 is the largest that does.
    const std::pair<const char*, ResolutionRead> sizes[] = {
        {"640x360", Size{640, 360}},
        {"1920X1080", Size{1920, 1080}},
        {"w12 640x360", Size{640, 360}},
        {"12 x 5", Absent{}},
        {"none", Absent{}},
        {"12345678901x5", Invalid{}},
        {"640x\u00e9", Invalid{}},
        {"4294967295x1", Size{4294967295u, 1}},
    };
    for (const auto& [text, expected] : sizes) EXPECT_EQ(parse_resolution(text), expected) << text;
}

TEST(PlaylistCodecs, RecogniseOfferedCodecsOnly) {
    // Only the part before the first dot is lowered: AVC1.64001F becomes avc1.64001F. A kind that
    // is missing reads as "none", and of several codecs of one kind the first is kept, so hev1.1
    // and mp4a fall away in the list of four. Two unknown names are taken as video and then audio,
    // while a single unknown name says nothing.
    const std::pair<std::optional<std::string>, CodecsRead> cases[] = {
        {"mp4a.40.2", Codecs{"none", "mp4a.40.2"}},
        {"AVC1.64001F", Codecs{"avc1.64001F", "none"}},
        {"vp09.02.10.10", Invalid{}},
        {"av01.0.08M.10", Invalid{}},
        {"av01.0.08M.08", Codecs{"av01.0.08M.08", "none"}},
        {"dvh1.05.06", Invalid{}},
        {"avc1.4d401f,stpp.ttml.im1t", Invalid{}},
        {"foo,bar", Codecs{"foo", "bar"}},
        {"foo", Unrecognised{}},
        {std::nullopt, Unrecognised{}},
        {"avc1.42e01e, mp4a.40.2", Codecs{"avc1.42e01e", "mp4a.40.2"}},
        {"avc1.4d401f,hev1.1,opus,mp4a", Codecs{"avc1.4d401f", "opus"}},
        {"vp09.00.10.08", Codecs{"vp09.00.10.08", "none"}},
        {"avc1.\u00e9", Invalid{}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(codecs_attribute_names(text), expected) << text.value_or("(absent)");
}

TEST(PlaylistProtection, KeysThatCannotBeFetchedPlainly) {
    const std::pair<const char*, bool> cases[] = {
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"", false},
        {"#EXT-X-KEY:METHOD=NONE", false},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"identity\"", false},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"urn:uuid:edef\"", true},
        {"#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES-CTR,URI=\"k\"", true},
        {"#EXT-X-KEY:METHOD=SAMPLE-AES", true},
        {"#EXT-X-FAXS-CM:abc", true},
        {"#EXTINF:4,\nhttp://x/skd://1.ts", true},
    };
    for (const auto& [text, expected] : cases) {
        const auto lines = split_playlist_lines(text);
        EXPECT_EQ(protected_session_key(text, *lines), expected) << text;
    }
}

TEST(PlaylistAddresses, ResolveOnlyPlainHttpAddresses) {
    // Relative references replace the last path segment of the base, and a leading slash replaces
    // the whole path. Spaces, quotes and non-ASCII letters are refused rather than escaped, and an
    // empty reference does not stand for the base itself.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"v1/index.m3u8", "https://media.test/show/v1/index.m3u8"},
        {"/root.m3u8", "https://media.test/root.m3u8"},
        {"http://other.test/a.m3u8", "http://other.test/a.m3u8"},
        {"ftp://other.test/a.m3u8", std::nullopt},
        {"a b.m3u8", std::nullopt},
        {"\u00e9.m3u8", std::nullopt},
        {"a\"b", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(resolve_playlist_address(base(), text), expected) << text;
}

// Each entry carries one special case: a subtitle language that is missing, one that comes twice,
// a VIDEO group without an address, an average next to a peak bandwidth, a frame rate of 0, a
// blank line, and VIDEO="sd", for which there is no group entry.
constexpr std::string_view kMaster = R"(#EXTM3U
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="English",LANGUAGE="en",URI="audio/en.m3u8"
#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID="aud",NAME="Deutsch",LANGUAGE="de",URI="audio/de.m3u8"
#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="subs",NAME="English",LANGUAGE="en",URI="subs/en.m3u8"
#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="subs",NAME="Other",URI="subs/x.m3u8"
#EXT-X-MEDIA:TYPE=SUBTITLES,GROUP-ID="subs",NAME="English 2",LANGUAGE="en",URI="subs/en2.m3u8"
#EXT-X-MEDIA:TYPE=VIDEO,GROUP-ID="hd",NAME="1080p"
#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=800000,BANDWIDTH=1000000,RESOLUTION=1920x1080,FRAME-RATE=25,CODECS="avc1.640028,mp4a.40.2",AUDIO="aud",VIDEO="hd"
hd/index.m3u8

#EXT-X-STREAM-INF:BANDWIDTH=2500000,RESOLUTION=640x360,FRAME-RATE=0,CODECS="avc1.42e01e, mp4a.40.2",VIDEO="sd"
sd/index.m3u8
#EXT-X-STREAM-INF:BANDWIDTH=64000,CODECS="mp4a.40.5",NAME="radio"
radio.m3u8
)";

TEST(MasterPlaylists, ReadsRenditionsAndVariants) {
    const auto master = read(kMaster);
    ASSERT_TRUE(master);
    // The second English track adds no second "en", and the track without a LANGUAGE is listed as
    // "und".
    EXPECT_EQ(master->subtitle_languages, (std::vector<std::string>{"en", "und"}));
    ASSERT_EQ(master->variants.size(), 5u);
    const PlaylistVariant& en = master->variants[0];
    EXPECT_EQ(en.label, "aud-English");
    EXPECT_EQ(en.address, "https://media.test/show/audio/en.m3u8");
    EXPECT_EQ(en.vcodec, "none");
    // The codec is unknown, yet the rendition counts as having audio: an absent codec means "not
    // stated", and only "none" denies a stream.
    EXPECT_FALSE(en.acodec);
    EXPECT_TRUE(variant_has_audio(en) && !variant_has_video(en));
    EXPECT_EQ(master->variants[1].label, "aud-Deutsch");
    const PlaylistVariant& hd = master->variants[2];
    // The label is the NAME of the entry in the VIDEO group that the variant points to, not the
    // group id "hd".
    EXPECT_EQ(hd.label, "1080p");
    // The average bandwidth wins over the peak of 1000000, and bits become kilobits: 800000 / 1000
    // = 800.
    EXPECT_EQ(hd.tbr, 800.0);
    EXPECT_EQ(hd.width, 1920u);
    EXPECT_EQ(hd.height, 1080u);
    EXPECT_EQ(hd.fps, 25.0);
    EXPECT_EQ(hd.vcodec, "avc1.640028");
    EXPECT_EQ(hd.acodec, "none") << "its sound comes from the audio renditions";
    EXPECT_EQ(hd.address, "https://media.test/show/hd/index.m3u8");
    const PlaylistVariant& sd = master->variants[3];
    // No entry describes the group "sd", so its id serves as the label.
    EXPECT_EQ(sd.label, "sd");
    EXPECT_FALSE(sd.fps) << "a rate of 0 says nothing";
    EXPECT_EQ(sd.acodec, "mp4a.40.2");
    const PlaylistVariant& radio = master->variants[4];
    EXPECT_EQ(radio.label, "radio");
    EXPECT_EQ(radio.vcodec, "none");
    EXPECT_FALSE(radio.width);
}

TEST(MasterPlaylists, LabelsFromBandwidth) {
    const auto master = read("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=2500999\nlow.m3u8\n");
    ASSERT_TRUE(master);
    // Without a name or a group the label is the bandwidth in whole kbit/s, cut and not rounded:
    // 2500999 gives 2500, not 2501.
    EXPECT_EQ(master->variants.at(0).label, "2500");
    EXPECT_FALSE(master->variants.at(0).vcodec);
    EXPECT_TRUE(variant_has_video(master->variants.at(0)));
}

TEST(MasterPlaylists, RefusesWhatItDoesNotUnderstand) {
    const std::string head = "#EXTM3U\n";
    const std::string ok = "#EXT-X-STREAM-INF:BANDWIDTH=1000\nv.m3u8\n";
    // Most entries change one thing in a playlist that is otherwise read, as the check of head +
    // ok below shows, so the refusal comes from that change. One bad entry refuses the whole
    // playlist even when a good variant follows. The last entry shows that an attribute line that
    // is too long refuses it too, although nothing uses X.
    const std::string refused[] = {
        ok,
        "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO\n",
        head + "#EXT-X-MEDIA:TYPE=VIDEO,GROUP-ID=\"v\",NAME=\"alt\",URI=\"alt.m3u8\"\n" + ok,
        head + "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"x\",URI=\"a b.m3u8\"\n" + ok,
        head + "#EXT-X-STREAM-INF:BANDWIDTH=1000,PROGRESSIVE-URI=\"p.mp4\"\nv.m3u8\n",
        head + "#EXT-X-STREAM-INF:RESOLUTION=1x1\nv.m3u8\n",
        head + "#EXT-X-STREAM-INF:BANDWIDTH=0\nv.m3u8\n",
        head + "#EXT-X-STREAM-INF:BANDWIDTH=fast\nv.m3u8\n",
        head + "#EXT-X-STREAM-INF:BANDWIDTH=1000,RESOLUTION=99999999999x1\nv.m3u8\n",
        head + "#EXT-X-STREAM-INF:BANDWIDTH=1000,FRAME-RATE=inf\nv.m3u8\n",
        head + "#EXT-X-STREAM-INF:BANDWIDTH=1000,FRAME-RATE=2_5\nv.m3u8\n",
        head + "#EXT-X-STREAM-INF:BANDWIDTH=1000,CODECS=\"dvh1.05.06\"\nv.m3u8\n",
        head + "#EXT-X-STREAM-INF:BANDWIDTH=1000\nv\xc3\xa9.m3u8\n",
        head + "first.m3u8\n" + ok,
        head + "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\"\n" + ok,
        head + "<title>not a playlist</title>\n" + ok,
        head + "#EXT-X-STREAM-INF:BANDWIDTH=1000,X=\"" + std::string(kMaxAttributeLine, 'a') + "\"\nv.m3u8\n",
    };
    // The message is cut to 200 characters because the last text is longer than 16384.
    for (const std::string& text : refused) EXPECT_FALSE(read(text)) << text.substr(0, 200);
    EXPECT_TRUE(read(head + ok));
    // A rate that is a plain word is ignored, while "inf" and "2_5" above refuse the playlist.
    EXPECT_TRUE(read(head + "#EXT-X-STREAM-INF:BANDWIDTH=1000,FRAME-RATE=word\nv.m3u8\n"));
}

TEST(MasterPlaylists, AtMostTwoHundredVariants) {
    std::string text = "#EXTM3U\n";
    for (int i = 0; i < 200; ++i)
        text += "#EXT-X-STREAM-INF:BANDWIDTH=1000\nv" + std::to_string(i) + ".m3u8\n";
    EXPECT_EQ(read(text)->variants.size(), 200u);
    EXPECT_FALSE(read(text + "#EXT-X-STREAM-INF:BANDWIDTH=1000\nlast.m3u8\n"));
    const std::string audio = "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"n\",URI=\"a.m3u8\"\n";
    // The first 8 characters are the header line, which is put back in front of the audio entry.
    // One rendition and 200 stream variants make 201, so both kinds share the limit.
    EXPECT_FALSE(read("#EXTM3U\n" + audio + text.substr(8)));
}

// ffmpeg's own master playlist of two renditions reads into two variants with their sizes and codecs.
TEST(MasterPlaylists, ReadsWhatFfmpegWrites) {
    const auto ffmpeg = testing::find_program("ffmpeg");
    if (!ffmpeg) KZO_SKIP_MISSING() << "ffmpeg is not installed";
    testing::TempDir dir("master");
    // Each source is mapped twice, which gives two pairs of video and sound. The second video is
    // scaled to 160x120, and -var_stream_map binds each pair into one variant. The %v in the
    // output name becomes the number of the variant, hence v0/index.m3u8.
    const testing::ToolRun run = testing::run_tool(ffmpeg->string(),
                                                   {"-hide_banner",
                                                    "-loglevel",
                                                    "error",
                                                    "-f",
                                                    "lavfi",
                                                    "-i",
                                                    "testsrc=size=320x240:rate=25:duration=2",
                                                    "-f",
                                                    "lavfi",
                                                    "-i",
                                                    "sine=duration=2",
                                                    "-map",
                                                    "0:v",
                                                    "-map",
                                                    "1:a",
                                                    "-map",
                                                    "0:v",
                                                    "-map",
                                                    "1:a",
                                                    "-c:v",
                                                    "libx264",
                                                    "-c:a",
                                                    "aac",
                                                    "-s:v:1",
                                                    "160x120",
                                                    "-b:v:0",
                                                    "400k",
                                                    "-b:v:1",
                                                    "100k",
                                                    "-f",
                                                    "hls",
                                                    "-hls_time",
                                                    "1",
                                                    "-master_pl_name",
                                                    "master.m3u8",
                                                    "-var_stream_map",
                                                    "v:0,a:0 v:1,a:1",
                                                    "v%v/index.m3u8"},
                                                   dir.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::ifstream in(dir.path() / "master.m3u8");
    std::stringstream text;
    text << in.rdbuf();
    const auto master = read(text.str());
    ASSERT_TRUE(master) << text.str();
    ASSERT_EQ(master->variants.size(), 2u) << text.str();
    // The written playlist holds relative addresses, so they resolve against base() and not
    // against the folder in which the files lie.
    EXPECT_EQ(master->variants[0].address, "https://media.test/show/v0/index.m3u8");
    EXPECT_EQ(master->variants[0].height, 240u);
    EXPECT_EQ(master->variants[1].height, 120u);
    for (const PlaylistVariant& v : master->variants) {
        // Only the start is compared, as the profile and level after it depend on the encoder's
        // settings.
        EXPECT_TRUE(v.vcodec && v.vcodec->starts_with("avc1")) << text.str();
        // Sound and picture share a variant here and there is no audio group, so the audio codec
        // is kept instead of turning into "none".
        EXPECT_EQ(v.acodec, "mp4a.40.2") << text.str();
        EXPECT_GT(v.tbr.value_or(0), 0.0);
    }
}

}  // namespace
}  // namespace kzo::tools
