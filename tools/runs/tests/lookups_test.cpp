/*
 * Checks how yt-dlp is run to look up a page, how a failed run is tried again, and how its answer
 * is read. Most tests replace the runner of commands with ScriptedRuns, which gives prepared
 * results and records the arguments, so the retries can be counted and compared. The runner and
 * the switch for system certificates are shared by the whole process, and ScriptedRuns puts both
 * back when it goes out of scope. The last tests use a fake yt-dlp on a second thread, and then
 * the installed yt-dlp on media served locally.
 */
#include "tools/runs/lookups.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "json/reader.hpp"
#include "platform/runtime/process.hpp"
#include "testing/eventually.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"
#include "testing/video_clips.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/runs/service_hosts.hpp"
#include "tools/runs/video_settings.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Compares whole arguments, so "--cookies" is not found in "--cookies-from-browser".
bool has(const Args& args, std::string_view a) {
    return std::find(args.begin(), args.end(), a) != args.end();
}

// Stands for a run in which yt-dlp started but reported an error; the retry rules are decided by
// the message.
ProcError failed(std::string message) {
    return ProcError{ProcErrorKind::Failed, "yt-dlp", std::move(message)};
}

// Answers each run from a script of results and records the commands.
class ScriptedRuns {
  public:
    using Answer = std::function<std::expected<HelperOutput, ProcError>(const Args&)>;
    // The runner set here is global and holds this object's address, so the object has to stay
    // where it is, and one at a time may be in use. The tests open a block for each, so that the
    // next starts afresh.
    explicit ScriptedRuns(Answer answer) : answer_(std::move(answer)) {
        set_lookup_runner([this](const HelperCommand& command) {
            // The arguments are recorded before the answer is made, so a run that fails is counted
            // as well.
            runs.push_back(command.args);
            return answer_(command.args);
        });
    }
    // A test may leave the certificate switch on as a result of what it checks. Clearing it here
    // keeps that from adding arguments to the commands of later tests.
    ~ScriptedRuns() {
        set_lookup_runner({});
        use_system_certificates().store(false);
    }
    std::vector<Args> runs;

  private:
    Answer answer_;
};

HelperOutput output(std::string out, std::vector<std::string> err = {}) {
    return HelperOutput{std::move(out), std::move(err), false};
}

TEST(LookupRules, FailureKinds) {
    // Both parts are needed: the marker in capitals and a reason that points to an unknown issuer.
    // An expired certificate would fail against any store of certificates, so it does not count.
    EXPECT_TRUE(
        is_certificate_error("[SSL: CERTIFICATE_VERIFY_FAILED] unable to get local issuer certificate"));
    EXPECT_TRUE(
        is_certificate_error("CERTIFICATE_VERIFY_FAILED: self signed certificate in certificate chain"));
    EXPECT_FALSE(is_certificate_error("CERTIFICATE_VERIFY_FAILED: certificate has expired"));
    EXPECT_FALSE(is_certificate_error("certificate_verify_failed unable to get local issuer certificate"));
    struct Case {
        std::string text;
        bool timeout;
    };
    // The certificate marker rules out a time-out even when the text also says "timed out", so one
    // failure does not set off both cures. Broken connections and a 503 count as time-outs, a 404
    // does not.
    const Case cases[] = {{"Read timed out.", true},
                          {"<urlopen error [Errno 104] Connection reset by peer>", true},
                          {"HTTP Error 503: Service Unavailable", true},
                          {"HTTP Error 404: Not Found", false},
                          {"CERTIFICATE_VERIFY_FAILED ... timed out", false},
                          {"TransportError: oops", true}};
    for (const Case& c : cases) EXPECT_EQ(is_timeout_error(c.text), c.timeout) << c.text;
    struct Refusal {
        std::string text;
        bool retried;
    };
    // The bot check is matched without regard to case, and a 403 for a piece or a playlist counts
    // too. "Private video" and "Join this channel" overrule both, because leaving out the cookies
    // cannot open such a video.
    const Refusal refusals[] = {{"Sign in to confirm you're NOT A BOT", true},
                                {"Private video. Sign in to confirm you're not a bot", false},
                                {"HTTP Error 404", false},
                                {"the piece: the server answered 403", true},
                                {"the playlist: the server answered 403 Forbidden", true},
                                {"Join this channel to get access. The server answered 403", false},
                                {"the piece: the server answered 404 Not Found", false}};
    for (const Refusal& r : refusals) EXPECT_EQ(may_retry_without_cookies(r.text), r.retried) << r.text;
    EXPECT_TRUE(is_format_unavailable("ERROR: Requested format is not available. Use --list-formats"));
}

