#include "engine/part/resume_state.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/failure/failure_texts.hpp"
#include "engine/part/checksum.hpp"
#include "i18n/io_error_text.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/in_language.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

ResumeState full_state() {
    ResumeState s;
    s.url = "https://example.test/files/movie.mp4?x=1";
    s.final_url = "https://cdn.example.test/m.mp4";
    s.dest = "/home/me/Downloads/movie.mp4";
    s.name_from_server = true;
    s.size = 300;
    s.etag = "W/\"abc\"";
    s.last_modified = "Wed, 21 Oct 2015 07:28:00 GMT";
    s.ranges = true;
    s.segments = {{0, 36, 100}, {100, 300, 300}};
    s.part_length = 300;
    s.checksum = Hash{HashAlgo::Sha256, std::string("\xAB\x01", 2), HashOrigin::User};
    s.server_checksum = Hash{HashAlgo::Md5, std::string("\x0F", 1), HashOrigin::Server};
    s.finished = false;
    s.saved_at = 1700000000;
    return s;
}

constexpr std::string_view kFullJson = R"({
  "version": 1,
  "url": "https://example.test/files/movie.mp4?x=1",
  "final_url": "https://cdn.example.test/m.mp4",
  "dest": "/home/me/Downloads/movie.mp4",
  "name_from_server": true,
  "size": 300,
  "etag": "W/\"abc\"",
  "last_modified": "Wed, 21 Oct 2015 07:28:00 GMT",
  "ranges": true,
  "segments": [
    {
      "start": 0,
      "written": 36,
      "end": 100
    },
    {
      "start": 100,
      "written": 300,
      "end": 300
    }
  ],
  "part_length": 300,
  "checksum": {
    "algo": "Sha256",
    "value": "ab01",
    "origin": "user"
  },
  "server_checksum": {
    "algo": "Md5",
    "value": "0f",
    "origin": "server"
  },
  "finished": false,
  "saved_at": 1700000000
})";

class ResumeStateFile : public ::testing::Test {
  protected:
    std::filesystem::path side(std::string_view name = "movie.mp4.kzo.json") const {
        return dir_.path() / name;
    }
    std::filesystem::path write(std::string_view text, std::string_view name = "movie.mp4.kzo.json") const {
        auto p = side(name);
        EXPECT_TRUE(platform::write_text_file(p, text).has_value());
        return p;
    }
    testing::TempDir dir_;
};

TEST_F(ResumeStateFile, RoundTripIsExactBytes) {
    const ResumeState state = full_state();
    EXPECT_EQ(resume_state_json(state), kFullJson);
    ASSERT_TRUE(save_resume_state(state, side()).has_value());
    auto bytes = platform::read_file(side());
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, kFullJson);
    auto back = deserialize_resume_state(side());
    ASSERT_TRUE(back.has_value()) << fmt_resume_state_error(back.error());
    EXPECT_EQ(*back, state);
    // A second save replaces the first whole.
    ResumeState later = state;
    later.segments = {{0, 300, 300}};
    later.finished = true;
    ASSERT_TRUE(save_resume_state(later, side()).has_value());
    EXPECT_EQ(read_resume_state(side()), later);
}

TEST_F(ResumeStateFile, AbsentValuesAreWrittenAsNull) {
    ResumeState s;
    s.url = "https://example.test/a";
    s.dest = "/tmp/a";
    EXPECT_EQ(resume_state_json(s), R"({
  "version": 1,
  "url": "https://example.test/a",
  "final_url": null,
  "dest": "/tmp/a",
  "name_from_server": false,
  "size": null,
  "etag": null,
  "last_modified": null,
  "ranges": false,
  "segments": [],
  "part_length": null,
  "checksum": null,
  "server_checksum": null,
  "finished": false,
  "saved_at": 0
})");
}

TEST_F(ResumeStateFile, OnlyUrlIsNeededAndDestComesFromTheSideFile) {
    auto p = write(R"({"url": "https://example.test/a"})");
    auto s = deserialize_resume_state(p);
    ASSERT_TRUE(s.has_value()) << fmt_resume_state_error(s.error());
    ResumeState expected;
    expected.url = "https://example.test/a";
    expected.dest = dir_.path() / "movie.mp4";
    EXPECT_EQ(*s, expected);
}

TEST_F(ResumeStateFile, UnknownKeysAndByteOrderMark) {
    std::string text = "\xEF\xBB\xBF";
    text += R"({"future": {"deep": [1, 2]}, "url": "https://example.test/a", "size": 10, "headers": null,
                "segments": [[0, 5, 10]]})";
    auto s = deserialize_resume_state(write(text));
    ASSERT_TRUE(s.has_value()) << fmt_resume_state_error(s.error());
    EXPECT_EQ(s->size, 10u);
    EXPECT_EQ(s->segments, (std::vector<Segment>{{0, 5, 10}}));
}

