// The headless server as a real process: the lock on its data folder, a download handed in by the command
// line, and the stop on SIGTERM that leaves the list saved.
#include "app/headless/headless_server.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/core/tests/core_fixture.hpp"
#include "app/headless/headless_face.hpp"
#include "crash/client.hpp"
#include "crash/logging.hpp"
#include "engine/part/checksum.hpp"
#include "ipc/answers.hpp"
#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "model/list_file.hpp"
#include "model/load_at_start.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/process.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "testing/headless_process.hpp"
#include "testing/in_language.hpp"
#include "testing/nginx_server.hpp"
#include "testing/raw_http.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::kProgram;

using app::testing::eventually;

// Tests drive the program in two ways: start_server keeps a process running for the length of a
// check, while run_program runs one to its end and hands back its exit code, output and error
// output. googletest builds a new fixture object for each test, so paths a test changes, such as
// data, do not carry over to the next.
class HeadlessServer : public testing::ServerFixture {
  protected:
    HeadlessServer() : ServerFixture("headless") {}
};

// Follows one download from the command line to the saved list. The order matters: the payload is
// served before the add, the finished file is compared before the stop, and the list is read after
// the process has ended, so what is checked is what the stop left on disk.
TEST_F(HeadlessServer, DownloadHandedInByTheCommandLineCompletesAndStaysInTheSavedList) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    // The size is 3,145,745 bytes, 17 past a round 3 MiB, so a short last block that is dropped or
    // padded shows up in the byte comparison.
    const std::string body = testing::random_bytes(3 * 1024 * 1024 + 17, 12345);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "payload.bin", body));
    fs::create_directories(downloads);

    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    // The console runs as a process of its own and finds the server through its endpoint, so the
    // add must not start before the endpoint is there.
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();

    auto added = run_program({"--cli", "add", nginx->url("/payload.bin"), "-o", downloads.string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;

    const fs::path file = downloads / "payload.bin";
    // The file may not exist yet or may be incomplete, so a failed read and a difference in
    // content both count as "not yet" and the poll goes on.
    ASSERT_TRUE(eventually([&] {
        auto bytes = platform::read_file(file);
        return bytes && *bytes == body;
    })) << server->log();

    server->stop();
    ASSERT_TRUE(server->wait_status());
    // WEXITSTATUS means something only if the process ended by itself, hence WIFEXITED first. A
    // server killed by a signal fails here instead of passing with a meaningless status.
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0)
        << kzo::testing::describe_wait_status(*server->wait_status());
    const std::string log = server->log();
    EXPECT_NE(log.find("Stopping: the list is saved.\n"), std::string::npos) << log;
    // The first and the last occurrence at the same position mean the message was printed once.
    // The check above has to go with it, since with no message at all both searches would return
    // npos and be equal.
    EXPECT_EQ(log.find("Stopping: the list is saved."), log.rfind("Stopping: the list is saved.")) << log;

    model::LoadedList list = model::load_list_at_start(data / "downloads.json");
    ASSERT_EQ(list.items.size(), 1u);
    const model::Item& item = list.items.front();
    EXPECT_EQ(item.url, nginx->url("/payload.bin"));
    EXPECT_EQ(item.status, model::DownloadStatus::Complete);
    EXPECT_EQ(item.dest, file);
    // The saved count must be the full body size, so a list written before the last progress
    // update would fail here although the file itself is whole.
    EXPECT_EQ(item.downloaded, body.size());

    // The run logged to its file, and the lock went with the process: the folder can be served again.
    auto log_file = platform::read_file(data / "logs" / "kzo.log");
    ASSERT_TRUE(log_file);
    EXPECT_NE(log_file->find("starting without a window"), std::string::npos);
    EXPECT_NE(log_file->find("stopping: the list is saved"), std::string::npos);
    // The start is repeated on the same data folder with no cleanup in between; a lock that
    // outlived the first process would end this start before its endpoint appears.
    auto again = start_server();
    ASSERT_TRUE(again) << again.error();
    ASSERT_TRUE(wait_for_endpoint(again->pid())) << again->log();
    again->stop();
}

// The console is told what the program did with an add: "ok" once it is in the list, else the refusal with
// exit status 1, so a script never counts a download that was dropped.
TEST_F(HeadlessServer, TheConsolesAddIsAnsweredWithWhatTheProgramDid) {
    fs::create_directories(downloads);
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    // One add: the arguments put after the common ones, and whether the program is expected to
    // take it.
    struct Case {
        std::vector<std::string> extra;
        bool taken;
    };
    // The refused name, which holds a slash, stands between two good ones, so the third case also
    // shows that a refusal does not keep the server from taking the next add.
    const std::vector<Case> cases{
        {{"--name", "kept.bin"}, true},
        {{"--name", "a/b.bin"}, false},
        {{"--name", "plain.bin"}, true},
    };
    // The counter goes up for refused adds too, so the addresses are file-1, file-2 and file-3.
    // Each is different, and an entry found on disk cannot be mistaken for that of an earlier
    // case.
    int n = 0;
    std::size_t taken = 0;
    for (const Case& c : cases) {
        std::vector<std::string> args{
            "--cli",   "add", "http://127.0.0.1:9/file-" + std::to_string(++n) + ".bin",
            "--later", "-o",  downloads.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const auto added = run_program(args);
        // From here to the end of the iteration, a failed check also prints the name that was
        // tried.
        SCOPED_TRACE(c.extra.back());
        if (c.taken) {
            ++taken;
            EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
            EXPECT_EQ(added.out, "ok\n");
            // "ok" means the add is on disk already, not only in the running program's list: a start now
            // (the list file and its journal) reads it.
            const model::LoadedList on_disk = model::load_list_at_start(data / "downloads.json");
            // The search goes by address and not by position or count, and it runs while the
            // server is still up, so a list written only at the stop would not satisfy it.
            EXPECT_TRUE(std::ranges::any_of(on_disk.items, [&](const model::Item& item) {
                return item.url == "http://127.0.0.1:9/file-" + std::to_string(n) + ".bin";
            }));
        } else {
            EXPECT_EQ(added.exit_code, 1) << added.out << added.err;
            // A refusal must not carry the word anywhere in its output, because a script may look
            // at the text and not at the exit status.
            EXPECT_EQ(added.out.find("ok"), std::string::npos) << added.out;
        }
    }
    server->stop();
    ASSERT_TRUE(server->wait_status());
    const model::LoadedList list = model::load_list_at_start(data / "downloads.json");
    // Two of the three cases are taken, so the list must hold two items. An "ok" that was not kept
    // would give fewer, and a refused add that slipped in would give three.
    EXPECT_EQ(list.items.size(), taken) << "every add answered ok is in the saved list, and no other";
}

TEST_F(HeadlessServer, SecondStartOnTheSameDataFolderIsRefusedWhileTheFirstRuns) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();

    // This call returns when the second process ends, so a second start that wrongly went on
    // serving would not get to the checks below with exit status 1.
    auto second = run_program({"--headless", "--data", data.string()});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_NE(second.err.find("Another Kivo Download Manager uses the data folder " + data.string() + "."),
              std::string::npos)
        << second.err;
    // The closing message belongs to a run that served. Its absence shows that the refused start
    // ended before that point.
    EXPECT_EQ(second.out.find("Stopping"), std::string::npos) << second.out;

    // The refused start left the first one's endpoint and lock alone.
    EXPECT_TRUE(server->running());
    auto bytes = platform::read_file(data / "ipc.json");
    ASSERT_TRUE(bytes);
    auto endpoint = ipc::deserialize_endpoint(*bytes);
    ASSERT_TRUE(endpoint);
    // The process id tells whose endpoint this is: a second start that had rewritten ipc.json
    // would have left its own id in it. The cast is there because pid_t is signed and the stored
    // id is not.
    EXPECT_EQ(endpoint->pid, static_cast<std::uint32_t>(server->pid()));
    server->stop();
    ASSERT_TRUE(server->wait_status());
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0);
}