TEST(LookupRules, CookieArguments) {
    // An option is removed together with its value, and the switch that turns browser cookies off
    // is put at the end.
    EXPECT_EQ(args_without_browser_cookies({"-J", "--cookies-from-browser", "firefox", "https://a/"}),
              (Args{"-J", "https://a/", "--no-cookies-from-browser"}));
    // The last "--cookies" has no value after it and is removed all the same. The switch was
    // already there and is not added twice.
    EXPECT_EQ(args_without_browser_cookies({"--cookies", "/x", "--no-cookies-from-browser", "--cookies"}),
              (Args{"--no-cookies-from-browser"}));
    // The second parameter says whether the settings name a browser. The switch against browser
    // cookies makes the answer false even beside "--cookies"; otherwise a set browser or a cookie
    // file is enough on its own.
    EXPECT_FALSE(args_use_cookies({"--cookies", "f", "--no-cookies-from-browser"}, true));
    EXPECT_TRUE(args_use_cookies({}, true));
    EXPECT_TRUE(args_use_cookies({"--cookies", "f"}, false));
    EXPECT_FALSE(args_use_cookies({"-J"}, false));

    // The browser and its profile are joined with a colon, giving "firefox:work".
    const std::optional<CookiesBrowser> firefox = CookiesBrowser{"firefox", "work"};
    HelperCommand command;
    // Adding the browser's cookies also takes "--no-warnings" out. When the arguments already name
    // a cookie file, nothing is added and nothing removed, as the next command shows.
    ASSERT_TRUE(browser_cookie_args(command, {"-J", "--no-warnings"}, firefox).has_value());
    EXPECT_EQ(command.args, (Args{"-J", "--cookies-from-browser", "firefox:work"}));
    HelperCommand given;
    ASSERT_TRUE(browser_cookie_args(given, {"--cookies", "/f", "--no-warnings"}, firefox).has_value());
    EXPECT_EQ(given.args, (Args{"--cookies", "/f", "--no-warnings"}));
    // An argument with a line break is refused as an error instead of being passed on.
    HelperCommand bad;
    EXPECT_FALSE(browser_cookie_args(bad, {"a\nb"}, firefox).has_value());
}

TEST(LookupRules, RuntimeArgumentsOnlyForYtdlpThatKnowsThem) {
    // The limit is 2025.11.12 itself, and a fourth number after the date does no harm. A version
    // that is not made of numbers, such as "nightly" or "2024.x.1", is taken to be new enough.
    EXPECT_FALSE(ytdlp_takes_runtime_args("2023.03.04"));
    EXPECT_FALSE(ytdlp_takes_runtime_args("2025.11.11"));
    EXPECT_TRUE(ytdlp_takes_runtime_args("2025.11.12"));
    EXPECT_TRUE(ytdlp_takes_runtime_args("2026.01.02.1"));
    EXPECT_TRUE(ytdlp_takes_runtime_args("nightly"));
    EXPECT_TRUE(ytdlp_takes_runtime_args("2024.x.1"));
}

