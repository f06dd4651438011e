// The automation commands of the command line against a real headless server: adding, watching, pausing,
// starting, removing and deleting downloads, the queues, and the automation switch.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/core/tests/core_fixture.hpp"
#include "engine/part/checksum.hpp"
#include "extract/remote_zip.hpp"
#include "ipc/answers.hpp"
#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/finders.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::testing::eventually;

// Digests stand in for the contents in comparisons, so a mismatch prints two short hex strings
// instead of megabytes of binary.
std::string sha256_hex(std::string_view bytes) {
    engine::Hasher hasher(model::HashAlgo::Sha256);
    hasher.update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    return engine::to_hex(hasher.finish());
}

// Drives a real server process through the command line and judges it by its answers, its status
// rows and the files it leaves. A test either turns the automation switch on over the command line
// once the server runs, or writes a list file with the switch already on before the server starts.
class Automation : public testing::ServerFixture {
  protected:
    Automation() : ServerFixture("automation") {}

    // The tests pass this folder with `-o` or put it into saved items, so it has to exist before
    // the first command.
    void SetUp() override { fs::create_directories(downloads); }

    // A server whose automation switch is turned on.
    void start_with_automation_on(std::optional<kzo::testing::ServerProcess>& server) {
        // The server goes out through the parameter because ASSERT macros need a function
        // returning void. A failed ASSERT leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE.
        auto started = start_server();
        ASSERT_TRUE(started) << started.error();
        server.emplace(std::move(*started));
        // The command below needs a server that already listens, so the endpoint is awaited first.
        ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
        auto on = cli({"api", "on"});
        ASSERT_EQ(on.exit_code, 0) << on.out << on.err;
        EXPECT_EQ(line_of(on), R"({"api":true})");
    }
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first; a server
    // ended by a signal fails here even if its status bits would read as 0.
    static void stop_cleanly(kzo::testing::ServerProcess& server) {
        server.stop();
        ASSERT_TRUE(server.wait_status());
        EXPECT_TRUE(WIFEXITED(*server.wait_status()) && WEXITSTATUS(*server.wait_status()) == 0);
    }
    // A stopped download of `url` into `name` in the downloads folder.
    model::Item stopped(std::uint64_t id, std::string url, const std::string& name) const {
        // `dest` is the full target path, name included. For a ZIP pick or a gallery the same path
        // serves as the folder the files go into: "pack" gives downloads/pack.
        model::Item item;
        item.id = id;
        item.url = std::move(url);
        item.file_name = name;
        item.dest = downloads / name;
        item.status = model::DownloadStatus::Stopped;
        return item;
    }
    // The list file the server starts with: `items`, and the automation switch on.
    void list_with_automation_on(const std::vector<const model::Item*>& items, std::uint64_t next_id) {
        // Call this before the server starts, since it writes the file the server begins with.
        // `next_id` has to lie above the ids in use: one item with id 1 goes with 2.
        model::Settings settings = model::default_settings();
        settings.automation_api = true;
        auto written = kzo::testing::write_list_in(data, settings, items, next_id);
        ASSERT_TRUE(written) << written.error();
    }
    // A row that is not there yet counts as "not yet". A download that settles in another status,
    // such as Error, uses up the whole 90 seconds before this returns false.
    bool eventually_status(std::string_view url, std::string_view wanted) {
        return eventually(
            [&] {
                auto d = row(url);
                return d && d->status == wanted;
            },
            90s);
    }
};