TEST_F(ResumeStateFile, FailuresNameThePath) {
    struct Case {
        std::string text;
        std::string error;  // after "<path>: "; a prefix when it ends in "..."
    };
    const std::vector<Case> cases = {
        {R"({"version": 2, "url": "https://example.test/a"})", "unsupported version 2"},
        // The version is judged before the rest, which a newer format may have changed.
        {R"({"version": 7, "segments": "another form"})", "unsupported version 7"},
        {R"({"version": 0, "url": "u"})", "unsupported version 0"},
        {R"({"size": 1})", "missing field `url`..."},
        {R"({"url": "u", "size": -1})", "invalid value: integer `-1`, expected u64..."},
        {R"({"url": "u")", "EOF while parsing an object..."},
        {R"(["u"])", "invalid type: sequence, expected struct ResumeState..."},
        {R"({"url": "u", "segments": [[0, 5]]})",
         "invalid length 2, expected struct Segment with 3 elements..."},
        {R"({"url": "u", "segments": [{"start": 0, "written": 50, "end": 100}, {"start": 99, "written": 99, "end": 200}]})",
         "the resume state's parts overlap"},
        {R"({"url": "u", "segments": [[100, 100, 200], [0, 10, 100]]})", "the resume state's parts overlap"},
        {R"({"url": "u", "segments": [[10, 5, 100]]})", "the resume state's parts overlap"},
        {R"({"url": "u", "segments": [[0, 101, 100]]})", "the resume state's parts overlap"},
        {R"({"url": "u", "size": 150, "segments": [[0, 100, 100], [100, 120, 151]]})",
         "the resume state's parts go past the file's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = write(c.text);
        auto s = deserialize_resume_state(p);
        ASSERT_FALSE(s.has_value());
        const std::string want = p.string() + ": " + c.error;
        const std::string got = fmt_resume_state_error(s.error());
        EXPECT_EQ(s.error().side_file, p);
        if (want.ends_with("..."))
            EXPECT_TRUE(got.starts_with(want.substr(0, want.size() - 3))) << got;
        else
            EXPECT_EQ(got, want);
        EXPECT_FALSE(read_resume_state(p).has_value());
    }
}

TEST_F(ResumeStateFile, ValidSegmentsAtTheEdges) {
    // Touching segments, one ending exactly at the size, an empty one, and no size to check against.
    for (std::string_view text :
         {R"({"url": "u", "size": 200, "segments": [[0, 100, 100], [100, 100, 200]]})",
          R"({"url": "u", "size": 0, "segments": [[0, 0, 0]]})",
          R"({"url": "u", "segments": [[0, 5000, 5000]]})"}) {
        auto s = deserialize_resume_state(write(text));
        EXPECT_TRUE(s.has_value()) << text << ": " << fmt_resume_state_error(s.error());
    }
}

TEST_F(ResumeStateFile, MissingFile) {
    auto s = deserialize_resume_state(side("nothing.kzo.json"));
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().fault, ResumeStateFault::Unread);
    ASSERT_TRUE(s.error().io.has_value());
    EXPECT_EQ(s.error().io->kind, platform::IoErrorKind::NotFound);
    EXPECT_EQ(fmt_resume_state_error(s.error()),
              side("nothing.kzo.json").string() + ": " + platform::IoError::from_errno(ENOENT).text);
    EXPECT_FALSE(read_resume_state(side("nothing.kzo.json")).has_value());
}

TEST_F(ResumeStateFile, SaveIntoAMissingFolderFails) {
    auto r = save_resume_state(full_state(), dir_.path() / "no" / "such" / "a.kzo.json");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().text.find("a.kzo.json"), std::string::npos) << r.error().text;
    // The save's own sentence is kept, so a move's notice words it in the language of the moment.
    const std::string german = kzo::testing::worded_in("de", [&] { return i18n::io_error_text(r.error()); });
    EXPECT_NE(german.find("kann nicht gespeichert werden"), std::string::npos) << german;
    EXPECT_EQ(i18n::io_error_text(r.error()), r.error().text);
}

TEST(MergeFinishedSegments, OnlyFinishedNeighboursThatTouch) {
    struct Case {
        std::vector<Segment> in;
        std::vector<Segment> out;
    };
    const std::vector<Case> cases = {
        {{}, {}},
        {{{0, 10, 10}, {10, 20, 20}, {20, 30, 30}}, {{0, 30, 30}}},
        // An unfinished one between finished ones keeps them apart.
        {{{0, 10, 10}, {10, 15, 20}, {20, 30, 30}}, {{0, 10, 10}, {10, 15, 20}, {20, 30, 30}}},
        {{{0, 10, 10}, {10, 20, 20}, {20, 25, 30}}, {{0, 20, 20}, {20, 25, 30}}},
        // Finished but with a gap: nothing in the gap is written.
        {{{0, 10, 10}, {12, 20, 20}}, {{0, 10, 10}, {12, 20, 20}}},
        // Out of order in, sorted out.
        {{{20, 30, 30}, {0, 10, 10}, {10, 20, 20}}, {{0, 30, 30}}},
        {{{40, 45, 50}, {0, 0, 40}}, {{0, 0, 40}, {40, 45, 50}}},
    };
    for (const Case& c : cases) {
        auto segments = c.in;
        merge_finished_segments(segments);
        EXPECT_EQ(segments, c.out);
    }
}

TEST(ResumeSummary, BytesDoneAndResumable) {
    ResumeState s;
    s.segments = {{0, 36, 100}, {100, 300, 300}};
    s.size = 300;
    s.ranges = true;
    EXPECT_EQ(resume_summary(s), (ResumeSummary{236, 300, true}));
    s.ranges = false;
    EXPECT_EQ(resume_summary(s), (ResumeSummary{236, 300, false}));
    s.ranges = true;
    s.size.reset();
    EXPECT_EQ(resume_summary(s), (ResumeSummary{236, std::nullopt, false}));
    EXPECT_EQ(resume_summary(ResumeState{}), (ResumeSummary{0, std::nullopt, false}));
}

}  // namespace
}  // namespace kzo::engine
