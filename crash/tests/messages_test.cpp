/*
 * Checks the crash messages from both ends: records become compact JSON bodies, bodies travel in
 * frames, and a reader puts the frames together again and applies each body to the monitor's state
 * according to its kind. Most cases are variations of one valid session body, changed in a single
 * place so that a refusal has one cause. Bad input may cost the record it was meant to replace,
 * but must not break the reader.
 */
#include "crash/messages.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

using namespace kzo::crash;

namespace {

// Has to match what session_body writes byte for byte, key order included. Several tests cut the
// text at "renderer" or "window" and close it again, so these two must stay last.
const std::string kSession =
    R"({"version":"1.0.1","commit":"0123abcd","install":"Built from source","os":"Linux",)"
    R"("os_version":"Debian 12","arch":"x86_64","language":"system","dark":false,"pid":42,)"
    R"("exe":"/opt/kzo","started":1700000000,"renderer":"OpenGL","window":false})";

// Puts raw JSON in place of one value, so a string has to bring its own quotes. The key must occur
// in the session text, as the search result is not checked.
std::string session_with(std::string_view key, std::string_view value) {
    std::string text = kSession;
    auto at = text.find("\"" + std::string(key) + "\":");
    // Skips the key, its two quotes and the colon.
    auto start = at + key.size() + 3;
    auto end = text.find_first_of(",}", start);
    // A quoted value may contain a comma or brace, so its end is the closing quote rather than the
    // first separator.
    if (text[start] == '"') end = text.find('"', start + 1) + 1;
    return text.replace(start, end - start, value);
}

TEST(CrashMessages, SessionBodiesReadOrAreRefused) {
    struct Case {
        std::string body;
        bool reads;
    };
    std::string without_renderer = kSession;
    // Cuts from "renderer" to the end, which takes "window" along, and closes the object again.
    // Both keys may be absent, while the cut of "exe" below must be refused.
    without_renderer.erase(without_renderer.find(R"(,"renderer")")) += "}";
    std::string without_exe = kSession;
    without_exe.erase(without_exe.find(R"("exe":"/opt/kzo",)"), 17);
    // Space around the object and unknown keys are accepted; a repeated key or anything else after
    // the object is not. The pid must be a whole number within 32 unsigned bits, so 4294967295
    // reads and 4294967296 does not, while the start time may be negative.
    const Case cases[] = {
        {kSession, true},
        {" \t\r\n" + kSession + "\n ", true},
        {without_renderer, true},
        {without_exe, false},
        {R"({"pid":1,)" + kSession.substr(1), false},  // a key twice
        {kSession + "{}", false},
        {kSession + "x", false},
        {session_with("pid", "-1"), false},
        {session_with("pid", "4294967296"), false},
        {session_with("pid", "1.5"), false},
        {session_with("pid", "4294967295"), true},
        {session_with("started", "-5"), true},
        {session_with("dark", "1"), false},
        {R"({"extra":[1,{"a":2}],)" + kSession.substr(1), true},
        {"", false},
        {"[]", false},
        {"null", false},
    };
    for (const Case& c : cases) {
        auto s = read_session(c.body);
        EXPECT_EQ(s.has_value(), c.reads) << c.body;
    }
    EXPECT_EQ(read_session(without_renderer)->renderer, "");
    EXPECT_EQ(read_session(session_with("started", "-5"))->started, -5);
}

TEST(CrashMessages, RecordsWriteCompactlyInTheirKeyOrderAndReadBack) {
    // The window flag is not given and takes its default, which has to come out as the false at
    // the end of the session text.
    Session s{"1.0.1", "0123abcd", "Built from source", "Linux",    "Debian 12", "x86_64", "system",
              false,   42,         "/opt/kzo",          1700000000, "OpenGL"};
    EXPECT_EQ(session_body(s), kSession);
    EXPECT_EQ(read_session(*session_body(s)), s);

    // The scale is written in the short form 1.1, not with the extra digits the float would show
    // as a double, and must still read back as the same float.
    AppState a{3, 1, 2, {"about", "main"}, 1.1f};
    EXPECT_EQ(app_state_body(a),
              R"({"downloads":3,"running":1,"queues":2,"windows":["about","main"],"scale":1.1})");
    EXPECT_EQ(read_app_state(*app_state_body(a)), a);

    // Covers a missing count, written as null and not left out, and quotes that need escaping
    // within a string.
    Freeze f{77, true, 12, Busy{12000, 300, std::nullopt, 5}, "draw \"list\""};
    EXPECT_EQ(freeze_body(f),
              R"({"ui_thread":77,"main":true,"seconds":12,"busy":{"wall_ms":12000,"cpu_ms":300,)"
              R"("faults":null,"pageins":5},"step":"draw \"list\""})");
    EXPECT_EQ(read_freeze(*freeze_body(f)), f);