TEST(FixFormatExtensions, PageExtensionsGetTheAddressOrFormatOne) {
    struct Case {
        std::string in;
        std::string ext;  // of formats[0], or of the root when empty
    };
    // The extension in the address goes first, in lower case and without the query:
    // "clip.MP4?sig=1" gives "mp4". When the address ends in a page extension as well, the
    // format's id is searched, so "fmp4" also gives "mp4", and with a vcodec of "none" the result
    // is "m4a". If neither helps, "aspx" stays.
    const Case cases[] = {
        {R"({"formats":[{"ext":"php","url":"https://h/media/clip.MP4?sig=1"}]})", "mp4"},
        {R"({"formats":[{"ext":"PHP","url":"https://h/get.php","format_id":"mp4","vcodec":"none"}]})", "m4a"},
        {R"({"formats":[{"ext":"html","url":"https://h/get.php","format_id":"fmp4"}]})", "mp4"},
        {R"({"formats":[{"ext":"aspx","url":"https://h/x","format_id":"zzz"}]})", "aspx"},
    };
    for (const Case& c : cases) {
        auto fixed = json::parse(fix_format_extensions(c.in));
        ASSERT_TRUE(fixed.has_value()) << c.in;
        const json::Value& f = (*fixed->find("formats")->if_array())[0];
        EXPECT_EQ(*f.find("ext")->if_string(), c.ext) << c.in;
    }
    const std::string untouched = "{ \"ext\" : \"mp4\",\n \"formats\": [ {\"ext\":\"webm\"} ] }";
    // Text with nothing to mend comes back byte for byte, odd spacing included, so it is not
    // written anew. Text that is not JSON is returned as it came.
    EXPECT_EQ(fix_format_extensions(untouched), untouched);
    EXPECT_EQ(fix_format_extensions("not json {"), "not json {");
    // The root object is treated like a format, since a single video may carry its extension and
    // address there.
    auto root = json::parse(fix_format_extensions(R"({"ext":"php","url":"https://h/v/a.webm"})"));
    EXPECT_EQ(*root->find("ext")->if_string(), "webm");
}

TEST(LookupCommand, ArgumentsInTheirOrderWithTheAddressLast) {
    auto command =
        lookup_command("/usr/bin/yt-dlp", {"-J", "--flat-playlist"}, "https://example.com/v", RunSettings{});
    ASSERT_TRUE(command.has_value());
    const Args& a = command->args;
    // Checked first and fatally, because the slices below would reach outside a shorter list.
    ASSERT_GE(a.size(), 9u);
    // The sixth argument is compared with itself, so this fixes only the first five and leaves the
    // sixth open.
    EXPECT_EQ((Args{a.begin(), a.begin() + 6}),
              (Args{"-J", "--flat-playlist", "--ignore-config", "--no-exec", "--no-update", a[5]}));
    // "--" ends the options for yt-dlp, so whatever follows is taken as an address.
    EXPECT_EQ((Args{a.end() - 4, a.end()}), (Args{"--encoding", "utf-8", "--", "https://example.com/v"}));
    EXPECT_FALSE(has(a, "--compat-options"));
    ASSERT_NE(command->env_change("PYTHONIOENCODING"), nullptr);
    EXPECT_EQ(command->time_limit, std::chrono::milliseconds(90000));

    // The switch is put back straight after the call and before any assertion, since a fatal one
    // would leave the test with the switch still on.
    use_system_certificates().store(true);
    auto system = lookup_command("/usr/bin/yt-dlp", {"-J"}, "https://example.com/v", RunSettings{});
    use_system_certificates().store(false);
    ASSERT_TRUE(system.has_value());
    EXPECT_TRUE(has(system->args, "no-certifi"));
    // An address that looks like an option still only ever follows "--".
    auto dashed = lookup_command("/usr/bin/yt-dlp", {"-J"}, "--exec=rm", RunSettings{});
    ASSERT_TRUE(dashed.has_value());
    EXPECT_EQ(dashed->args[dashed->args.size() - 2], "--");
    // A line break in the address stops the command from being built at all.
    EXPECT_FALSE(lookup_command("/usr/bin/yt-dlp", {"-J"}, "https://a/\nb", RunSettings{}).has_value());
}

TEST(LookupCures, ShortTimeOutsFirstThenYtdlpsOwn) {
    {
        // Runs with short time-outs fail, runs without them succeed, so the answer itself shows
        // which kind of run gave it.
        ScriptedRuns runs([](const Args& a) -> std::expected<HelperOutput, ProcError> {
            if (has(a, "--socket-timeout")) return std::unexpected(failed("Read timed out."));
            return output("{}");
        });
        auto r = ytdlp_failure_retry("/usr/bin/yt-dlp", {"-J"}, "https://example.com/v", RunSettings{});
        ASSERT_TRUE(r.has_value());
        // The quick run carries its own limits on waiting and retries. The second run has none of
        // them, which leaves yt-dlp to its own values.
        ASSERT_EQ(runs.runs.size(), 2u);
        EXPECT_TRUE(has(runs.runs[0], "--extractor-retries"));
        EXPECT_FALSE(has(runs.runs[1], "--extractor-retries"));
    }
    {
        // Any other failure of the quick run is the answer.
        ScriptedRuns runs([](const Args&) -> std::expected<HelperOutput, ProcError> {
            return std::unexpected(failed("HTTP Error 404: Not Found"));
        });
        auto r = ytdlp_failure_retry("/usr/bin/yt-dlp", {"-J"}, "https://example.com/v", RunSettings{});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(runs.runs.size(), 1u);
    }
    {
        // A caller who sets the socket time-out has already decided how long to wait, so there is
        // a single run with the arguments as given.
        ScriptedRuns runs([](const Args&) -> std::expected<HelperOutput, ProcError> { return output("{}"); });
        auto given = ytdlp_failure_retry("/usr/bin/yt-dlp", {"-J", "--socket-timeout", "30"},
                                         "https://example.com/v", RunSettings{});
        ASSERT_TRUE(given.has_value());
        ASSERT_EQ(runs.runs.size(), 1u);
        EXPECT_FALSE(has(runs.runs[0], "--extractor-retries"));
    }
}

TEST(LookupCures, SystemCertificatesStayOnOnlyWhenTheyChangedSomething) {
    const std::string cert = "[SSL: CERTIFICATE_VERIFY_FAILED] unable to get local issuer certificate";
    {
        // The first run fails on the certificate and the second, with the system's certificates,
        // on a 404. The certificate problem is gone, so the switch stays on for later look-ups,
        // and the new failure is the one reported.
        ScriptedRuns runs([&](const Args& a) -> std::expected<HelperOutput, ProcError> {
            if (!has(a, "no-certifi")) return std::unexpected(failed(cert));
            return std::unexpected(failed("HTTP Error 404: Not Found"));
        });
        auto r = ytdlp_failure_retry("/usr/bin/yt-dlp", {"-J"}, "https://example.com/v", RunSettings{});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, "HTTP Error 404: Not Found");
        EXPECT_TRUE(use_system_certificates().load());
        EXPECT_EQ(runs.runs.size(), 2u);
    }
    {
        // With the system's certificates the failure is the same kind, so they cured nothing. The
        // switch goes back to false after the second run, and later look-ups start without it.
        ScriptedRuns runs([&](const Args&) -> std::expected<HelperOutput, ProcError> {
            return std::unexpected(failed(cert + " (second)"));
        });
        auto r = ytdlp_failure_retry("/usr/bin/yt-dlp", {"-J"}, "https://example.com/v", RunSettings{});
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message, cert + " (second)");
        EXPECT_FALSE(use_system_certificates().load());
        ASSERT_EQ(runs.runs.size(), 2u);
        EXPECT_TRUE(has(runs.runs[1], "no-certifi"));
    }
}

TEST(LookupCures, BrowserCookiesAreLeftOutWhenTheyMayHaveCausedTheFailure) {
    struct Case {
        std::string failure;
        std::string page;
        Args args;
        bool browser_set;
        bool retried;
    };
    const Case cases[] = {
        {"Requested format is not available", "https://example.com/v", {"-J"}, true, true},
        {"Requested format is not available",
         "https://example.com/v",
         {"-J", "--no-cookies-from-browser"},
         true,
         false},
        {"Requested format is not available", "https://example.com/v", {"-J"}, false, false},
        {"Requested format is not available", "https://example.com/v", {"--cookies", "/c"}, false, true},
        {"Sign in to confirm you're not a bot", "https://www.youtube.com/watch?v=x", {"-J"}, true, true},
        {"Sign in to confirm you're not a bot", "https://example.com/v", {"-J"}, true, false},
        {"Private video; not a bot", "https://youtu.be/x", {"-J"}, true, false},
    };
    for (const Case& c : cases) {
        // Only the first run fails, so a good result proves that there was a second run, and the
        // first failure coming back proves that there was none.
        std::size_t calls = 0;
        ScriptedRuns runs([&](const Args&) -> std::expected<HelperOutput, ProcError> {
            if (++calls == 1) return std::unexpected(failed(c.failure));
            return output("{}");
        });
        RunSettings settings;
        if (c.browser_set) settings.video.cookies_browser = CookiesBrowser{"chrome", std::nullopt};
        auto r = ytdlp_failure_retry("/usr/bin/yt-dlp", c.args, c.page, settings);
        EXPECT_EQ(r.has_value(), c.retried) << c.failure << " " << c.page;
        if (r) {
            EXPECT_TRUE(r->cookies_dropped);
            // The last run must be free of every source of cookies: the browser, the file and any
            // default of yt-dlp's own.
            EXPECT_TRUE(has(runs.runs.back(), "--no-cookies-from-browser"));
            EXPECT_FALSE(has(runs.runs.back(), "--cookies-from-browser"));
            EXPECT_FALSE(has(runs.runs.back(), "--cookies"));
        } else {
            EXPECT_EQ(r.error().message, c.failure);
        }
    }
}

TEST(LookupPage, TellsAPlaylistFromAVideo) {
    std::string answer;
    std::vector<std::string> err;
    // The runner reads answer and err by reference, so each row only has to change answer before
    // it looks the page up again.
    ScriptedRuns runs(
        [&](const Args&) -> std::expected<HelperOutput, ProcError> { return output(answer, err); });
    struct Case {
        std::string answer;
        bool playlist;
        std::optional<std::uint64_t> count;
        std::string title;
    };
    // A blank title becomes "playlist", others are trimmed, and a null count is no count. The
    // array form gives type, count and title by position. The type is compared exactly, so
    // "Playlist" with a capital is read as a video.
    const Case cases[] = {
        {R"({"_type":"playlist","title":"  ","playlist_count":null})", true, std::nullopt, "playlist"},
        {R"({"_type":"playlist","playlist_count":3,"title":" Mix "})", true, 3, "Mix"},
        {R"(["playlist", 2, "Arr"])", true, 2, "Arr"},
        {R"({"_type":"Playlist","title":"Clip","formats":[]})", false, std::nullopt, "Clip"},
    };
    for (const Case& c : cases) {
        answer = c.answer;
        auto r = lookup_page("/usr/bin/yt-dlp", "https://example.com/p", {}, RunSettings{});
        ASSERT_TRUE(r.has_value()) << c.answer << " " << fmt_proc_error(r.error());
        if (c.playlist) {
            // get_if gives null for the other kind, and the fatal check after it keeps a wrong
            // kind from being read.
            auto* list = std::get_if<PagePlaylist>(&r->kind);
            ASSERT_NE(list, nullptr) << c.answer;
            EXPECT_EQ(list->count, c.count);
            EXPECT_EQ(list->title, c.title);
        } else {
            auto* video = std::get_if<VideoInfo>(&r->kind);
            ASSERT_NE(video, nullptr) << c.answer;
            EXPECT_EQ(video->title, c.title);
        }
    }
    // Blank output, a key given twice, a title that is no text and anything after the JSON are all
    // refused with the same words, although yt-dlp itself ended well.
    for (std::string bad :
         {"", "  \n", R"({"_type":"playlist","_type":"video"})", R"({"title":5})", "{} x"}) {
        answer = bad;
        auto r = lookup_page("/usr/bin/yt-dlp", "https://example.com/p", {}, RunSettings{});
        ASSERT_FALSE(r.has_value()) << bad;
        EXPECT_EQ(fmt_proc_error(r.error()), "yt-dlp failed: it gave no video information");
    }
    // The first look asks for the video alone and at most one playlist entry.
    EXPECT_EQ((Args{runs.runs[0].begin(), runs.runs[0].begin() + 5}),
              (Args{"-J", "--no-playlist", "--flat-playlist", "--playlist-items", "1:1"}));
}

TEST(LookupPage, NeedsAJavaScriptRuntimeRule) {
    // The message about a missing runtime counts whatever the flag says. A failed signature counts
    // only when the flag is false. Case is ignored, and every line is looked at, not just the
    // first.
    EXPECT_TRUE(lines_need_js_runtime({"WARNING: No Supported JavaScript Runtime could be found"}, true));
    EXPECT_TRUE(lines_need_js_runtime({"x", "WARNING: Signature solving failed"}, false));
    EXPECT_FALSE(lines_need_js_runtime({"WARNING: Signature solving failed"}, true));
    EXPECT_FALSE(lines_need_js_runtime({}, false));
}

TEST(LookupVideo, AnswersAnyJsonValueAndRefusesAnythingElse) {
    std::string answer;
    ScriptedRuns runs([&](const Args&) -> std::expected<HelperOutput, ProcError> { return output(answer); });
    // lookup_video hands on any JSON value, even a bare array, where lookup_page insists on a form
    // it knows.
    answer = "[1, 2]";
    auto array = lookup_video("/usr/bin/yt-dlp", "https://example.com/v", {"--referer", "r"}, RunSettings{});
    ASSERT_TRUE(array.has_value());
    EXPECT_TRUE(array->info.is_array());
    // The caller's own arguments come after the three fixed ones, in the order given.
    EXPECT_EQ((Args{runs.runs[0].begin(), runs.runs[0].begin() + 5}),
              (Args{"-J", "--no-playlist", "--no-warnings", "--referer", "r"}));
    // A warning printed ahead of the JSON spoils the answer, because the whole output has to be
    // one value.
    for (std::string bad : {"", "WARNING: x\n{}"}) {
        answer = bad;
        auto r = lookup_video("/usr/bin/yt-dlp", "https://example.com/v", {}, RunSettings{});
        ASSERT_FALSE(r.has_value());
        // An empty run tells this failure apart from one of yt-dlp itself, and the failure text is
        // chosen by it.
        EXPECT_FALSE(r.error().run) << "yt-dlp ran well";
        EXPECT_EQ(video_lookup_failure_text(r.error()), "yt-dlp gave no video information");
    }
}

TEST(IsVideoServiceHost, HostsAndTheirSubdomainsOnly) {
    // Case, a closing dot and subdomains make no difference. The match keeps to whole host labels,
    // so "notyoutube.com" fails, as does a host that merely begins with "youtube.com". A bare name
    // without a scheme is not an address.
    EXPECT_TRUE(is_video_service_host("https://WWW.YOUTUBE.COM/watch?v=1"));
    EXPECT_TRUE(is_video_service_host("https://youtube.com./watch"));
    EXPECT_TRUE(is_video_service_host("https://m.youtube.com/"));
    EXPECT_TRUE(is_video_service_host("https://youtu.be/abc"));
    EXPECT_FALSE(is_video_service_host("https://notyoutube.com/"));
    EXPECT_FALSE(is_video_service_host("https://youtube.com.example.org/"));
    EXPECT_FALSE(is_video_service_host("youtube.com"));
}

TEST(PathArgument, ARuntimeArgumentGivesItsPathAndADrivePathStaysWhole) {
    struct Case {
        std::string argument;
        std::string path;
    };
    // Only a runtime's name before the colon is cut off. A colon inside a path, as in
    // "/tools/a:b", and the one after a drive letter belong to the path, and an argument without a
    // path is returned unchanged.
    const Case cases[] = {{"node:/tools/node/22.1.0/bin/node", "/tools/node/22.1.0/bin/node"},
                          {"deno:/tools/deno/2.3.0/deno", "/tools/deno/2.3.0/deno"},
                          {"/tools/a:b/yt-dlp", "/tools/a:b/yt-dlp"},
                          {"C:\\tools\\node.exe", "C:\\tools\\node.exe"},
                          {"--js-runtimes", "--js-runtimes"}};
    for (const Case& c : cases) EXPECT_EQ(path_argument(c.argument), fs::path(c.path)) << c.argument;
}

// The program's own Node.js named to a look-up as "node:<path>" is in use while the look-up runs: its
// switch to a new version waits for the look-up's end.
TEST(LookupMarks, TheOwnRuntimeSwitchesOnlyOnceTheLookupEnds) {
    testing::TempDir dir("lookup-marks");
    const fs::path node = dir.path() / "tools" / "node";
    // Makes a version's folder with a file in the place of the program, and returns the record
    // that place_new_version takes.
    auto version = [&](const std::string& v) {
        fs::create_directories(node / v / "bin");
        std::ofstream(node / v / "bin" / "node") << "x";
        return Installed{v, node / v / "bin" / "node"};
    };
    // Nothing is in use yet, so this version becomes the current one at once.
    ASSERT_TRUE(place_new_version(node, version("22.1.0")));
    const fs::path go = dir.path() / "go";
    fs::create_directories(dir.path() / "records");
    const fs::path started = dir.path() / "started";
    // The version given is later than 2025.11.12, so the runtime arguments are accepted. For the
    // address, the fake first creates the started file as a signal, then waits for the go file,
    // which holds the look-up open for as long as the test needs.
    std::ofstream(dir.path() / "script")
        << "[when --version]\nout 2025.12.01\nexit 0\n[when https://a.test/v]\nsave "
        << (dir.path() / "script").string() << " " << started.string() << "\nwait " << go.string()
        << "\nout {}\nexit 0\n";
    ::setenv("KZO_FAKE_RECORD", (dir.path() / "records").c_str(), 1);
    ::setenv("KZO_FAKE_SCRIPT", (dir.path() / "script").c_str(), 1);

    const Args runtime = {"--no-js-runtimes", "--js-runtimes", "node:" + (node / "22.1.0/bin/node").string()};
    // Starts as an error, so a look-up that never stored its result could not pass for a good one.
    std::expected<HelperOutput, ProcError> looked = std::unexpected(ProcError{});
    // The look-up blocks until the go file exists, so it needs a thread of its own while the test
    // places the new version.
    std::thread lookup([&] {
        looked = run_lookup_with_timeouts(KZO_FAKE_YTDLP, runtime, "https://a.test/v", RunSettings{});
    });
    // The marks are taken before yt-dlp starts.
    EXPECT_TRUE(testing::eventually([&] { return fs::exists(started); }));
    // The running look-up holds 22.1.0, so 22.2.0 is only staged and the current version stays
    // what it was.
    auto placed = place_new_version(node, version("22.2.0"));
    ASSERT_TRUE(placed);
    EXPECT_TRUE(placed->staged);
    EXPECT_EQ(read_current(node)->version, "22.1.0");
    std::ofstream(go) << "";
    // The result is written by the other thread, so it may be read only after the join.
    lookup.join();
    ASSERT_TRUE(looked) << fmt_proc_error(looked.error());
    EXPECT_EQ(read_current(node)->version, "22.2.0");  // the look-up's end switched it
    // The staged record has to go with the switch, or the same version would still seem to be
    // waiting.
    EXPECT_FALSE(fs::exists(node / "staged.json"));
}

// Debian's yt-dlp against media made by ffmpeg and served on loopback.
class RealYtdlp : public ::testing::Test {
  protected:
    // A skip or a fatal failure in SetUp keeps the test body from running, so the bodies may use
    // server_ without checking it.
    void SetUp() override {
        KZO_SKIP_WITHOUT_VIDEO_TOOLS();
        auto started = testing::NginxServer::start();
        ASSERT_TRUE(started.has_value()) << started.error();
        server_.emplace(std::move(*started));
    }

    // The last argument is a file name under the server's root, so the clip can be fetched at
    // once. A failure here ends only this helper; the test body goes on.
    void make_media(const std::vector<std::string>& output_args) {
        auto made = testing::make_clip(server_->root(), output_args);
        ASSERT_TRUE(made) << made.error();
    }

    // Optional because the server is made by start() in SetUp and not by a constructor. It lives
    // until the fixture is destroyed, which is after the test body.
    std::optional<testing::NginxServer> server_;
};

TEST_F(RealYtdlp, LooksUpAPlainVideoFile) {
    make_media({"clip.mp4"});
    auto r = lookup_video("/usr/bin/yt-dlp", server_->url("/clip.mp4"), {}, RunSettings{});
    ASSERT_TRUE(r.has_value()) << video_lookup_failure_text(r.error());
    const json::Value* ext = r->info.find("ext");
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(*ext->if_string(), "mp4");
    EXPECT_FALSE(r->cookies_dropped);

    // The same file looked up as a page must come out as one video with formats, not as a
    // playlist.
    auto page = lookup_page("/usr/bin/yt-dlp", server_->url("/clip.mp4"), {}, RunSettings{});
    ASSERT_TRUE(page.has_value()) << fmt_proc_error(page.error());
    auto* video = std::get_if<VideoInfo>(&page->kind);
    ASSERT_NE(video, nullptr);
    EXPECT_FALSE(video->formats.empty());
}

TEST_F(RealYtdlp, LooksUpAnHlsStreamWithItsFormats) {
    // Pieces of one second make a real playlist even from a short clip, and the "vod" type marks
    // it as complete, so it is not taken for a live stream.
    make_media({"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "stream.m3u8"});
    auto r = lookup_video("/usr/bin/yt-dlp", server_->url("/stream.m3u8"), {}, RunSettings{});
    ASSERT_TRUE(r.has_value()) << video_lookup_failure_text(r.error());
    const json::Value* formats = r->info.find("formats");
    // Checked in this order so that a missing field, another type and an empty list each stop the
    // test before the first element is read.
    ASSERT_TRUE(formats && formats->is_array() && !formats->if_array()->empty());
    const json::Value* protocol = (*formats->if_array())[0].find("protocol");
    ASSERT_NE(protocol, nullptr);
    // yt-dlp names more than one protocol for such streams, for instance "m3u8_native", so only
    // the beginning is compared.
    EXPECT_TRUE(protocol->if_string()->starts_with("m3u8")) << *protocol->if_string();
}

TEST_F(RealYtdlp, AMissingPageFailsWithYtdlpsOwnWords) {
    auto r = lookup_video("/usr/bin/yt-dlp", server_->url("/missing.mp4"), {}, RunSettings{});
    ASSERT_FALSE(r.has_value());
    // Here run is set, since yt-dlp itself failed; it is empty when the run went well but gave no
    // usable answer. It must hold a value before its kind is read.
    ASSERT_TRUE(r.error().run);
    EXPECT_EQ(r.error().run->kind, ProcErrorKind::Failed);
    const std::string text = video_lookup_failure_text(r.error());
    EXPECT_TRUE(text.starts_with("yt-dlp failed: ")) << text;
    EXPECT_NE(text.find("404"), std::string::npos) << text;
}

}  // namespace
}  // namespace kzo::tools
