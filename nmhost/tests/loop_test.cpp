/*
 * Feeds the host's message loop whole inputs from files and checks the framed answers it writes
 * back, with a Recorder behind the links where the program would be. The first tests cover frame
 * lengths and bodies that do or do not parse; the next follow the extension-seen file across
 * several runs, and a seeded fuzz test mixes damaged bodies with cut input. The remaining tests
 * call the caller check, the answer writer and the host log directly. Each run_loop call starts
 * the loop anew, so a test about repeated greetings passes the same data folder to every run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>

#include "ipc/browser_integration.hpp"
#include "nmhost/answer.hpp"
#include "nmhost/entry.hpp"
#include "nmhost/host_log.hpp"
#include "nmhost/loop.hpp"
#include "nmhost/message.hpp"
#include "nmhost/tests/loop_fixture.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::nmhost {
namespace {

using testing::frame;
using testing::length_only;

// The links keep a pointer to the recorder, so it must outlive the returned parts and must not
// move. data_folder is left as it is; tests that look at the extension-seen file set it
// themselves.
LoopParts parts_with(testing::Recorder& recorder) {
    LoopParts parts;
    parts.settings = default_capture_rules;
    parts.links = recorder.links();
    return parts;
}

constexpr std::string_view kTooLarge =
    R"({"ok":false,"error":"a message of 1048577 bytes","why":"too-large"})";

TEST(Framing, FramesAtTheLimitsAndCutInputs) {
    // The closing brace is left off so that padding can go inside the object. These 13 bytes,
    // 1048562 spaces and a brace make exactly 1048576 bytes of valid JSON. The extra space in
    // over_limit comes after the brace, so that body is refused for its length alone.
    const std::string hello = R"({"hello":true)";
    std::string at_limit = hello + std::string(1024 * 1024 - hello.size() - 1, ' ') + "}";
    std::string over_limit = at_limit + " ";
    struct Case {
        std::string name;
        std::string input;
        bool succeeds;
        std::vector<std::string> answers;  // prefixes of each answer
    };
    // Cut input ends in two ways. Stopping inside the length, or after an oversized length, is a
    // normal end; stopping inside a body of permitted size, with 4 bytes of an announced 10, is an
    // error and gets no answer. The greeting behind the oversized frame is answered only if the
    // loop passes over all 1048577 bytes first, since otherwise it would take padding for the next
    // length.
    std::vector<Case> cases = {
        {"empty input", "", true, {}},
        {"cut inside the length", "\x05\x00", true, {}},
        {"zero length",
         length_only(0),
         true,
         {R"({"ok":false,"error":"EOF while parsing a value at line 1 column 0","why":"refused"})"}},
        {"exactly 1 MiB", frame(at_limit), true, {R"({"ok":true,"version":"1.0.1")"}},
        {"1 MiB + 1, then a greeting",
         frame(over_limit) + frame(hello + "}"),
         true,
         {std::string(kTooLarge), R"({"ok":true,"version":"1.0.1")"}},
        {"4 GiB - 1 announced, input ends",
         length_only(0xffffffffu) + "abc",
         true,
         {R"({"ok":false,"error":"a message of 4294967295 bytes","why":"too-large"})"}},
        {"cut inside the body", length_only(10) + "{\"he", false, {}},
        {"two messages in order",
         frame("{\"hello\":true}") + frame("{\"declined\":{\"why\":\"site\"}}"),
         true,
         {R"({"ok":true,"version")", R"({"ok":true})"}},
    };
    for (const Case& c : cases) {
        testing::Recorder recorder;
        auto run = testing::run_loop(c.input, parts_with(recorder));
        EXPECT_EQ(run.result.has_value(), c.succeeds) << c.name;
        if (!c.succeeds) {
            EXPECT_EQ(run.result.error(), "failed to fill whole buffer") << c.name;
        }
        ASSERT_EQ(run.answers.size(), c.answers.size()) << c.name;
        for (std::size_t i = 0; i < c.answers.size(); ++i)
            EXPECT_TRUE(run.answers[i].starts_with(c.answers[i]))
                << c.name << ": " << run.answers[i].substr(0, 200);
    }
}

TEST(Framing, BodiesThatDoNotReadAreRefusedAndTheLoopGoesOn) {
    // The two texts lie on either side of the nesting limit: deep opens 129 arrays and is refused,
    // while fine_depth opens one object and 127 arrays, 128 levels, and reads.
    std::string deep = std::string(129, '[') + std::string(129, ']');
    std::string fine_depth = "{\"x\":" + std::string(127, '[') + std::string(127, ']') + ",\"hello\":true}";
    struct Case {
        std::string body;
        std::string error_start;  // empty: read
    };
    // Errors are compared with the answer as written, so quotes inside them appear escaped. Values
    // under unknown keys are still parsed: 1e400 below other is refused, while 1.5 at a similar
    // place is not. A bare array can be read as a message, a bare string cannot.
    std::vector<Case> cases = {
        {"\xff\xfe{}", "expected value"},
        {"{\"url\":\"\xc3\x28\"}", "invalid unicode"},
        {deep, "recursion limit exceeded"},
        {fine_depth, ""},
        {R"({"hello":true,"hello":false})", "duplicate field `hello`"},
        {R"({"referrer":null,"referrer":"x"})", "duplicate field `referrer`"},
        {R"({"size":1.0})", "invalid type: floating point `1.0`, expected u64"},
        {R"({"size":-1})", "invalid value: integer `-1`, expected u64"},
        {R"({"part":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        {R"({"url":null})", "invalid type: null, expected a string"},
        {R"({"links":["a",null]})", "invalid type: null"},
        {R"({"fetchedWith":null})", "invalid type: null, expected struct FetchedWith"},
        {R"("hello")", R"(invalid type: string \"hello\", expected struct Message)"},
        {R"({"hello":true} x)", "trailing characters"},
        {R"({"hello":true,})", "trailing comma"},
        {"\xef\xbb\xbf{}", "expected value"},
        {"{} \r\n\t", ""},
        {"[false,true]", ""},
        {R"({"Hello":true,"referer":"x","other":{"a":[null,1e400]}})", "number out of range"},
        {R"({"other":{"a":[null,1.5,{"b":[]}]},"hello":true})", ""},
    };
    for (const Case& c : cases) {
        testing::Recorder recorder;
        // The greeting sent after each body shows that a refusal costs one answer and nothing
        // else: the loop must still stand at a frame boundary to answer it.
        auto run = testing::run_loop(frame(c.body) + frame("{\"hello\":true}"), parts_with(recorder));
        ASSERT_TRUE(run.result) << c.body;
        ASSERT_EQ(run.answers.size(), 2u) << c.body;
        if (c.error_start.empty()) {
            EXPECT_FALSE(run.answers[0].find("\"why\":\"refused\"") != std::string::npos &&
                         run.answers[0].find("EOF") != std::string::npos)
                << run.answers[0];
            auto read = read_message(c.body);
            EXPECT_TRUE(read) << c.body << ": " << (read ? "" : read.error());
        } else {
            EXPECT_TRUE(run.answers[0].starts_with(R"({"ok":false,"error":")" + c.error_start))
                << c.body << " -> " << run.answers[0];
            EXPECT_TRUE(run.answers[0].ends_with(R"(","why":"refused"})")) << run.answers[0];
            EXPECT_NE(run.answers[0].find(" at line "), std::string::npos) << run.answers[0];
        }
        EXPECT_TRUE(run.answers[1].starts_with(R"({"ok":true,"version":"1.0.1")")) << c.body;
    }
}

TEST(Framing, ExtensionSeenKeepsOneLinePerBrowser) {
    kzo::testing::TempDir data("nmhost-seen");
    testing::Recorder recorder;
    LoopParts parts = parts_with(recorder);
    parts.data_folder = [&] { return std::optional<std::filesystem::path>(data.path()); };
    const std::string chrome = "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36";
    // A failed ASSERT_TRUE leaves this lambda, not the test. Neither argument is escaped, so both
    // must be free of quotes and backslashes.
    auto say = [&](std::string_view ua, std::string_view version) {
        std::string body =
            R"({"hello":true,"userAgent":")" + std::string(ua) + R"(","v":")" + std::string(version) + "\"}";
        ASSERT_TRUE(testing::run_loop(frame(body), parts).result);
    };
    auto seen = [&] { return platform::read_file(data.path() / "extension-seen").value_or("<none>"); };
    say(chrome, "1.0");
    EXPECT_EQ(seen(), "Google Chrome\t1.0\n");
    // Equal content would not reveal a rewrite with the same text, but the write time does: a
    // repeated browser and version must leave the file alone.
    auto before = std::filesystem::last_write_time(data.path() / "extension-seen");
    say(chrome, "1.0");
    EXPECT_EQ(std::filesystem::last_write_time(data.path() / "extension-seen"), before);
    say(chrome, "1.1");
    EXPECT_EQ(seen(), "Google Chrome\t1.1\n");
    say("Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0", "1.1");
    EXPECT_EQ(seen(), "Google Chrome\t1.1\nMozilla Firefox\t1.1\n");
}

TEST(Framing, ABrowserWithNoNameIsStillSeen) {
    kzo::testing::TempDir data("nmhost-seen-unnamed");
    testing::Recorder recorder;
    LoopParts parts = parts_with(recorder);
    parts.data_folder = [&] { return std::optional<std::filesystem::path>(data.path()); };
    const std::filesystem::path file = data.path() / "extension-seen";
    // The program offers to set the extension up for as long as the file is missing.
    ASSERT_TRUE(testing::run_loop(frame(R"({"hello":true})"), parts).result);
    ASSERT_TRUE(ipc::extension_seen_in(data.path()));
    auto before = std::filesystem::last_write_time(file);
    ASSERT_TRUE(testing::run_loop(frame(R"({"hello":true})"), parts).result);
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
    ASSERT_TRUE(
        testing::run_loop(frame(R"({"hello":true,"userAgent":"SomeBrowser/3","v":"1.0"})"), parts).result);
    // An unrecognised user agent gives an empty name, so the line is just a tab and the version.
    // It is the whole file: unnamed browsers share one line, and the version replaced what the
    // earlier greetings left there.
    EXPECT_EQ(platform::read_file(file).value_or("<none>"), "\t1.0\n");
    before = std::filesystem::last_write_time(file);
    ASSERT_TRUE(testing::run_loop(frame(R"({"hello":true,"brands":["Unknown"],"v":"1.0"})"), parts).result);
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
}

TEST(Framing, AVersionWithALineBreakWritesOneLine) {
    kzo::testing::TempDir data("nmhost-seen-break");
    testing::Recorder recorder;
    LoopParts parts = parts_with(recorder);
    parts.data_folder = [&] { return std::optional<std::filesystem::path>(data.path()); };
    // The second line would say that another browser has the extension.
    const std::string body = R"({"hello":true,"userAgent":"Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0",)"
                             R"("v":"2.0\nMozilla Firefox\t9.9\r"})";
    ASSERT_TRUE(testing::run_loop(frame(body), parts).result);
    // Reading the JSON turns the escapes into a real line feed, tab and carriage return, and each
    // of them ends up as a space in the file. The text after 2.0 therefore stays in Chrome's
    // version field, with a last space from the carriage return.
    EXPECT_EQ(platform::read_file(data.path() / "extension-seen").value_or("<none>"),
              "Google Chrome\t2.0 Mozilla Firefox 9.9 \n");
    EXPECT_EQ(ipc::read_extension_seen_in(data.path()).size(), 1u);
}

TEST(Framing, RecentRequestsReadNoSettings) {
    testing::Recorder recorder;
    recorder.query_answer = "{}";
    LoopParts parts = parts_with(recorder);
    int reads = 0;
    // Counts how often the settings are fetched. Both messages go through one run and the total
    // must be 1, so a fetch for the recent list on top of the greeting's would make it 2.
    parts.settings = [&] {
        ++reads;
        return default_capture_rules();
    };
    auto run = testing::run_loop(frame(R"({"recent":{"filter":"all"}})") + frame(R"({"hello":true})"), parts);
    ASSERT_TRUE(run.result);
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(run.answers.size(), 2u);
    EXPECT_EQ(run.answers[0],
              R"({"ok":true,"recent":{"downloads":[],"counts":{"all":0,"running":0,"done":0,"failed":0},)"
              R"("running":0,"speed":0,"icons":{},"share":false}})");
}

// Random frames, cut and whole, against the loop: it answers every whole frame and never dies.
TEST(Framing, FuzzedInputGetsOneAnswerPerWholeFrame) {
    // With a fixed seed the generator yields the same sequence each time, so the number of a
    // failing round is enough to get its input again.
    std::mt19937_64 random(20261228);
    const std::vector<std::string> seeds = {R"({"hello":true})",
                                            R"({"url":"https://example.test/a.zip","size":5})",
                                            R"({"links":["https://a.test/"]})",
                                            R"({"recent":{"filter":"done","have":["1"]}})",
                                            R"({"downloadAct":{"act":"open","id":3}})",
                                            R"({"videoLookup":{"page":"https://v.test/"}})",
                                            R"({"declined":{"why":"small","site":"s","name":"n"}})",
                                            R"([true,false,"1",""])"};
    for (int round = 0; round < 300; ++round) {
        std::string input;
        std::size_t whole = 0;
        int count = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < count; ++i) {
            std::string body = seeds[random() % seeds.size()];
            // Up to three bytes are overwritten, and about one body in five is then shortened,
            // possibly to nothing. frame measures the body after both steps, so the JSON may be
            // broken while the frame stays whole and is owed an answer.
            int flips = static_cast<int>(random() % 4);
            for (int f = 0; f < flips && !body.empty(); ++f)
                body[random() % body.size()] = static_cast<char>(random() & 0xff);
            if (random() % 5 == 0) body = body.substr(0, random() % (body.size() + 1));
            input += frame(body);
            ++whole;
        }
        bool cut = random() % 3 == 0;
        // The tail announces 50 bytes and brings 5. The run must then end in an error, with the
        // answers to the whole frames before it already written.
        if (cut) input += length_only(50) + "{\"hel";
        testing::Recorder recorder;
        recorder.query_answer = std::string(seeds[random() % seeds.size()]);
        auto run = testing::run_loop(input, parts_with(recorder));
        EXPECT_EQ(run.result.has_value(), !cut) << round;
        ASSERT_EQ(run.answers.size(), whole) << round;
        for (const std::string& answer : run.answers) EXPECT_TRUE(answer.starts_with("{\"ok\":")) << answer;
    }
}

TEST(CallerCheck, OnlyTheExtensionStartsTheLoop) {
    const std::string origin = "chrome-extension://kjbmfhagjcmejpclhfpobdpmkclphamp/";
    const std::string addon = "browser-host@kivodownloadmanager.com";
    struct Case {
        std::vector<std::string> args;
        bool allowed;
    };
    // The origin has to match to the last character: a missing slash, capitals or a trailing space
    // get it refused. The add-on id is accepted as the second argument, behind a manifest path,
    // but not alone.
    std::vector<Case> cases = {
        {{origin}, true},
        {{origin, "--parent-window=0"}, true},
        {{"/usr/lib/mozilla/manifest.json", addon}, true},
        {{origin.substr(0, origin.size() - 1)}, false},
        {{"chrome-extension://KJBMFHAGJCMEJPCLHFPOBDPMKCLPHAMP/"}, false},
        {{origin + " "}, false},
        {{addon}, false},
        {{}, false},
        {{"--safari"}, false},
        {{"--all-users", "--register"}, false},
        {{"chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(caller_allowed(c.args), c.allowed) << (c.args.empty() ? "" : c.args[0]);
        EntryResult chosen = choose_mode(c.args);
        if (c.args.size() == 2 && c.args[1] == "--register") continue;
        EXPECT_EQ(chosen.serve, c.allowed);
        if (!c.allowed) {
            EXPECT_EQ(chosen.status, 1);
            EXPECT_TRUE(chosen.err.starts_with("kivodownloadmanager-nmhost: refusing caller ["))
                << chosen.err;
        }
    }
    EXPECT_EQ(refused_caller_text({}), "refusing caller []: not the Kivo Download Manager extension");
    EXPECT_EQ(refused_caller_text({"a\"b", "c\\"}),
              R"(refusing caller ["a\"b", "c\\"]: not the Kivo Download Manager extension)");
}

TEST(CallerCheck, TheTestExtensionCountsOnlyInATestRun) {
    // Thirty-two letters from a to p, the form of a Chromium extension id. Naming it is not enough
    // without KZO_OFFSCREEN, and a value of another form is refused even with it. Both variables
    // belong to the whole process, so they are removed at the end for the tests that follow.
    const std::string id = "abcdefghijklmnopabcdefghijklmnop";
    ::setenv("KZO_TEST_EXTENSION_ID", id.c_str(), 1);
    ::unsetenv("KZO_OFFSCREEN");
    EXPECT_FALSE(caller_allowed({"chrome-extension://" + id + "/"}));
    ::setenv("KZO_OFFSCREEN", "1", 1);
    EXPECT_TRUE(caller_allowed({"chrome-extension://" + id + "/"}));
    ::setenv("KZO_TEST_EXTENSION_ID", "not-an-id", 1);
    EXPECT_FALSE(caller_allowed({"chrome-extension://not-an-id/"}));
    ::unsetenv("KZO_TEST_EXTENSION_ID");
    ::unsetenv("KZO_OFFSCREEN");
}

TEST(Answers, WrittenCompactInTheirOrder) {
    HostAnswer a;
    a.ok = true;
    EXPECT_EQ(write_host_answer(a), R"({"ok":true})");
    // The tab, the quotes and byte 1 need escapes in JSON; the slash and the two UTF-8 bytes of
    // the accented letter pass through unchanged.
    HostAnswer r = refusal("tab\there \"q\" \x01 / \xc3\xa9", "refused");
    EXPECT_EQ(write_host_answer(r),
              "{\"ok\":false,\"error\":\"tab\\there \\\"q\\\" \\u0001 / \xc3\xa9\",\"why\":\"refused\"}");
}

}  // namespace
}  // namespace kzo::nmhost

namespace kzo::nmhost {
namespace {

TEST(HostLog, OneLinePerCallIntoAPrivateFileUntilItIsTooLarge) {
    kzo::testing::TempDir data("nmhost-log");
    write_host_log_in(data.path(), "first");
    write_host_log_in(data.path(), "two\nlines");
    const auto file = data.path() / "logs" / "kzo.log";
    auto text = platform::read_file(file).value_or("");
    // Two calls give three line ends: a break inside the text is kept, and the continuation gets
    // no stamp of its own.
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_EQ(text.find("Z  INFO nmhost kzo_nmhost: first\n"), 26u) << text;
    EXPECT_NE(text.find("kzo_nmhost: two\nlines\n"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Past twice the program's rotation size no program rotates it: the host stops adding.
    std::filesystem::resize_file(file, kHostLogLimit + 1);
    write_host_log_in(data.path(), "dropped");
    EXPECT_EQ(std::filesystem::file_size(file), kHostLogLimit + 1);
    // The literal is split because a c right after \x7f would be read as part of the escape. Of
    // the five characters, the tab and the delete character become spaces, and the limit of 4 cuts
    // off the c.
    EXPECT_EQ(log_text("a\tb\x7f"
                       "c",
                       4),
              "a b ");
}

}  // namespace
}  // namespace kzo::nmhost