// No other copy runs: a data folder that can't take its lock file says so, not that another copy uses it.
TEST_F(HeadlessServer, ADataFolderThatRefusesTheLockFileIsNamedWithItsError) {
    // A folder stands where the lock file goes. Opening a folder for writing fails whatever rights
    // the user has, so the test gives the same result for root.
    fs::create_directories(data / "instance.lock");
    auto run = run_program({"--headless", "--data", data.string()});
    EXPECT_EQ(run.exit_code, 1);
    // The match stops at the colon, so the system's own wording of the error, which follows it, is
    // left open.
    EXPECT_NE(run.err.find("The data folder " + data.string() + " can't be used: "), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Another Kivo Download Manager"), std::string::npos) << run.err;
    // Without the lock the start must end before it publishes an endpoint, or consoles would be
    // sent to a server that is gone.
    EXPECT_FALSE(fs::exists(data / "ipc.json"));
}

// KZO_DATA_DIR set to nothing names the empty folder: the server keeps its files in the folder it started
// in, locks that folder against a second start there, and leaves the per-user folder alone.
TEST_F(HeadlessServer, AnEmptyDataFolderVariableKeepsTheStateInTheStartFolder) {
    // The fixture's data path is moved to the folder the server will start in, so the checks below
    // look for the lock, the endpoint and the list there.
    data = home.path() / "start";
    fs::create_directories(data);
    std::vector<std::string> env = testing::environment_in(home.path());
    // An empty value is not the same as an unset variable: getenv returns an empty string for the
    // one and null for the other, and this test is about the first.
    testing::add_environment(env, {"KZO_DATA_DIR=", "KZO_TEST_REGISTRY=" + home.path().string()});
    testing::ServerSpec spec;
    // No --data is given, in this start or the next, so the folder can come only from the variable
    // and the working folder.
    spec.argv = {kProgram, "--headless"};
    spec.env = env;
    spec.working_folder = data;
    spec.stop_grace = 30s;
    auto server = testing::ServerProcess::start(std::move(spec));
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    EXPECT_TRUE(fs::exists(data / "instance.lock"));

    platform::ProcessSpec second;
    second.program = kProgram;
    second.args = {"--headless"};
    second.clean_environment = true;
    // The second start gets the same environment, as changes on top of a clean one, so both
    // processes see the empty variable.
    second.environment = testing::env_changes(env);
    // The data folder is relative here, so the second start must run in the same working folder.
    // Started elsewhere it would look for a lock in another folder and find it free.
    second.working_folder = data;
    second.time_limit = 60s;
    auto refused = platform::run_process(second);
    ASSERT_TRUE(refused) << refused.error().text;
    EXPECT_EQ(refused->exit_code, 1) << refused->out << refused->err;
    // The message names the folder as a single dot, the current folder, and not by its full path.
    EXPECT_NE(refused->err.find("Another Kivo Download Manager uses the data folder ."), std::string::npos)
        << refused->err;

    server->stop();
    ASSERT_TRUE(server->wait_status());
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0)
        << server->log();
    EXPECT_TRUE(fs::exists(data / "downloads.json"));
    EXPECT_FALSE(fs::exists(home.path() / "share" / "kivodownloadmanager"));
}

// The signal is sent with kill and not through server->stop(), so that SIGINT is what ends the
// process. The checks on exit status and message are the same ones the SIGTERM test makes.
TEST_F(HeadlessServer, CtrlCStopsAsCleanlyAsSigterm) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    ASSERT_EQ(::kill(server->pid(), SIGINT), 0);
    // A successful kill says that the signal was sent, not that the process has ended, so the end
    // is waited for before the status is read.
    ASSERT_TRUE(eventually([&] { return !server->running(); })) << server->log();
    ASSERT_TRUE(server->wait_status());
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0)
        << kzo::testing::describe_wait_status(*server->wait_status());
    EXPECT_NE(server->log().find("Stopping: the list is saved.\n"), std::string::npos) << server->log();
    // The stop saved the (empty) list.
    EXPECT_TRUE(fs::exists(data / "downloads.json"));
}

TEST_F(HeadlessServer, UnusableDownloadsFolderEndsTheStartWithItsName) {
    // A plain file where the folder should be: the write test cannot make anything in it.
    const fs::path blocked = home.path() / "blocked";
    // A path below a plain file cannot be created by any user, so "blocked/sub" fails for root as
    // well, where a folder without write permission might not.
    ASSERT_TRUE(platform::write_text_file(blocked, "x"));
    auto run =
        run_program({"--headless", "--data", data.string(), "--downloads", (blocked / "sub").string()});
    EXPECT_EQ(run.exit_code, 1);
    // The folder is named as it was given, with "sub", not as the parent that is in the way.
    EXPECT_NE(run.err.find("The downloads folder " + (blocked / "sub").string() + " can't be used: "),
              std::string::npos)
        << run.err;
}

