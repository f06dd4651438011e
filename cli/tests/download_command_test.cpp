// `get` and `resume` run through the built launcher and main program against nginx on loopback.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "cli/runner.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/net/failure.hpp"
#include "engine/part/checksum.hpp"
#include "json/reader.hpp"
#include "platform/runtime/process.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_unlocker.hpp"
#include "testing/file_attributes.hpp"
#include "testing/file_text.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kzo::testing::eventually;
using kzo::testing::NginxServer;

namespace {

// Fills the string from a generator whose sequence the C++ standard fixes, so the same size and
// seed give the same bytes on each run and a failed comparison can be repeated.
std::string random_bytes(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; i += 8) {
        const std::uint64_t v = rng();
        // Each draw gives eight bytes, lowest first, and the second bound cuts the last draw
        // short. For a size of 6 MiB + 77 the last draw supplies five bytes, since 77 = 9 * 8 + 5.
        for (std::size_t k = 0; k < 8 && i + k < n; ++k)
            out[i + k] = static_cast<char>((v >> (8 * k)) & 0xff);
    }
    return out;
}

// The stream is a temporary, so it is flushed and closed before this returns, and a server or
// command started next reads the full file. An existing file is replaced.
void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be hashed gives a text no digest can equal, so a comparison fails and shows
// the path instead of reading an empty result.
std::string sha256_of(const fs::path& path) {
    auto hex = kzo::engine::hash_file_hex(path, kzo::engine::HashAlgo::Sha256);
    return hex ? *hex : "unreadable: " + path.string();
}

// Splits at newlines and adds no empty line after a final one: "a\nb\n" gives a and b, and so does
// "a\nb". Empty lines in between are kept. An empty text gives an empty list, so callers check the
// size before they use back().
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Gives the keys in the order the parsed value holds them, so comparing with a list checks order
// as well as names. A value that is not an object gives an empty list.
std::vector<std::string> keys_of(const kzo::json::Value& v) {
    std::vector<std::string> keys;
    if (const auto* members = v.if_object())
        for (const auto& m : *members) keys.push_back(m.key);
    return keys;
}

// The "downloaded" of the last complete JSON line, when it is a progress event.
std::optional<std::uint64_t> last_downloaded(const std::string& out) {
    const auto lines = lines_of(out);
    // Polled from the moment the process starts, so having no output yet is an ordinary answer and
    // not a failure.
    if (lines.empty()) return std::nullopt;
    auto v = kzo::json::parse(lines.back());
    // A line that doesn't parse and an event without this field, such as "paused" or "done", both
    // end as no number. Callers turn that into 0 and go on polling.
    const auto* done = v ? v->find("downloaded") : nullptr;
    if (!done || !done->if_u64()) return std::nullopt;
    return *done->if_u64();
}

// A status of -1 means the process didn't start or ended without an exit code, so it can't be
// mistaken for the 0 or 1 the tests expect.
struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The launcher with the standard output read line by line while it runs.
class RunningCli {
  public:
    // `wrapper`: a program that runs the launcher, its arguments before the launcher's (e.g. `timeout 4`).
    RunningCli(const fs::path& data, std::vector<std::string> args,
               std::vector<std::pair<std::string, std::string>> env = {},
               std::vector<std::string> wrapper = {}, std::optional<fs::path> folder = std::nullopt) {
        kzo::platform::ProcessSpec spec;
        spec.program = (fs::path(KZO_BIN_DIR) / "kivodownloadmanager-cli").string();
        spec.args = std::move(args);
        spec.working_folder = std::move(folder);
        if (!wrapper.empty()) {
            // The order of these inserts matters: the launcher goes in front of its own arguments
            // first, then the wrapper's arguments go in front of that. With the wrapper {timeout,
            // -s, TERM, 4} the program becomes timeout and its arguments are -s TERM 4, the
            // launcher, get and the rest. The program may be replaced only after the launcher's
            // path has been copied.
            spec.args.insert(spec.args.begin(), spec.program);
            spec.args.insert(spec.args.begin(), wrapper.begin() + 1, wrapper.end());
            spec.program = wrapper.front();
        }
        // Points the run at the test's own data folder, so settings a test writes there apply and
        // those of the user running the tests do not. Runs given the same folder share it.
        spec.environment = {{"KZO_DATA_DIR", data.string()}};
        for (auto& e : env) spec.environment.push_back({std::move(e.first), std::move(e.second)});
        // Longer than the 60 seconds the tests wait for a condition, so a slow start fails in the
        // waiting test before this limit is reached.
        spec.time_limit = 180s;
        kzo::platform::ProcessLines lines;
        // The callback holds this object's address, so the object must stay where it was built;
        // the mutex member already rules out copying and moving it. The line and its newline are
        // added under one lock, so out() never sees half a line.
        lines.on_stdout_line = [this](std::string_view line) {
            std::lock_guard lock(mutex_);
            out_ += line;
            out_ += '\n';
        };
        // A failed start is reported with a non-fatal check because a constructor can't use the
        // fatal ones, which return from the function. The process then stays empty and wait()
        // gives the default result.
        auto started = kzo::platform::Process::start(std::move(spec), std::move(lines));
        EXPECT_TRUE(started) << (started ? "" : started.error().text);
        if (started) process_.emplace(std::move(*started));
    }
    // Returns a copy made under the lock, so a test can parse it while further lines are being
    // added.
    std::string out() const {
        std::lock_guard lock(mutex_);
        return out_;
    }
    // Ctrl+C as a console sends it: to the whole group, the launcher and the program it started.
    void interrupt() { ::kill(-process_->pid(), SIGINT); }
    // Ends the process without asking the download to pause, unlike interrupt(). All three senders
    // use the process without a check, so they need a start that succeeded.
    void kill() { process_->kill(); }
    // A signal to the started program alone.
    void signal(int number) { ::kill(process_->pid(), number); }
    // Waits for the end and gathers the result. Errors come from the process's own result, while
    // the standard output is what the line callback has collected.
    CliRun wait() {
        CliRun r;
        if (!process_) return r;
        auto result = process_->wait();
        EXPECT_TRUE(result);
        if (!result) return r;
        r.status = result->exit_code.value_or(-1);
        r.err = result->err;
        // Read after the process has ended, so the closing lines, which many tests check, are
        // included.
        r.out = out();
        return r;
    }