// One server goes through the whole cycle of off, on and off again. No web server is needed,
// because the only download is meant to fail.
TEST_F(Automation, ActionsAndQueuesAnswerOnlyWhileTheAutomationSwitchIsOn) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();

    // Off at first: actions are refused with the way to turn them on.
    auto refused = cli({"pause", "1"});
    // Nothing has been added yet, so there is no download 1; the answer names the switch all the
    // same, which shows that the switch is checked before the id.
    EXPECT_EQ(refused.exit_code, 1);
    // The `j` delimiter is needed because the message itself holds a closing parenthesis followed
    // by a quote, which would end a plain raw string early.
    EXPECT_EQ(line_of(refused),
              R"j({"error":"the automation API is off (kivodownloadmanager-cli api on)","code":"api-off"})j");
    auto on = cli({"api", "on"});
    ASSERT_EQ(on.exit_code, 0) << on.out << on.err;
    EXPECT_EQ(line_of(on), R"({"api":true})");

    // Queues: the main one by default, an unknown one refused. A download that keeps failing keeps its queue
    // running (the queue retries it every 30 seconds); an empty queue would be done at once.
    ASSERT_EQ(cli({"add", "http://127.0.0.1:9/never.bin", "--later"}).exit_code, 0);
    // A queue action names no downloads, so both lists are empty even when it worked. Its effect
    // is read from the queue's `running` flag in the status.
    EXPECT_EQ(line_of(cli({"start-queue"})), R"({"done":[],"skipped":[]})");
    auto list = status();
    ASSERT_TRUE(list && !list->queues.empty());
    EXPECT_TRUE(list->queues.front().running);
    EXPECT_EQ(line_of(cli({"stop-queue"})), R"({"done":[],"skipped":[]})");
    // The earlier answer is a snapshot and does not follow the server, so the status is asked for
    // again.
    list = status();
    ASSERT_TRUE(list && !list->queues.empty());
    EXPECT_FALSE(list->queues.front().running);
    auto unknown = cli({"stop-queue", "--queue", "No such queue here"});
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(line_of(unknown), R"({"error":"no such queue","code":"unknown-queue"})");

    // Off again: the next action is refused.
    EXPECT_EQ(line_of(cli({"api", "off"})), R"({"api":false})");
    auto off = cli({"start", "1"});
    EXPECT_EQ(off.exit_code, 1);
    EXPECT_NE(off.out.find("the automation API is off (kivodownloadmanager-cli api on)"), std::string::npos)
        << off.out;
    ASSERT_NO_FATAL_FAILURE(stop_cleanly(*server));
}

TEST_F(Automation, CommandLineAddsWatchesAndDeletesADownload) {
    KZO_SKIP_WITHOUT_NGINX();
    auto fast = kzo::testing::NginxServer::start();
    ASSERT_TRUE(fast) << fast.error();
    // 2 MiB and 5 bytes, 2097157 in all: the odd tail makes a last piece that is dropped or
    // rounded show up in the size as well as in the digest.
    const std::string body = testing::random_bytes(2 * 1024 * 1024 + 5, 777);
    ASSERT_TRUE(platform::write_text_file(fast->root() / "payload.bin", body));
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start_with_automation_on(server));

    // Added, watched until complete, and the file is the served one.
    const std::string payload_url = fast->url("/payload.bin");
    auto added = cli({"add", payload_url, "-o", downloads.string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    ASSERT_TRUE(eventually_status(payload_url, "Complete")) << server->log();
    const fs::path payload = downloads / "payload.bin";
    auto bytes = platform::read_file(payload);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(sha256_hex(*bytes), sha256_hex(body));
    auto done = row(payload_url);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->path, payload.string());
    // The server's own count has to match too: bytes fetched twice and counted twice would leave a
    // correct file but a wrong number here.
    EXPECT_EQ(done->downloaded, body.size());

    // Deleting the finished one takes its file too.
    const std::string done_id = std::to_string(done->id);
    // The id is spliced into the expected answer; for id 1 the line reads
    // {"done":[1],"skipped":[]}.
    EXPECT_EQ(line_of(cli({"delete", done_id})), R"({"done":[)" + done_id + R"(],"skipped":[]})");
    // The answer is not taken as proof that the file is gone, so the disk is polled.
    EXPECT_TRUE(eventually([&] { return !fs::exists(payload); }, 60s)) << server->log();
    auto list = status();
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->downloads.empty());

    // The server exits before its log is read, so everything it had to write is in the file by
    // then.
    ASSERT_NO_FATAL_FAILURE(stop_cleanly(*server));
    auto log_file = platform::read_file(data / "logs" / "kzo.log");
    ASSERT_TRUE(log_file);
    EXPECT_NE(log_file->find("headless: added: {\"id\":"), std::string::npos);
    EXPECT_NE(log_file->find("from the command line"), std::string::npos);
}

