/*
 * Pins the numbers by which codecs and dynamic ranges are compared, the names shown for them, and
 * the order of sound-only formats. The first three tests are tables of input and expected value,
 * with the input printed on failure. The order test builds formats with the two helpers, where
 * preference and position decide because the codec is the same throughout. The last test fixes the
 * comparison of doubles for values that an ordinary less-than cannot order.
 */
#include "tools/video/codec_ranks.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kzo::tools {
namespace {

using Text = std::optional<std::string>;

// Rank and name are decided separately: dvh1 is named H.265 like hvc1 but ranks 2 instead of 7. A
// codec nobody knows, even an empty text, ranks 2, above an absent one at 1 and an explicit "none"
// at 0. The text is not trimmed, so " none" counts as an unknown codec.
TEST(CodecRanks, VideoRankAndName) {
    struct Case {
        Text vcodec;
        int rank;
        Text name;
    };
    const Case cases[] = {
        {"avc1.64002A", 6, "H.264"},
        {"hvc1", 7, "H.265"},
        {"hev1", 7, "H.265"},
        {"dvh1", 2, "H.265"},
        {"dvhe", 2, "H.265"},
        {"dav1", 2, "AV1"},
        {"dva1", 2, "H.264"},
        {"vp09.02.51.10", 9, "VP9"},
        {"vp9", 8, "VP9"},
        {"av01.0.13M.10", 10, "AV1"},
        {"h263", 4, "H.263"},
        {"mp4v.20.3", 4, "MPEG-4"},
        {"theora", 3, "Theora"},
        {"VP8", 5, "VP8"},
        {" none", 2, std::nullopt},
        {"none", 0, std::nullopt},
        {std::nullopt, 1, std::nullopt},
        {"prores", 2, std::nullopt},
        {"", 2, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(video_codec_rank(c.vcodec), c.rank) << c.vcodec.value_or("(absent)");
        EXPECT_EQ(codec_display_name(c.vcodec), c.name) << c.vcodec.value_or("(absent)");
    }
}

TEST(CodecRanks, AudioRank) {
    const std::pair<Text, int> cases[] = {
        {"flac", 13},   {"ALAC", 13}, {"wav", 12}, {"aiff", 12},      {"opus", 11},
        {"vorbis", 10}, {"ogg", 10},  {"aac", 9},  {"mp4a.40.2", 8},  {"m4a", 8},
        {"mp3", 7},     {"ac-4", 6},  {"ac-3", 4}, {"ac3", 4},        {"e-ac-3", 5},
        {"ec-3", 5},    {"dts", 3},   {"none", 0}, {std::nullopt, 1}, {"pcm", 2},
    };
    for (const auto& [acodec, rank] : cases)
        EXPECT_EQ(audio_codec_rank(acodec), rank) << acodec.value_or("-");
    EXPECT_GT(audio_codec_rank("opus"), audio_codec_rank("mp4a.40.2"));
}

// An unknown range such as "weird" ranks 1, the same as sdr, but is still labelled HDR. Empty,
// absent and sdr get no label.
TEST(CodecRanks, RangeRankAndLabel) {
    struct Case {
        Text range;
        int rank;
        Text label;
    };
    const Case cases[] = {
        {"dv", 2, "Dolby Vision"}, {"HLG", 3, "HDR"},
        {"HDR10", 4, "HDR"},       {"hdr10+", 5, "HDR"},
        {"HDR12", 6, "HDR"},       {"sdr", 1, std::nullopt},
        {"", 1, std::nullopt},     {std::nullopt, 1, std::nullopt},
        {"weird", 1, "HDR"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(range_rank(c.range), c.rank) << c.range.value_or("-");
        EXPECT_EQ(range_label(c.range), c.label) << c.range.value_or("-");
    }
    EXPECT_TRUE(is_aac(" MP4A.40.2"));
    EXPECT_TRUE(is_aac("aac"));
    EXPECT_FALSE(is_aac("opus"));
    EXPECT_FALSE(is_aac(std::nullopt));
}

Format audio(std::string id, bool hls, std::optional<double> preference = std::nullopt) {
    Format f;
    f.id = std::move(id);
    f.video = false;
    f.acodec = "mp4a.40.2";
    f.hls = hls;
    f.preference = preference;
    return f;
}

std::vector<std::string> ids(const std::vector<const Format*>& formats) {
    std::vector<std::string> out;
    for (const Format* f : formats) out.push_back(f->id);
    return out;
}

// The flag decides whether preference counts: with true, the 5 on "h" puts it first, and with
// false it comes last. The format "v" keeps its picture and is left out of both lists.
TEST(CodecRanks, AudioOnlyOrder) {
    std::vector<Format> formats{audio("h", true, 5), audio("140", false), audio("251", false)};
    Format video;
    video.id = "v";
    formats.push_back(video);
    EXPECT_EQ(ids(audio_only_formats(formats, false)), (std::vector<std::string>{"251", "140", "h"}));
    EXPECT_EQ(ids(audio_only_formats(formats, true)), (std::vector<std::string>{"h", "251", "140"}));
    // Without its preference "h" falls back to the end, which proves that the 5 alone had lifted
    // it.
    formats[0].preference.reset();
    EXPECT_EQ(ids(audio_only_formats(formats, true)), (std::vector<std::string>{"251", "140", "h"}));
}

// A sort needs a consistent order, so -0.0 is below 0.0 and NaN is above infinity instead of being
// unordered.
TEST(CodecRanks, TotalOrder) {
    EXPECT_GT(total_order(1.0, -1.0), 0);
    EXPECT_LT(total_order(-2.0, -1.0), 0);
    EXPECT_LT(total_order(-0.0, 0.0), 0);
    EXPECT_EQ(total_order(3.5, 3.5), 0);
    EXPECT_GT(total_order(std::nan(""), INFINITY), 0);
}

}  // namespace
}  // namespace kzo::tools
