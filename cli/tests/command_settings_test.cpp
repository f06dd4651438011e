// What a console command's run goes by, as a user meets it: a download goes through the proxy that the
// settings file or the command's own option chose, two runs in one process each through their own, and the
// helper programs a command starts are handed the same proxy and the settings' video choices (a scripted
// stand-in records what it got).
#include "cli/command_settings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "cli/runner.hpp"
#include "cli/tests/run_support.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/http_test_server.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/temp_dir.hpp"
#include "testing/tinyproxy_server.hpp"
#include "tools/helpers/finders.hpp"

namespace kzo::cli {
namespace {

namespace fs = std::filesystem;

// The settings' manual HTTP proxy for both schemes.
model::Settings with_proxy(const std::string& host, const std::string& port) {
    // The port is text here, so a caller with a running proxy turns its number into a string
    // first. All fields not set below keep their default values.
    model::Settings s = model::default_settings();
    s.proxy_mode = 3;
    s.proxy_none_chosen = false;
    s.proxy_host = host;
    s.proxy_port = port;
    s.proxy_kind = model::ProxyKind::Http;
    s.proxy_http = true;
    s.proxy_https = true;
    return s;
}

// Searches the whole log for the path, so paths tested against one proxy must not contain each
// other: "/own.bin" and "/none.bin" are both absent from "/own-none.bin", because the slash comes
// first. "direct" means just that the log lacks the path, which is also true of a download that
// never happened; callers therefore check the exit status and the bytes as well.
std::string routed(const testing::TinyproxyServer& proxy, const std::string& path) {
    return proxy.log().find(path) != std::string::npos ? "through the proxy" : "direct";
}

class DownloadProxy : public test::ProgramCliTest {
  protected:
    DownloadProxy() : ProgramCliTest("run-proxy") {}
};

// One proxy and one server serve all four cases, and the proxy's log keeps growing, so each case
// has a path of its own.
TEST_F(DownloadProxy, AGetGoesThroughTheProxyItsSettingsOrItsOwnOptionChose) {
    KZO_SKIP_WITHOUT_TINYPROXY();
    auto proxy = testing::TinyproxyServer::start();
    ASSERT_TRUE(proxy) << proxy.error();
    auto server = testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    struct Case {
        const char* name;
        bool settings_proxy;
        std::vector<std::string> options;
        const char* route;
    };
    const std::string own = "http://127.0.0.1:" + std::to_string(proxy->port());
    // "own" and "own-none" set the option against the settings in both directions: the option
    // brings in a proxy the settings lack, and "none" drops one they have.
    const Case cases[] = {
        {"settings", true, {}, "through the proxy"},
        {"own", false, {"--proxy", own}, "through the proxy"},
        {"own-none", true, {"--proxy", "none"}, "direct"},
        {"none", false, {}, "direct"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/") + c.name + ".bin";
        testing::TestReply reply;
        // The body repeats the first letter of the case's name. "own" and "own-none" thus get
        // equal bodies, and it is the separate paths and target files that keep them apart.
        reply.body = std::string(20000, c.name[0]);
        (*server)->route(path, reply);
        const model::Settings settings = c.settings_proxy
                                             ? with_proxy("127.0.0.1", std::to_string(proxy->port()))
                                             : model::default_settings();
        // Every case writes its list anew into the same data folder before its run. Without this,
        // "none" would still find the proxy settings written for "own-none".
        auto written = testing::write_list_in(data_.path(), settings);
        ASSERT_TRUE(written) << written.error();
        const fs::path dest = home_.path() / (std::string(c.name) + ".bin");
        std::vector<std::string> args = {"get", (*server)->url(path), "-o", dest.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const test::CliRun r = run(args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // A missing file reads as an empty string, which differs from the 20000 bytes expected and
        // so fails here.
        EXPECT_EQ(platform::read_file(dest).value_or(""), reply.body);
        EXPECT_EQ(routed(*proxy, path), c.route) << proxy->log();
    }
}

// Standard input that a run reads only once `open` is set; `reading` is ready when the run first asks (or
// has ended without asking).
class HeldInput : public std::streambuf {
  public:
    HeldInput(std::string text, std::shared_future<void> open)
        : text_(std::move(text)), open_(std::move(open)) {}
    // Call this once: a promise gives out its future a single time and throws on a second request.
    std::future<void> reading() { return reading_.get_future(); }
    // Lets the waiting test go on when a run fails before it reads its input; otherwise the wait
    // on `reading` would never end.
    void run_ended() { tell_reading(); }

  protected:
    // The stream calls this when it has no characters left. The first call reports the read,
    // blocks until `open` is set and then hands over the whole text; the next call, once that text
    // is used up, gives end of file. For "a=b" that means three characters and then the end.
    int_type underflow() override {
        if (given_) return traits_type::eof();
        tell_reading();
        open_.wait();
        given_ = true;
        setg(text_.data(), text_.data(), text_.data() + text_.size());
        return traits_type::to_int_type(*gptr());
    }

  private:
    void tell_reading() {
        // A run that reads its input gets here twice, from underflow and from run_ended, and
        // setting a promise a second time would throw.
        std::call_once(told_, [this] { reading_.set_value(); });
    }

    std::string text_;
    std::shared_future<void> open_;
    std::promise<void> reading_;
    std::once_flag told_;
    bool given_ = false;
};

// Puts the proxy into the run's context instead of a settings file, so two runs in one process can
// be given different ones.
CliContext through(const testing::TinyproxyServer& proxy) {
    engine::NetworkOptions network;
    network.proxy =
        net::ManualProxy{"http://127.0.0.1:" + std::to_string(proxy.port()), std::nullopt, "", true, true};
    CliContext context;
    context.network = std::make_shared<const engine::NetworkOptions>(network);
    return context;
}

// The first run waits on its standard input (its cookie) until a second run with another proxy has gone
// out and come back: each still goes through its own.
TEST(CommandSettings, TwoRunsInOneProcessEachGoThroughTheirOwnProxy) {
    KZO_SKIP_WITHOUT_TINYPROXY();
    auto first_proxy = testing::TinyproxyServer::start();
    ASSERT_TRUE(first_proxy) << first_proxy.error();
    auto second_proxy = testing::TinyproxyServer::start();
    ASSERT_TRUE(second_proxy) << second_proxy.error();
    auto server = testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    testing::TestReply first_file;
    first_file.body = std::string(30000, 'a');
    testing::TestReply second_file;
    second_file.body = std::string(30000, 'b');
    (*server)->route("/first.bin", first_file);
    (*server)->route("/second.bin", second_file);
    testing::TempDir dir("two-runs");

    std::promise<void> open;
    HeldInput held("a=b", open.get_future().share());
    // Taken before the thread starts, so the test holds the future by the time the run can signal
    // it.
    std::future<void> reading = held.reading();
    std::istream first_in(&held);
    std::ostringstream first_out, first_err;
    // Written by the thread and read after the join, which makes the value visible here. It stays
    // -1 unless run_cli returns.
    int first_status = -1;
    // The lambda refers to the locals above, so the thread must be joined before they go. No
    // ASSERT may stand between here and the join: its early return would destroy a joinable
    // thread, which terminates the process.
    std::thread first([&] {
        CommandIo io{first_out, first_err, first_in, dir.path() / "ipc.json"};
        first_status = run_cli(
            {"get", (*server)->url("/first.bin"), "-o", (dir.path() / "first.bin").string(), "--cookie", "-"},
            through(*first_proxy), io);
        held.run_ended();
    });
    // From here the first run has its context and is stopped at its input, so the second run takes
    // place in the middle of it.
    reading.wait();
    const test::Outcome second =
        test::run({"get", (*server)->url("/second.bin"), "-o", (dir.path() / "second.bin").string()},
                  through(*second_proxy));
    // Released after the second run has returned. Had that run left its proxy in state shared by
    // the process, the first would now pick it up.
    open.set_value();
    first.join();

    ASSERT_EQ(first_status, 0) << first_err.str();
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(platform::read_file(dir.path() / "first.bin").value_or(""), first_file.body);
    EXPECT_EQ(platform::read_file(dir.path() / "second.bin").value_or(""), second_file.body);
    EXPECT_EQ(routed(*first_proxy, "/first.bin"), "through the proxy") << first_proxy->log();
    // This is the check that catches the first run being sent through the second one's proxy.
    EXPECT_EQ(routed(*second_proxy, "/first.bin"), "direct") << second_proxy->log();
    EXPECT_EQ(routed(*second_proxy, "/second.bin"), "through the proxy") << second_proxy->log();
}

// The "arg" and "env" lines of the stand-in's last run that was not a version or support check.
std::vector<std::string> last_run(const fs::path& calls) {
    // A calls file that doesn't exist reads as empty and gives an empty result, which callers must
    // rule out before they look for absent lines.
    std::istringstream in(platform::read_file(calls).value_or(""));
    std::vector<std::string> run, last;
    bool check = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "run") {
            // A "run" line closes the block before it. A block that was a check is dropped and
            // `last` keeps the earlier one: a download followed by a "--version" call still
            // returns the download's lines.
            if (!run.empty() && !check) last = run;
            run.clear();
            check = false;
        }
        if (line == "arg\t--version" || line == "arg\t--extractor-info") check = true;
        if (line.starts_with("arg\t") || line.starts_with("env\t")) run.push_back(line);
    }
    // No "run" line follows the final block, so it is judged here by the same test.
    if (!run.empty() && !check) last = run;
    return last;
}

// Compares whole lines, so a value that merely begins the same way doesn't count.
bool has(const std::vector<std::string>& run, const std::string& line) {
    return std::find(run.begin(), run.end(), line) != run.end();
}

class HelperRuns : public test::ProgramCliTest {
  protected:
    HelperRuns() : ProgramCliTest("helper-runs") {}

    // The stand-in as gallery-dl and as yt-dlp, each with its script.
    void install_helpers() {
        // The ASSERTs here leave this function alone, so each test must check HasFatalFailure
        // after calling it.
        const fs::path bin = home_.path() / "bin";
        fs::create_directories(bin);
        // Both names link to one program; its script and its record of calls lie beside the link,
        // under the link's name plus ".script" or ".calls".
        for (const char* name : {"gallery-dl", "yt-dlp"})
            fs::create_symlink(std::string(KZO_TEST_BIN_DIR) + "/kzo_fake_gallery_dl", bin / name);
        ASSERT_TRUE(platform::write_text_file(bin / "gallery-dl.script",
                                              "[info]\nexit 0\n[download]\nfile a.jpg aaaa\n"
                                              "out {dest}/a.jpg\nexit 0\n"));
        ASSERT_TRUE(platform::write_text_file(
            bin / "yt-dlp.script",
            "version 2023.03.04\nout {\"url\":\"https://v.example/1\",\"title\":\"Clip\"}\nexit 0\n"));
        // Records the links as the installed helpers, in the data folder the commands run on. The
        // yt-dlp version matches the one its script gives.
        tools::Programs programs;
        programs.gallery_dl = tools::InstalledText{"1.25.3", (bin / "gallery-dl").string()};
        programs.ytdlp = tools::InstalledText{"2023.03.04", (bin / "yt-dlp").string()};
        ASSERT_TRUE(tools::write_programs(data_.path() / "tools", programs));
    }
};

TEST_F(HelperRuns, AHelperRunIsHandedTheProxyOfItsRun) {
    install_helpers();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(testing::write_list_in(data_.path(), with_proxy("127.0.0.1", "3128")));
    struct Case {
        const char* helper;
        std::vector<std::string> args;
        // None: the command's "none", which leaves the helper the program's own environment.
        std::optional<std::string> proxy;
    };
    const std::string out = (home_.path() / "out").string();
    const std::string gallery = "https://www.pics.example/c/Boats";
    const std::string list = "https://v.example/list";
    const std::vector<Case> cases = {
        {"gallery-dl", {"gallery-get", gallery, "-o", out}, "http://127.0.0.1:3128"},
        {"gallery-dl",
         {"gallery-get", gallery, "-o", out, "--proxy", "127.0.0.1:4000"},
         "http://127.0.0.1:4000"},
        {"gallery-dl", {"gallery-get", gallery, "-o", out, "--proxy", "none"}, std::nullopt},
        {"yt-dlp", {"playlist-info", list}, "http://127.0.0.1:3128"},
        {"yt-dlp", {"playlist-info", list, "--proxy", "127.0.0.1:4000"}, "http://127.0.0.1:4000"},
        {"yt-dlp", {"playlist-info", list, "--proxy", "none"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const fs::path calls = home_.path() / "bin" / (std::string(c.helper) + ".calls");
        // Clears the record, so that last_run can't return the run of an earlier case.
        fs::remove(calls);
        const test::CliRun r = run(c.args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::vector<std::string> got = last_run(calls);
        // Needed for the "none" cases: their check is that a line is absent, and an empty record
        // would pass it.
        ASSERT_FALSE(got.empty()) << platform::read_file(calls).value_or("no calls");
        if (c.proxy) {
            EXPECT_TRUE(has(got, "env\tHTTPS_PROXY=" + *c.proxy)) << platform::read_file(calls).value_or("");
            EXPECT_TRUE(has(got, "env\thttps_proxy=" + *c.proxy));
        } else {
            // Rules out the settings' proxy alone, since the environment the tests run in may name
            // a proxy of its own.
            EXPECT_FALSE(has(got, "env\tHTTPS_PROXY=http://127.0.0.1:3128"))
                << platform::read_file(calls).value_or("");
        }
    }
}

// The settings' video choices reach the helper too: with "use my yt-dlp configuration" on, yt-dlp reads it.
TEST_F(HelperRuns, AHelperRunGoesByTheSettingsVideoChoices) {
    install_helpers();
    if (HasFatalFailure()) return;
    const fs::path calls = home_.path() / "bin" / "yt-dlp.calls";
    for (const bool own_config : {false, true}) {
        SCOPED_TRACE(own_config ? "own configuration" : "no configuration");
        model::Settings settings = model::default_settings();
        settings.ytdlp_config = own_config;
        ASSERT_TRUE(testing::write_list_in(data_.path(), settings));
        fs::remove(calls);
        const test::CliRun r = run({"playlist-info", "https://v.example/list"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const std::vector<std::string> got = last_run(calls);
        ASSERT_FALSE(got.empty()) << platform::read_file(calls).value_or("no calls");
        // One comparison covers both rounds: with the setting off the argument must be there, with
        // it on it must be missing.
        EXPECT_EQ(has(got, "arg\t--ignore-config"), !own_config) << platform::read_file(calls).value_or("");
    }
}

}  // namespace
}  // namespace kzo::cli