TEST_F(Automation, CommandLinePausesStartsAndRemovesARunningDownload) {
    KZO_SKIP_WITHOUT_NGINX();
    auto slow = app::testing::slow_nginx_serving("slow.bin", 16, 's');
    ASSERT_TRUE(slow) << slow.error();
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start_with_automation_on(server));

    // A slow one is paused, started again, then refused removal while it runs; paused at once and removed,
    // it leaves the list, and the list file follows.
    const std::string slow_url = slow->url("/slow.bin");
    ASSERT_EQ(cli({"add", slow_url, "-o", downloads.string()}).exit_code, 0);
    ASSERT_TRUE(eventually_status(slow_url, "Downloading")) << server->log();
    // Actions name a download by its id, while the test knows only the URL, so the id is looked up
    // in the status.
    const std::string slow_id = std::to_string(row(slow_url)->id);
    auto paused = cli({"pause", slow_id});
    EXPECT_EQ(line_of(paused), R"({"done":[)" + slow_id + R"(],"skipped":[]})");
    // The answer says that the pause was accepted; this wait confirms that the download really
    // stopped before it is started again.
    ASSERT_TRUE(eventually_status(slow_url, "Stopped")) << server->log();
    auto again = cli({"start", slow_id});
    EXPECT_EQ(line_of(again), R"({"done":[)" + slow_id + R"(],"skipped":[]})");
    ASSERT_TRUE(eventually_status(slow_url, "Downloading")) << server->log();
    // A refused removal is still a regular answer: the id moves from `done` to `skipped` together
    // with the reason, and the row stays.
    EXPECT_EQ(line_of(cli({"remove", slow_id})),
              R"({"done":[],"skipped":[{"id":)" + slow_id + R"(,"why":"running: pause it first"}]})");
    EXPECT_TRUE(row(slow_url)) << "kept while it runs";
    // Unlike the first pause, no wait for Stopped follows: the removal has to work as soon as the
    // pause has been answered.
    EXPECT_EQ(line_of(cli({"pause", slow_id})), R"({"done":[)" + slow_id + R"(],"skipped":[]})");
    EXPECT_EQ(line_of(cli({"remove", slow_id})), R"({"done":[)" + slow_id + R"(],"skipped":[]})");
    EXPECT_FALSE(row(slow_url)) << "gone when the answer came";
    // The row is gone when the answer comes, but the list file is given up to 10 seconds to
    // follow. A read that fails counts as not yet saved.
    EXPECT_TRUE(eventually(
        [&] {
            auto saved = platform::read_file(data / "downloads.json");
            return saved && saved->find(slow_url) == std::string::npos;
        },
        10s));
}

