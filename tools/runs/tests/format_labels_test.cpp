/*
 * Checks three small readers of tool output: the label of a format, the media hosts whose
 * addresses name mirrors, and the encoder names in ffmpeg's listing. They work on literal text,
 * except for one test that reads the listing of the installed ffmpeg.
 */
#include "tools/runs/format_labels.hpp"

#include <gtest/gtest.h>

#include "json/reader.hpp"
#include "platform/runtime/process.hpp"

namespace kzo::tools {
namespace {

// A text that does not parse fails the test but gives an empty value, so the other rows still run.
json::Value parse(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(json::Value{});
}

TEST(FormatLabel, HeightAudioOrTheIdAlone) {
    struct Case {
        std::string format;
        std::string label;
    };
    // A vcodec of "none" wins over any height, so 720.5 is never shown. A height of 0 is still
    // printed, a negative one is ignored, and a missing id becomes "?", even when the value is no
    // object.
    const Case cases[] = {
        {R"({"format_id":"137","height":1080})", "137 (1080p)"},
        {R"({"format_id":"18","height":0})", "18 (0p)"},
        {R"({"format_id":"140","height":720.5,"vcodec":"none"})", "140 (audio)"},
        {R"({"format_id":"x","height":-1})", "x"},
        {R"({"height":360})", "? (360p)"},
        {R"([1])", "?"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_label(parse(c.format)), c.label) << c.format;
}

TEST(HostsWithMirrors, MediaServerAddressesThatNameMirrorsAtAnyDepth) {
    // An address counts only with an "mn" parameter and a host under googlevideo.com. The second
    // format has no "mn", and "googlevideo.com.evil.org" merely begins with the right name.
    auto value =
        parse(R"({"formats":[{"url":"https://rr1---sn-a.googlevideo.com/videoplayback?mn=sn-a,sn-b&x=1"},
        {"url":"https://rr2---sn-c.googlevideo.com/videoplayback?x=1"}],
        "deep":{"list":["https://rr3---sn-d.googlevideo.com/v?a=1&mn=z", "https://googlevideo.com.evil.org/?mn=1",
                        "https://example.com/?mn=1", "not an address"]}})");
    std::set<std::string> hosts;
    hosts_with_mirrors(value, hosts);
    EXPECT_EQ(hosts, (std::set<std::string>{"rr1---sn-a.googlevideo.com", "rr3---sn-d.googlevideo.com"}));
}

TEST(EncoderNames, ReadsTheListAfterTheDashes) {
    // Without the line of dashes nothing is taken for an encoder, however much a line looks like
    // one.
    EXPECT_TRUE(encoder_names(" V..... libx264 H.264\n").empty());
    // The legend above the dashes is skipped. Below them a line needs a known kind letter and a
    // name, so the "X" line and the bare flags at the end drop out.
    const std::string listing =
        "Encoders:\n V..... = Video\n ------\n V....D libx264              H.264\n"
        " A....D aac                  AAC\n S..... srt   SubRip\n X..... odd thing\n"
        " V.....\n";
    EXPECT_EQ(encoder_names(listing), (std::vector<std::string>{"libx264", "aac", "srt"}));
}

TEST(EncoderNames, ReadsTheRealFfmpegList) {
    platform::ProcessSpec spec;
    spec.program = "/usr/bin/ffmpeg";
    spec.args = {"-hide_banner", "-encoders"};
    auto r = platform::run_process(spec);
    if (!r) GTEST_SKIP() << "ffmpeg is not installed";
    auto names = encoder_names(r->out);
    EXPECT_NE(std::find(names.begin(), names.end(), "aac"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "libx264"), names.end());
    // An "=" among the names would mean that legend lines such as "V..... = Video" had been read
    // as encoders.
    EXPECT_EQ(std::find(names.begin(), names.end(), "="), names.end());
}

}  // namespace
}  // namespace kzo::tools
