/*
 * Checks how yt-dlp's answer about its chosen formats is found in its output and turned into one
 * fetch plan per stream, or into a refusal with a kind. The reading and planning tests work on
 * literal text. The last test writes small shell scripts that stand in for yt-dlp, and follows a
 * command from the callback that builds it to the parsed JSON or the failure text.
 */
#include "tools/runs/format_info.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "json/reader.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;

// Throws on text that does not parse, so a broken literal ends the test at once instead of passing
// as an empty value.
json::Value parsed(std::string_view text) {
    return json::parse(text).value();
}

TEST(ReadFormatsJson, TheFirstMarkerLineOnly) {
    // The marker has to be followed by a space and a text: the bare "JQVJ" line is passed over,
    // and the first full line gives "a", although a second one follows.
    auto got = read_formats_json("[info] x\nJQVJ\nJQVJ {\"id\":\"a\"}\nJQVJ {\"id\":\"b\"}\n");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got->find("id")->if_string(), "a");
    // A broken first marker line is final: the sound line after it is not tried. "JQVJx" is not
    // the marker, because no space follows it, and empty output fails with the same words.
    for (std::string_view bad : {"JQVJ {broken\nJQVJ {\"id\":\"b\"}\n", "nothing\n", "", "JQVJx {}\n"}) {
        auto failed = read_formats_json(bad);
        ASSERT_FALSE(failed) << bad;
        EXPECT_EQ(formats_failure_text(failed.error()), "yt-dlp gave no choice of formats");
    }
    // Invalid UTF-8 is read as replacement characters, not refused.
    auto lossy = read_formats_json("JQVJ {\"t\":\"\xFF\"}\n");
    ASSERT_TRUE(lossy);
    // These three bytes are U+FFFD in UTF-8, so the one bad byte is replaced and the text around
    // it stays readable.
    EXPECT_EQ(*lossy->find("t")->if_string(), "\xEF\xBF\xBD");
}

TEST(IsLiveInfo, LiveAndUpcomingCount) {
    // Either field is enough, so a false is_live does not outweigh a live_status of "is_live".
    // Only a real boolean counts, which is why the string "true" does not, and a value that is no
    // object is simply not live.
    EXPECT_TRUE(is_live_info(parsed(R"({"is_live":true})")));
    EXPECT_TRUE(is_live_info(parsed(R"({"is_live":false,"live_status":"is_live"})")));
    EXPECT_TRUE(is_live_info(parsed(R"({"live_status":"is_upcoming"})")));
    EXPECT_FALSE(is_live_info(parsed(R"({"live_status":"was_live"})")));
    EXPECT_FALSE(is_live_info(parsed(R"({"is_live":"true"})")));
    EXPECT_FALSE(is_live_info(parsed(R"([true])")));
}