TEST_F(HeadlessServer, ADownloadsFolderWhoseNameIsNotUtf8EndsTheStart) {
    // Its downloads could never be written into the list: every save would fail and lose them.
    const std::string folder = (home.path() / "dl\xff").string();
    auto run = run_program({"--headless", "--data", data.string(), "--downloads", folder});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("can't be used: its name is not UTF-8"), std::string::npos) << run.err;
    // The refused start leaves no folder with this name behind.
    EXPECT_FALSE(fs::exists(folder));
}

// The item of the saved list with this id, read while the server runs or after.
std::optional<model::Item> saved_item(const fs::path& list, std::uint64_t id) {
    auto items = app::testing::saved_items(list);
    // A list that cannot be read and a list without the id both come back as nullopt. A caller
    // that polls while the server is writing can treat the two alike and try again.
    if (!items) return std::nullopt;
    for (const model::Item& item : *items)
        if (item.id == id) return item;
    return std::nullopt;
}

// Two runs on one data folder. The first is stopped part way and must leave a stopped item and its
// part file; the second is told to go on and must end with the same bytes as the source. The
// checks between the runs prove that there was something left to resume.
TEST_F(HeadlessServer, SigtermDuringADownloadSavesItAndTheNextRunResumesIt) {
    KZO_SKIP_WITHOUT_NGINX();
    // The server sends slowly so that the signal arrives while the transfer is still going. With a
    // fast one the download could be complete before the stop, and nothing would be left to
    // resume.
    auto nginx = app::testing::slow_nginx_serving("big.bin", 2, 'k');
    ASSERT_TRUE(nginx) << nginx.error();
    fs::create_directories(downloads);
    const fs::path file = downloads / "big.bin";
    // Until it is complete, the download lives beside its target under the target's name with
    // ".kzo.part" added.
    const fs::path part = downloads / "big.bin.kzo.part";

    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    auto added = run_program({"--cli", "add", nginx->url("/big.bin"), "-o", downloads.string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    ASSERT_TRUE(eventually([&] {
        std::error_code ec;
        // On an error file_size returns the largest value of its type, which is greater than zero,
        // so the size alone would pass for a missing file. The call stands on the left because it
        // is what sets ec.
        return fs::file_size(part, ec) > 0 && !ec;
    })) << server->log();

    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return !server->running(); })) << server->log();
    ASSERT_TRUE(server->wait_status());
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0)
        << kzo::testing::describe_wait_status(*server->wait_status());
    const std::string out = server->log();
    EXPECT_NE(out.find("Stopping: the list is saved.\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Stopping: the list is saved."), out.rfind("Stopping: the list is saved.")) << out;

    // The data folder began empty and this was its one add, so the item has id 1. The console's
    // start command below uses the same id.
    std::optional<model::Item> stopped = saved_item(data / "downloads.json", 1);
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->status, model::DownloadStatus::Stopped);
    // Fewer bytes than the whole 2 MiB: the stop came in the middle of the download and the saved
    // count says so.
    EXPECT_LT(stopped->downloaded, 2u * 1024 * 1024);
    // The final name must not exist yet, or a partial file could be taken for a finished one; the
    // bytes so far stay in the part file for the next run.
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(part));

    auto again = start_server();
    ASSERT_TRUE(again) << again.error();
    ASSERT_TRUE(wait_for_endpoint(again->pid())) << again->log();
    auto api = run_program({"--cli", "api", "on"});
    ASSERT_EQ(api.exit_code, 0) << api.out << api.err;
    // The second run is told to go on by the id that the first one saved, so the id has to survive
    // the restart.
    auto started = run_program({"--cli", "start", "1"});
    ASSERT_EQ(started.exit_code, 0) << started.out << started.err;
    // Completion is read from the saved list and not from the file, so once this passes the server
    // has also recorded the end of the download.
    ASSERT_TRUE(eventually([&] {
        auto item = saved_item(data / "downloads.json", 1);
        return item && item->status == model::DownloadStatus::Complete;
    })) << again->log();
    // Digests of both whole files are compared. A resumed part written at a wrong offset would
    // leave a file of plausible size with a different digest.
    auto digest = engine::hash_file_hex(file, engine::HashAlgo::Sha256);
    auto expected = engine::hash_file_hex(nginx->root() / "big.bin", engine::HashAlgo::Sha256);
    // Reached when the finished file cannot be read. It gathers the folder's content, the log and
    // the saved destination for the failure message; FAIL then leaves the test, so *digest below
    // has a value.
    if (!digest) {
        std::string listing;
        for (const auto& e : fs::directory_iterator(downloads)) listing += e.path().string() + "\n";
        std::string logs;
        if (auto text = platform::read_file(data / "logs" / "kzo.log")) logs = *text;
        auto item = saved_item(data / "downloads.json", 1);
        FAIL() << listing << "\n" << (item ? item->dest.string() : "") << "\n" << logs;
    }
    ASSERT_TRUE(expected);
    EXPECT_EQ(*digest, *expected);
    EXPECT_FALSE(fs::exists(part));
    // The second run went on from the saved bytes: it asked for the rest with a range.
    EXPECT_TRUE(eventually([&] { return nginx->access_log().find(" 206 ") != std::string::npos; }))
        << nginx->access_log();
    again->stop();
}

// "2025-01-31T08:05:09.000123Z  INFO <thread, right-aligned> <target>: <message>"
bool has_log_line_shape(std::string_view line) {
    // A pattern of 28 characters in which 'd' stands for a digit and every other character for
    // itself. With the closing blank at index 27, the level takes indexes 28 to 32 and the thread
    // column starts at 33.
    constexpr std::string_view kStamp = "dddd-dd-ddTdd:dd:dd.ddddddZ ";
    // 28 for the stamp, 5 for the level and 1 for the blank after it make 34. Shorter lines end
    // here, so the indexing and the substr calls below stay in range.
    if (line.size() < kStamp.size() + 6) return false;
    for (std::size_t i = 0; i < kStamp.size(); ++i) {
        bool digit = line[i] >= '0' && line[i] <= '9';
        // Where the pattern has a 'd' the character must be a digit; elsewhere it must be equal to
        // the pattern's.
        if (kStamp[i] == 'd' ? !digit : line[i] != kStamp[i]) return false;
    }
    // The level is padded on the left to five characters, so INFO and WARN are compared with their
    // leading blank.
    std::string_view level = line.substr(kStamp.size(), 5);
    if (level != "TRACE" && level != "DEBUG" && level != " INFO" && level != " WARN" && level != "ERROR")
        return false;
    std::string_view rest = line.substr(kStamp.size() + 5);
    if (!rest.starts_with(' ')) return false;
    // The first colon followed by a blank ends the target. The double colon in "kzo::headless"
    // does not match, and later ones belong to the message.
    auto colon = rest.find(": ");
    if (colon == std::string_view::npos) return false;
    std::string_view head = rest.substr(0, colon);
    // The last blank parts thread from target, so a thread name may hold blanks itself. For " main
    // kzo::headless" it is at index 5, which gives "kzo::headless" and, trimmed, "main". A blank
    // is sure to be found, since rest was checked to start with one.
    auto blank = head.rfind(' ');
    std::string_view target = head.substr(blank + 1);
    std::string_view thread = platform::trim_ascii_whitespace(head.substr(0, blank));
    if (target.empty() || thread.empty()) return false;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (char c : target)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != ':') return false;
    return true;
}