// A download of entries picked from a ZIP on a web server, saved in the list, started by the command line:
// only the picked entries are fetched, each into the download's folder.
TEST_F(Automation, PickedEntriesOfARemoteZipAreFetchedWhenTheCommandLineStartsThem) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING("/usr/bin/zip", "zip");
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    // The entries are made in a folder of their own and only the archive is written to the web
    // root.
    const fs::path src = home.path() / "src";
    fs::create_directories(src / "docs");
    const std::string readme = "read me\n";
    // Random bytes hardly compress, so this entry stays close to 400000 bytes inside the archive
    // as well.
    const std::string big = testing::random_bytes(400000, 777);
    ASSERT_TRUE(platform::write_text_file(src / "docs" / "readme.txt", readme));
    ASSERT_TRUE(platform::write_text_file(src / "big.bin", big));
    ASSERT_TRUE(platform::write_text_file(src / "left.txt", "not picked"));
    // zip stores names as they are given, so it runs inside `src` with relative ones. That yields
    // the entry name docs/readme.txt, which the pick below has to match exactly.
    const auto made = kzo::testing::run_tool(
        "/usr/bin/zip", {"-q", "-r", (nginx->root() / "pack.zip").string(), "docs", "big.bin", "left.txt"},
        src);
    ASSERT_EQ(made.exit_code, 0) << made.err;

    model::Item item = stopped(1, nginx->url("/pack.zip"), "pack");
    // Two of the three entries are picked; left.txt stays in the archive as the proof that the
    // others are not fetched along with them.
    item.zip = model::ZipPick{{"docs/readme.txt", "big.bin"}, {}, std::nullopt};
    ASSERT_NO_FATAL_FAILURE(list_with_automation_on({&item}, 2));

    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start_first_until_it_ends(server, item.url, 60s));
    ASSERT_TRUE(eventually_status(item.url, "Complete"))
        << line_of(cli({"status"})) << "\n"
        << platform::read_file(data / "logs" / "kzo.log").value_or("");
    EXPECT_EQ(platform::read_file(downloads / "pack" / "docs" / "readme.txt").value_or(""), readme);
    // Compared inside EXPECT_TRUE, so that a mismatch does not print 400000 bytes of binary.
    EXPECT_TRUE(platform::read_file(downloads / "pack" / "big.bin").value_or("") == big);
    EXPECT_FALSE(fs::exists(downloads / "pack" / "left.txt"));
    // Read by ranges: the archive itself never lands on the disk.
    EXPECT_FALSE(fs::exists(downloads / "pack.zip"));
    // 206 is the HTTP status of a partial reply. The spaces around it keep a longer number such as
    // 2065 from matching, and the polling allows for nginx logging a request only after it has
    // been served.
    EXPECT_TRUE(eventually([&] { return nginx->access_log().find(" 206 ") != std::string::npos; }))
        << nginx->access_log();
    server->stop();
}

// The scripted stand-in as the user's gallery-dl 1.32.0: it lists two pictures on the server at `base`
// (one in a subfolder) and saves a third itself.
void install_fake_gallery_dl(const fs::path& home, const fs::path& data, const std::string& base) {
    const fs::path program = home / "bin" / "gallery-dl";
    fs::create_directories(program.parent_path());
    fs::create_symlink(std::string(KZO_TEST_BIN_DIR) + "/kzo_fake_gallery_dl", program);
    ASSERT_TRUE(platform::write_text_file(program.string() + ".script",
                                          "[listing]\n"
                                          "out JQVG " +
                                              base +
                                              "/p/1.jpg\\t{dest}/1.jpg\n"
                                              "out JQVG " +
                                              base +
                                              "/p/2.jpg\\t{dest}/sub/2.jpg\n"
                                              "exit 0\n"
                                              "[download]\n"
                                              "out # {dest}/1.jpg\n"
                                              "out # {dest}/sub/2.jpg\n"
                                              "file 3.jpg third\n"
                                              "out {dest}/3.jpg\n"
                                              "exit 0\n"));
    // Records the link as the installed gallery-dl in the tools folder below `data`, so this has
    // to happen before the server starts. The version given here is the one the test later looks
    // for in the item's log.
    tools::Programs programs;
    programs.gallery_dl = tools::InstalledText{"1.32.0", program.string()};
    ASSERT_TRUE(tools::write_programs(tools::tools_dir_of(data), programs));
}