    Panic p{"index out of range", "engine/x.cpp:10:4", "main", ""};
    EXPECT_EQ(read_panic(*panic_body(p)), p);
}

TEST(CrashMessages, AWindowProgramsSessionSaysSoAndAnOlderBodyWithoutItIsNone) {
    Session s = *read_session(kSession);
    EXPECT_FALSE(s.window);
    s.window = true;
    EXPECT_TRUE(read_session(*session_body(s))->window);
    std::string without = kSession;
    without.erase(without.find(R"(,"window")")) += "}";
    ASSERT_TRUE(read_session(without));
    EXPECT_FALSE(read_session(without)->window);
}

TEST(CrashMessages, ANonFiniteScaleIsNullAndRefused) {
    // JSON has no form for these values. The body is still produced with null in their place, and
    // the reader then refuses it.
    for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity()}) {
        AppState a{1, 0, 1, {}, bad};
        auto body = app_state_body(a);
        ASSERT_TRUE(body);
        EXPECT_NE(body->find(R"("scale":null)"), std::string::npos);
        EXPECT_FALSE(read_app_state(*body));
    }
    AppState nan_state{1, 0, 1, {}, std::nanf("")};
    EXPECT_FALSE(nan_state == nan_state);  // a NaN state is sent at every refresh
    // 1e300 is a valid JSON number but beyond the range of a float. A whole number such as 2 is
    // fine as a scale.
    EXPECT_FALSE(read_app_state(R"({"downloads":1,"running":0,"queues":1,"windows":[],"scale":1e300})"));
    EXPECT_TRUE(read_app_state(R"({"downloads":1,"running":0,"queues":1,"windows":[],"scale":2})"));
}

// Kind 1 carries the session, 3 a freeze, 4 the news that the program answers again, 5 closing, 6
// the app state and 7 the log lines.
TEST(CrashMessages, EachKindChangesItsPartOfTheState) {
    MonitorState st;
    read_crash_messages(st, 1, kSession);
    ASSERT_TRUE(st.session);
    read_crash_messages(st, 1, "{}");
    EXPECT_FALSE(st.session) << "a refused body drops the record held";

    read_crash_messages(st, 4, "");
    EXPECT_TRUE(st.answered_again);
    // Leaves out "main" and "step", which a freeze may lack. A new freeze also takes back the
    // earlier answer.
    read_crash_messages(st, 3, R"({"ui_thread":1,"seconds":9,"busy":null})");
    ASSERT_TRUE(st.freeze);
    EXPECT_FALSE(st.freeze->main);
    EXPECT_FALSE(st.freeze->busy);
    EXPECT_FALSE(st.answered_again);
    EXPECT_TRUE(st.freeze_seen);

    // Both flags are set to the opposite of what is expected, so the checks see them change. Even
    // an unreadable freeze body counts as a freeze seen, though no details are kept.
    st.answered_again = true;
    st.freeze_seen = false;
    read_crash_messages(st, 3, "not json");
    EXPECT_FALSE(st.freeze);
    EXPECT_TRUE(st.freeze_seen);
    EXPECT_FALSE(st.answered_again);

    read_crash_messages(st, 7, R"(["a","b"])");
    EXPECT_EQ(st.log_lines, (std::vector<std::string>{"a", "b"}));
    // One entry that is not a string spoils the whole list, and the lines held before are dropped
    // as well.
    read_crash_messages(st, 7, R"(["a",1])");
    EXPECT_TRUE(st.log_lines.empty());
    // Fills the list again, so that the empty one after it has something to clear.
    read_crash_messages(st, 7, R"(["a"])");
    read_crash_messages(st, 7, "[]");
    EXPECT_TRUE(st.log_lines.empty());

    // The kind alone is the message here; its body is not needed.
    read_crash_messages(st, 5, "garbage");
    EXPECT_TRUE(st.closing);

    read_crash_messages(st, 6, R"({"downloads":1,"running":0,"queues":1,"windows":[],"scale":null})");
    EXPECT_FALSE(st.app_state);

    MonitorState before;
    before.session = read_session(kSession);
    MonitorState after = before;
    // The body is a valid session, so a kind wrongly taken for kind 1 would not be caught by a
    // refusal; the other fields must stay unset too.
    for (std::uint32_t kind : {0u, 8u, kPingKind, kDumpRequestKind})
        read_crash_messages(after, kind, kSession);
    EXPECT_EQ(after.session, before.session);
    EXPECT_FALSE(after.panic || after.freeze || after.app_state || after.closing);
}

