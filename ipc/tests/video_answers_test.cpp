/*
 * Checks the JSON form of video look-up answers from both sides: answers are built by the
 * constructor functions or member by member, written to text and compared byte for byte, and one
 * is read back.
 */
#include "ipc/video_answers.hpp"

#include <gtest/gtest.h>

using namespace kzo::ipc;

// Exact text is compared, so a member that an answer leaves unset must be absent rather than null.
TEST(VideoAnswers, ConstructorsSetOnlyWhatTheyName) {
    EXPECT_EQ(write_video_lookup_answer(video_lookup_answer("no-ytdlp")), R"({"state":"no-ytdlp"})");
    EXPECT_EQ(write_video_lookup_answer(pending_lookup_answer("tok-1")),
              R"({"state":"pending","token":"tok-1"})");
    EXPECT_EQ(write_video_lookup_answer(failed_lookup_answer("network", "The page did not answer.")),
              R"({"state":"failed","reason":"network","message":"The page did not answer."})");
}

TEST(VideoAnswers, FullAnswerWritesEveryMemberInOrderAndReadsBack) {
    VideoLookupAnswer a = video_lookup_answer("ready");
    a.token = "t";
    a.title = "A \"title\"";
    // Initialised by position, so reordering the members of VideoChoice would shift these values.
    VideoChoice best{"1080p", "mp4",  123456789,    true,  1080, 60,  std::nullopt,
                     true,    "avc1", std::nullopt, false, true, "en"};
    // The unknown size appears as null in the expected text, while the absent height, fps, codec
    // and language vanish along with the false flags.
    VideoChoice audio_only{"Audio", "m4a",        std::nullopt, true, std::nullopt, std::nullopt, 128,
                           false,   std::nullopt, "0-30",       true, false,        std::nullopt};
    a.choices = {best, audio_only};
    a.notice = VideoNotice{"Sign in to see more qualities.", "How", "https://help.example/video"};
    std::string text = write_video_lookup_answer(a);
    EXPECT_EQ(
        text,
        R"({"state":"ready","token":"t","title":"A \"title\"","choices":[)"
        R"({"label":"1080p","ext":"mp4","size":123456789,"audio":true,"height":1080,"fps":60,)"
        R"("original":true,"codec":"avc1","compatible":true,"language":"en"},)"
        R"({"label":"Audio","ext":"m4a","size":null,"audio":true,"kbps":128,"range":"0-30","approx":true}],)"
        R"("notice":{"text":"Sign in to see more qualities.","link":"How","url":"https://help.example/video"}})");
    auto back = read_video_lookup_answer(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, a);
}

// A null list and a negative size are refused, yet an unknown member is skipped whatever its
// value.
TEST(VideoAnswers, ReadingRefusesWrongKinds) {
    EXPECT_FALSE(read_video_lookup_answer(R"({"state":"ready","choices":null})"));
    EXPECT_FALSE(
        read_video_lookup_answer(R"({"state":"ready","choices":[{"label":"x","ext":"y","size":-1}]})"));
    EXPECT_TRUE(read_video_lookup_answer(R"({"state":"ready","unknown":[1,2]})"));
}
