// The selectors handed to yt-dlp and the length shown beside a video.

#include "tools/video/selectors.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tools/video/sound_language.hpp"

namespace kzo::tools {
namespace {

// Each alternative between slashes is handled alone: a generic one is preceded by a copy that
// excludes HLS, and the original stays behind it as a fallback. Merges, numeric IDs and "worst"
// are left as they are, and so is an alternative that already filters by protocol. Empty
// alternatives survive, as "b//ba" shows.
TEST(Selectors, GenericChoicesAreTriedWithoutHlsFirst) {
    const std::pair<const char*, const char*> cases[] = {
        {"bv*+ba/b", "bv*+ba/b[protocol!*=m3u8]/b"},
        {"b[height<=720]", "b[height<=720][protocol!*=m3u8]/b[height<=720]"},
        {"bv[protocol^=m3u8]", "bv[protocol^=m3u8]"},
        {"best", "best[protocol!*=m3u8]/best"},
        {"bestvideo+bestaudio", "bestvideo+bestaudio"},
        {" ba [abr>64]", " ba [abr>64][protocol!*=m3u8]/ ba [abr>64]"},
        {"worst", "worst"},
        {"22/18", "22/18"},
        {"", ""},
        {"b//ba", "b[protocol!*=m3u8]/b//ba[protocol!*=m3u8]/ba"},
        {"bestaudio*", "bestaudio*"},
        {"best*", "best*[protocol!*=m3u8]/best*"},
    };
    for (const auto& [selector, expected] : cases)
        EXPECT_EQ(avoid_hls_in_selector(selector), expected) << selector;
}

// "bv*+ba/ba" counts as audio only although its first alternative has a picture, while a filter
// after "ba" makes the answer false.
TEST(Selectors, AudioOnlySelectorsAndChoice) {
    EXPECT_TRUE(is_audio_only_selector("ba"));
    EXPECT_TRUE(is_audio_only_selector("bv*+ba/ba"));
    EXPECT_FALSE(is_audio_only_selector("xba"));
    EXPECT_FALSE(is_audio_only_selector("ba[abr>1]"));

    VideoInfo info;
    Format sound;
    sound.id = "140";
    sound.ext = "m4a";
    sound.video = false;
    sound.vcodec = "none";
    sound.acodec = "mp4a.40.2";
    sound.size = 1000;
    Format picture;
    picture.id = "137";
    picture.ext = "mp4";
    picture.height = 1080;
    picture.vcodec = "avc1.640028";
    picture.acodec = "none";
    picture.audio = false;
    picture.size = 5000;
    info.formats = {sound, picture};
    const auto audio = audio_only_choice(info, true, std::nullopt);
    ASSERT_TRUE(audio);
    EXPECT_TRUE(is_audio_only_selector(audio->selector)) << audio->selector;
    bool listed = false;
    // The choice must equal an offered one, so a caller can find it in the list shown to the user.
    for (const Choice& c : offered_choices(info, true, std::nullopt)) listed = listed || c == *audio;
    EXPECT_TRUE(listed) << "the answer is one of the offered choices";

    VideoInfo silent;
    silent.formats = {picture};
    // With no sound format there is nothing to offer, and the answer is empty instead of a
    // picture.
    EXPECT_FALSE(audio_only_choice(silent, true, std::nullopt));
}

// Seconds are rounded before they are split, so 3599.5 becomes 3600 and moves to the form with
// hours. Negative and NaN lengths show as zero.
TEST(Selectors, DurationTexts) {
    const std::pair<double, const char*> cases[] = {
        {59.4, "0:59"},      {59.5, "1:00"},      {3599, "59:59"},
        {3600, "1:00:00"},   {36000, "10:00:00"}, {-5, "0:00"},
        {61, "1:01"},        {0.49, "0:00"},      {std::numeric_limits<double>::quiet_NaN(), "0:00"},
        {3599.5, "1:00:00"},
    };
    for (auto [seconds, expected] : cases) EXPECT_EQ(video_duration_text(seconds), expected) << seconds;
    // 1e30 is capped at 18446744073709551615 seconds, which is 5124095576030431 hours and 15
    // seconds.
    EXPECT_EQ(video_duration_text(1e30), "5124095576030431:00:15") << "the largest whole number of seconds";
}

}  // namespace
}  // namespace kzo::tools