// Each line has 200 characters and 120 of them fit, 24,000 in all. The newest are kept in their
// old order, so the first one sent is number 30.
TEST(CrashMessages, TheLastLogLinesFitTheirBudget) {
    std::vector<std::string> lines;
    for (int i = 0; i < 150; ++i) lines.push_back(std::string(199, 'a') + static_cast<char>('0' + i % 10));
    auto kept = last_log_lines_to_send(lines);
    ASSERT_EQ(kept.size(), 120u);
    EXPECT_EQ(kept.front(), lines[30]);
    EXPECT_EQ(kept.back(), lines[149]);

    // The newest line is too long by itself. The choice stops there instead of skipping it, so the
    // short older line is not sent either.
    std::vector<std::string> huge{"old", std::string(30'000, 'x')};
    EXPECT_TRUE(last_log_lines_to_send(huge).empty());
    EXPECT_TRUE(last_log_lines_to_send({}).empty());
}

TEST(CrashMessages, FramesSplitAnywhereReassemble) {
    std::string stream = encode_frame(1, kSession) + encode_frame(kPingKind, "") + encode_frame(7, "[]");
    // Steps of 1 and 3 split the 8-byte headers, 8 feeds a header's length at a time, and 1000
    // hands over the whole stream at once. Frames are drained after each feed, as one feed can
    // complete several.
    for (std::size_t step : {1u, 3u, 8u, 1000u}) {
        FrameReader reader;
        std::vector<Frame> got;
        for (std::size_t i = 0; i < stream.size(); i += step) {
            reader.feed(std::string_view(stream).substr(i, step));
            Frame f;
            while (reader.next(f) == FrameReader::Status::Ready) got.push_back(f);
        }
        ASSERT_EQ(got.size(), 3u) << step;
        EXPECT_EQ(got[0].kind, 1u);
        EXPECT_EQ(got[0].body, kSession);
        EXPECT_EQ(got[1].kind, kPingKind);
        EXPECT_EQ(got[2].body, "[]");
    }
}

TEST(CrashMessages, AnOversizedFrameEndsTheConnection) {
    FrameReader reader;
    std::string header = encode_frame(1, "").substr(0, 4);
    // The length follows the 4-byte kind, lowest byte first: 01 00 10 00 is 0x100001, or
    // 1,048,577. The explicit count of 4 keeps the zero bytes, at which a plain literal would end.
    header += std::string("\x01\x00\x10\x00", 4);  // 1 MiB + 1
    reader.feed(header);
    Frame f;
    // Refused from the header alone; the reader does not wait for a body of that size.
    EXPECT_EQ(reader.next(f), FrameReader::Status::TooLarge);

    FrameReader exact;
    // A body of exactly the largest size is still allowed.
    exact.feed(encode_frame(7, std::string(kMaxFrameBody, ' ')));
    EXPECT_EQ(exact.next(f), FrameReader::Status::Ready);
}

TEST(CrashMessages, RandomBytesNeverBreakTheReader) {
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 rng(36);
    std::string seed = encode_frame(1, kSession) + encode_frame(6, R"({"downloads":1})");
    for (int round = 0; round < 2000; ++round) {
        // Each round flips up to four single bits in two valid frames, which may hit kind, length
        // or JSON. No result is checked: the test passes if every round ends without a crash.
        std::string bytes = seed;
        for (int flips = 0; flips < 4; ++flips)
            bytes[rng() % bytes.size()] ^= static_cast<char>(1 << (rng() % 8));
        FrameReader reader;
        reader.feed(bytes);
        MonitorState st;
        Frame f;
        while (reader.next(f) == FrameReader::Status::Ready) read_crash_messages(st, f.kind, f.body);
    }
    SUCCEED();
}

}  // namespace