TEST(RunStreamPlans, OnePlanPerChosenFormatOrARefusal) {
    const std::string f137 =
        R"({"format_id":"137","ext":"mp4","protocol":"https","url":"https://v.example/137"})";
    const std::string f140 =
        R"({"format_id":"140","ext":"m4a","protocol":"https","url":"https://v.example/140"})";
    // The plans keep the order of requested_formats, here 137 and then 140, while the output path
    // comes from the root's filename.
    auto two = run_stream_plans(
        parsed(R"({"filename":"/d/clip.mp4","ext":"mp4","requested_formats":[)" + f137 + "," + f140 + "]}"));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->output, fs::path("/d/clip.mp4"));
    ASSERT_EQ(two->plans.size(), 2u);
    EXPECT_EQ(two->plans[0].format_id, "137");
    EXPECT_EQ(two->plans[1].address, "https://v.example/140");

    // An empty requested_formats list counts as none: the root object itself is then the only
    // format.
    auto single = run_stream_plans(parsed(
        R"({"filename":"/d/a.mp4","format_id":"18","ext":"mp4","protocol":"https","url":"https://v.example/18","requested_formats":[]})"));
    ASSERT_TRUE(single);
    ASSERT_EQ(single->plans.size(), 1u);
    EXPECT_EQ(single->plans[0].format_id, "18");

    struct Case {
        std::string json;
        FetchRefusal::Kind kind;
    };
    // A live video is refused although it has an address. Without a filename the answer is
    // NoAddress, even though the format has a url. One protected format refuses the whole
    // download, since the other stream alone would be incomplete.
    const Case cases[] = {
        {R"({"filename":"/d/a.mp4","is_live":true,"url":"https://v.example/1"})", FetchRefusal::Kind::Live},
        {R"({"requested_formats":[)" + f137 + "]}", FetchRefusal::Kind::NoAddress},
        {R"({"filename":"/d/a.mp4","requested_formats":[)" + f137 +
             R"(,{"format_id":"9","has_drm":true,"url":"https://v.example/9"}]})",
         FetchRefusal::Kind::Protected},
    };
    for (const Case& c : cases) {
        auto refused = run_stream_plans(parsed(c.json));
        ASSERT_FALSE(refused) << c.json;
        EXPECT_EQ(refused.error().kind, c.kind) << c.json;
    }
    EXPECT_TRUE(format_source_plan(parsed(f137)));
    EXPECT_FALSE(format_source_plan(parsed(R"({"format_id":"1"})")));
}

TEST(YtdlpFormatsJson, RunsTheCommandWithThePrintTemplate) {
    testing::TempDir dir("formats");
    const fs::path args_file = dir.path() / "args";
    const fs::path fake = dir.path() / "yt-dlp";
    // The script writes each argument on a line of its own into the args file, then prints an
    // ordinary line before the marker line, so the reader has to skip it.
    std::ofstream(fake) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" << args_file.string()
                        << "'; done\necho '[info] reading'\necho 'JQVJ {\"filename\":\"/d/x.mp4\"}'\n";
    fs::permissions(fake, fs::perms::owner_all);
    // The callback receives the arguments already completed with the print template and may add
    // its own after them. It holds fake by reference, so it must not outlive this test.
    FormatsCommand make =
        [&](const std::vector<std::string>& args) -> std::expected<HelperCommand, ProcError> {
        HelperCommand command = helper_command(fake);
        command.args = args;
        command.args.push_back("--load-info-json");
        command.args.push_back("/d/info.json");
        return command;
    };
    auto got = ytdlp_formats_json(make, {"-f", "bv*+ba"});
    ASSERT_TRUE(got) << formats_failure_text(got.error());
    EXPECT_EQ(*got->find("filename")->if_string(), "/d/x.mp4");
    std::ifstream in(args_file);
    std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Shows the whole order: the caller's arguments, the template added by ytdlp_formats_json,
    // then those the callback appended.
    EXPECT_EQ(seen, "-f\nbv*+ba\n-O\nJQVJ %()j\n--load-info-json\n/d/info.json\n");

    // A command that could not be built is reported with its own error, and no program is run.
    FormatsCommand refused = [](const std::vector<std::string>&) -> std::expected<HelperCommand, ProcError> {
        return std::unexpected(ProcError{ProcErrorKind::BadArgument, "yt-dlp", {}});
    };
    EXPECT_EQ(formats_failure_text(ytdlp_formats_json(refused, {}).error()),
              "an argument contains a line break or NUL");
    const fs::path failing = dir.path() / "failing";
    // The "ERROR: " at the start of yt-dlp's line is replaced by the program's own opening words
    // in the failure text.
    std::ofstream(failing) << "#!/bin/sh\necho 'ERROR: [youtube] x: Video unavailable' >&2\nexit 1\n";
    fs::permissions(failing, fs::perms::owner_all);
    FormatsCommand fails =
        [&](const std::vector<std::string>& args) -> std::expected<HelperCommand, ProcError> {
        HelperCommand command = helper_command(failing);
        command.args = args;
        return command;
    };
    EXPECT_EQ(formats_failure_text(ytdlp_formats_json(fails, {}).error()),
              "yt-dlp failed: [youtube] x: Video unavailable");
}

}  // namespace
}  // namespace kzo::tools
