/*
 * Checks how marked output lines become download progress: marker_line splits a line into a kind
 * letter and its rest, and apply_progress_line reads the rest of a 'P' line into a tally and a
 * visible state. Both objects carry over from call to call, so the order of the lines within a
 * test matters. The fields are bytes done, total, estimated total, speed and stream, with "NA" for
 * an unknown one.
 */
#include "tools/runs/marker_lines.hpp"

#include <gtest/gtest.h>

#include <random>

namespace kzo::tools {
namespace {

TEST(MarkerLine, RecognisesTheFiveMarkersOnly) {
    struct Case {
        std::string line;
        char kind;
        std::string rest;
    };
    // The line ending is cut, but only one space after the marker is: the 'M' case keeps its
    // second space. That space is required, even when the rest is empty.
    const Case cases[] = {
        {"JQVF /videos/Clip.mp4\r\n", 'F', "/videos/Clip.mp4"},
        {"JQVQ ", 'Q', ""},
        {"JQVP 1 2 NA 3 137", 'P', "1 2 NA 3 137"},
        {"JQVC [\"/v/a - 01.mp4\"]", 'C', "[\"/v/a - 01.mp4\"]"},
        {"JQVM  /v/x.temp.mp4", 'M', " /v/x.temp.mp4"},
    };
    for (const Case& c : cases) {
        auto m = marker_line(c.line);
        ASSERT_TRUE(m.has_value()) << c.line;
        EXPECT_EQ(m->kind, c.kind);
        EXPECT_EQ(m->rest, c.rest);
    }
    for (std::string_view other :
         {"JQVF", "JQVX rest", "jqvf /x", " JQVF /x", "JQVF\t/x", "[download] 5%", ""})
        EXPECT_FALSE(marker_line(other).has_value()) << other;
    // The byte FF can't occur in UTF-8, so it is replaced by U+FFFD, the three bytes EF BF BD, and
    // the line still counts.
    auto broken = marker_line("JQVF /v/\xff.mp4");
    ASSERT_TRUE(broken.has_value());
    EXPECT_EQ(broken->rest, "/v/\xEF\xBF\xBD.mp4");
}

TEST(ApplyProgressLine, TwoStreamsOneAfterTheOther) {
    ProgressTally tally;
    tally.requested = "137+140 1920x1080";
    VideoProgress state;
    apply_progress_line("500 1000 NA 100 137", tally, state);
    EXPECT_EQ(state.bytes_done, 500u);
    EXPECT_EQ(state.total, 1000u);
    EXPECT_EQ(state.speed, 100);
    apply_progress_line("400 1000 NA 100 137", tally, state);  // a stream's count never goes back
    EXPECT_EQ(state.bytes_done, 500u);
    // An unknown speed is shown as 0 rather than left at the last value.
    apply_progress_line("1000 1000 NA NA 137", tally, state);
    EXPECT_EQ(state.speed, 0);
    // The new stream name ends the first stream at 1000 bytes, which is added to both numbers:
    // 1000 + 100 done of 1000 + 200.
    apply_progress_line("100 200 NA 50 140", tally, state);
    EXPECT_EQ(tally.streams_begun, 2u);
    EXPECT_EQ(state.bytes_done, 1100u);
    EXPECT_EQ(state.total, 1200u);
}

TEST(ApplyProgressLine, AnExpectedSizeKeepsTheFractionFromGoingBack) {
    ProgressTally tally;
    tally.requested = "137+140 1920x1080";
    tally.expected_known = true;
    // The expected size takes the place of the line's own total, so the first stream ends at 1000
    // of 2000, a fraction of 0.5, and the second must not start below that.
    tally.expected_size = 2000;
    VideoProgress state;
    apply_progress_line("500 1000 NA 100 137", tally, state);
    EXPECT_EQ(state.total, 2000u);
    apply_progress_line("1000 1000 NA 100 137", tally, state);
    double before = static_cast<double>(state.bytes_done) / static_cast<double>(*state.total);
    apply_progress_line("10 100 NA 100 140", tally, state);
    double after = static_cast<double>(state.bytes_done) / static_cast<double>(*state.total);
    // The small allowance lets equal fractions pass despite rounding.
    EXPECT_GE(after + 1e-9, before);
}

TEST(ApplyProgressLine, FewPiecesAndUsedUpEstimates) {
    ProgressTally tally;
    VideoProgress state;
    apply_progress_line("123", tally, state);
    EXPECT_EQ(state.bytes_done, 123u);
    EXPECT_FALSE(state.total.has_value());
    // Without an exact total, the estimate in the third field is used.
    apply_progress_line("200 NA 1000 5", tally, state);
    EXPECT_EQ(state.total, 1000u);
    // The estimate is used up: the total follows the best fraction shown so far.
    apply_progress_line("1500 NA 1000 5", tally, state);
    // The best fraction before this line was 200 of 1000, so 1500 bytes done must not show as
    // complete.
    EXPECT_GT(*state.total, 1500u);
    // A count that drops means the next stream began: what was done stays counted.
    apply_progress_line("-5 NA NA NA NA", tally, state);
    EXPECT_EQ(state.bytes_done, 1500u);
    EXPECT_EQ(tally.finished_bytes, 1500u);
}

// Whatever bytes arrive, the readers neither crash nor hang.
TEST(MarkerLineFuzz, RandomLinesAreReadSafely) {
    // The fixed seed gives the same lines on each run, so a failure can be repeated.
    std::mt19937 random(7);
    const std::string alphabet = "JQVPFCQM 0123456789.-+eNAna\t\r\n\xff\x80/";
    for (int i = 0; i < 20000; ++i) {
        // Half the lines get the marker up front, since random text would seldom get past
        // marker_line.
        std::string line = i % 2 ? "JQVP " : "";
        std::size_t length = random() % 60;
        for (std::size_t k = 0; k < length; ++k) line += alphabet[random() % alphabet.size()];
        ProgressTally tally;
        if (i % 3 == 0) tally.requested = "1+2 x";
        VideoProgress state;
        if (auto m = marker_line(line); m && m->kind == 'P') apply_progress_line(m->rest, tally, state);
        // The raw line is applied too, on top of whatever the marked one left in the tally.
        apply_progress_line(line, tally, state);
    }
}

}  // namespace
}  // namespace kzo::tools