  private:
    // Mutable so that the const out() can lock it.
    mutable std::mutex mutex_;
    std::string out_;
    // Declared last so that it is destroyed first, before the text and the mutex its callback
    // uses.
    std::optional<kzo::platform::Process> process_;
};

// Each test gets a new fixture, with its own data folder, download folder and server. Runs within
// one test share all three, which lets a resume find what an earlier get left and lets settings
// written beforehand take effect.
class DownloadCommandTest : public ::testing::Test {
  protected:
    // Runs the command to its end. Tests that must act while a download is going build a
    // RunningCli themselves.
    CliRun cli(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {},
               std::optional<fs::path> folder = std::nullopt) {
        RunningCli running(data_.path(), std::move(args), std::move(env), {}, std::move(folder));
        return running.wait();
    }
    // nginx serving `bytes` as /file.bin, each connection limited to `rate` bytes a second when given.
    void serve(const std::string& bytes, std::optional<std::size_t> rate = std::nullopt) {
        kzo::testing::NginxOptions options;
        options.rate_limit = rate;
        auto started = NginxServer::start(options);
        ASSERT_TRUE(started) << started.error();
        nginx_.emplace(std::move(*started));
        // Written after the start because the root folder is known from the running server.
        write_file(nginx_->root() / "file.bin", bytes);
        // Hashed from the served file itself, so this is the reference that downloads are compared
        // with.
        digest_ = sha256_of(nginx_->root() / "file.bin");
    }
    // Needs serve() to have succeeded first, as the server is empty until then.
    std::string url(std::string_view path = "/file.bin") const { return nginx_->url(path); }

    kzo::testing::TempDataFolder data_;
    kzo::testing::TempDir dir_{"cli-get"};
    // Optional because some tests need no nginx: the redirect test uses its own server, and
    // resuming a missing side file fails without any.
    std::optional<NginxServer> nginx_;
    std::string digest_;
};

TEST_F(DownloadCommandTest, GetFetchesTheFileWithOneToSixteenConnections) {
    KZO_SKIP_WITHOUT_NGINX();
    // Slow enough per connection that the planner splits the file between them.
    serve(random_bytes(6 * 1024 * 1024 + 77, 1), 3 * 1024 * 1024);
    for (const char* connections : {"1", "8", "16"}) {
        // A separate target for each connection count, so a file from an earlier pass can't stand
        // in for this one.
        const fs::path dest = dir_.path() / (std::string("c") + connections + ".bin");
        CliRun r =
            cli({"get", url(), "-o", dest.string(), "-c", connections, "--checksum", "sha256:" + digest_});
        EXPECT_EQ(r.status, 0) << connections << ": " << r.err;
        EXPECT_EQ(sha256_of(dest), digest_) << connections;
        // The side file serves resuming, so a finished download must have removed it.
        EXPECT_FALSE(fs::exists(kzo::engine::resume_file_path(dest))) << connections;
        // The size is counted in units of 1024 * 1024 bytes: 6291533 / 1048576 is 6.00007, shown
        // as 6.00. Decimal megabytes would give 6.29.
        const std::string saved = "saved " + dest.string() + " (6.00 MB) in ";
        // The leading newline requires that the line starts on its own, after some earlier output.
        EXPECT_NE(r.out.find("\n" + saved), std::string::npos) << r.out;
        // The time taken differs from run to run, so only the unit and the newline at the end are
        // checked.
        EXPECT_TRUE(r.out.ends_with("s\n")) << r.out;
        EXPECT_EQ(r.err, "") << connections;
    }
}

// A get's file carries where it came from and, when given, the page it was found on (an address's login
// never goes with either).
TEST_F(DownloadCommandTest, GetMarksTheFileWithItsAddressAndItsPage) {
    KZO_SKIP_WITHOUT_NGINX();
    serve(random_bytes(3000, 4));
    const fs::path dest = dir_.path() / "marked.bin";
    // The page's address carries a login and a query: the login must be gone from the stored
    // attribute, while the query stays.
    CliRun r = cli({"get", url(), "-o", dest.string(), "-r", "https://u:p@page.example/p?q=1"});
    // Fatal, because the attributes below can't be read from a file that never came.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(kzo::testing::file_attribute(dest, "user.xdg.origin.url"), url());
    EXPECT_EQ(kzo::testing::file_attribute(dest, "user.xdg.referrer.url"), "https://page.example/p?q=1");
}