// A gallery download started over the IPC runs gallery-dl (a scripted stand-in of 1.32.0): the files it
// lists come over the program's own connections from nginx, the rest from gallery-dl, and the download
// ends Complete with every file recorded as its own.
TEST_F(Automation, AGalleryStartedByTheCommandLineEndsCompleteWithItsFiles) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    fs::create_directories(nginx->root() / "p");
    // The helper below records the program under `data` before any server has run there, so the
    // folder is made here.
    fs::create_directories(data);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "p" / "1.jpg", "first picture"));
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "p" / "2.jpg", "second picture"));

    install_fake_gallery_dl(home.path(), data, nginx->base_url());
    // A failed ASSERT in the helper returns only from the helper, so the test has to stop itself.
    if (HasFatalFailure()) return;

    model::Item item = stopped(1, "https://gallery.example/set/1", "set");
    item.gallery = model::GallerySpec{};
    ASSERT_NO_FATAL_FAILURE(list_with_automation_on({&item}, 2));

    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start_first_until_it_ends(server, item.url, 60s));
    auto done = row(item.url);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->status, "Complete") << line_of(cli({"status"}));
    EXPECT_EQ(platform::read_file(downloads / "set" / "1.jpg").value_or(""), "first picture");
    EXPECT_EQ(platform::read_file(downloads / "set" / "sub" / "2.jpg").value_or(""), "second picture");
    EXPECT_EQ(platform::read_file(downloads / "set" / "3.jpg").value_or(""), "third");
    EXPECT_NE(nginx->access_log().find("/p/2.jpg"), std::string::npos) << nginx->access_log();

    // Stopped before the list is read, so the file holds the final state and nothing rewrites it
    // meanwhile.
    server->stop();
    ASSERT_TRUE(server->wait_status());
    auto list = kzo::testing::read_list_in(data);
    ASSERT_TRUE(list) << list.error();
    ASSERT_EQ(list->items.size(), 1u);
    const model::Item& kept = list->items[0];
    EXPECT_EQ(kept.status, model::DownloadStatus::Complete);
    EXPECT_EQ(kept.dest, downloads / "set");
    ASSERT_TRUE(kept.written_files);
    // The order counts in this comparison: the two listed files come first, then the one
    // gallery-dl saved itself.
    EXPECT_EQ(*kept.written_files,
              (std::vector<fs::path>{downloads / "set" / "1.jpg", downloads / "set" / "sub" / "2.jpg",
                                     downloads / "set" / "3.jpg"}));
    bool started_line = false;
    for (const model::LogEntry& entry : kept.log)
        started_line |= entry.second == "Started with gallery-dl 1.32.0";
    EXPECT_TRUE(started_line);
}

// The status of a long list is one answer far longer than any request line: every download is in it.
TEST_F(Automation, StatusOfTwelveThousandDownloadsListsThemAll) {
    constexpr std::uint64_t kCount = 12000;
    // Sized in full at once because `pointers` keeps addresses of its elements; growing it in the
    // loop could move the items and leave those addresses dangling.
    std::vector<model::Item> items(kCount);
    std::vector<const model::Item*> pointers;
    for (std::uint64_t i = 0; i < kCount; ++i) {
        // Ids start at 1 while the names count from 0: the last item has id 12000 and the name
        // number-11999.bin. The next free id is therefore kCount + 1.
        items[i] = stopped(
            i + 1, "http://127.0.0.1:9/a-rather-long-path/to-a-file-of-the-list/number-" + std::to_string(i),
            "number-" + std::to_string(i) + ".bin");
        pointers.push_back(&items[i]);
    }
    ASSERT_NO_FATAL_FAILURE(list_with_automation_on(pointers, kCount + 1));

    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    auto run = cli({"status"});
    // Only the first 300 characters go into the message, as the whole output would drown the
    // error.
    ASSERT_EQ(run.exit_code, 0) << run.err << run.out.substr(0, 300);
    // Makes sure the case is really tested: the output has to exceed the line limit. The URLs
    // alone, at 68 characters or more each, come to over 800000 bytes.
    EXPECT_GT(run.out.size(), ipc::kMaxLineBytes);
    auto list = ipc::read_list_answer(line_of(run));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->downloads.size(), kCount);
    // The count could be right with a damaged end, so the last entry is compared as well.
    EXPECT_EQ(list->downloads.back().url, items.back().url);
    server->stop();
}

}  // namespace
}  // namespace kzo::headless