TEST_F(HeadlessServer, LogLinesHaveTheFixedShape) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    server->stop();
    // The log is read after the process has ended, so its last line cannot be half written.
    ASSERT_TRUE(server->wait_status());

    auto text = platform::read_file(data / "logs" / "kzo.log");
    ASSERT_TRUE(text);
    ASSERT_FALSE(text->empty());
    // The split below takes only what ends in a line feed. This check makes sure that no
    // unfinished last line escapes it.
    EXPECT_EQ(text->back(), '\n');
    EXPECT_EQ(text->find('\r'), std::string::npos);
    EXPECT_EQ(text->find('\x1b'), std::string::npos) << "no terminal colours";
    // Timestamp in UTC with microseconds, the level in five characters, the thread right-aligned, the
    // target, then the message.
    std::size_t start = 0;
    std::vector<std::string> lines;
    // Each round cuts up to the next line feed and moves start behind it. For "a\nbc\n" the feeds
    // are at 1 and 4, giving "a" and "bc"; the search from 5 then finds nothing and ends the loop.
    for (auto lf = text->find('\n'); lf != std::string::npos; lf = text->find('\n', start)) {
        lines.push_back(text->substr(start, lf - start));
        start = lf + 1;
    }
    // EXPECT and not ASSERT, so one run reports each line that is out of shape.
    for (const std::string& l : lines) EXPECT_TRUE(has_log_line_shape(l)) << l;
    // A start on a clean data folder has nothing to warn about.
    for (const std::string& l : lines)
        EXPECT_NE(l.substr(27, 6), "  WARN")
            << l << "\nthe crash monitor's log:\n"
            << platform::read_file(data / "logs" / "monitor.log").value_or("(none)");
    // The start and the stop each write a line, so a served run leaves at least two.
    ASSERT_GE(lines.size(), 2u);
    // The run's first line from the main thread. Another thread's line may be queued before it, and the
    // thread column is as wide as the longest name formatted so far: only the blanks before "main" vary.
    auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find(" main kzo::headless: ") != std::string::npos;
    });
    ASSERT_NE(first, lines.end()) << *text;
    // The build identifier is the source revision's eight hexadecimal digits, the crash session's commit.
    const std::string tail = " main kzo::headless: Kivo Download Manager 1.0.1 (" +
                             std::string(crash::build_commit()) + ") starting without a window";
    // The end of the line is compared because the time and the width of the padding before the
    // thread name differ from run to run.
    ASSERT_TRUE(first->ends_with(tail)) << *first;
    ASSERT_EQ(crash::build_commit().size(), 8u);
    EXPECT_EQ(crash::build_commit().find_first_not_of("0123456789abcdef"), std::string::npos);
    // Six characters from index 27: the blank that closes the timestamp, then the five of the
    // level, which for INFO begin with a blank of their own.
    EXPECT_EQ(first->substr(27, 6), "  INFO") << *first;
    // From index 33 on, the first character that is not a blank must be the "m" of "main", so
    // nothing but padding lies between level and thread. The tail begins with a blank, hence the +
    // 1: with no extra padding the line is 33 characters plus the tail, and both sides give 34.
    EXPECT_EQ(first->find_first_not_of(' ', 33), first->size() - tail.size() + 1) << *first;
    EXPECT_NE(text->find(" main kzo::headless: stopping: the list is saved\n"), std::string::npos) << *text;
}

// What the start says before its log opens reaches the log: the instance lock that replaced a link, the
// file it named left as it was.
TEST_F(HeadlessServer, TheLockReplacingALinkSaysSoInTheLog) {
    // The folder is made by the test, ahead of the server, because the link has to be in place
    // before the start takes its lock.
    fs::create_directories(data);
    const fs::path outside = home.path() / "outside.txt";
    ASSERT_TRUE(platform::write_text_file(outside, "the user's"));
    // A lock opened through this link would work on the file outside the data folder. The content
    // check after the stop shows that it was not written to.
    fs::create_symlink(outside, data / "instance.lock");
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    server->stop();
    ASSERT_TRUE(server->wait_status());
    EXPECT_EQ(platform::read_file(outside).value_or(""), "the user's");
    const std::string log = platform::read_file(data / "logs" / "kzo.log").value_or("");
    // The match covers the path and the final "; replaced" but not the reason between them. The
    // line must be in the log file, not just on the error output.
    EXPECT_NE(log.find("kzo_ipc::lock: instance lock: " + (data / "instance.lock").string() + ": "),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("; replaced\n"), std::string::npos) << log;
}

// A folder at the log's name is the user's: it stays, the run goes on without a log, and the start says so.
TEST_F(HeadlessServer, AFolderAtTheLogsNameIsToldAndTheRunGoesOnWithoutALog) {
    // The last part of this path becomes a folder too, so the log's own name is taken when the
    // server comes to open it.
    fs::create_directories(data / "logs" / "kzo.log");
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    server->stop();
    ASSERT_TRUE(server->wait_status());
    EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0);
    // The notice is looked for in the process's output, since this run has no log file that could
    // hold it.
    EXPECT_NE(server->log().find("The log " + (data / "logs" / "kzo.log").string() +
                                 " can't be kept: a folder, not a file. This run keeps no log."),
              std::string::npos)
        << server->log();
    EXPECT_TRUE(fs::is_directory(data / "logs" / "kzo.log"));
}