TEST_F(DownloadCommandTest, OutputFolderTakesTheServersName) {
    KZO_SKIP_WITHOUT_NGINX();
    serve(random_bytes(300000, 2));
    // The output names an existing folder, so the download must go inside it under the name the
    // file has on the server.
    CliRun r = cli({"get", url(), "-o", dir_.path().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sha256_of(dir_.path() / "file.bin"), digest_);
}

// A name the console is given is mended as every door mends one: no download is named as our side files,
// whose later download of the stem would write its part file over it; and no side file of this download
// takes the name of a file already there.
TEST_F(DownloadCommandTest, AnOutputNamedAsASideFileIsMendedAndNoSideFileTakesAFilesName) {
    KZO_SKIP_WITHOUT_NGINX();
    serve(random_bytes(300000, 12));
    struct Case {
        std::string given, saved;
    };
    // Only the dot inside the side file suffix turns into an underscore; earlier dots stay. The
    // last case shows that the suffix is recognised in capitals too and keeps its letter case.
    const std::vector<Case> mended = {{"X.kzo.part", "X.kzo_part"},
                                      {"Y.kzo.json", "Y.kzo_json"},
                                      {"Z.kzo.pieces", "Z.kzo_pieces"},
                                      {"Q.bin.KZO.PART", "Q.bin.KZO_PART"}};
    for (const Case& c : mended) {
        CliRun r = cli({"get", url(), "-o", (dir_.path() / c.given).string()});
        EXPECT_EQ(r.status, 0) << c.given << ": " << r.err;
        EXPECT_EQ(sha256_of(dir_.path() / c.saved), digest_) << c.given;
        // The name as given must not appear even beside the mended one, or it could be taken for
        // another download's side file.
        EXPECT_FALSE(fs::exists(dir_.path() / c.given)) << c.given;
        EXPECT_NE(r.out.find("saved " + (dir_.path() / c.saved).string() + " ("), std::string::npos) << r.out;
    }

    // Another program's files, or downloads named so before names were mended.
    const std::string kept_part = random_bytes(5000, 13);
    const std::string kept_json = R"({"not":"ours"})";
    // This is the name the part file of a download "W" would have, and the next one is the resume
    // file of "V.bin". One such file is enough to make the name unusable.
    write_file(dir_.path() / "W.kzo.part", kept_part);
    write_file(dir_.path() / "V.bin.kzo.json", kept_json);
    // The download moves to a numbered name instead of touching the file already there. The number
    // goes before the extension, so V.bin becomes "V (1).bin", and W, which has none, becomes "W
    // (1)".
    const std::vector<Case> beside = {{"W", "W (1)"}, {"V.bin", "V (1).bin"}};
    for (const Case& c : beside) {
        CliRun r = cli({"get", url(), "-o", (dir_.path() / c.given).string()});
        EXPECT_EQ(r.status, 0) << c.given << ": " << r.err;
        EXPECT_EQ(sha256_of(dir_.path() / c.saved), digest_) << c.given;
        EXPECT_FALSE(fs::exists(dir_.path() / c.given)) << c.given;
        EXPECT_NE(r.out.find("saved " + (dir_.path() / c.saved).string() + " ("), std::string::npos) << r.out;
    }
    auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Both files must come through byte for byte, since a side file written over them and then
    // removed would otherwise go unnoticed.
    EXPECT_EQ(read(dir_.path() / "W.kzo.part"), kept_part);
    EXPECT_EQ(read(dir_.path() / "V.bin.kzo.json"), kept_json);
}

TEST_F(DownloadCommandTest, FailuresExitWithOneAndTheEngineText) {
    KZO_SKIP_WITHOUT_NGINX();
    serve(random_bytes(100000, 3));
    const std::string missing = "server answered 404 Not Found";
    CliRun plain = cli({"get", url("/missing.bin"), "-o", (dir_.path() / "m.bin").string()});
    EXPECT_EQ(plain.status, 1);
    // Compared whole, so any extra line on the error stream fails the test.
    EXPECT_EQ(plain.err, "Error: " + missing + "\n");
    // With --json the failure moves to the standard output as an event and the error stream stays
    // empty, so a program reading events needs one stream. The exit status is the same in both
    // modes.
    CliRun json = cli({"--json", "get", url("/missing.bin"), "-o", (dir_.path() / "m.bin").string()});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(json.err, "");
    // Other events may come before the error, so just the end of the output is fixed.
    EXPECT_TRUE(json.out.ends_with("{\"error\":\"" + missing + "\"}\n")) << json.out;

    // 64 hex digits is the right length for SHA-256, so the value is accepted as a checksum and
    // the run fails at the comparison, after the download.
    const std::string wrong(64, '0');
    CliRun mismatch =
        cli({"get", url(), "-o", (dir_.path() / "w.bin").string(), "--checksum", "sha256:" + wrong});
    EXPECT_EQ(mismatch.status, 1);
    EXPECT_EQ(mismatch.err,
              "Error: the file's SHA-256 checksum doesn't match (the data is kept; redownload it)\n");
}

// `get` follows any 3xx with a Location to the file, 304 too, relative ones and ones to another host
// included; a 21st redirect fails.
TEST_F(DownloadCommandTest, GetFollowsRedirectChainsToTheFile) {
    // A server made for tests is used here because it can answer with any status and Location,
    // which also means this test runs without nginx.
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    const std::string data = random_bytes(64 * 1024, 5);
    kzo::testing::TestReply file;
    file.body = data;
    file.ranges = true;
    auto& s = **server;
    // The same server under the name localhost, which plays the part of the other host without a
    // second server.
    const std::string other = "http://localhost:" + std::to_string(s.port());
    // Resolved against /dir/rel this gives /file.bin; taken from the root or simply appended, it
    // would miss the file or rely on luck.
    s.route("/dir/rel", kzo::testing::reply_with(302, {{"Location", "../file.bin"}}));
    s.route("/away", kzo::testing::reply_with(308, {{"Location", other + "/file.bin"}}));
    s.route("/file.bin", file);
    struct Case {
        std::string start;
        std::uint16_t status = 302;
        std::size_t hops = 0;  // a chain of this many redirects before the file
        std::string error;     // what the command says when the file does not come
    };
    // The chains of 20 and 21 stand on either side of the limit. The last two cases have routes of
    // their own, so they ask for no chain and their status field is not used.
    const std::vector<Case> cases = {
        {"/r/302", 302, 3, ""},
        {"/r/303", 303, 3, ""},
        {"/r/307", 307, 3, ""},
        {"/r/308", 308, 3, ""},
        {"/r/304", 304, 3, ""},
        {"/r/20", 302, 20, ""},
        {"/r/21", 302, 21, "Error: too many redirects\n"},
        {"/dir/rel", 302, 0, ""},
        {"/away", 302, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        if (c.hops > 0) s.route_redirect_chain(c.start, c.hops, file, c.status);
        // The case's position in the list makes the name, which works because the loop takes its
        // elements by reference: a copy would not lie inside the vector.
        const fs::path dest = dir_.path() / ("redirected" + std::to_string(&c - cases.data()) + ".bin");
        CliRun r = cli({"get", s.url(c.start), "-o", dest.string()});
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(r.status, c.error.empty() ? 0 : 1);
        // A failed chain must leave nothing under the target's name.
        EXPECT_EQ(fs::exists(dest), c.error.empty());
        // Compared as a plain condition, so a mismatch doesn't print 64 KiB of binary data into
        // the test log.
        if (c.error.empty()) {
            EXPECT_TRUE(kzo::testing::read_file(dest) == data);
        }
    }
}

// The command's --proxy takes the place of every site rule's proxy for the run: through a rule's proxy
// nobody listens on, the file comes with --proxy none and not without it.
TEST_F(DownloadCommandTest, TheCommandsProxyStandsOverASiteRulesOwn) {
    KZO_SKIP_WITHOUT_NGINX();
    serve(random_bytes(20000, 5));
    write_file(data_.path() / "downloads.json",
               R"({"settings":{"site_rules":[{"site":"127.0.0.1","user_agent":"","browser_like":false,)"
               R"("headers":[],"proxy":"http://127.0.0.1:9"}]}})");
    // Both passes are needed: the failing one proves that the rule applies to this address,
    // without which the success of the other would show nothing about --proxy.
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "--proxy none" : "no --proxy");
        const fs::path out = dir_.path() / (own ? "own.bin" : "ruled.bin");
        std::vector<std::string> args{"get", url(), "-o", out.string()};
        if (own) args.insert(args.end(), {"--proxy", "none"});
        CliRun run = cli(args);
        EXPECT_EQ(run.status, own ? 0 : 1) << run.err;
        EXPECT_EQ(fs::exists(out), own);
    }
}

// A site rule that asks for a browser's connection makes every request of the download one: the first and
// each connection's range carry the browser's navigation headers; without the rule none does.
TEST_F(DownloadCommandTest, ASiteRulesBrowserConnectionReachesEveryRequest) {
    KZO_SKIP_WITHOUT_NGINX();
    // Large enough that, at the rate set below, a download with four connections has time to split
    // into ranges.
    const std::string data = random_bytes(5 * 1024 * 1024 + 9, 8);
    for (const bool browser_like : {true, false}) {
        SCOPED_TRACE(browser_like ? "browser-like" : "regular");
        kzo::testing::NginxOptions options;
        options.rate_limit = 2 * 1024 * 1024;
        // Writes one line per request, with the navigation header and the range parted by a bar.
        // nginx puts "-" for a header that wasn't sent, so a plain request reads "-|-" and a
        // browser's range request reads "navigate|bytes=...".
        options.extra_http = "log_format marks '$http_sec_fetch_mode|$http_range';";
        const fs::path marks = dir_.path() / (browser_like ? "browser.log" : "regular.log");
        options.extra_locations = "access_log " + marks.string() + " marks;";
        // Started here and not through serve(), which has no way to pass the log options. Each
        // pass has its own server and log, so the requests of the two can't mix.
        auto nginx = NginxServer::start(options);
        ASSERT_TRUE(nginx) << nginx.error();
        write_file(nginx->root() / "file.bin", data);
        // Replaces the settings of the pass before; the two differ in the browser_like value
        // alone.
        write_file(data_.path() / "downloads.json",
                   std::string(R"({"settings":{"site_rules":[{"site":"127.0.0.1","user_agent":"",)") +
                       R"("browser_like":)" + (browser_like ? "true" : "false") + R"(,"headers":[]}]}})");
        const fs::path out = dir_.path() / (browser_like ? "browser.bin" : "regular.bin");
        CliRun run = cli({"get", nginx->url("/file.bin"), "-o", out.string(), "-c", "4"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(kzo::testing::read_file(out) == data);
        nginx->stop();  // every request is in its log by now
        std::istringstream lines(kzo::testing::read_file(marks));
        std::size_t requests = 0;
        std::size_t ranges = 0;
        for (std::string line; std::getline(lines, line);) {
            ++requests;
            // Adds one for a line that doesn't end in "|-", that is, for a request that carried a
            // range.
            ranges += !line.ends_with("|-");
            // Checks both directions: with the rule each logged request must have the header, and
            // without it none may.
            EXPECT_EQ(line.starts_with("navigate|"), browser_like) << line;
        }
        // Keeps the loop above from passing on an empty log. These are lower bounds because the
        // number of requests depends on how the download is split while it runs.
        EXPECT_GE(requests, 2u);
        EXPECT_GE(ranges, 1u);
    }
}

// The whole failure line is in the user's language: the phrase comes from the catalogue, and only the
// detail the system or server gave stays as it came.
TEST_F(DownloadCommandTest, FailureLinesAreWhollyInTheUsersLanguage) {
    KZO_SKIP_WITHOUT_NGINX();
    serve(random_bytes(100000, 4));
    // Nothing listens on a free port, so the connection is refused by the system at once and its
    // own wording ends up in the message.
    const std::uint16_t closed = kzo::testing::free_loopback_port();
    const std::string refused_url = "http://127.0.0.1:" + std::to_string(closed) + "/x";
    struct Case {
        const char* lang;
        const char* error_word;  // the translated "Error:" prefix
        const char* refused;     // "cannot connect to the server"
    };
    // Arabic is among them because it is written from right to left, which the check for isolation
    // marks below needs.
    const Case cases[] = {
        {"de_DE.UTF-8", "Fehler: ", "keine Verbindung zum Server möglich"},
        {"ja_JP.UTF-8", "エラー: ", "サーバーに接続できません"},
        {"ar_EG.UTF-8", "خطأ: ", "تعذّر الاتصال بالخادم"},
    };
    // Pieces of the English messages. Finding one in a translated line means that part bypassed
    // the catalogue.
    const std::vector<std::string> english = {"cannot connect", "server answered", "checksum", "redownload",
                                              "Error"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        // The refused address is retried as ever, with short pauses between.
        const std::vector<std::pair<std::string, std::string>> env = {
            {"LANG", c.lang}, {"LC_ALL", c.lang}, {"KZO_TEST_RETRY_DELAY_MS", "10"}};
        CliRun refused = cli({"get", refused_url, "-o", (dir_.path() / "r.bin").string()}, env);
        EXPECT_EQ(refused.status, 1);
        EXPECT_TRUE(refused.err.starts_with(c.error_word)) << refused.err;
        EXPECT_NE(refused.err.find(c.refused), std::string::npos) << refused.err;
        // The system's own words stay, isolated in a right-to-left line.
        EXPECT_NE(refused.err.find("Connection refused"), std::string::npos) << refused.err;
        if (std::string(c.lang).starts_with("ar")) {
            // U+2068 and U+2069 open and close an isolated run, so the left-to-right words neither
            // reorder the Arabic around them nor get reordered by it.
            EXPECT_NE(refused.err.find("\u2068Connection refused\u2069"), std::string::npos) << refused.err;
        }

        CliRun missing = cli({"get", url("/missing.bin"), "-o", (dir_.path() / "m.bin").string()}, env);
        EXPECT_EQ(missing.status, 1);
        EXPECT_NE(missing.err.find("404 Not Found"), std::string::npos) << missing.err;

        const std::string wrong(64, '0');
        CliRun mismatch =
            cli({"get", url(), "-o", (dir_.path() / "w.bin").string(), "--checksum", "sha256:" + wrong}, env);
        EXPECT_EQ(mismatch.status, 1);
        EXPECT_NE(mismatch.err.find("SHA-256"), std::string::npos) << mismatch.err;

        for (const CliRun* r : {&refused, &missing, &mismatch}) {
            // A copy, because the text is cut up below while the failure messages must still show
            // the original line.
            std::string line = r->err;
            // What the server and the system said is theirs; the rest must be translated.
            for (const char* theirs : {"Connection refused", "404 Not Found", "SHA-256"})
                if (auto at = line.find(theirs); at != std::string::npos) line.erase(at, std::strlen(theirs));
            for (const std::string& phrase : english)
                EXPECT_EQ(line.find(phrase), std::string::npos) << r->err;
            // Checked again after the cuts, for all three failures: the translated prefix must be
            // at the very start of the line.
            EXPECT_TRUE(line.starts_with(c.error_word)) << r->err;
            // The whole failure must be a single line, ended by its one newline.
            EXPECT_EQ(std::ranges::count(r->err, '\n'), 1) << r->err;
        }
    }
}

TEST_F(DownloadCommandTest, JsonEventsAreOneObjectPerLineWithTheirFields) {
    KZO_SKIP_WITHOUT_NGINX();
    // At this rate one connection would need about a second for the file, which leaves time for
    // progress events.
    serve(random_bytes(2 * 1024 * 1024, 4), 2 * 1024 * 1024);
    const fs::path dest = dir_.path() / "j.bin";
    CliRun r = cli({"get", url(), "-o", dest.string(), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    auto lines = lines_of(r.out);
    // At least one progress event and the closing one; the checks below index the last two lines.
    ASSERT_GE(lines.size(), 2u) << r.out;
    // Written as i + 1 < size so that no subtraction from an unsigned size is needed. The last
    // line is left out because it is the "done" event.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        auto v = kzo::json::parse(lines[i]);
        ASSERT_TRUE(v) << lines[i];
        // The full key list is compared, so adding, dropping or reordering a field fails here.
        // Programs that read the events depend on this shape.
        EXPECT_EQ(keys_of(*v), (std::vector<std::string>{"connections", "downloaded", "event", "segments",
                                                         "size", "speed"}))
            << lines[i];
        EXPECT_EQ(*v->find("event"), kzo::json::Value("progress"));
    }
    auto done = kzo::json::parse(lines.back());
    ASSERT_TRUE(done) << lines.back();
    EXPECT_EQ(keys_of(*done), (std::vector<std::string>{"event", "path", "seconds", "size"}));
    EXPECT_EQ(*done->find("event"), kzo::json::Value("done"));
    EXPECT_EQ(*done->find("path"), kzo::json::Value(dest.string()));
    EXPECT_EQ(*done->find("size"), kzo::json::Value(2 * 1024 * 1024));
    // The duration can't be predicted, so it only has to be a number.
    EXPECT_TRUE(done->find("seconds")->as_f64().has_value());
    auto last_progress = kzo::json::parse(lines[lines.size() - 2]);
    // The last progress event must already report the full 2097152 bytes, so a reader that follows
    // progress alone also sees the download reach its end.
    EXPECT_EQ(*last_progress->find("downloaded"), kzo::json::Value(2 * 1024 * 1024));
    EXPECT_EQ(sha256_of(dest), digest_);
}

TEST_F(DownloadCommandTest, CtrlCPausesAndResumeFinishesTheSameBytes) {
    KZO_SKIP_WITHOUT_NGINX();
    // Four connections at 256 KiB a second move about 1 MiB a second, so 8 MiB take around eight
    // seconds and the interrupt lands well before the end.
    serve(random_bytes(8 * 1024 * 1024, 5), 256 * 1024);
    const fs::path dest = dir_.path() / "p.bin";
    const fs::path side = kzo::engine::resume_file_path(dest);
    RunningCli running(data_.path(), {"get", url(), "-o", dest.string(), "-c", "4"});
    // Before the part file exists there is nothing to pause, and an interrupt could come before
    // the download has begun.
    ASSERT_TRUE(eventually([&] { return fs::exists(kzo::engine::part_file_path(dest)); }, 60s));
    running.interrupt();
    CliRun paused = running.wait();
    // A pause the user asked for counts as success, not as death by a signal.
    EXPECT_EQ(paused.status, 0) << paused.err;
    EXPECT_NE(paused.out.find("\npausing…\n"), std::string::npos) << paused.out;
    // The advice must be the very last output, with the side file's path in quotes so that it can
    // be pasted even when it contains spaces.
    EXPECT_TRUE(paused.out.ends_with("\npaused. continue with:\n  kivodownloadmanager-cli resume \"" +
                                     side.string() + "\"\n"))
        << paused.out;
    ASSERT_TRUE(fs::exists(side));
    // Until the last byte is there the data stays under the part file's name, so nobody takes half
    // a file for a whole one.
    EXPECT_FALSE(fs::exists(dest));

    // Asks for more connections than the get had, so the saved state must allow for splitting the
    // rest differently.
    CliRun resumed = cli({"resume", side.string(), "-c", "8"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(sha256_of(dest), digest_);
    EXPECT_FALSE(fs::exists(side));
}

// A download started with an output relative to the folder the command ran in resumes from any other
// folder into the same file, with the connections the resume asks for; so does a side file that holds
// the relative target itself, as the console once wrote it.
TEST_F(DownloadCommandTest, ARelativeOutputResumesFromAnotherFolderWithTheConnectionsAsked) {
    KZO_SKIP_WITHOUT_NGINX();
    // With two connections the file would take about a minute, so the pause is sure to come early.
    // The resume with sixteen needs about eight seconds, long enough for its many connections to
    // be open at once and show up in the events.
    serve(random_bytes(8 * 1024 * 1024, 15), 64 * 1024);
    const fs::path started_in = dir_.path() / "started";
    const fs::path elsewhere = dir_.path() / "elsewhere";
    fs::create_directories(started_in / "sub");
    // Has a "sub" folder as well, so a target wrongly resolved against the resuming command's
    // folder would be written there without an error, where the emptiness check finds it.
    fs::create_directories(elsewhere / "sub");
    for (const bool relative_in_side_file : {false, true}) {
        const std::string name = relative_in_side_file ? "old.bin" : "r.bin";
        SCOPED_TRACE(name);
        const fs::path dest = started_in / "sub" / name;
        const fs::path side = kzo::engine::resume_file_path(dest);
        RunningCli running(data_.path(), {"get", url(), "-o", "sub/" + name, "-c", "2"}, {}, {}, started_in);
        ASSERT_TRUE(eventually([&] { return fs::exists(side); }, 60s));
        running.interrupt();
        CliRun paused = running.wait();
        EXPECT_EQ(paused.status, 0) << paused.err;
        // The output was given as a relative path, yet the printed command must hold the absolute
        // one, or it would work in this folder alone.
        EXPECT_TRUE(paused.out.ends_with("kivodownloadmanager-cli resume \"" + side.string() + "\"\n"))
            << paused.out;
        ASSERT_TRUE(fs::exists(side)) << paused.out;
        // The second pass turns the stored absolute target into the relative one, for example
        // ".../started/sub/old.bin" into "sub/old.bin". The resume then has to work out the folder
        // without help from its own working folder.
        if (relative_in_side_file) {
            std::ifstream in(side, std::ios::binary);
            std::string state((std::istreambuf_iterator<char>(in)), {});
            const std::string written = "\"dest\": \"" + dest.string() + "\"";
            const auto at = state.find(written);
            // If the entry were not found in exactly this form, the second pass would merely
            // repeat the first and prove nothing, so the test stops here.
            ASSERT_NE(at, std::string::npos) << state;
            write_file(side, state.replace(at, written.size(), "\"dest\": \"sub/" + name + "\""));
        }

        // Uses --json because the connection counts are read from the progress events.
        CliRun resumed = cli({"--json", "resume", side.string(), "-c", "16"}, {}, elsewhere);
        EXPECT_EQ(resumed.status, 0) << resumed.err << resumed.out;
        EXPECT_EQ(sha256_of(dest), digest_);
        EXPECT_FALSE(fs::exists(side));
        // The message reads the first entry of the folder, which is valid only when there is one.
        // That holds, as the message is built just when the check has failed.
        EXPECT_TRUE(fs::is_empty(elsewhere / "sub")) << fs::directory_iterator(elsewhere / "sub")->path();
        // Takes the highest count over the whole run, since it can rise and fall as parts start
        // and finish. Events without the field are passed over.
        std::uint64_t most = 0;
        for (const std::string& line : lines_of(resumed.out)) {
            auto event = kzo::json::parse(line);
            const auto* connections = event ? event->find("connections") : nullptr;
            if (connections && connections->if_u64()) most = std::max(most, *connections->if_u64());
        }
        // More than eight is enough to show that the 16 asked for took effect and not the 2 the
        // download was started with. Exactly 16 isn't required, as that depends on how the rest is
        // split.
        EXPECT_GT(most, 8u) << resumed.out;
    }
}

// A service manager, `timeout` or a closed terminal stops the command through the launcher: the download
// pauses and says how to go on, the status is the command's, and a resume finishes the same bytes.
TEST_F(DownloadCommandTest, TermAndHangUpThroughTheLauncherPauseTheDownload) {
    KZO_SKIP_WITHOUT_NGINX();
    const auto timeout = kzo::testing::find_program("timeout");
    if (!timeout) GTEST_SKIP() << "timeout (coreutils) is not installed";
    // Four connections at 128 KiB a second need about 16 seconds for 8 MiB, so the download is
    // still going when timeout sends its signal after four.
    serve(random_bytes(8 * 1024 * 1024, 9), 128 * 1024);
    struct Case {
        const char* name;
        std::vector<std::string> wrapper;  // timeout signals the launcher's whole group
        int direct = 0;                    // else this signal goes to the launcher alone
    };
    // With --preserve-status timeout passes on the command's own status; otherwise it would report
    // 124 for a run it stopped and the status check below would see that instead.
    const Case cases[] = {
        {"timeout TERM", {timeout->string(), "--preserve-status", "-s", "TERM", "4"}, 0},
        {"timeout HUP", {timeout->string(), "--preserve-status", "-s", "HUP", "4"}, 0},
        {"TERM to the launcher", {}, SIGTERM},
        {"HUP to the launcher", {}, SIGHUP},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dest = dir_.path() / ("t" + std::to_string(n++) + ".bin");
        const fs::path side = kzo::engine::resume_file_path(dest);
        RunningCli running(data_.path(), {"get", url(), "-o", dest.string(), "-c", "4"}, {}, c.wrapper);
        // For the direct signals this makes sure a download is under way. The wrapped cases get
        // theirs from timeout, whose four seconds are counted from the start.
        ASSERT_TRUE(eventually([&] { return fs::exists(kzo::engine::part_file_path(dest)); }, 60s));
        if (c.direct) running.signal(c.direct);
        CliRun paused = running.wait();
        // The launcher itself must hand on the status of the program it started, even when the
        // signal reached the launcher alone.
        EXPECT_EQ(paused.status, 0) << paused.err;
        EXPECT_TRUE(paused.out.ends_with("\npaused. continue with:\n  kivodownloadmanager-cli resume \"" +
                                         side.string() + "\"\n"))
            << paused.out;
        // Fatal, because the resume below has nothing to work with when the side file is missing.
        ASSERT_TRUE(fs::exists(side));
        EXPECT_FALSE(fs::exists(dest));
        CliRun resumed = cli({"resume", side.string(), "-c", "16"});
        EXPECT_EQ(resumed.status, 0) << resumed.err;
        EXPECT_EQ(sha256_of(dest), digest_);
    }
}

TEST_F(DownloadCommandTest, CtrlCInJsonModeWritesOnlyEventsEndingInPaused) {
    KZO_SKIP_WITHOUT_NGINX();
    serve(random_bytes(6 * 1024 * 1024, 6), 256 * 1024);
    const fs::path dest = dir_.path() / "jp.bin";
    const fs::path side = kzo::engine::resume_file_path(dest);
    RunningCli running(data_.path(), {"--json", "get", url(), "-o", dest.string(), "-c", "2"});
    // Waits for a first byte count above zero, so at least one progress line has been written
    // before the interrupt; the minimum of two lines below relies on it.
    ASSERT_TRUE(eventually([&] { return last_downloaded(running.out()).value_or(0) > 0; }, 60s));
    running.interrupt();
    CliRun paused = running.wait();
    EXPECT_EQ(paused.status, 0) << paused.err;
    auto lines = lines_of(paused.out);
    ASSERT_GE(lines.size(), 2u);
    // Everything before the last line must be a progress event, so the "pausing…" text of the
    // plain mode may not slip into the stream.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(lines[i].starts_with("{\"connections\":")) << lines[i];
    auto last = kzo::json::parse(lines.back());
    ASSERT_TRUE(last) << lines.back();
    // Compares the whole object, so an extra field fails too. The state is the path a program
    // hands to resume.
    EXPECT_EQ(*last, kzo::json::Value::object({{"event", "paused", {}}, {"state", side.string(), {}}}));

    CliRun resumed = cli({"--json", "resume", side.string()});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_TRUE(lines_of(resumed.out).back().starts_with("{\"event\":\"done\",")) << resumed.out;
    EXPECT_EQ(sha256_of(dest), digest_);
}

TEST_F(DownloadCommandTest, ResumeAfterAKillGivesTheSameBytesEveryTime) {
    KZO_SKIP_WITHOUT_NGINX();
    serve(random_bytes(4 * 1024 * 1024, 7), 256 * 1024);
    // A fixed seed, so the ten points at which the download is killed are the same on every run
    // with the same standard library.
    std::mt19937 rng(20261226);
    std::uniform_int_distribution<std::uint64_t> share(30, 80);
    for (int run = 0; run < 10; ++run) {
        const fs::path dest = dir_.path() / ("k" + std::to_string(run) + ".bin");
        const fs::path side = kzo::engine::resume_file_path(dest);
        // Multiplied before it is divided, so whole numbers lose nothing that matters: a share of
        // 30 gives 1258291 bytes and one of 80 gives 3355443 of 4194304.
        const std::uint64_t threshold = 4 * 1024 * 1024 * share(rng) / 100;
        RunningCli running(data_.path(), {"--json", "get", url(), "-o", dest.string(), "-c", "4"});
        // Killed once the side file exists and the download has passed the run's share of the file.
        const bool reached = eventually(
            [&] { return fs::exists(side) && last_downloaded(running.out()).value_or(0) >= threshold; }, 60s);
        // Comes before the check on the wait, so the process is ended even when the threshold was
        // never reached.
        running.kill();
        CliRun killed = running.wait();
        ASSERT_TRUE(reached) << "run " << run << ": " << killed.out << killed.err;
        // A run that finished before the kill would leave nothing to resume, so it is told apart
        // from a real failure to resume.
        ASSERT_FALSE(fs::exists(dest)) << "run " << run << " finished before the kill";

        CliRun resumed = cli({"resume", side.string()});
        EXPECT_EQ(resumed.status, 0) << "run " << run << ": " << resumed.err;
        // The bytes must match although the download had no chance to pause: what the side file
        // says is done must really be in the part file.
        EXPECT_EQ(sha256_of(dest), digest_) << "run " << run;
    }
}

TEST_F(DownloadCommandTest, ResumeWithoutAUsableSideFileFails) {
    // The folder exists and the file doesn't, so the message has to name the file. No server is
    // needed, as the command fails before it would contact one.
    const fs::path missing = dir_.path() / "none.bin.kzo.json";
    CliRun r = cli({"resume", missing.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
    EXPECT_NE(r.err.find(missing.string()), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");

    // Here the folder itself is missing, which gets a message of its own about a drive or share,
    // instead of the one about a missing file.
    const fs::path gone = dir_.path() / "no-folder" / "x.bin.kzo.json";
    CliRun g = cli({"resume", gone.string()});
    EXPECT_EQ(g.status, 1);
    EXPECT_EQ(g.err, "Error: the folder " + (dir_.path() / "no-folder").string() +
                         " is not available (drive removed or network share offline?)\n");
}

// In this process, with a lookup the test controls in place of the settings' accounts.

struct LookupRecord {
    // Starts at zero, so a test can also prove that no lookup took place. The address beside it is
    // that of the latest call.
    int calls = 0;
    std::string address;
};

// Calls the command's entry point directly, since a lookup can't be passed to another process.
// Signals and the launcher's part are therefore not covered by the tests that use it.
CliRun run_in_process(const std::vector<std::string>& args, kzo::cli::AccountAnswer answer,
                      LookupRecord& record) {
    kzo::cli::CliContext context;
    // The answer is copied into the function and given on each call. The record is held by
    // reference, which is fine because the command has returned before the caller's record goes
    // away.
    context.account_lookup = [&record, answer](std::string_view address,
                                               const kzo::engine::DownloadOptions&) {
        ++record.calls;
        record.address = std::string(address);
        return answer;
    };
    std::ostringstream out, err;
    // Empty, so a command that tried to read input would meet its end at once and not wait for a
    // keyboard.
    std::istringstream in;
    kzo::cli::CommandIo io{out, err, in, std::nullopt};
    CliRun r;
    r.status = kzo::cli::run_cli(args, context, io);
    r.out = out.str();
    r.err = err.str();
    return r;
}

TEST_F(DownloadCommandTest, TheAccountThatTakesTheLinkIsAnnouncedBeforeTheDownload) {
    KZO_SKIP_WITHOUT_NGINX();
    serve(random_bytes(200000, 5));
    // The account takes the link, but its unlocker answers that it doesn't handle it. The download
    // then goes to the address itself, so the announcement can be tested apart from any unlocking.
    const kzo::cli::AccountAnswer account =
        std::optional<kzo::cli::AccountHandle>(std::make_shared<kzo::engine::test::FakeUnlocker>(
            std::vector<kzo::engine::UnlockOutcome>{kzo::engine::NotHandled{}}, "Real-Debrid"));

    LookupRecord plain_calls;
    const fs::path plain_dest = dir_.path() / "p.bin";
    CliRun plain = run_in_process({"get", url(), "-o", plain_dest.string()}, account, plain_calls);
    EXPECT_EQ(plain.status, 0) << plain.err;
    // One download asks once; a second lookup for the same address would show here.
    EXPECT_EQ(plain_calls.calls, 1);
    EXPECT_EQ(plain_calls.address, url());
    EXPECT_TRUE(plain.out.starts_with("through Real-Debrid\n")) << plain.out;
    EXPECT_EQ(sha256_of(plain_dest), digest_);

    LookupRecord json_calls;
    const fs::path json_dest = dir_.path() / "j.bin";
    CliRun json = run_in_process({"--json", "get", url(), "-o", json_dest.string()}, account, json_calls);
    EXPECT_EQ(json.status, 0) << json.err;
    // The announcement is an event of its own in JSON mode and must come before any progress.
    EXPECT_EQ(lines_of(json.out).front(), "{\"event\":\"through\",\"service\":\"Real-Debrid\"}") << json.out;

    LookupRecord direct_calls;
    CliRun direct = run_in_process({"get", url(), "-o", (dir_.path() / "d.bin").string(), "--direct"},
                                   account, direct_calls);
    EXPECT_EQ(direct.status, 0) << direct.err;
    // With --direct the lookup isn't merely ignored, it must not be made at all.
    EXPECT_EQ(direct_calls.calls, 0);
    EXPECT_EQ(direct.out.find("through"), std::string::npos) << direct.out;

    // A lookup that fails only warns; the address itself is downloaded.
    LookupRecord failed_calls;
    const fs::path failed_dest = dir_.path() / "f.bin";
    CliRun failed = run_in_process({"--json", "get", url(), "-o", failed_dest.string()},
                                   std::unexpected(kzo::cli::NoHostList{kzo::debrid::ServiceKind::RealDebrid,
                                                                        kzo::debrid::other_error("not now")}),
                                   failed_calls);
    EXPECT_EQ(failed.status, 0) << failed.err;
    // The warning goes to the error stream as plain text even with --json, so the events on the
    // standard output stay readable. The reason given by the service appears in the brackets.
    EXPECT_EQ(failed.err,
              "warning: Real-Debrid didn't say which file hosts it takes (not now); downloading the address "
              "itself\n");
    EXPECT_EQ(sha256_of(failed_dest), digest_);
}

TEST_F(DownloadCommandTest, TheChosenAccountsAddressIsWhatIsDownloaded) {
    KZO_SKIP_WITHOUT_NGINX();
    serve(random_bytes(300000, 6));
    // The link itself is missing on the server: only the account's address serves the file.
    const std::string link = url("/gone.bin");
    // Kept in a variable of its own so that the links it was asked for can be read after the run,
    // through the same object the command used.
    auto unlocker = std::make_shared<kzo::engine::test::FakeUnlocker>(
        std::vector<kzo::engine::UnlockOutcome>{kzo::engine::test::unlocked_at(url())}, "Real-Debrid");
    const kzo::cli::AccountAnswer account = std::optional<kzo::cli::AccountHandle>(unlocker);
    LookupRecord calls;
    const fs::path dest = dir_.path() / "u.bin";
    CliRun r = run_in_process({"get", link, "-o", dest.string()}, account, calls);
    EXPECT_EQ(r.status, 0) << r.err;
    // The list has one entry, the link as the user gave it: the unlocker is asked once and isn't
    // handed the address it returned.
    EXPECT_EQ(unlocker->links(), std::vector<std::string>{link});
    EXPECT_EQ(sha256_of(dest), digest_);
}

TEST_F(DownloadCommandTest, ResumeAsksForTheAccountOfTheSideFilesAddress) {
    KZO_SKIP_WITHOUT_NGINX();
    // Two connections need about eight seconds for the file, so the interrupt comes while it is
    // still incomplete.
    serve(random_bytes(4 * 1024 * 1024, 8), 256 * 1024);
    const fs::path dest = dir_.path() / "ra.bin";
    const fs::path side = kzo::engine::resume_file_path(dest);
    // The first half runs as a separate process and the second in this one, so everything the
    // resume knows must come from the files left on disk.
    RunningCli running(data_.path(), {"get", url(), "-o", dest.string(), "-c", "2"});
    ASSERT_TRUE(eventually([&] { return fs::exists(kzo::engine::part_file_path(dest)); }, 60s));
    running.interrupt();
    CliRun paused = running.wait();
    ASSERT_EQ(paused.status, 0) << paused.err;
    ASSERT_TRUE(fs::exists(side));

    LookupRecord calls;
    const kzo::cli::AccountAnswer account =
        std::optional<kzo::cli::AccountHandle>(std::make_shared<kzo::engine::test::FakeUnlocker>(
            std::vector<kzo::engine::UnlockOutcome>{kzo::engine::NotHandled{}}, "Real-Debrid"));
    CliRun resumed = run_in_process({"resume", side.string(), "-c", "8"}, account, calls);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(calls.calls, 1);
    // The resume was given just the side file's path, so this address can only have been read from
    // that file.
    EXPECT_EQ(calls.address, url());
    EXPECT_TRUE(resumed.out.starts_with("through Real-Debrid\n")) << resumed.out;
    EXPECT_EQ(sha256_of(dest), digest_);
}

TEST_F(DownloadCommandTest, ResumeAsksForNoAccountWithoutAReadableSideFile) {
    LookupRecord calls;
    const kzo::cli::AccountAnswer account =
        std::optional<kzo::cli::AccountHandle>(std::make_shared<kzo::engine::test::FakeUnlocker>(
            std::vector<kzo::engine::UnlockOutcome>{kzo::engine::NotHandled{}}, "Real-Debrid"));
    // The address to look up would come from the side file, so without one the command must fail
    // before it asks for an account.
    CliRun r = run_in_process({"resume", (dir_.path() / "none.bin.kzo.json").string()}, account, calls);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(calls.calls, 0);
    // No announcement of an account may appear either, as the download never began.
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Error: ")) << r.err;
}

}  // namespace