namespace kzo::headless {
namespace {

// Six downloads added for later run when their queue starts: never more than its files at once (4), all
// finish as served, and the queue then stops; stopping a queue mid-way stops its runs and keeps the rest.
TEST_F(Automation, AStartedQueueRunsItsDownloadsFourAtATimeUntilItIsDone) {
    KZO_SKIP_WITHOUT_NGINX();
    kzo::testing::NginxOptions options;
    // Slow enough that a download over several connections runs for seconds: a loaded machine's status
    // polls missed every running one at 512 KiB/s.
    options.rate_limit = 128 * 1024;
    auto nginx = kzo::testing::NginxServer::start(options);
    ASSERT_TRUE(nginx) << nginx.error();
    std::vector<std::string> urls, bodies;
    for (int i = 0; i < 6; ++i) {
        // Each body has its own length and content, so files swapped between downloads would be
        // noticed. At 128 KiB/s, 1 MiB takes about 8 seconds over a single connection.
        bodies.push_back(testing::random_bytes(1024 * 1024 + static_cast<std::size_t>(i), 100 + i));
        ASSERT_TRUE(
            platform::write_text_file(nginx->root() / ("q" + std::to_string(i) + ".bin"), bodies.back()));
        urls.push_back(nginx->url("/q" + std::to_string(i) + ".bin"));
    }
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start_with_automation_on(server));
    for (const std::string& url : urls)
        ASSERT_EQ(cli({"add", url, "--later", "-o", downloads.string()}).exit_code, 0);
    auto queued = status();
    ASSERT_TRUE(queued);
    // `--later` must leave them waiting: none may start before the queue does.
    for (const auto& d : queued->downloads) EXPECT_EQ(d.status, "Queued") << d.url;

    ASSERT_EQ(line_of(cli({"start-queue"})), R"({"done":[],"skipped":[]})");
    // The highest number of running downloads seen in one poll; it lives outside the lambda to
    // carry over from poll to poll.
    std::size_t most = 0;
    bool done = eventually(
        [&] {
            auto list = status();
            if (!list) return false;
            std::size_t running = 0, complete = 0;
            for (const auto& d : list->downloads) {
                running += d.status == "Downloading";
                complete += d.status == "Complete";
            }
            most = std::max(most, running);
            // Both have to hold, as the queue may still be marked running for a moment after its
            // sixth file is complete.
            return complete == urls.size() && !list->queues.front().running;
        },
        90s);
    ASSERT_TRUE(done) << server->log();
    // Without this lower bound the limit below would also pass if no poll had ever seen a download
    // running.
    EXPECT_GE(most, 1u);
    EXPECT_LE(most, 4u);
    for (int i = 0; i < 6; ++i) {
        auto bytes = platform::read_file(downloads / ("q" + std::to_string(i) + ".bin"));
        ASSERT_TRUE(bytes) << i;
        EXPECT_EQ(sha256_hex(*bytes), sha256_hex(bodies[static_cast<std::size_t>(i)])) << i;
    }
    ASSERT_NO_FATAL_FAILURE(stop_cleanly(*server));
}

TEST_F(Automation, StoppingAQueueMidwayStopsItsRunsAndKeepsTheRestQueued) {
    KZO_SKIP_WITHOUT_NGINX();
    auto slow = app::testing::slow_nginx_serving("s0.bin", 8, 's');
    ASSERT_TRUE(slow) << slow.error();
    // Copies are enough because only the statuses matter here; each still needs a URL and a name
    // of its own.
    for (int i = 1; i < 6; ++i)
        fs::copy_file(slow->root() / "s0.bin", slow->root() / ("s" + std::to_string(i) + ".bin"));
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start_with_automation_on(server));
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(
            cli({"add", slow->url("/s" + std::to_string(i) + ".bin"), "--later", "-o", downloads.string()})
                .exit_code,
            0);
    ASSERT_EQ(line_of(cli({"start-queue"})), R"({"done":[],"skipped":[]})");
    // The queue is stopped only once exactly four run, since the split expected afterwards, four
    // stopped and two queued, depends on it.
    ASSERT_TRUE(eventually(
        [&] {
            auto list = status();
            if (!list) return false;
            return std::count_if(list->downloads.begin(), list->downloads.end(),
                                 [](const auto& d) { return d.status == "Downloading"; }) == 4;
        },
        60s))
        << server->log();
    ASSERT_EQ(line_of(cli({"stop-queue"})), R"({"done":[],"skipped":[]})");
    ASSERT_TRUE(eventually(
        [&] {
            auto list = status();
            // A queue that is still winding down is polled again; the statuses count only once it
            // has stopped.
            if (!list || list->queues.front().running) return false;
            std::size_t stopped = 0, queued = 0;
            for (const auto& d : list->downloads) {
                stopped += d.status == "Stopped";
                queued += d.status == "Queued";
            }
            // The four that ran end as Stopped, while the two that never began stay Queued and so
            // remain ready for the next start.
            return stopped == 4 && queued == 2;
        },
        60s))
        << server->log();
    ASSERT_NO_FATAL_FAILURE(stop_cleanly(*server));
}