TEST_F(HeadlessServer, AFullLogFromAnEarlierRunMovesAsideAndTheNewRunStartsAFreshOne) {
    fs::create_directories(data / "logs");
    // One byte over the limit, so the file is due to be moved at the next start. The parentheses
    // matter: braces would make a string of two characters out of the count and the letter.
    const std::string earlier(crash::kLogRotationLimit + 1, 'e');
    ASSERT_TRUE(platform::write_text_file(data / "logs" / "kzo.log", earlier));
    // With an older log already in place the whole chain has to shift: kzo.1.log to kzo.2.log
    // first, then kzo.log to kzo.1.log. In the other order "older" would be overwritten.
    ASSERT_TRUE(platform::write_text_file(data / "logs" / "kzo.1.log", "older"));
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    server->stop();
    ASSERT_TRUE(server->wait_status());

    auto fresh = platform::read_file(data / "logs" / "kzo.log");
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->find("starting without a window"), std::string::npos) << *fresh;
    // Single letters "e" occur in ordinary log lines, so a run of 64 is searched for; it can come
    // only from the earlier content.
    EXPECT_EQ(fresh->find(std::string(64, 'e')), std::string::npos);
    EXPECT_EQ(platform::read_file(data / "logs" / "kzo.1.log").value_or(""), earlier);
    EXPECT_EQ(platform::read_file(data / "logs" / "kzo.2.log").value_or(""), "older");
}

