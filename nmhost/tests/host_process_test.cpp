/*
 * Runs the built native messaging host end to end, with a real, a fake or no program behind it,
 * and checks the JSON the browser side gets. The fixture saves the settings first; a test may then
 * start the program, which publishes ipc.json in the shared data folder, and spawns the host,
 * which finds the program through that file. Results are also judged outside the answers, in
 * downloaded bytes, logs and the list file. Program and host are separate processes, so effects
 * that may lag behind an answer are polled with eventually().
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "ipc/endpoint.hpp"
#include "nmhost/capture_settings.hpp"
#include "nmhost/tests/host_process.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_door.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/video_clips.hpp"

namespace kzo::nmhost {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kzo::testing::eventually;

// Alive and not merely waiting to be collected by whoever inherited it.
bool process_alive(pid_t pid) {
    // A signal-0 kill would also succeed for a zombie, so the state is read from /proc instead. No
    // stat file means the process is gone.
    auto stat = platform::read_file("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return false;
    // The command name stands in parentheses and may hold a ')' itself, so the last one counts. In
    // "812 (a) b) S 1" the state is the S two places after it.
    auto close = stat->rfind(')');
    return close != std::string::npos && close + 2 < stat->size() && (*stat)[close + 2] != 'Z';
}

const std::string kAgent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36";

class HostWithProgram : public kzo::testing::ServerFixture {
  protected:
    HostWithProgram() : ServerFixture("nmhost-e2e") {}

    void SetUp() override {
        fs::create_directories(downloads);
        fs::create_directories(data);
        // The user's capture choices, as the program's options would have saved them.
        ASSERT_TRUE(platform::write_text_file(
            data / "downloads.json",
            R"({"version":2,"next_id":1,"items":[],"settings":{"excluded_sites":"blocked.test","excluded_addresses":["127.0.0.1:*/left/*"],)"
            R"("capture_min_kb":1}})"));
    }

    // Names the same data and downloads folders the program gets. With another data folder the
    // host would find neither the saved settings nor the program's ipc.json.
    std::vector<std::string> host_env() {
        std::vector<std::string> env = kzo::testing::environment_in(home.path());
        env.push_back("KZO_DATA_DIR=" + data.string());
        env.push_back("KZO_DOWNLOADS=" + downloads.string());
        return env;
    }
    // Returns nothing when the process could not be started. The caller must keep the returned
    // object for as long as the test needs the program.
    std::optional<kzo::testing::ServerProcess> start_program() {
        auto started = start_server({}, {"KZO_DOWNLOADS=" + downloads.string()});
        EXPECT_TRUE(started) << started.error();
        if (!started) return std::nullopt;
        // Waits until the endpoint names this very process, so a host asked next does not take the
        // program for absent. A timeout is recorded as a failure, but the process is still
        // returned so that the test goes on.
        EXPECT_TRUE(wait_for_endpoint(started->pid())) << started->log();
        return std::move(*started);
    }
    // `extra` is put in just before the closing brace, so it is either empty or starts with a
    // comma: ,"size":100 gives {"url":"...","userAgent":"...","size":100}. Nothing is escaped
    // here; url and extra must already be valid JSON text.
    static std::string download(const std::string& url, std::string_view extra = "") {
        return R"({"url":")" + url + R"(","userAgent":")" + kAgent + "\"" + std::string(extra) + "}";
    }
    // Compares the whole content, so a file still being written does not count as finished. A
    // missing file reads as "", so an empty `body` would match before anything was saved.
    bool downloaded(const std::string& name, const std::string& body) {
        return eventually([&] { return platform::read_file(downloads / name).value_or("") == body; }, 60s);
    }
};

// Chromium's own build has Chrome's user agent; its brands tell it apart.
TEST_F(HostWithProgram, ChromiumIsNamedApartFromChrome) {
    // Both messages carry the same user agent; only the brands in the second differ. No program is
    // started, so the record must come from the host alone.
    testing::HostProcess host(testing::kHost, host_env());
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.ask(R"({"hello":true,"userAgent":")" + kAgent + R"(","v":"2.0"})"));
    ASSERT_TRUE(host.ask(R"({"hello":true,"userAgent":")" + kAgent +
                         R"(","brands":["Chromium","Not_A Brand"],"v":"2.0"})"));
    // One line for each browser, in the order they said hello, with a tab between name and
    // version.
    EXPECT_EQ(platform::read_file(data / "extension-seen").value_or(""),
              "Google Chrome\t2.0\nChromium\t2.0\n");
}

TEST_F(HostWithProgram, CapturesLeavesAndAnswersAsTheUserChose) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    // 300 * 1024 + 7 is 307207, the size announced with taken.zip below. asked.zip gets one more
    // byte, so neither file can pass for the other.
    const std::string body = kzo::testing::random_bytes(300 * 1024 + 7, 41);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "taken.zip", body));
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "asked.zip", body + "2"));
    auto program = start_program();
    ASSERT_TRUE(program);
    testing::HostProcess host(testing::kHost, host_env());
    ASSERT_TRUE(host.started());

    auto hello = host.ask(R"({"hello":true,"userAgent":")" + kAgent + R"(","v":"2.0"})");
    ASSERT_TRUE(hello);
    EXPECT_TRUE(hello->starts_with(R"({"ok":true,"version":"1.0.1","types":"00* )")) << *hello;
    EXPECT_NE(
        hello->find(
            R"("capture":true,"excludedSites":"blocked.test","excludedAddresses":["127.0.0.1:*/left/*"])"),
        std::string::npos)
        << *hello;
    EXPECT_EQ(platform::read_file(data / "extension-seen").value_or(""), "Google Chrome\t2.0\n");

    EXPECT_EQ(host.ask(download(nginx->url("/taken.zip"), R"(,"size":307207)")), R"({"ok":true})");
    EXPECT_TRUE(downloaded("taken.zip", body)) << program->log();

    struct Left {
        std::string message;
        std::string word;
    };
    // This test puts none of these files on its server: the decision rests on the address and the
    // announced size. Each entry breaks one rule, and `word` is the reason expected for it; 100
    // bytes, for instance, is below the 1 KB minimum.
    std::vector<Left> left = {
        {download(nginx->url("/page.html")), "file-type"},
        {download("https://blocked.test/a.zip"), "site"},
        {download(nginx->url("/small.zip"), R"(,"size":100)"), "small"},
        {download(nginx->url("/left/a.zip")), "address"},
    };
    for (const Left& l : left) {
        auto answer = host.ask(l.message);
        ASSERT_TRUE(answer);
        // Only the tail is compared, so the reason is pinned down while the text before it may
        // vary.
        EXPECT_TRUE(answer->ends_with(R"(","why":"options","declined":")" + l.word + "\"}")) << *answer;
    }
    auto log = platform::read_file(data / "logs" / "kzo.log").value_or("");
    EXPECT_NE(
        log.find(
            "nmhost kzo_nmhost: browser integration: Google Chrome keeps a.zip from blocked.test: its site"),
        std::string::npos)
        << log;

    // Sent by the user from a site left to the browser: taken all the same.
    EXPECT_EQ(host.ask(R"({"excludeSite":"127.0.0.1"})"), R"({"ok":true})");
    // The ok above need not mean that the host's next reading already holds the new site, so hello
    // is repeated until it does. The expected text shows both sites in one string, parted by a
    // space.
    auto listed = [&] {
        auto again = host.ask(R"({"hello":true})");
        return again && again->find(R"("excludedSites":"blocked.test 127.0.0.1")") != std::string::npos;
    };
    EXPECT_TRUE(eventually(listed, 30s, 200ms));
    // The same address is sent twice. The plain request proves that the exclusion is in force;
    // without it, the success of the explicit one below would show nothing.
    auto site_left = host.ask(download(nginx->url("/asked.zip")));
    EXPECT_TRUE(site_left && site_left->ends_with(R"("declined":"site"})")) << site_left.value_or("");
    EXPECT_EQ(host.ask(download(nginx->url("/asked.zip"), R"(,"explicit":true)")), R"({"ok":true})");
    EXPECT_TRUE(downloaded("asked.zip", body + "2")) << program->log();

    // The panel's list; its actions that change downloads wait for the automation switch.
    std::optional<std::string> recent;
    EXPECT_TRUE(eventually(
        [&] {
            recent = host.ask(R"({"recent":{"filter":"done","limit":10,"px":32}})");
            return recent && recent->find("asked.zip") != std::string::npos;
        },
        30s, 200ms))
        << recent.value_or("");
    ASSERT_TRUE(recent);
    EXPECT_TRUE(recent->starts_with(R"({"ok":true,"recent":{"downloads":[{"id":)")) << *recent;
    // Takes the first entry's number as text: 5 is the length of "id": with its quotes and colon,
    // and the value runs to the next comma. From {"id":12,"x" this cuts out 12.
    const std::string id =
        recent->substr(recent->find(R"("id":)") + 5,
                       recent->find(',', recent->find(R"("id":)")) - recent->find(R"("id":)") - 5);
    // The panel's actions are the host's own: they need no automation switch.
    const std::string act = R"({"downloadAct":{"act":"remove","id":)" + id + "}}";
    // The identical request is sent twice: the first removes the entry, so the second must report
    // it gone rather than succeed again.
    EXPECT_EQ(host.ask(act), R"({"ok":true,"act":{"done":true}})");
    EXPECT_EQ(host.ask(act), R"({"ok":false,"act":{"done":false,"why":"gone"}})");
    EXPECT_EQ(host.finish(), 0);
}

// The browser panel's video look-up through the host: asked, polled until its qualities are in, one picked;
// the pick starts a download that yt-dlp finishes with the served clip's bytes.
TEST_F(HostWithProgram, APanelLookUpPollAndPickEndInAFinishedDownload) {
    if (auto missing = kzo::testing::video_tools_missing(false)) GTEST_SKIP() << *missing;
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    auto made = kzo::testing::make_clip(nginx->root(), {"lecture.mp4"}, {.seconds = 2, .size = "64x48"});
    ASSERT_TRUE(made) << made.error();
    // The clip is made on the spot, so its bytes are read back as the reference. An empty
    // reference is ruled out because an unreadable download also reads as "" and would match it.
    const std::string served = platform::read_file(nginx->root() / "lecture.mp4").value_or("");
    ASSERT_FALSE(served.empty());
    auto program = start_program();
    ASSERT_TRUE(program);
    testing::HostProcess host(testing::kHost, host_env());
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.ask(R"({"hello":true,"userAgent":")" + kAgent + R"(","v":"2.0"})"));

    const std::string page = nginx->url("/lecture.mp4");
    auto asked = host.ask(R"({"videoLookup":{"page":")" + page + R"(","title":"Lecture"},"userAgent":")" +
                          kAgent + "\"}");
    ASSERT_TRUE(asked);
    // Returns the string value of `key`, or "" if there is none. The 4 covers two quotes, a colon
    // and the opening quote: for token in {"token":"ab"}, `at` is 1, `from` is 1 + 5 + 4 = 10, and
    // the result is ab. A value holding an escaped quote would be cut short.
    const auto member = [](const std::string& text, const std::string& key) {
        const auto at = text.find("\"" + key + "\":\"");
        if (at == std::string::npos) return std::string();
        const auto from = at + key.size() + 4;
        return text.substr(from, text.find('"', from) - from);
    };
    const std::string token = member(*asked, "token");
    ASSERT_FALSE(token.empty()) << *asked;
    std::optional<std::string> polled;
    ASSERT_TRUE(eventually(
        [&] {
            polled = host.ask(R"({"videoPoll":{"token":")" + token + "\"}}");
            // Any state but pending ends the polling, even a failed or missing one, so a lost
            // look-up does not use up the 90 seconds. That is why "ready" is asserted separately
            // afterwards.
            return polled && member(*polled, "state") != "pending";
        },
        90s, 200ms))
        << polled.value_or("") << program->log();
    ASSERT_EQ(member(*polled, "state"), "ready") << *polled;
    ASSERT_NE(polled->find("\"choices\":["), std::string::npos) << *polled;

    auto picked = host.ask(R"({"videoPick":{"token":")" + token + R"(","choice":0}})");
    ASSERT_TRUE(picked);
    EXPECT_EQ(member(*picked, "state"), "started") << *picked;
    fs::path file;
    EXPECT_TRUE(eventually(
        [&] {
            std::error_code ec;
            // The saved name is not assumed, so the whole tree is searched for an .mp4 with the
            // served bytes. Files may come and go while the download runs; the error_code ends
            // this pass instead of throwing, and eventually() tries again.
            for (auto it = fs::recursive_directory_iterator(downloads, ec); !ec && it != fs::end(it);
                 it.increment(ec))
                if (it->path().extension() == ".mp4" &&
                    platform::read_file(it->path()).value_or("") == served)
                    file = it->path();
            return !file.empty();
        },
        120s, 500ms))
        << program->log() << platform::read_file(data / "logs" / "kzo.log").value_or("");
    EXPECT_EQ(host.finish(), 0);
}

// Asked to see a download it handed over, the program finds that download (its window would show it); an
// address it has not is found nowhere.
TEST_F(HostWithProgram, AskedToSeeADownloadTheProgramFindsIt) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string body = kzo::testing::random_bytes(300 * 1024 + 3, 43);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "taken.zip", body));
    auto program = start_program();
    ASSERT_TRUE(program);
    testing::HostProcess host(testing::kHost, host_env());
    ASSERT_TRUE(host.started());
    EXPECT_EQ(host.ask(download(nginx->url("/taken.zip"), R"(,"size":307203)")), R"({"ok":true})");
    EXPECT_TRUE(downloaded("taken.zip", body)) << program->log();
    // Counts the matching lines in the program's output and in its log file together. The search
    // resumes one character past the last hit, so each line is counted once.
    const auto reveals = [&] {
        const std::string logs = program->log() + platform::read_file(data / "logs" / "kzo.log").value_or("");
        std::size_t n = 0;
        for (auto at = logs.find("window asked without a window: reveal (download "); at != std::string::npos;
             at = logs.find("window asked without a window: reveal (download ", at + 1))
            ++n;
        return n;
    };
    // The unknown address goes first and gets the same ok, so the answer alone does not tell
    // whether anything was found. Had it been found too, the count below would be 2 instead of 1.
    EXPECT_EQ(host.ask(R"({"showDownload":")" + nginx->url("/never.zip") + R"("})"), R"({"ok":true})");
    // The blanks around the address are deliberate: the download must be found in spite of them.
    EXPECT_EQ(host.ask(R"({"showDownload":" )" + nginx->url("/taken.zip") + R"( "})"), R"({"ok":true})");
    EXPECT_TRUE(eventually([&] { return reveals() > 0; }, 30s, 100ms)) << program->log();
    EXPECT_EQ(reveals(), 1u) << program->log();
    EXPECT_EQ(host.finish(), 0);
}

// A proposed name the naming rules change is a download kept under the name they give; the host says ok
// only for what the program took.
TEST_F(HostWithProgram, ProposedNamesAreMadeSafeAndTheDownloadsFinish) {
    auto started = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(started) << started.error();
    auto& http = *started;
    struct Case {
        std::string proposed;  // as JSON text
        std::string saved;
    };
    // The position in this table matters: entry i is served as /named<i>.bin, and the last two,
    // whose proposed names leave nothing usable, are expected under that name, 11 and 12. A new
    // entry placed before them shifts both. The long name goes from 250 + 4 characters to 184 + 4,
    // keeping its extension.
    const std::vector<Case> cases = {
        {"report: 2024.pdf", "report_ 2024.pdf"},
        {"what?.pdf", "what_.pdf"},
        {"a*b.txt", "a_b.txt"},
        {"CON", "_CON"},
        {"trailing dot.", "trailing dot"},
        {"trailing space ", "trailing space"},
        {" leading space.txt", "leading space.txt"},
        {R"(tab\there.txt)", "tab_here.txt"},
        {R"(bell\u0007.txt)", "bell_.txt"},
        {R"(\u202Eexe.pdf)", "exe.pdf"},
        {std::string(250, 'x') + ".bin", std::string(184, 'x') + ".bin"},
        {".", "named11.bin"},
        {"..", "named12.bin"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        kzo::testing::TestReply reply;
        // Length and second argument both depend on i, so a body saved under another entry's name
        // would not match. The check further down makes the same bytes again from the same
        // arguments instead of storing them.
        reply.body = kzo::testing::random_bytes(4096 + i, 60 + i);
        http->route("/named" + std::to_string(i) + ".bin", reply);
    }
    auto program = start_program();
    ASSERT_TRUE(program);
    testing::HostProcess host(testing::kHost, host_env());
    ASSERT_TRUE(host.started());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string url = http->url("/named" + std::to_string(i) + ".bin");
        EXPECT_EQ(host.ask(download(url, R"(,"explicit":true,"filename":")" + cases[i].proposed + "\"")),
                  R"({"ok":true})")
            << cases[i].proposed;
    }
    // Checked only after every request was accepted, so the downloads may overlap and still must
    // each end under their own name.
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(downloaded(cases[i].saved, kzo::testing::random_bytes(4096 + i, 60 + i)))
            << cases[i].saved << "\n"
            << log_text();
    // An address the program cannot read is not taken, and the browser is told so.
    auto refused = host.ask(download("http://[127.0.0.1/bad.bin", R"(,"explicit":true)"));
    EXPECT_EQ(refused, R"({"ok":false,"error":"not an address KZO downloads","why":"refused"})");
    // The log must give the browser as the source of these downloads, and no line may credit the
    // command line.
    const std::string log = log_text();
    EXPECT_NE(log.find("(from the browser)"), std::string::npos) << log;
    EXPECT_EQ(log.find("(from the command line)"), std::string::npos) << log;
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(HostWithProgram, APrivateDownloadLeavesNoCookieInTheListFile) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string body = kzo::testing::random_bytes(64 * 1024, 7);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "private.zip", body));
    auto program = start_program();
    ASSERT_TRUE(program);
    testing::HostProcess host(testing::kHost, host_env());
    // One distinctive word serves as the cookie value in both forms the message carries, the
    // header text and the jar, so a single search finds a leak from either.
    const std::string secret = "sessionsecret4711";
    EXPECT_EQ(host.ask(download(nginx->url("/private.zip"), R"(,"private":true,"cookies":"sid=)" + secret +
                                                                R"(","cookieJar":[{"name":"sid","value":")" +
                                                                secret + R"(","domain":"127.0.0.1"}])")),
              R"({"ok":true})");
    EXPECT_TRUE(downloaded("private.zip", body)) << program->log();
    // The sent cookie reached the server: it was kept for the download itself.
    EXPECT_TRUE(eventually([&] { return nginx->access_log().find("private.zip") != std::string::npos; }));
    // Stopped before the files are read, so the checks see what the program leaves behind and not
    // a list it may still be about to write.
    program->stop();
    auto list = platform::read_file(data / "downloads.json").value_or("");
    // Shows first that the download really is in the list; an absent or empty file would pass the
    // search for the cookie as well.
    EXPECT_NE(list.find("private.zip"), std::string::npos) << list;
    EXPECT_EQ(list.find(secret), std::string::npos) << list;
    EXPECT_EQ(platform::read_file(data / "logs" / "kzo.log").value_or("").find(secret), std::string::npos);
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(HostWithProgram, AWrongTokenIsRefusedAndStartsNothing) {
    auto program = start_program();
    ASSERT_TRUE(program);
    auto endpoint = ipc::deserialize_endpoint(platform::read_file(data / "ipc.json").value_or(""));
    ASSERT_TRUE(endpoint);
    // Only the token changes, and its length stays the same; port and pid still lead to the
    // running program. The refusal therefore comes from the token and not from an unreachable
    // endpoint.
    endpoint->token = std::string(endpoint->token.size(), 'f');
    ASSERT_TRUE(platform::write_text_file(data / "ipc.json", ipc::serialize_endpoint(*endpoint)));
    testing::HostProcess host(testing::kHost, host_env());
    const auto start = std::chrono::steady_clock::now();
    auto answer = host.ask(download("https://files.test/a.zip", R"(,"explicit":true)"));
    EXPECT_EQ(answer, R"({"ok":false,"error":"denied","why":"refused"})");
    // A denial must be final. A host that took it for an absent program would start one and wait,
    // which the short time rules out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "no start was waited for";
    EXPECT_EQ(host.finish(), 0);
}

TEST_F(HostWithProgram, TheProgramRepairsAStaleRegistrationAtItsStart) {
    // The program's registrations go to the test's registry root (the stand-in home), whose configuration
    // folder is ".config", wherever the build lies.
    const fs::path manifest =
        home.path() / ".config/google-chrome/NativeMessagingHosts/com.kivodownloadmanager.host.json";
    fs::create_directories(manifest.parent_path());
    ASSERT_TRUE(platform::write_text_file(
        manifest, R"({"name":"com.kivodownloadmanager.host","path":"/nowhere/host"})"));
    auto program = start_program();
    ASSERT_TRUE(program);
    // The endpoint may be up before the registration is rewritten, so the manifest and the log
    // line are both polled. The manifest is right once it holds the path of the built host in
    // place of /nowhere/host.
    EXPECT_TRUE(eventually(
        [&] { return platform::read_file(manifest).value_or("").find(testing::kHost) != std::string::npos; },
        30s));
    EXPECT_TRUE(eventually(
        [&] {
            return platform::read_file(data / "logs" / "kzo.log")
                       .value_or("")
                       .find("browser integration set up: Google Chrome: ProgramGone") != std::string::npos;
        },
        30s))
        << platform::read_file(data / "logs" / "kzo.log").value_or("");
}

// Without a running program.
class HostAlone : public HostWithProgram {};

TEST_F(HostAlone, ADownloadStartsTheProgramWithItsRemoteControlOff) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string body = kzo::testing::random_bytes(100 * 1024, 9);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "started.zip", body));
    testing::HostProcess host(testing::kHost, host_env());
    EXPECT_EQ(host.ask(download(nginx->url("/started.zip"))), R"({"ok":true})");
    EXPECT_TRUE(downloaded("started.zip", body));
    // The host started this program, so the test holds no process object for it. The pid in
    // ipc.json is the only handle for checking on it and ending it.
    auto endpoint = ipc::deserialize_endpoint(platform::read_file(data / "ipc.json").value_or(""));
    ASSERT_TRUE(endpoint);
    // The started program outlives the host.
    EXPECT_EQ(host.finish(), 0);
    // Gives a program that was tied to the host's life time to go down with it; checked at once,
    // it could still look alive.
    std::this_thread::sleep_for(300ms);
    const auto pid = static_cast<pid_t>(endpoint->pid);
    EXPECT_TRUE(process_alive(pid));
    ::kill(pid, SIGTERM);
    // Once the host is gone, another process must collect this one. process_alive() counts a
    // zombie as ended, so the wait does not depend on how soon that happens.
    EXPECT_TRUE(eventually([&] { return !process_alive(pid); }, 60s));
    // An explicit --headless turns the remote control on; a start for the browser keeps the user's choice.
    auto list = platform::read_file(data / "downloads.json").value_or("");
    EXPECT_NE(list.find(R"("remote_on": false)"), std::string::npos) << list.substr(0, 2000);
}

TEST_F(HostAlone, AProgramThatEndsAtOnceDidNotStart) {
    kzo::testing::TempDir copy("nmhost-copy");
    // The host reads the program's path from a file named app-path next to its own executable.
    // Working on a copy lets the test write that file without touching the build folder.
    const fs::path host_copy = copy.path() / "kivodownloadmanager-nmhost";
    fs::copy_file(testing::kHost, host_copy);
    struct Case {
        std::string app_path;
        std::string error;
    };
    // The first two programs do run but end without serving, /bin/false at once and the host's own
    // copy in the program's place. The last two are turned down before any start, and the error
    // names the path and the reason.
    std::vector<Case> cases = {
        {"/bin/false", "Kivo Download Manager did not start"},
        {host_copy.string(), "Kivo Download Manager did not start"},
        {"relative/program", "cannot start relative/program: not an absolute path"},
        {"/nowhere/kivodownloadmanager", "cannot start /nowhere/kivodownloadmanager: not an executable file"},
    };
    for (const Case& c : cases) {
        // The blanks before the path and the newline after it must be dropped: the errors expected
        // below quote the bare path.
        ASSERT_TRUE(platform::write_text_file(copy.path() / "app-path", "  " + c.app_path + "\n"));
        testing::HostProcess host(host_copy.string(), host_env());
        EXPECT_EQ(host.ask(download("https://files.test/a.zip")),
                  R"({"ok":false,"error":")" + c.error + R"(","why":"not-running"})")
            << c.app_path;
        EXPECT_EQ(host.finish(), 0);
    }
}

TEST_F(HostAlone, QueriesStartNothing) {
    testing::HostProcess host(testing::kHost, host_env());
    EXPECT_EQ(host.ask(R"({"recent":{}})"), R"({"ok":false,"appState":"off"})");
    EXPECT_EQ(host.ask(R"({"downloadAct":{"act":"open","id":1}})"), R"({"ok":false,"appState":"off"})");
    // Unlike the two requests above, a poll gets an ok with no program running: its look-up is
    // reported as gone, not the program as off.
    EXPECT_EQ(host.ask(R"({"videoPoll":{"token":"t"}})"), R"({"ok":true,"lookup":{"state":"gone"}})");
    EXPECT_EQ(host.finish(), 0);
    // A started program would have published its endpoint here, so the missing file shows that
    // none of the three requests started one.
    EXPECT_FALSE(fs::exists(data / "ipc.json"));
    auto log = platform::read_file(data / "logs" / "kzo.log").value_or("");
    // The action is logged although nobody answered it, with the state that explains why.
    EXPECT_NE(log.find("'s download list: open download 1: unanswered (off)"), std::string::npos) << log;
}

// What stands where the host's kept reading or the list should be and is no file the host may read: a pipe
// nobody writes to, a link to a device that never ends. The host answers from the files it can read, and a
// SIGTERM ends it at once.
TEST_F(HostAlone, OddFilesInTheDataFolderHoldNeitherTheAnswerNorTheStop) {
    const fs::path list = data / "downloads.json";
    const fs::path reading = data / std::string(kHostReadingFileName);
    // The settings saved by SetUp, kept in memory because the passes below replace the file
    // itself. An empty copy would leave the host nothing to report.
    const std::string saved = platform::read_file(list).value_or("");
    ASSERT_FALSE(saved.empty());
    enum class Odd { Pipe, LinkToZero };
    const struct {
        const char* what;
        fs::path at;
        Odd odd;
    } cases[] = {
        {"a pipe as the kept reading", reading, Odd::Pipe},
        {"a link to /dev/zero as the kept reading", reading, Odd::LinkToZero},
        {"a pipe as the list, its backup read", list, Odd::Pipe},
        {"a link to /dev/zero as the list, its backup read", list, Odd::LinkToZero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass begins by removing what the last one left at either path, then writes a good
        // list and a good backup. The one path under test is cleared once more before its odd file
        // is made, since mkfifo and create_symlink fail on a name that exists.
        platform::remove_quietly(reading);
        platform::remove_quietly(list);
        ASSERT_TRUE(platform::write_text_file(list, saved));
        ASSERT_TRUE(platform::write_text_file(fs::path(list.string() + ".bak"), saved));
        platform::remove_quietly(c.at);
        if (c.odd == Odd::Pipe) {
            ASSERT_EQ(::mkfifo(c.at.c_str(), 0600), 0);
        } else {
            fs::create_symlink("/dev/zero", c.at);
        }
        testing::HostProcess host(testing::kHost, host_env());
        ASSERT_TRUE(host.started());
        // Opening a pipe for reading can block until a writer comes, and /dev/zero never reaches
        // an end. A host caught by either gives no answer, and the 20 seconds turn that into a
        // failure.
        auto hello = host.ask(R"({"hello":true,"userAgent":")" + kAgent + R"(","v":"2.0"})", 20s);
        ASSERT_TRUE(hello) << "no answer";
        // This value stands only in the saved settings, so it proves that they were read. When the
        // list itself is the odd file, they can only come from the .bak copy.
        EXPECT_NE(hello->find(R"("excludedSites":"blocked.test")"), std::string::npos) << *hello;
        EXPECT_TRUE(host.ends_on_sigterm(10s));
    }
}

// After a crash: the ipc.json left behind names a port that something else may hold now.
class HostAndStaleEndpoint : public HostWithProgram {
  protected:
    // A copy of the host whose program ends at once, so that no real program takes the port's place.
    std::string host_that_starts_nothing() {
        // Called once for each pass of a loop: the executable is copied the first time only, while
        // app-path is written again on every call.
        const fs::path host_copy = copy.path() / "kivodownloadmanager-nmhost";
        if (!fs::exists(host_copy)) fs::copy_file(testing::kHost, host_copy);
        EXPECT_TRUE(platform::write_text_file(copy.path() / "app-path", "/bin/false\n"));
        return host_copy.string();
    }
    // Belongs to the fixture, so the copied host stays in place until the test body is done with
    // every process run from it.
    kzo::testing::TempDir copy{"nmhost-stale"};
    const std::string with_cookies =
        download("https://files.test/a.zip", R"(,"cookies":"sid=secret4711","explicit":true)");
};

TEST_F(HostAndStaleEndpoint, AListenerThatIsNotTheNamedProcessGetsNoTokenAndNoCookie) {
    using kzo::testing::FakeDoor;
    kzo::testing::IdleProcess idle;
    const auto ended = static_cast<std::uint32_t>(kzo::testing::ended_process_id());
    // Two ways for the named pid to be wrong: a process that has already ended, and a live one
    // that does not own the port. A check that only asked whether the pid exists would miss the
    // second.
    for (const std::uint32_t pid : {ended, static_cast<std::uint32_t>(idle.pid())}) {
        SCOPED_TRACE(pid);
        FakeDoor door(FakeDoor::Mode::Answer, "ok");
        door.publish(data, pid);
        testing::HostProcess host(host_that_starts_nothing(), host_env());
        EXPECT_EQ(host.ask(R"({"recent":{}})"), R"({"ok":false,"appState":"off"})");
        EXPECT_EQ(host.ask(with_cookies),
                  R"({"ok":false,"error":"Kivo Download Manager did not start","why":"not-running"})");
        EXPECT_EQ(host.finish(), 0);
        // The host did connect, so the empty record below means that it held back its token and
        // cookies, not that it never came to the port.
        EXPECT_GT(door.connections(), 0u);
        EXPECT_EQ(door.received(), "");
    }
}

TEST_F(HostAndStaleEndpoint, AnEndlessAnswerIsGivenUpWithinItsBoundsAndNotPassedOn) {
    using kzo::testing::FakeDoor;
    for (const FakeDoor::Mode mode : {FakeDoor::Mode::Flood, FakeDoor::Mode::Trickle}) {
        FakeDoor door(mode);
        // The fake door listens inside this test process, so publishing the test's own pid makes
        // the listener the named process. The host then goes on to send its request, and the
        // handling of the answer is what gets tested.
        door.publish(data, static_cast<std::uint32_t>(::getpid()));
        testing::HostProcess host(host_that_starts_nothing(), host_env());
        const auto begun = std::chrono::steady_clock::now();
        // The panel's list: three seconds for its first byte, two more for the rest.
        EXPECT_EQ(host.ask(R"({"recent":{}})"), R"({"ok":false,"appState":"old"})");
        // The two waits add up to five seconds; the wider bound allows for a slow machine and
        // still fails a host that reads on without end.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 20s);
        EXPECT_EQ(host.finish(), 0);
    }
}

TEST_F(HostAndStaleEndpoint, AnAnswerTheProtocolDoesNotDefineIsNoDelivery) {
    using kzo::testing::FakeDoor;
    // One answer is a bare word, the other a well-formed JSON object with a member of no known
    // meaning. Neither may be reported to the browser as a download taken.
    for (const std::string answer : {"yes", R"({"a":1})"}) {
        FakeDoor door(FakeDoor::Mode::Answer, answer);
        door.publish(data, static_cast<std::uint32_t>(::getpid()));
        testing::HostProcess host(host_that_starts_nothing(), host_env());
        auto sent = host.ask(with_cookies);
        ASSERT_TRUE(sent);
        // Start and end are compared separately, leaving room between them for the part of the
        // message that differs with the answer. "refused" also sets this apart from the
        // "not-running" given when no program is found.
        EXPECT_TRUE(sent->starts_with(R"({"ok":false,"error":"unknown answer )")) << *sent;
        EXPECT_TRUE(sent->ends_with(R"(","why":"refused"})")) << *sent;
        // The panel's list reads its record (every member of it may be left out) or nothing.
        if (answer == "yes") {
            EXPECT_EQ(host.ask(R"({"recent":{}})"), R"({"ok":false,"appState":"old"})");
        }
        EXPECT_EQ(host.finish(), 0);
    }
}

}  // namespace
}  // namespace kzo::nmhost