// The same name added twice while the first still runs: the second takes the next free name beside it
// instead of failing, and both files come out whole.
TEST_F(Automation, ASecondAddOfARunningDownloadsNameIsNumbered) {
    auto http = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(http) << http.error();
    kzo::testing::TestReply reply;
    // At 48 KiB/s these 1048587 bytes take some 21 seconds in one stream, which leaves ample time
    // for the second add.
    reply.body = testing::random_bytes(1024 * 1024 + 11, 41);
    reply.ranges = true;
    reply.throttle_bytes_per_sec = 48 * 1024;  // the first still runs when the second comes
    (*http)->route("/dup.bin", reply);
    std::optional<kzo::testing::ServerProcess> server;
    ASSERT_NO_FATAL_FAILURE(start_with_automation_on(server));

    const std::string url = (*http)->url("/dup.bin");
    // Kept in one variable so that both adds are the same command, down to the name and the
    // folder.
    const std::vector<std::string> add = {"add", "-s", "-f", "dup.bin", "-o", downloads.string(), url};
    ASSERT_EQ(run_program(add, testing::kLauncher).exit_code, 0);
    // This wait has to come before the second add: the first must be running by then, and
    // afterwards two rows share the URL, so a lookup by URL could no longer tell them apart.
    ASSERT_TRUE(eventually_status(url, "Downloading")) << server->log();
    auto second = run_program(add, testing::kLauncher);
    ASSERT_EQ(second.exit_code, 0) << second.out << second.err;

    // Declared outside the lambda so that the answer which ended the wait is the one examined
    // below.
    std::optional<ipc::ListAnswer> list;
    ASSERT_TRUE(eventually(
        [&] {
            list = status();
            // The size is checked first because all_of is true for an empty list. Error counts as
            // finished too, so a failed download ends the wait and is reported below with its
            // message instead of running into the timeout.
            return list && list->downloads.size() == 2 &&
                   std::ranges::all_of(list->downloads, [](const ipc::DownloadInfo& d) {
                       return d.status == "Complete" || d.status == "Error";
                   });
        },
        90s))
        << server->log();
    std::vector<std::string> paths;
    for (const ipc::DownloadInfo& d : list->downloads) {
        EXPECT_EQ(d.status, "Complete") << d.path << ": " << d.error.value_or("");
        paths.push_back(d.path);
        EXPECT_TRUE(platform::read_file(d.path).value_or("") == reply.body) << d.path;
    }
    // Sorted so that the order of the list does not matter. "dup (1).bin" comes before "dup.bin"
    // because a space sorts before a dot.
    std::ranges::sort(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{(downloads / "dup (1).bin").string(),
                                               (downloads / "dup.bin").string()}));
}

}  // namespace
}  // namespace kzo::headless
