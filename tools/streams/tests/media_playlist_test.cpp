/*
 * Checks how the text of a media playlist becomes the pieces to fetch, or a typed failure with
 * fixed words. Most tests pass a short playlist through the local read helper, which resolves
 * names against one base address, and then compare addresses, keys, IVs, ranges and sequence
 * numbers. The smaller parsers for IVs, byte ranges, attributes and queries are also called
 * directly with edge values. The playlists build up state line by line, so the order of tags
 * inside each text is part of what is tested.
 */
#include "tools/streams/media_playlist.hpp"

#include <gtest/gtest.h>

namespace kzo::tools {
namespace {

using Iv = std::array<std::uint8_t, 16>;

const net::Url& base() {
    static const net::Url url = *net::Url::parse("https://cdn.test/v/index.m3u8");
    return url;
}

std::expected<std::vector<Piece>, MediaPlaylistFailure> read(std::string_view text,
                                                             const fetch::MediaPlaylist& extras = {}) {
    return read_media_playlist(text, base(), extras);
}

// Builds the IV that a small number gives: fifteen zero bytes and then the value, since the number
// sits at the end of the block.
Iv last_byte(std::uint8_t b) {
    Iv iv{};
    iv[15] = b;
    return iv;
}

TEST(MediaPlaylists, SequenceNumbersAndDefaultIvs) {
    const auto pieces = read(
        "#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE:7\r\n#EXT-X-KEY:method=AES-128,URI=\"k.bin\"\r\n"
        "#EXTINF:4,\r\na.ts\r\n#EXTINF:4,\r\nb.ts\r\n#EXT-X-MEDIA-SEQUENCE:x\r\nc.ts\r\n"
        "#EXT-X-KEY:METHOD=NONE\r\nd.ts\r\n#EXT-X-ENDLIST\r\n");
    ASSERT_TRUE(pieces) << media_playlist_failure_text(pieces.error());
    ASSERT_EQ(pieces->size(), 4u);
    EXPECT_EQ((*pieces)[0].address, "https://cdn.test/v/a.ts");
    EXPECT_EQ((*pieces)[0].key, (PieceKey{"https://cdn.test/v/k.bin", last_byte(7)}));
    EXPECT_EQ((*pieces)[1].key->iv, last_byte(8));
    EXPECT_EQ((*pieces)[2].key->iv, last_byte(0)) << "a sequence that is no number restarts at 0";
    EXPECT_FALSE((*pieces)[3].key);
    // Without a sequence tag the numbering starts at 0.
    EXPECT_EQ(read("#EXTM3U\na.ts\n#EXT-X-ENDLIST\n")->front().media_sequence, 0u);
}

// An IV needs the 0x prefix in either case and 1 to 32 hex digits. Short values are filled with
// zeros on the left, so 0x1 is fifteen zero bytes and a 1; the 33 digits of the fifth case no
// longer fit in 16 bytes.
TEST(MediaPlaylists, ExplicitIvs) {
    const std::pair<const char*, std::optional<Iv>> cases[] = {
        {"0x1", last_byte(1)},
        {"0X000000000000000000000000000000fF", last_byte(0xff)},
        {"0x0102030405060708090a0b0c0d0e0f10", Iv{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"0x", std::nullopt},
        {"0x123456789012345678901234567890123", std::nullopt},
        {"0xg1", std::nullopt},
        {"12", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(parse_iv(text), expected) << text;
    // A malformed IV fails the whole playlist instead of falling back to the sequence number,
    // which would decrypt the piece with the wrong IV.
    const auto bad = read("#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x\na.ts\n#EXT-X-ENDLIST\n");
    ASSERT_FALSE(bad);
    EXPECT_EQ(media_playlist_failure_text(bad.error()), "the playlist gives a key a malformed IV");
    const auto good = read(
        "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:9\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x2\na.ts\n"
        "#EXT-X-ENDLIST\n");
    EXPECT_EQ(good->front().key->iv, last_byte(2)) << "the explicit IV wins over the sequence number";
}

// The text is length@start, while ByteRange holds start first and then length. Without an @ the
// range begins at the second argument, here 77, which is where the previous range ended. A range
// whose end does not fit in 64 bits is refused, and so is the highest start even with a length of
// 0.
TEST(MediaPlaylists, ByteRangesAndSections) {
    const std::pair<const char*, std::optional<ByteRange>> ranges[] = {
        {"1000@0", ByteRange{0, 1000}},
        {" 500 ", ByteRange{77, 500}},
        {"+5@+2", ByteRange{2, 5}},
        {"0@10", ByteRange{10, 0}},
        {"x", std::nullopt},
        {"5@", std::nullopt},
        {"1@18446744073709551615", std::nullopt},
        {"0@18446744073709551615", std::nullopt},
        {"18446744073709551616", std::nullopt},
    };
    for (const auto& [text, expected] : ranges) EXPECT_EQ(parse_byterange(text, 77), expected) << text;
    // The initialization section becomes a piece of its own at the front. The range 1000@720 ends
    // at 1720, so the following bare 500 starts there. The extra query is added to the resolved
    // address, also to that of the section.
    const auto pieces = read(
        "#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\n"
        "#EXT-X-BYTERANGE:1000@720\nall.mp4\n#EXT-X-BYTERANGE:500\nall.mp4\nall.mp4\n"
        "#EXT-X-ENDLIST\n",
        fetch::MediaPlaylist{"tok=1", std::nullopt});
    ASSERT_TRUE(pieces) << media_playlist_failure_text(pieces.error());
    ASSERT_EQ(pieces->size(), 4u);
    EXPECT_EQ((*pieces)[0].address, "https://cdn.test/v/init.mp4?tok=1");
    EXPECT_EQ((*pieces)[0].range, (ByteRange{0, 720}));
    EXPECT_EQ((*pieces)[0].media_sequence, 0u) << "a section does not advance the numbering";
    EXPECT_EQ((*pieces)[1].range, (ByteRange{720, 1000}));
    EXPECT_EQ((*pieces)[1].media_sequence, 0u);
    EXPECT_EQ((*pieces)[2].range, (ByteRange{1720, 500}));
    EXPECT_FALSE((*pieces)[3].range) << "a range serves the next piece only";
}

// A list without an end tag counts as live, and an encryption method other than the exact AES-128
// as protected, even aes-128 in lower case or a key without a method. The remaining cases give no
// pieces: a key or section without a usable address, an address that is not http(s), or a sequence
// number that cannot go past its 64-bit maximum for the second piece. SAMPLE-AES alone refuses
// nothing when no piece follows it.
TEST(MediaPlaylists, FailuresAndRefusals) {
    const MediaPlaylistFailure live = playlist_failure::Refused{FetchRefusal{FetchRefusal::Kind::Live, {}}};
    const MediaPlaylistFailure locked =
        playlist_failure::Refused{FetchRefusal{FetchRefusal::Kind::Protected, {}}};
    const MediaPlaylistFailure none = playlist_failure::NoPieces{};
    const std::pair<const char*, MediaPlaylistFailure> cases[] = {
        {"#EXTM3U\na.ts\nb.ts\n", live},
        {"#EXTM3U\n#EXT-X-ENDLIST\n", none},
        {"#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n#EXT-X-KEY:METHOD=SAMPLE-AES\n#EXT-X-ENDLIST\n",
         none},
        {"#EXTM3U\n#EXT-X-KEY:METHOD=aes-128,URI=\"k\"\na.ts\n#EXT-X-ENDLIST\n", locked},
        {"#EXTM3U\n#EXT-X-KEY:URI=\"k\"\na.ts\n#EXT-X-ENDLIST\n", locked},
        {"#EXTM3U\n#EXT-X-KEY:METHOD=AES-128\na.ts\n#EXT-X-ENDLIST\n", none},
        {"#EXTM3U\n#EXT-X-MAP:BYTERANGE=\"1@0\"\na.ts\n#EXT-X-ENDLIST\n", none},
        {"#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:18446744073709551615\na.ts\nb.ts\n#EXT-X-ENDLIST\n", none},
        {"#EXTM3U\nhttp://[bad/a.ts\n#EXT-X-ENDLIST\n", none},
        {"#EXTM3U\nftp://cdn.test/a.ts\n#EXT-X-ENDLIST\n", none},
        {"#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"file:///etc/key\"\na.ts\n#EXT-X-ENDLIST\n", none},
        {"#EXTM3U\n#EXT-X-MAP:URI=\"data:,x\"\na.ts\n#EXT-X-ENDLIST\n", none},
    };
    for (const auto& [text, expected] : cases) {
        const auto pieces = read(text);
        // Asserted rather than expected, because error() may only be read when there is no value.
        ASSERT_FALSE(pieces) << text;
        EXPECT_EQ(pieces.error(), expected) << text;
    }
}

// The words each failure is logged and retried with, as the download's log has always had them; only a
// refusal sends the stream back to yt-dlp.
TEST(MediaPlaylists, EachFailureKeepsItsWords) {
    using namespace playlist_failure;
    const struct {
        MediaPlaylistFailure failure;
        std::string text;
        bool refused;
    } cases[] = {
        {Refused{FetchRefusal{FetchRefusal::Kind::Live, {}}}, "a live stream still being recorded", true},
        {Refused{FetchRefusal{FetchRefusal::Kind::Protected, {}}}, "a protected stream", true},
        {NoPieces{}, "the playlist lists no pieces", false},
        {MalformedIv{}, "the playlist gives a key a malformed IV", false},
        {NotInPieces{}, "not a stream in pieces", false},
        {Answered{404}, "the playlist: the server answered 404 Not Found", false},
        {Answered{403}, "the playlist: the server answered 403 Forbidden", false},
        {RedirectNowhere{}, "the playlist: a redirect that leads nowhere", false},
        {TooManyRedirects{}, "the playlist: too many redirects", false},
        {TooLong{}, "the playlist: the answer is too long for a playlist", false},
        {NotWebAddress{}, "the playlist: not a web address", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(media_playlist_failure_text(c.failure), c.text);
        // The last column pins which failures count as refusals: just the live and the protected
        // stream. A 403 or 404 answer is not one.
        EXPECT_EQ(playlist_refusal(c.failure).has_value(), c.refused) << c.text;
    }
    // The words for a cancelled fetch belong to the network layer, so only the prefix is pinned,
    // and that something follows it.
    const std::string fetched = media_playlist_failure_text(Fetch{net::fail::Cancelled{}});
    EXPECT_TRUE(fetched.starts_with("the playlist: ")) << fetched;
    EXPECT_GT(fetched.size(), std::string_view("the playlist: ").size()) << "the fetch's own words follow";
}

TEST(MediaPlaylists, AttributesAndQueries) {
    using Map = std::map<std::string, std::string>;
    // Names are trimmed and put in upper case, and values keep their case. A comma inside quotes
    // belongs to the value, so "a,b" stays whole.
    EXPECT_EQ(parse_attributes(R"( method=AES-128, uri="a,b" ,IV=0x1)"),
              (Map{{"METHOD", "AES-128"}, {"URI", "a,b"}, {"IV", "0x1"}}));
    // A quote that is never closed runs to the end of the text, and a name without an equals sign
    // is dropped.
    EXPECT_EQ(parse_attributes(R"(URI="open)"), (Map{{"URI", "open"}}));
    EXPECT_EQ(parse_attributes("novalue"), Map{});
    // The joint depends on the address: a question mark if it has no query yet, an ampersand after
    // an existing one, and nothing after a bare trailing question mark. An empty query leaves the
    // address as it was.
    EXPECT_EQ(append_query("https://a.test/x", "t=1"), "https://a.test/x?t=1");
    EXPECT_EQ(append_query("https://a.test/x?a=2", "t=1"), "https://a.test/x?a=2&t=1");
    EXPECT_EQ(append_query("https://a.test/x?", "t=1"), "https://a.test/x?t=1");
    EXPECT_EQ(append_query("https://a.test/x", ""), "https://a.test/x");
    // The number is stored big-endian in the last eight bytes, so 0x0102 ends in 1, 2; the first
    // eight stay zero even for the largest number.
    EXPECT_EQ(sequence_iv(0x0102), (Iv{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2}));
    EXPECT_EQ(sequence_iv(0xffffffffffffffff),
              (Iv{0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}));
}

}  // namespace
}  // namespace kzo::tools