// Each bad line goes over a connection to the server's port, without the console in between.
// Afterwards a proper add of the same address must work, which shows that the earlier lines failed
// for what they were and not because the address could not be fetched.
TEST_F(HeadlessServer, BadRequestLinesAreAnsweredAndTheServerGoesOnServing) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "after.bin", "after the bad lines"));
    fs::create_directories(downloads);

    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    // The endpoint file gives the port and the token, which is what a line needs to be accepted.
    auto endpoint = ipc::deserialize_endpoint(*platform::read_file(data / "ipc.json"));
    ASSERT_TRUE(endpoint);
    std::string wrong_token = endpoint->token;
    // Changes the last character to one that is sure to differ: '0' becomes '1', anything else
    // becomes '0'. The length and all earlier characters stay right, so a comparison that stopped
    // short of the end would let this token through.
    wrong_token.back() = wrong_token.back() == '0' ? '1' : '0';
    const std::string url = nginx->url("/after.bin");

    // The line is sent as it stands, its line feed included, and the answer is the whole reply. An
    // empty answer means that the server closes the connection without a word.
    struct Case {
        const char* what;
        std::string line;
        std::string answer;
    };
    std::string noise = kzo::testing::random_bytes(4096, 37);  // one line of it
    // A line feed inside the noise would end the line early and turn the rest into a second one,
    // so each is replaced by a byte that is not valid in UTF-8 either.
    std::ranges::replace(noise, '\n', '\xff');
    // The first two lines carry the right token in a form that is not an object with a token, and
    // are denied all the same. The lines with a wrong or short token carry a real address, so one
    // that was carried out would leave after.bin in a downloads folder.
    const std::vector<Case> cases = {
        {"not JSON", "{\"token\": \"" + endpoint->token + "\", \"url\": \n", "denied\n"},
        {"an array", "[\"" + endpoint->token + "\"]\n", "denied\n"},
        {"a wrong token of the right length", "{\"token\":\"" + wrong_token + "\",\"url\":\"" + url + "\"}\n",
         "denied\n"},
        {"a short token", "{\"token\":\"abc\",\"url\":\"" + url + "\"}\n", "denied\n"},
        {"an oversized line", std::string(ipc::kMaxLineBytes + 1, 'x') + "\n", "too-large\n"},
        {"bytes that are not UTF-8", "{\"token\":\"" + endpoint->token + "\",\"url\":\"\xff\xfe\xc3\"}\n",
         ""},
        {"random bytes", noise + "\n", ""},
    };
    for (const Case& c : cases) {
        // Despite its name the helper sends the given bytes unchanged, so the lines go out without
        // any HTTP around them.
        auto answer = kzo::testing::http_exchange(endpoint->port, c.line);
        ASSERT_TRUE(answer) << c.what << ": " << answer.error();
        EXPECT_EQ(*answer, c.answer) << c.what;
    }
    EXPECT_TRUE(server->running());
    EXPECT_FALSE(fs::exists(downloads / "after.bin")) << "no refused line was carried out";

    auto added = run_program({"--cli", "add", url, "-o", downloads.string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    ASSERT_TRUE(eventually([&] {
        auto bytes = platform::read_file(downloads / "after.bin");
        return bytes && *bytes == "after the bad lines";
    })) << server->log();
    server->stop();
}

// Nobody sees a message box here: a list that cannot be saved is told in the log and on the error output.
TEST_F(HeadlessServer, AListThatCannotBeSavedIsToldInTheLog) {
    fs::create_directories(downloads);
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    // A folder where the list file goes: no save can replace it, not even as root.
    std::error_code ec;
    fs::remove(data / "downloads.json", ec);
    // The inner folder keeps the outer one from being empty, so a plain remove of the list's path
    // cannot clear the way either.
    fs::create_directories(data / "downloads.json" / "in the way");

    auto added = run_program({"--cli", "add", "http://127.0.0.1:9/never.bin", "-o", downloads.string()});
    const std::string told = "The download list could not be saved: ";
    // The add itself is on disk in the journal beside the list, so the console is told "ok"; the list file's
    // own save is what fails, and the log tells it.
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
    EXPECT_TRUE(eventually([&] {
        auto journal = platform::read_file(data / "downloads.journal");
        return journal && journal->find("never.bin") != std::string::npos;
    })) << added.out
        << added.err;
    ASSERT_TRUE(eventually([&] { return log_text().find(told) != std::string::npos; })) << log_text();
    {
        const std::string log = log_text();
        const std::size_t at = log.find(told);
        // Cuts out the log line around the match. In "x\nyz\n" with the match at 2, the feeds are
        // at 1 and 4, so substr(2, 3) gives "yz\n". On the first line rfind returns npos, and the
        // unsigned arithmetic wraps to start 0 and a length that still includes the line feed.
        const std::string line =
            log.substr(log.rfind('\n', at) + 1, log.find('\n', at) - log.rfind('\n', at));
        EXPECT_NE(line.find(" WARN "), std::string::npos) << line;
        EXPECT_NE(line.find("notice: Kivo Download Manager: " + told), std::string::npos) << line;
    }
    // The same notice must reach the error output, for whoever started the server from a terminal.
    EXPECT_TRUE(eventually([&] { return server->log().find(told) != std::string::npos; })) << server->log();
    // Told once, though every tick tries again.
    const std::string log = log_text();
    EXPECT_EQ(log.find(told), log.rfind(told)) << log;
    // The stop does not claim what it could not do.
    server->stop();
    ASSERT_TRUE(server->wait_status());
    // Both messages begin with "Stopping: the list", so the text of a good save is excluded first
    // and the other one required after it.
    EXPECT_EQ(server->log().find("Stopping: the list is saved."), std::string::npos) << server->log();
    EXPECT_NE(server->log().find("Stopping: the list could not be saved (the log says why)."),
              std::string::npos)
        << server->log();
}

// A list file that exists but does not open at start is left for a later start: an add is not taken as
// kept, nothing is written over the file or beside it, and the refusal is in the log.
TEST_F(HeadlessServer, AListThatCouldNotBeReadAtStartIsNeverOverwrittenAndAddsAreNotAnsweredOk) {
    fs::create_directories(downloads);
    fs::create_directories(data);
    const fs::path list = data / "downloads.json";
    // The empty file is created first because resize_file works on a file that exists.
    ASSERT_TRUE(platform::write_text_file(list, ""));
    fs::resize_file(list, model::kMostListFileBytes + 1);  // sparse: too large to read, costs no disk
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();

    auto added = run_program({"--cli", "add", "--later", "http://127.0.0.1:9/never.bin"});
    EXPECT_NE(added.exit_code, 0) << added.out << added.err;
    // The reason may be on either output, so the two are joined and searched as one text.
    EXPECT_NE((added.out + added.err).find("could not be saved"), std::string::npos)
        << added.out << added.err;
    const std::string refused = "the download list could not be read at start; not overwriting it";
    ASSERT_TRUE(eventually([&] { return log_text().find(refused) != std::string::npos; })) << log_text();
    server->stop();
    ASSERT_TRUE(server->wait_status());
    // The size is still one byte over the limit. A list saved after the refused add would have
    // replaced the file with a far smaller one.
    EXPECT_EQ(fs::file_size(list), model::kMostListFileBytes + 1);
    // These are the places where a copy set aside, a backup or a journal of the refused add would
    // show up.
    for (const char* beside : {"downloads.json.held", "downloads.json.bak", "downloads.journal"})
        EXPECT_FALSE(platform::path_present(data / beside)) << beside;
}

// The languages the build has no plural rules for are said once on the server's error output, where its
// diagnostics go; the console, whose error output is its user's, keeps them in the log.
TEST_F(HeadlessServer, LanguagesWithoutPluralRulesAreSaidOnTheErrorOutput) {
    fs::create_directories(downloads);
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    // This add is made while the server runs, so the console's error output can be checked apart
    // from the server's.
    const auto added = cli({"add", "--later", "http://127.0.0.1:9/n.bin", "-o", downloads.string()});
    EXPECT_EQ(added.exit_code, 0) << added.out << added.err;
    EXPECT_EQ(added.err.find("translations: "), std::string::npos) << added.err;
    server->stop();
    const std::string said = server->log();
    for (const char* code : {"mi", "quz", "tt"}) {
        const std::string line =
            "translations: " + std::string(code) + ": no plural rules; plurals show in English\n";
        // The line is matched with its line feed, so the wording must end there; the check after
        // it makes sure that it occurs once for each language.
        EXPECT_NE(said.find(line), std::string::npos) << said;
        EXPECT_EQ(said.find(line), said.rfind(line)) << "once: " << said;
    }
}

TEST_F(HeadlessServer, ABadPortEndsTheStartWithItsValue) {
    // Both spellings are tried, with an equals sign and as two arguments. The first element names
    // its type because the compiler cannot work one out from the bare braces of the others.
    for (const std::vector<std::string>& given :
         {std::vector<std::string>{"--port=0"}, {"--port", "abc"}, {"--port=70000"}, {"--port", " -1 "}}) {
        std::vector<std::string> args = {"--headless", "--data", data.string()};
        args.insert(args.end(), given.begin(), given.end());
        auto run = run_program(args);
        // "--port=" is 7 characters long, so "--port=70000" gives "70000". For two arguments the
        // value is the second one, and " -1 " keeps its blanks in the message.
        const std::string value = given.size() == 2 ? given[1] : given[0].substr(7);  // as given, untrimmed
        EXPECT_EQ(run.exit_code, 1) << value;
        EXPECT_NE(run.err.find("Not a port: " + value + "\n"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("Stopping"), std::string::npos) << run.out;
    }
}

TEST_F(HeadlessServer, RemoteOptionsAreKeptInTheSettingsAndTheStateIsPrinted) {
    // One server run: its arguments, the extra environment, a text its output must contain, and
    // the on/off state expected in the saved settings.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string printed;
        bool remote_on;
    };
    const std::vector<Case> cases = {
        {{"--port", " 8080 ", "--listen= 127.0.0.1 ", "--hosts=kzo.lan"},
         {"KZO_REMOTE=OFF"},
         "The remote control is off (KZO_REMOTE=off).\n",
         false},
        {{"--port=8080", "--listen=127.0.0.1"},
         {"KZO_REMOTE=no"},
         "The remote control listens at: https://127.0.0.1:8080/",
         true},
    };
    for (const Case& c : cases) {
        // Both cases expect the same port and address. Without a fresh folder the second could
        // pass on the settings that the first one saved.
        fs::remove_all(data);
        auto server = start_server(c.args, c.env);
        ASSERT_TRUE(server) << server.error();
        ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
        ASSERT_TRUE(eventually([&] { return server->log().find(c.printed) != std::string::npos; }))
            << server->log();
        server->stop();
        ASSERT_TRUE(server->wait_status());
        EXPECT_TRUE(WIFEXITED(*server->wait_status()) && WEXITSTATUS(*server->wait_status()) == 0);
        model::LoadedList list = model::load_list_at_start(data / "downloads.json");
        EXPECT_EQ(list.settings.remote_port, 8080);
        EXPECT_EQ(list.settings.remote_listen, "127.0.0.1");
        EXPECT_EQ(list.settings.remote_on, c.remote_on);
        // No option here concerns this setting; a headless run leaves it off in the list it saves.
        EXPECT_FALSE(list.settings.show_start_dialog);
    }
}

// --- the signal watch ---

TEST(StopWatch, ASignalSetsTheStopFlagAndWakesTheLoop) {
    auto runtime =
        std::make_shared<platform::Runtime>(platform::RuntimeOptions{"watch-rt", 1, "watch-blk", 1, {}});
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto waker = std::make_shared<Waker>();
    {
        // The watch lives in its own block and is destroyed before the flag, the waker and the
        // runtime it was given.
        StopWatch watch(*runtime, stop, waker, {SIGUSR1});
        // This has to be an ASSERT: without a handler in place, the raise below would end the
        // whole test program, which is what SIGUSR1 does by default.
        ASSERT_FALSE(watch.error()) << *watch.error();
        EXPECT_FALSE(stop->load());
        ASSERT_EQ(::raise(SIGUSR1), 0);
        // The flag is polled because it may be set a little after raise has returned.
        EXPECT_TRUE(eventually([&] { return stop->load(); }));
        // The wake may come before this wait begins and must still count, otherwise the call would
        // run out its 30 seconds and return false.
        EXPECT_TRUE(waker->wait_for(30s));
    }
}

TEST(StopWatch, AWatchThatCannotBeInstalledSaysWhyAndStopsNothing) {
    auto runtime =
        std::make_shared<platform::Runtime>(platform::RuntimeOptions{"watch-rt", 1, "watch-blk", 1, {}});
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto waker = std::make_shared<Waker>();
    // 100000 is beyond any signal number the system has. SIGTERM before it is valid, so one bad
    // entry is enough to make the whole watch report an error.
    StopWatch watch(*runtime, stop, waker, {SIGTERM, 100000});
    ASSERT_TRUE(watch.error());
    EXPECT_FALSE(watch.error()->empty());
    EXPECT_FALSE(stop->load()) << "the server keeps serving";
    // A wait of zero asks whether a wake is already there, without giving one time to arrive.
    EXPECT_FALSE(waker->wait_for(0ms));
}

// --- the remote-control options ---

TEST(ReadPort, DecimalPortsOnly) {
    // An empty optional means "not a port". Blanks around the number and a leading plus are
    // accepted. 65535 is the largest 16-bit value; cut to 16 bits, 65536 would turn into 0 and
    // 70000 into 4464, so both must be refused before the conversion. "0x50" and "00000080" would
    // both mean 80 and are refused for their form.
    const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases = {
        {"8080", 8080}, {" 8080 ", 8080}, {"+80", 80},   {"65535", 65535}, {"1", 1},
        {"0", {}},      {"70000", {}},    {"65536", {}}, {"abc", {}},      {"-1", {}},
        {"+", {}},      {"", {}},         {"80 80", {}}, {"0x50", {}},     {"00000080", {}},
    };
    // The brackets make blanks in the value visible in a failure message.
    for (const auto& [value, port] : cases) EXPECT_EQ(read_port(value), port) << "[" << value << "]";
}

TEST(RemoteOptions, ReadFromArgumentsAndVariables) {
    ::setenv("KZO_REMOTE_PORT", "9001", 1);
    ::setenv("KZO_REMOTE_LISTEN", " 10.0.0.2 ", 1);
    ::setenv("KZO_REMOTE_HOSTS", "a.lan,b.lan", 1);
    ::setenv("KZO_REMOTE", "Off", 1);
    // The four variables above decide everything in this call. The listen address comes back
    // without its blanks, and "Off" counts as off.
    auto from_env = read_remote_options({"--headless", "--port"});  // the last argument gives nothing
    ASSERT_TRUE(from_env);
    EXPECT_FALSE(from_env->on);
    EXPECT_EQ(from_env->port, 9001);
    EXPECT_EQ(from_env->listen, "10.0.0.2");
    EXPECT_EQ(from_env->hosts, "a.lan,b.lan");

    ::setenv("KZO_REMOTE", "offf", 1);
    // The variables are still set, so this call shows that a given argument wins: 8463 and not
    // 9001. "offf" is not "off", so the remote control is on again.
    auto given = read_remote_options({"--port=+8463", "--listen", "::1", "--hosts= x.lan "});
    ASSERT_TRUE(given);
    EXPECT_TRUE(given->on);
    EXPECT_EQ(given->port, 8463);
    EXPECT_EQ(given->listen, "::1");
    // The hosts text comes back with its blanks, unlike the listen address taken from the variable
    // above.
    EXPECT_EQ(given->hosts, " x.lan ");

    auto bad = read_remote_options({"--port= 0 "});
    ASSERT_FALSE(bad);
    // The value is quoted as given: of the two blanks after the colon, one belongs to the message
    // and one to the argument " 0 ".
    EXPECT_EQ(bad.error(), "Not a port:  0 ");
    // The environment belongs to the whole process, so variables left set would reach later tests
    // in the same program.
    for (const char* v : {"KZO_REMOTE_PORT", "KZO_REMOTE_LISTEN", "KZO_REMOTE_HOSTS", "KZO_REMOTE"})
        ::unsetenv(v);

    model::Settings settings = model::default_settings();
    const std::uint16_t default_port = settings.remote_port;
    // The remote control is on and the other three are not given, so this call may change nothing
    // but the on/off state.
    apply_remote_options(RemoteOptions{true, std::nullopt, std::nullopt, std::nullopt}, settings);
    EXPECT_TRUE(settings.remote_on);
    EXPECT_EQ(settings.remote_port, default_port) << "only a given port replaces the setting";
    EXPECT_EQ(settings.remote_listen, "");
}

TEST(RemoteTurnedOff, OnlyOffInAnyCase) {
    for (const char* off : {"off", "OFF", "oFf"}) EXPECT_TRUE(remote_turned_off(std::string(off))) << off;
    // The value is compared untrimmed, so "off " and " off" do not turn the remote control off,
    // and neither do "no", "0" or an empty text.
    for (const char* on : {"no", "of", "off ", " off", "0", ""})
        EXPECT_FALSE(remote_turned_off(std::string(on))) << on;
    // A variable that is not set leaves the remote control on.
    EXPECT_FALSE(remote_turned_off(std::nullopt));
}

TEST(RemoteStateText, EachStateAsPrinted) {
    using Status = RemoteControlState::Status;
    // The values are filled in by position: after the status come the addresses, the fourth is the
    // port that the busy-port text names, and the last is the reason that the failure text quotes.
    RemoteControlState listening{
        Status::Listening, {"https://192.168.1.4:8463", "https://[fe80::1]:8463"}, {}, 0, {}};
    RemoteControlState with_fingerprint = listening;
    with_fingerprint.fingerprint = "AB:CD";
    // wanted tells whether the remote control was asked for at all; extra_url is one more address
    // to print ahead of the state's own.
    struct Case {
        std::optional<RemoteControlState> state;
        bool wanted;
        std::optional<std::string> extra_url;
        std::string text;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false, {}, "The remote control is off (KZO_REMOTE=off).\n"},
        {RemoteControlState{Status::Off, {}, {}, 0, {}},
         true,
         {},
         "The remote control is off (KZO_REMOTE=off).\n"},
        {listening,
         true,
         {},
         "The remote control listens at: https://192.168.1.4:8463  https://[fe80::1]:8463\n"},
        {listening, true, " https://kzo.example.net ",
         "The remote control listens at: https://kzo.example.net  https://192.168.1.4:8463  "
         "https://[fe80::1]:8463\n"},
        {listening, true, "http://plain.example",
         "The remote control listens at: https://192.168.1.4:8463  https://[fe80::1]:8463\n"},
        {listening, true, "https:/",
         "The remote control listens at: https://192.168.1.4:8463  https://[fe80::1]:8463\n"},
        {with_fingerprint,
         true,
         {},
         "The remote control listens at: https://192.168.1.4:8463  https://[fe80::1]:8463\n"
         "Its certificate's SHA-256 fingerprint: AB:CD\n"},
        {RemoteControlState{Status::NoAddress, {}, {}, 0, {}},
         true,
         {},
         "The remote control has no local network address to listen on yet; it starts when one comes "
         "(--listen "
         "chooses one).\n"},
        {RemoteControlState{Status::PortBusy, {}, {}, 8463, {}},
         true,
         {},
         "The port 8463 is used by another program: choose another with --port.\n"},
        {RemoteControlState{Status::Failed, {}, {}, 0, "no certificate"},
         true,
         {},
         "The remote control could not start: no certificate\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(remote_state_text(c.state, c.wanted, c.extra_url), c.text);
    // No state although the remote control was wanted gives a text of its own. The first case
    // above, also without a state but not wanted, reads as switched off.
    EXPECT_TRUE(remote_state_text(std::nullopt, true, {})
                    .starts_with("The remote control is not available in this build"));
}

TEST(PairingPrompt, TheCodeInTwoHalvesThenTheDrawing) {
    // The answer is built with the ipc writer, so the prompt is tested against the form in which
    // it travels and not against a hand-written line.
    const std::string line = ipc::write_pair_answer(
        ipc::PairAnswer{"12345678", 10, {"https://127.0.0.1:8463/"}, "\u2588 \u2588\n"});
    EXPECT_EQ(
        pairing_prompt(line),
        "No device is paired yet. Open the address (or scan this) and enter the code 1234 5678 (it works "
        "for 10 minutes; `kivodownloadmanager-cli pair` shows a new one):\n\u2588 \u2588\n\n");
    // An error in place of a pairing answer gives an empty prompt, so a caller that prints the
    // result prints nothing.
    EXPECT_EQ(pairing_prompt(ipc::write_error_json("the remote control isn't listening", "remote-off")), "");
}

// A command channel that cannot open is a start the server survives: its error output says why in the
// interface language, its log in English.
TEST(CommandChannel, ThatCannotOpenIsToldInTheInterfaceLanguageAndLoggedInEnglish) {
    kzo::testing::TempDir dir;
    const fs::path endpoint = dir.path() / "ipc.json";
    fs::create_directory(endpoint);  // a folder at the name: the safe save refuses it
    auto [request_tx, request_rx] = platform::make_channel<ipc::IpcItem>();
    auto waker = std::make_shared<Waker>();
    // The capture must exist before the channel is started, because the message to be checked is
    // logged during that call.
    log::Capture logs;
    // The language is switched to German around this call alone. The error output is captured
    // inside it, so the text holds what start_command_channel wrote and nothing from before.
    const std::string told = kzo::testing::worded_in("de", [&] {
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(start_command_channel(request_tx, waker, {endpoint}));
        return ::testing::internal::GetCapturedStderr();
    });
    // Only the message around the error is translated; the system's own text for EISDIR is fetched
    // at run time and is expected in the same wording in both places.
    EXPECT_NE(told.find("kann nicht gespeichert werden: " + platform::os_error_text(EISDIR) +
                        "; die ursprüngliche Datei wurde nicht verändert"),
              std::string::npos)
        << told;
    EXPECT_NE(logs.text().find("The command channel could not open: cannot save " + endpoint.string() + ": " +
                               platform::os_error_text(EISDIR) + "; the original file was not changed"),
              std::string::npos)
        << logs.text();
}

// --- the option reader ---

struct ArgCase {
    // The arguments to search, the value of the variable with nullopt for unset, and the result
    // with nullopt for none.
    std::vector<std::string> arguments;
    std::optional<std::string> variable;
    std::optional<std::string> expected;
};

TEST(ArgValue, ReadsOptionsThenTheVariable) {
    const char* kVariable = "KZO_TEST_HEADLESS_ARG";
    // Three rules in one table: the first matching argument wins, the variable is used when no
    // argument gives a value, and a blank value counts as none. A blank argument still hides the
    // variable, so "--port=" with the variable at 7000 gives nothing.
    const std::vector<ArgCase> cases = {
        {{"--headless", "--port", "8080"}, std::nullopt, "8080"},
        {{"--port=9000", "--port", "1"}, std::nullopt, "9000"},  // the first one wins
        {{"--port", "--data"}, std::nullopt, "--data"},          // the next argument, whatever it is
        {{"--headless", "--port"}, "7000", "7000"},              // last argument: the variable
        {{"--port="}, "7000", std::nullopt},                     // blank: no fallback
        {{"--port=  "}, "7000", std::nullopt},
        {{"--port= 8080 "}, std::nullopt, " 8080 "},      // returned untrimmed
        {{"--ports=1", "--portx", "2"}, "7000", "7000"},  // other names do not count
        {{}, "   ", std::nullopt},
        {{}, std::nullopt, std::nullopt},
    };
    for (const ArgCase& c : cases) {
        // Each case sets or clears the variable itself, so the value of the case before cannot
        // answer for it.
        if (c.variable)
            ::setenv(kVariable, c.variable->c_str(), 1);
        else
            ::unsetenv(kVariable);
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "] ";
        // The option's name is passed without its dashes, and the arguments are shown in brackets
        // on failure so that blanks can be seen.
        EXPECT_EQ(arg_value(c.arguments, "port", kVariable), c.expected) << shown;
    }
    ::unsetenv(kVariable);
}

TEST(FolderPermissionHint, OnlyForAFolderOfAnotherUser) {
    // The hint starts with a line break, so it can be put straight after an error message and
    // stand on a line of its own.
    EXPECT_TRUE(folder_permission_hint(platform::IoError::from_errno(EACCES))
                    .starts_with("\nIt belongs to another user"));
    // A missing folder and a read-only file system have nothing to do with who owns the folder, so
    // they give an empty text, which can be appended without a check.
    EXPECT_EQ(folder_permission_hint(platform::IoError::from_errno(ENOENT)), "");
    EXPECT_EQ(folder_permission_hint(platform::IoError::from_errno(EROFS)), "");
}

}  // namespace
}  // namespace kzo::headless
