/*
 * Checks how yt-dlp's JSON for a format is turned into a plan for fetching it directly, or into a
 * refusal that says why not. Small JSON texts go through the value and plan helpers, and outcome
 * reduces the result to one string, so that plans and refusals fit in the same table. Further
 * tests look at what a plan carries: sizes, headers, cookies, byte ranges and the path of each
 * part file. The last one switches the interface language and has to set it back to English for
 * the tests that follow.
 */
#include "tools/streams/stream_plan.hpp"

#include <gtest/gtest.h>

#include "i18n/active_language.hpp"
#include "json/reader.hpp"

namespace kzo::tools {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A text that does
// not parse is reported and goes on as a default value, so the caller still runs.
json::Value value(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v) << text;
    return v.value_or(json::Value());
}

std::expected<StreamPlan, FetchRefusal> plan(std::string_view text) {
    return stream_plan(value(text), "out.part");
}

// Names the kind of fetch for a plan and gives the refusal's words otherwise. A media playlist is
// what remains once the other two kinds are ruled out.
std::string outcome(std::string_view text) {
    auto p = plan(text);
    if (!p) return direct_fetch_refusal(p.error());
    if (std::holds_alternative<fetch::OneFile>(p->fetch)) return "one file";
    if (std::holds_alternative<fetch::Pieces>(p->fetch)) return "pieces";
    return "media playlist";
}

