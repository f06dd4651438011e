#include "tools/runs/media_probe.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.hpp"
#include "tools/runs/tests/media_fixtures.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;
using test::av_source;
using test::make_media;
using test::with;

TEST(ReadDurations, UsableTextsOnlyAndTheFormatDecides) {
    struct Case {
        std::string json;
        std::string errors;
        std::optional<MediaDurations> result;
    };
    const std::string streams =
        R"("streams":[{"codec_type":"video","duration":"10.5"},{"codec_type":"audio"},)"
        R"({"codec_type":"subtitle","duration":"3"},{"codec_type":"Audio","duration":"4"},)"
        R"({"codec_type":"audio","duration":"-1"},{"codec_type":"audio","duration":"inf"},)"
        R"({"codec_type":"audio","duration":"nan"},{"codec_type":"audio","duration":7},)"
        R"({"codec_type":"audio","duration":"7s"},{"codec_type":"audio","duration":"0"}])";
    const std::vector<std::optional<double>> read = {10.5,         std::nullopt, std::nullopt, std::nullopt,
                                                     std::nullopt, std::nullopt, std::nullopt, 0.0};
    const Case cases[] = {
        {"{" + streams + R"(,"format":{"duration":"10.6"}})", "", MediaDurations{read, 10.6}},
        {"{" + streams + R"(,"format":{"duration":"10.6"}})",
         "x\n[mp3] Estimating duration from bitrate, this may be inaccurate", std::nullopt},
        {"{" + streams + R"(,"format":{}})", "", std::nullopt},
        {"{" + streams + "}", "", std::nullopt},
        {R"({"streams":[{"codec_type":"data"}],"format":{"duration":"2"}} )", "", MediaDurations{{}, 2.0}},
        {R"({"streams":"no","format":{"duration":"2"}})", "", MediaDurations{{}, 2.0}},
        {R"({"format":{"duration":"2"}} trailing)", "", std::nullopt},
        {"not json", "", std::nullopt},
        {R"([1,2])", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(read_durations(c.json, c.errors), c.result) << c.json;
}

TEST(ReadCodecs, SoundAndPictureStreamsThatNameTheirCodec) {
    EXPECT_EQ(
        read_codecs(
            R"({"streams":[{"codec_type":"video","codec_name":"h264"},{"codec_type":"subtitle",)"
            R"("codec_name":"mov_text"},{"codec_type":"audio"},{"codec_type":"audio","codec_name":"aac"}]})"),
        (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(read_codecs(R"({"streams":[{"codec_type":"data","codec_name":"bin_data"}]})"), std::nullopt);
    EXPECT_EQ(read_codecs(R"({"format":{}})"), std::nullopt);
    EXPECT_EQ(read_codecs("{"), std::nullopt);
}

TEST(Probes, RealFilesThroughFfprobe) {
    auto ffprobe = test::system_program("ffprobe");
    if (!ffprobe || !test::system_program("ffmpeg")) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    testing::TempDir dir("probe");
    // A name that starts like an option and holds a colon reaches ffprobe as a file.
    const fs::path mp4 = dir.path() / "-i clip:1.mp4";
    ASSERT_TRUE(make_media(mp4, with(av_source(2), {"-c:v", "mpeg4", "-c:a", "aac", "-shortest"})));
    auto durations = probe_duration(*ffprobe, mp4);
    ASSERT_TRUE(durations);
    ASSERT_EQ(durations->streams.size(), 2u);
    for (const auto& d : durations->streams) {
        ASSERT_TRUE(d);
        EXPECT_NEAR(*d, 2.0, 0.2);
    }
    EXPECT_NEAR(durations->format, 2.0, 0.2);
    EXPECT_EQ(probe_codecs(*ffprobe, mp4), (std::vector<std::string>{"mpeg4", "aac"}));
    EXPECT_EQ(probe_codecs(std::nullopt, mp4), std::nullopt);

    const fs::path text = dir.path() / "not-media.mp4";
    std::ofstream(text) << "hello";
    EXPECT_EQ(probe_duration(*ffprobe, text), std::nullopt);
    EXPECT_EQ(probe_codecs(*ffprobe, text), std::nullopt);
    EXPECT_EQ(probe_duration(dir.path() / "no-ffprobe", mp4), std::nullopt);
}

}  // namespace
}  // namespace kzo::tools