// Without a protocol the address decides: by its scheme for rtmp, by its ending for m3u8 and f4m,
// whatever the case and the query. A protocol that is given but empty is not replaced this way. An
// empty fragment list on an https format counts as none, but a filled one is refused. For DASH,
// one unusable fragment refuses the whole format, since a gap would spoil the file.
TEST(StreamPlans, HowEachFormatIsFetched) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"url": "https://cdn.test/a.mp4", "protocol": "https"})", "one file"},
        {R"({"url": "https://cdn.test/a.mp4", "protocol": "https", "fragments": []})", "one file"},
        {R"({"url": "https://cdn.test/a.mp4", "protocol": "https", "fragments": [{"url": "https://x/1"}]})",
         "a stream in pieces (https)"},
        {R"({"url": "https://cdn.test/a.m3u8", "protocol": "m3u8_native"})", "media playlist"},
        {R"({"url": "https://cdn.test/a.m3u8", "protocol": "m3u8", "hls_aes": false})",
         "a stream in pieces (m3u8)"},
        {R"({"url": "HTTPS://CDN.TEST/LIVE/A.M3U8?x=1"})", "media playlist"},
        {R"({"url": "rtmp://cdn.test/a"})", "its protocol (rtmp)"},
        {R"({"url": "https://cdn.test/a.f4m"})", "a stream in pieces (f4m)"},
        {R"({"url": "https://cdn.test/a", "protocol": "ism"})", "a stream in pieces (ism)"},
        {R"({"url": "https://cdn.test/a", "protocol": ""})", "its protocol ()"},
        {R"({"url": "cdn.test/a"})", "its protocol ()"},
        {R"({"url": "https://cdn.test/a", "has_drm": true})", "a protected stream"},
        {R"({"url": "https://cdn.test/a", "protocol": "https", "has_drm": "maybe"})", "one file"},
        {R"({"protocol": "https"})", "yt-dlp gave no address for it"},
        {R"({"url": "ftp://cdn.test/a", "protocol": "https"})", "yt-dlp gave no address for it"},
        {R"({"protocol": "http_dash_segments", "fragment_base_url": "https://cdn.test/d/",
             "fragments": [{"path": "s1.m4s"}, {"url": "https://other.test/s2.m4s"}]})",
         "pieces"},
        {R"({"protocol": "http_dash_segments", "fragments": [{"path": "s1.m4s"}]})",
         "a stream in pieces (http_dash_segments)"},
        {R"({"protocol": "http_dash_segments", "fragment_base_url": "https://cdn.test/", "fragments": []})",
         "a stream in pieces (http_dash_segments)"},
        {R"({"protocol": "http_dash_segments", "fragments": [{"url": "https://x/1", "range": "5-2"}]})",
         "a stream in pieces (http_dash_segments)"},
        {R"({"protocol": "http_dash_segments", "fragments": [{"url": "https://x/1", "byte_range": {"start": -1, "end": 3}}]})",
         "a stream in pieces (http_dash_segments)"},
        {R"({"protocol": "http_dash_segments", "fragments": [{"url": "https://x/1"}, 4]})",
         "a stream in pieces (http_dash_segments)"},
        // Pieces come over http(s) only, from a fragment's own address or from the base.
        {R"({"protocol": "http_dash_segments", "fragments": [{"url": "https://x/1"}, {"url": "file:///etc/passwd"}]})",
         "a stream in pieces (http_dash_segments)"},
        {R"({"protocol": "http_dash_segments", "fragment_base_url": "ftp://cdn.test/d/", "fragments": [{"path": "s1.m4s"}]})",
         "a stream in pieces (http_dash_segments)"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text), expected) << text;
}

// A filesize of 0 counts as unknown, so the approximate 1000 is used and marked as not exact. The
// fractional time is cut to whole seconds.
TEST(StreamPlans, CarriesWhatTheFetchNeeds) {
    const auto p = plan(R"({"url": "https://cdn.test/a.mp4", "protocol": "https", "format_id": "137",
        "filesize": 0, "filesize_approx": 1000, "available_at": 1700000000.9,
        "downloader_options": {"http_chunk_size": 10485760},
        "http_headers": {"User-Agent": "UA", "Cookie": "dropped=1", "Accept": "*/*", "X-Num": 5, "Referer": "r"},
        "cookies": "a=1; Path=/; HttpOnly; b=2; Domain=.cdn.test"})");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->size, 1000u);
    EXPECT_FALSE(p->size_exact);
    EXPECT_EQ(p->available_at, 1700000000u);
    EXPECT_EQ(p->format_id, "137");
    EXPECT_EQ(p->path, "out.part");
    EXPECT_EQ(p->address, "https://cdn.test/a.mp4");
    EXPECT_EQ(std::get<fetch::OneFile>(p->fetch).chunk_size, 10485760u);
    // The Cookie among the headers is dropped and rebuilt from the cookies field, without its
    // attributes, and placed last. X-Num disappears because its value is not a string. The order
    // counts, as the lists are compared entry by entry.
    EXPECT_EQ(
        p->headers,
        (HeaderList{{"Accept", "*/*"}, {"Referer", "r"}, {"User-Agent", "UA"}, {"Cookie", "a=1; b=2"}}));
    const auto bare = plan(R"({"url": "https://cdn.test/a.m3u8", "protocol": "m3u8_native", "filesize": 5,
        "extra_param_to_segment_url": "tok=1"})");
    ASSERT_TRUE(bare);
    // A format without an id is called 0.
    EXPECT_EQ(bare->format_id, "0");
    EXPECT_TRUE(bare->size_exact);
    EXPECT_EQ(std::get<fetch::MediaPlaylist>(bare->fetch), (fetch::MediaPlaylist{"tok=1", std::nullopt}));
}

// The two spellings of a range count differently. In byte_range the end is exclusive, so 0 to 0 is
// empty; in the range text it is inclusive, so 0 - 0 is one byte and 10-19 is ten bytes from 10. A
// range that is neither text nor object, like the 7, is ignored and the whole piece is fetched.
TEST(StreamPlans, DashFragmentsKeepTheirAddressesAndRanges) {
    const auto p = plan(R"({"protocol": "http_dash_segments", "fragment_base_url": "https://cdn.test/d/",
        "fragments": [{"path": "init.mp4", "byte_range": {"start": 0, "end": 0}},
                      {"path": "s1.m4s", "range": " 0 - 0 "}, {"url": "https://other.test/s2.m4s", "range": "+10-19"},
                      {"path": "s3.m4s", "range": 7}]})");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->address, "https://cdn.test/d/init.mp4") << "the first piece's address stands for the stream";
    const auto& pieces = std::get<fetch::Pieces>(p->fetch).pieces;
    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_EQ(pieces[0].range, (ByteRange{0, 0}));
    EXPECT_EQ(pieces[1].address, "https://cdn.test/d/s1.m4s");
    EXPECT_EQ(pieces[1].range, (ByteRange{0, 1}));
    EXPECT_EQ(pieces[2].address, "https://other.test/s2.m4s");
    EXPECT_EQ(pieces[2].range, (ByteRange{10, 10}));
    EXPECT_FALSE(pieces[3].range);
    EXPECT_FALSE(pieces[3].key);
    // A range text that cannot be read refuses the plan, because fetching the whole address
    // instead would put wrong bytes into the file. Both ends are required, and
    // 0-18446744073709551615 fails because its length would be 2^64, one more than fits.
    for (const char* range : {"-", "a-3", "1-", "-1-2", "0-18446744073709551615", "1+-2"})
        EXPECT_FALSE(plan(
            std::string(
                R"({"protocol": "http_dash_segments", "fragments": [{"url": "https://x/1", "range": ")") +
            range + "\"}]}"))
            << range;
}

// Keeps name=value parts and drops the attributes, whose names match in any case, as well as parts
// without an equals sign such as HttpOnly. Only the first equals sign divides name and value, so
// x=y stays whole, and a part with an empty name is kept. If nothing is left there is no header at
// all, not an empty one.
TEST(StreamPlans, CookieHeaders) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"a=1; Path=/x; HttpOnly; b=2", "a=1; b=2"},
        {" sid = x=y ;; secure ; MAX-AGE=5", "sid = x=y"},
        {"Path=/; Domain=d", std::nullopt},
        {"", std::nullopt},
        {"flag; =v", "=v"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(cookie_header(text), expected) << text;
}

// Each part is named after the output without its extension, then .f and the format id, then the
// format's own extension. Format 140 has none and takes the mkv that is passed in.
TEST(StreamPlans, PartFilesBesideTheOutput) {
    const std::vector<json::Value> formats{
        value(R"({"format_id": "hd", "ext": "mp4", "url": "https://cdn.test/v.mp4", "protocol": "https"})"),
        value(R"({"format_id": "140", "url": "https://cdn.test/a.m4a", "protocol": "https"})")};
    const FormatPlans clip = plans_for_formats(formats, "/dl/Clip.mkv", "mkv");
    ASSERT_EQ(clip.plans.size(), 2u);
    EXPECT_FALSE(clip.refusal);
    EXPECT_EQ(clip.plans[0].path, "/dl/Clip.fhd.mp4");
    EXPECT_EQ(clip.plans[1].path, "/dl/Clip.f140.mkv");
    // The ending .part1 is not the output's extension, so it stays in the name; cutting it could
    // give the parts of two different outputs the same path.
    EXPECT_EQ(plans_for_formats(formats, "/dl/Clip.part1", "mkv").plans[0].path, "/dl/Clip.part1.fhd.mp4");
    // Planning stops at the first format that is refused: the plan made before it is kept, the
    // format after it is not planned, and the refusal says which protocol stood in the way.
    const std::vector<json::Value> stops{formats[0], value(R"({"url": "rtmp://x/y"})"), formats[1]};
    const FormatPlans stopped = plans_for_formats(stops, "/dl/Clip.mkv", "mkv");
    EXPECT_EQ(stopped.plans.size(), 1u);
    EXPECT_EQ(stopped.refusal, (FetchRefusal{FetchRefusal::Kind::Protocol, "rtmp"}));
}

// Only the last dot starts an extension, and dots at the beginning belong to the name, so .mp4 and
// ...mp4 have none. The JSON readers return nothing for a value of the wrong type instead of
// converting it.
TEST(StreamPlans, SmallHelpers) {
    using Split = std::pair<std::string, std::optional<std::string>>;
    EXPECT_EQ(split_extension("a.tar.gz"), (Split{"a.tar", ".gz"}));
    EXPECT_EQ(split_extension("noext"), (Split{"noext", std::nullopt}));
    EXPECT_EQ(split_extension(".mp4"), (Split{".mp4", std::nullopt}));
    EXPECT_EQ(split_extension("...mp4"), (Split{"...mp4", std::nullopt}));
    const json::Value v = value(R"({"n": 3.9, "z": 0, "neg": -2, "big": 1e30, "s": "t", "f": 0.5})");
    // The fraction is cut off, so 3.9 gives 3. Whatever ends below 1 counts as missing, which
    // covers 0, 0.5 and negative numbers.
    EXPECT_EQ(json_u64(v, "n"), 3u);
    EXPECT_FALSE(json_u64(v, "z"));
    EXPECT_FALSE(json_u64(v, "neg"));
    EXPECT_FALSE(json_u64(v, "f"));
    EXPECT_FALSE(json_u64(v, "s"));
    // A number beyond 64 bits is held at the maximum, since converting such a double directly to
    // an integer is undefined in C++.
    EXPECT_EQ(json_u64(v, "big"), 18446744073709551615u);
    EXPECT_EQ(json_str(v, "s"), "t");
    EXPECT_FALSE(json_str(v, "n"));
    // A value that is not an object has no members, so the lookup finds nothing and does not fail.
    EXPECT_FALSE(json_str(value("[1]"), "s"));
    EXPECT_EQ(direct_fetch_refusal({FetchRefusal::Kind::Live, {}}), "a live stream still being recorded");
}

// Why yt-dlp fetches a video itself: English in the log's words, and in the interface language.
TEST(StreamPlan, EachRefusalInEnglishAndInTheInterfaceLanguage) {
    using Kind = FetchRefusal::Kind;
    // Only the kinds for pieces and for a protocol carry a detail, which appears in brackets and
    // is not translated.
    const struct {
        FetchRefusal refusal;
        std::string english;
        std::string german;
    } cases[] = {
        {{Kind::Live, {}}, "a live stream still being recorded", "ein Livestream, der noch aufgenommen wird"},
        {{Kind::InPieces, "m3u8"}, "a stream in pieces (m3u8)", "ein Stream in Stücken (m3u8)"},
        {{Kind::Protocol, "rtmp"}, "its protocol (rtmp)", "sein Protokoll (rtmp)"},
        {{Kind::Protected, {}}, "a protected stream", "ein geschützter Stream"},
        {{Kind::NoAddress, {}}, "yt-dlp gave no address for it", "yt-dlp hat keine Adresse dafür geliefert"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(direct_fetch_refusal(c.refusal), c.english);
        EXPECT_EQ(fetch_refusal_text(c.refusal), c.english);
        i18n::apply_language_choice("de");
        EXPECT_EQ(fetch_refusal_text(c.refusal), c.german);
        // Run while German is active: the log's function must stay English, while
        // fetch_refusal_text follows the interface language.
        EXPECT_EQ(direct_fetch_refusal(c.refusal), c.english);
        // Puts English back before the next row, whose first checks depend on it.
        i18n::set_active_language(i18n::kEnglishIndex);
    }
}

}  // namespace
}  // namespace kzo::tools
