// Whole downloads against real servers on loopback: nginx for the plain and the throttled cases, our own
// test server for the misbehaving ones.

#include <gtest/gtest.h>

#include <asio/ip/address.hpp>

#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/net/http/cookie_jar.hpp"
#include "engine/part/checksum.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/paths/path_tables.hpp"
#include "engine/task/download.hpp"
#include "engine/task/tests/download_fixture.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;
using testing::HttpTestServer;
using testing::NginxServer;
using testing::TempDir;
using testing::TestReply;
using namespace test;

using DownloadTest = DownloadFixture;

// Peak parallelism can only be seen while the transfer runs, so the server is slowed and the test
// polls snapshots until an end state, then collects the result. The size is deliberately uneven:
// 24 MiB is a multiple of the 8 bytes random_bytes draws at a time, but the extra 123 bytes are 15
// full words and 3 bytes, so the last range ends off any round boundary.
TEST_F(DownloadTest, ManyConnectionsFetchTheFileExactly) {
    KZO_SKIP_WITHOUT_NGINX();
    testing::NginxOptions config;
    config.rate_limit = 4 * 1024 * 1024;
    auto nginx = NginxServer::start(config);
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string data = random_bytes(24 * 1024 * 1024 + 123);
    write_file(nginx->root() / "file.bin", data);
    const fs::path dest = dir.path() / "file.bin";
    auto options = quick_options();
    options.connections = 8;
    options.tuning.tick = std::chrono::milliseconds(50);
    auto handle = spawn_download(runtime, target_for(nginx->url("/file.bin"), dest), options);
    std::size_t most_receiving = 0;
    while (!has_ended(download_snapshot(handle).state)) {
        const auto s = download_snapshot(handle);
        std::size_t receiving = 0;
        // The comparison adds 0 or 1, so this counts the connections receiving in this one
        // snapshot; the loop keeps the highest count seen.
        for (const auto& row : s.rows) receiving += row.state == net::ConnectionState::Receiving;
        most_receiving = std::max(most_receiving, receiving);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto result = wait_for(runtime, handle);
    // ASSERT stops the test here on failure, because the lines below dereference the result.
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_EQ(result->path, dest);
    EXPECT_EQ(result->size, data.size());
    // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so a mismatch reports a plain false
    // instead of printing two strings of 24 MiB.
    EXPECT_TRUE(read_file(dest) == data);
    // Samples are 10 ms apart and can miss the moment when all eight connections receive at once,
    // so half of them is enough to pass.
    EXPECT_GE(most_receiving, 4u);
    // The part file and the side file exist only for an unfinished download; completing must leave
    // nothing but the destination.
    EXPECT_FALSE(fs::exists(part_file_path(dest)));
    EXPECT_FALSE(fs::exists(resume_file_path(dest)));
    // The handle still answers snapshots after wait_for has taken the result, so the final state
    // and the last log line can be read here.
    const auto s = download_snapshot(handle);
    EXPECT_EQ(s.state, RunState::Complete);
    ASSERT_FALSE(s.log.empty());
    EXPECT_EQ(s.log.back().text, "Complete: " + dest.string());
}

// Bytes each thread of this process handed to write calls so far, by thread id, with the thread's name.
std::map<std::string, std::pair<std::string, std::uint64_t>> written_by_thread() {
    std::map<std::string, std::pair<std::string, std::uint64_t>> out;
    std::error_code ec;
    // With the error code given, a folder that can't be opened yields an empty range instead of an
    // exception. The map then stays empty, which the caller takes as a reason to skip.
    for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream io(task.path() / "io");
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        std::string key;
        std::uint64_t value = 0;
        // The io file holds lines such as "wchar: 4096", read as a word and a number until the
        // input runs out. wchar counts the bytes passed to write calls, whether or not they have
        // reached the disk yet. A thread whose io file can't be read gets no entry.
        while (io >> key >> value) {
            if (key == "wchar:") out[task.path().filename().string()] = {name, value};
        }
    }
    return out;
}

// As the console runs a download: one task thread for every connection, and the disk threads beside it.
// The task thread only receives; the part file is written on the disk threads, so the copy into the file
// and the copy out of the sockets run on two cores at once.
TEST(DownloadThreads, AFastDownloadIsWrittenOnTheDiskThreadsWhileTheTaskThreadReceives) {
    KZO_SKIP_WITHOUT_NGINX();
    // The calling thread itself would be listed if the counts were available, so an empty map
    // means the kernel offers none.
    if (written_by_thread().empty()) GTEST_SKIP() << "this kernel keeps no I/O counts per thread";
    auto nginx = NginxServer::start({});
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string data = random_bytes(32 * 1024 * 1024 + 5, 13);
    write_file(nginx->root() / "fast.bin", data);
    TempDir dir{"download-threads"};
    // Both extremes are run, each with its own runtime and destination file, so neither round's
    // threads or files carry over into the other.
    for (const std::uint32_t connections : {1u, 16u}) {
        SCOPED_TRACE(std::to_string(connections) + " connections");
        platform::RuntimeOptions threads;
        // The two names are what tells the threads apart later: the kernel reports them through
        // comm, and the sums below sort by the "get-disk" prefix. Both fit in the 15 characters
        // Linux keeps of a thread name.
        threads.name = "get-task";
        threads.threads = 1;
        threads.blocking_name = "get-disk";
        threads.blocking_threads = 2;
        platform::Runtime runtime(threads);
        const fs::path dest = dir.path() / ("fast-" + std::to_string(connections) + ".bin");
        auto options = quick_options();
        options.connections = connections;
        // The counts run from each thread's start, so a baseline is needed. The test's own thread
        // has already written the 32 MiB source file, which would otherwise be charged to this
        // download.
        const auto before = written_by_thread();
        auto handle = spawn_download(runtime, target_for(nginx->url("/fast.bin"), dest), options);
        auto result = wait_for(runtime, handle);
        // Read while the runtime is still in scope: a thread that has exited is gone from
        // /proc/self/task, and its count with it.
        const auto after = written_by_thread();
        ASSERT_TRUE(result) << engine::failure_log_text(result.error());
        EXPECT_TRUE(read_file(dest) == data);
        std::uint64_t on_disk_threads = 0;
        std::uint64_t elsewhere = 0;
        for (const auto& [tid, named] : after) {
            const auto was = before.find(tid);
            // A thread that first appears after the baseline counts from zero. One with 40 MiB
            // before and 41 MiB after contributes 1 MiB.
            const std::uint64_t wrote = named.second - (was == before.end() ? 0 : was->second.second);
            (named.first.starts_with("get-disk") ? on_disk_threads : elsewhere) += wrote;
        }
        // The whole body has to pass through the disk threads; they may write more than that,
        // since the side file's bytes can count too.
        EXPECT_GE(on_disk_threads, data.size());
        // A sixteenth of the body, 2 MiB here, leaves room for small writes by other threads, the
        // test's own included, yet is far below what writing the file there would add.
        EXPECT_LT(elsewhere, data.size() / 16) << "the task thread wrote the file itself";
    }
}

// A lone connection holds a large piece of the body for the disk; under a speed limit the piece goes
// through in slices, so the progress keeps the limit's pace instead of leaping a piece at a time.
TEST_F(DownloadTest, UnderASpeedLimitALoneConnectionsProgressMovesInSmallSteps) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = NginxServer::start({});
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string data = random_bytes(3 * 1024 * 1024 + 9, 14);
    write_file(nginx->root() / "limited.bin", data);
    const fs::path dest = dir.path() / "limited.bin";
    auto options = quick_options();
    options.connections = 1;
    // The body is 3 MiB and 9 bytes, larger than the limit's 2 MiB, so the limit has to hold the
    // transfer back while the loop samples it.
    options.speed_limit = SpeedLimit{true, 2 * 1024 * 1024};
    auto handle = spawn_download(runtime, target_for(nginx->url("/limited.bin"), dest), options);
    std::uint64_t seen = 0;
    std::uint64_t largest_step = 0;
    while (!has_ended(download_snapshot(handle).state)) {
        const std::uint64_t done = download_snapshot(handle).bytes_done;
        // The inner min keeps the unsigned subtraction from wrapping if a count comes out lower
        // than the highest seen. With seen at 300, a reading of 500 gives a step of 200 and a
        // reading of 200 gives 0.
        largest_step = std::max(largest_step, done - std::min(done, seen));
        seen = std::max(seen, done);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_TRUE(read_file(dest) == data);
    // A step is the growth between two polls, not a single write, so a late poll can add several
    // slices together. The bound of 512 KiB allows for that.
    EXPECT_LE(largest_step, 512u * 1024) << "the progress leapt a whole held piece";
}

// Stops a download partway, checks what it left on disk, then resumes from the side file alone.
// The checks between the two halves matter: a wrong byte already counted as written would not be
// fetched again by the resume.
TEST_F(DownloadTest, StopThenResumeGivesTheSameFile) {
    KZO_SKIP_WITHOUT_NGINX();
    testing::NginxOptions config;
    // Slows the server so that the stop, asked for at 3 MiB of 12, finds the download unfinished.
    config.rate_limit = 2 * 1024 * 1024;
    auto nginx = NginxServer::start(config);
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string data = random_bytes(12 * 1024 * 1024, 11);
    write_file(nginx->root() / "big.bin", data);
    const fs::path dest = dir.path() / "big.bin";
    auto options = quick_options();
    options.connections = 4;
    auto handle = spawn_download(runtime, target_for(nginx->url("/big.bin"), dest), options);
    wait_until_written(handle, 3 * 1024 * 1024);
    handle.cancel.cancel();
    // Cancelling only asks for the stop. Waiting for the end comes before reading the part file
    // and the side file, so that both are read in their final form.
    auto stopped = wait_for(runtime, handle);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind(), FailureKind::Cancelled);
    const auto texts = log_texts(handle);
    // Four connections are cut off, but the log must tell of one stop.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Stopped"), 1);
    EXPECT_EQ(download_snapshot(handle).state, RunState::Stopped);
    ASSERT_TRUE(fs::exists(resume_file_path(dest)));
    ASSERT_TRUE(fs::exists(part_file_path(dest)));
    const auto state = read_resume_state(resume_file_path(dest));
    ASSERT_TRUE(state);
    // Every byte the state counts as written is already the server's byte.
    const std::string part = read_file(part_file_path(dest));
    for (const auto& seg : state->segments) {
        // written is an offset in the whole file, not a length, so it is checked against the part
        // file's size; done() is the length counted from start. A segment that starts at 3 MiB and
        // is written to 4 MiB has 1 MiB compared from offset 3 MiB. The size check comes first
        // because compare would silently shorten a range running past the end.
        ASSERT_LE(seg.written, part.size());
        EXPECT_TRUE(part.compare(seg.start, seg.done(), data, seg.start, seg.done()) == 0);
    }

    // No target is passed: the address and the destination come from the side file.
    auto resumed = spawn_resume(runtime, resume_file_path(dest), {}, options);
    ASSERT_TRUE(resumed);
    auto result = wait_for(runtime, *resumed);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_TRUE(read_file(dest) == data);
    const auto resumed_log = log_texts(*resumed);
    // Fetching everything again would give the same bytes, so the file alone can't prove a resume.
    // The log line can.
    EXPECT_TRUE(std::any_of(resumed_log.begin(), resumed_log.end(),
                            [](const std::string& t) { return t.starts_with("Resuming at "); }));
}

// A download given a path relative to the folder it starts in keeps the whole path in its side file, so a
// resume started from another folder finishes the same file.
TEST_F(DownloadTest, ARelativeDestinationIsKeptWholeForAResumeFromElsewhere) {
    KZO_SKIP_WITHOUT_NGINX();
    testing::NginxOptions config;
    config.rate_limit = 2 * 1024 * 1024;
    auto nginx = NginxServer::start(config);
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string data = random_bytes(8 * 1024 * 1024, 12);
    write_file(nginx->root() / "rel.bin", data);
    fs::create_directories(dir.path() / "sub");
    const fs::path was = fs::current_path();
    // The working folder belongs to the whole process, so it is changed just around the spawn
    // call. The relative path has to be tied to this folder by then, because the old one is back
    // on the next line while the download goes on.
    fs::current_path(dir.path());
    auto handle = spawn_download(runtime, target_for(nginx->url("/rel.bin"), "sub/rel.bin"), quick_options());
    fs::current_path(was);
    const fs::path dest = dir.path() / "sub" / "rel.bin";
    // Enough is written for a side file to be worth keeping, with 7 of the 8 MiB still to come at
    // the slowed rate.
    wait_until_written(handle, 1024 * 1024);
    handle.cancel.cancel();
    ASSERT_FALSE(wait_for(runtime, handle));
    const auto state = read_resume_state(resume_file_path(dest));
    ASSERT_TRUE(state);
    EXPECT_EQ(state->dest, dest);

    // The process is back in its first folder here, so a stored "sub/rel.bin" would point
    // somewhere else.
    auto resumed = spawn_resume(runtime, resume_file_path(dest), {}, quick_options());
    ASSERT_TRUE(resumed);
    auto result = wait_for(runtime, *resumed);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_TRUE(read_file(dest) == data);
}

// A download whose name came from the server is started again by its folder: the state's file goes on.
TEST_F(DownloadTest, AFolderTargetResumesIntoTheFileItsSideFileNames) {
    KZO_SKIP_WITHOUT_NGINX();
    testing::NginxOptions config;
    config.rate_limit = 2 * 1024 * 1024;
    auto nginx = NginxServer::start(config);
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string data = random_bytes(8 * 1024 * 1024, 12);
    write_file(nginx->root() / "named.bin", data);
    const fs::path dest = dir.path() / "named.bin";
    auto options = quick_options();
    options.connections = 2;
    auto handle = spawn_download(runtime, target_for(nginx->url("/named.bin"), dest), options);
    wait_until_written(handle, 2 * 1024 * 1024);
    handle.cancel.cancel();
    ASSERT_FALSE(wait_for(runtime, handle));
    ASSERT_TRUE(fs::exists(part_file_path(dest)));

    // The target now names the folder and not the file, so the name to go on with has to come from
    // the side file.
    Target again = target_for(nginx->url("/named.bin"), dir.path());
    again.kind = DestKind::Folder;
    auto resumed = spawn_resume_from_side_file(runtime, resume_file_path(dest), std::move(again), options, 0);
    auto result = wait_for(runtime, resumed);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_FALSE(fs::exists(part_file_path(dest)));
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path().filename());
    // One entry means that the resume took neither a numbered name beside the old file nor left a
    // part or side file behind. With a single expected entry the listing's order doesn't matter.
    EXPECT_EQ(files, std::vector<fs::path>{"named.bin"});
    const auto texts = log_texts(resumed);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.starts_with("Resuming at "); }));
}

// A resume that finds no side file says it starts over only when something was written before: a download
// started again from the start (its old files deleted first) or one that failed before its first byte has
// nothing to start over from.
TEST_F(DownloadTest, AMissingSideFileIsAStartOverOnlyAfterBytesWereWritten) {
    auto server = HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    const std::string data = random_bytes(64 * 1024, 21);
    TestReply reply;
    reply.body = data;
    reply.ranges = true;
    (*server)->route("/again", reply);
    // Neither round has a side file on disk; only the count of bytes said to be written earlier
    // differs. Each round has its own destination, again-0.bin and again-4096.bin, so the second
    // can't find anything of the first.
    for (const std::uint64_t before : {std::uint64_t{0}, std::uint64_t{4096}}) {
        SCOPED_TRACE(before);
        const fs::path dest = dir.path() / ("again-" + std::to_string(before) + ".bin");
        auto handle =
            spawn_resume_from_side_file(runtime, resume_file_path(dest),
                                        target_for((*server)->url("/again"), dest), quick_options(), before);
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << engine::failure_log_text(result.error());
        EXPECT_TRUE(read_file(dest) == data);
        const auto texts = log_texts(handle);
        const bool started_over = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
            return t.starts_with("Starting over: ");
        });
        // Both directions are checked: the line must be absent for 0 and present for 4096, while
        // the file is fetched whole either way.
        EXPECT_EQ(started_over, before > 0);
    }
}

// The server's answer changes its ETag between the stop and the resume. The body stays the same,
// so the resume has to fail on the ETag and not on differing bytes.
TEST_F(DownloadTest, ResumeOfAChangedFileFails) {
    auto server = HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    const std::string data = random_bytes(600 * 1024, 3);
    TestReply first;
    first.body = data;
    first.ranges = true;
    first.headers = {{"ETag", "\"one\""}};
    // The body halts after 200 of its 600 KiB, so the download can't finish before it is
    // cancelled, however fast the machine is.
    first.stall_after = 200 * 1024;
    (*server)->route("/f", first);
    const fs::path dest = dir.path() / "f.bin";
    auto options = quick_options();
    options.connections = 1;
    auto handle = spawn_download(runtime, target_for((*server)->url("/f"), dest), options);
    wait_until_written(handle, 200 * 1024);
    handle.cancel.cancel();
    ASSERT_FALSE(wait_for(runtime, handle));
    ASSERT_TRUE(fs::exists(resume_file_path(dest)));

    TestReply changed = first;
    // Without the stall the server could deliver the rest, so nothing but the changed ETag stands
    // in the way of completing.
    changed.stall_after.reset();
    changed.headers = {{"ETag", "\"two\""}};
    (*server)->route("/f", changed);
    auto resumed = spawn_resume(runtime, resume_file_path(dest), {}, options);
    ASSERT_TRUE(resumed);
    auto result = wait_for(runtime, *resumed);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), FailureKind::FileChanged);
    // The failure must not cost the user the bytes already fetched.
    EXPECT_TRUE(fs::exists(part_file_path(dest)));
    EXPECT_EQ(log_texts(*resumed).back(), "Failed: the file changed on the server");
}

// Three downloads of one file from a server that admits a single agent prefix: without fallbacks,
// with two of them, and with an agent the user set. Only the second may succeed.
TEST_F(DownloadTest, ARefusedDefaultIdentityTriesTheFallbackAgentsInOrder) {
    KZO_SKIP_WITHOUT_NGINX();
    testing::NginxOptions config;
    // The condition is negated: any agent that doesn't begin with the prefix gets 403, the default
    // identity included.
    config.extra_locations =
        "location /picky/ { if ($http_user_agent !~ \"^KivoDownloadManager/\") { return 403; } }";
    auto nginx = NginxServer::start(config);
    ASSERT_TRUE(nginx) << nginx.error();
    fs::create_directories(nginx->root() / "picky");
    const std::string data = random_bytes(300 * 1024, 41);
    write_file(nginx->root() / "picky" / "f.bin", data);

    auto options = quick_options();
    const fs::path refused_dest = dir.path() / "refused.bin";
    auto refused = spawn_download(runtime, target_for(nginx->url("/picky/f.bin"), refused_dest), options);
    auto without = wait_for(runtime, refused);
    ASSERT_FALSE(without);
    // With an empty fallback list the first refusal is final and is reported as the plain status.
    EXPECT_EQ(without.error(), engine::DownloadFailure(net::fail::Status{403}));

    // The first fallback doesn't match the server's prefix and is refused as well, so success
    // takes three steps: default refused, first refused, second accepted. The log must then name
    // the second, exactly once.
    options.fallback_agents = {std::string("Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko"),
                               std::string("KivoDownloadManager/1.0.1")};
    const fs::path dest = dir.path() / "f.bin";
    auto handle = spawn_download(runtime, target_for(nginx->url("/picky/f.bin"), dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_TRUE(read_file(dest) == data);
    const auto texts = log_texts(handle);
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "The server refused the default identity; downloading as KivoDownloadManager/1.0.1"),
              1);
    // The agent the user chose is never swapped for another.
    auto chosen = quick_options();
    set_user_agent(chosen, "MyAgent/2");
    // The same fallbacks that worked above are offered again, so the 403 below shows that they
    // were left unused and not that they were lacking.
    chosen.fallback_agents = options.fallback_agents;
    auto kept =
        spawn_download(runtime, target_for(nginx->url("/picky/f.bin"), dir.path() / "kept.bin"), chosen);
    auto kept_result = wait_for(runtime, kept);
    ASSERT_FALSE(kept_result);
    EXPECT_EQ(kept_result.error(), engine::DownloadFailure(net::fail::Status{403}));
}

// A download follows any 3xx with a Location to the file, 304 too, over at most 20 redirects, relative
// ones and ones to another host included; its ranged requests then fetch the file whole.
TEST_F(DownloadTest, RedirectChainsLeadToTheFileOrFailAsTooManyRedirects) {
    auto server = HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    const std::string data = random_bytes(256 * 1024, 31);
    TestReply file;
    file.body = data;
    file.ranges = true;
    // Same server and port under another host name, which makes the redirect from /away cross
    // hosts. The name is given a fixed loopback address in the options below, so it needs no
    // lookup.
    const std::string other = "http://files.test:" + std::to_string((*server)->port());
    (*server)->route("/dir/rel", testing::reply_with(302, {{"Location", "../file.bin"}}));
    (*server)->route("/away", testing::reply_with(307, {{"Location", other + "/file.bin"}}));
    (*server)->route("/file.bin", file);
    struct Case {
        std::string start;
        std::uint16_t status = 302;
        std::size_t hops = 0;  // a chain of this many redirects before the file
        bool fetched = true;
    };
    // Entries with hops get a chain built for them in the loop; the two with 0 use the routes set
    // above, where ../file.bin seen from /dir/rel leads to /file.bin. The pair of 20 and 21 hops
    // pins the limit from both sides.
    const std::vector<Case> cases = {
        {"/302", 302, 3, true},     {"/303", 303, 3, true},    {"/307", 307, 3, true},
        {"/308", 308, 3, true},     {"/304", 304, 3, true},    {"/300", 300, 1, true},
        {"/twenty", 302, 20, true}, {"/more", 302, 21, false}, {"/dir/rel", 302, 0, true},
        {"/away", 302, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        if (c.hops > 0) (*server)->route_redirect_chain(c.start, c.hops, file, c.status);
        // c refers to an element of the vector, so the pointer difference is its index: /303 is
        // saved as redirected1.bin. Taking c by value would break this.
        const fs::path dest = dir.path() / ("redirected" + std::to_string(&c - cases.data()) + ".bin");
        auto options = quick_options();
        options.connections = 4;
        // The file is eight times this size, which leaves room for four connections to take ranges
        // of their own after the redirects.
        options.min_split = 32 * 1024;
        options.connection.fixed_addresses = {{"files.test", {asio::ip::make_address("127.0.0.1")}}};
        auto handle = spawn_download(runtime, target_for((*server)->url(c.start), dest), options);
        auto result = wait_for(runtime, handle);
        if (!c.fetched) {
            ASSERT_FALSE(result);
            EXPECT_EQ(engine::failure_text(result.error()), "too many redirects");
            EXPECT_FALSE(fs::exists(dest));
            // There is no file to compare for a chain that was meant to fail.
            continue;
        }
        ASSERT_TRUE(result) << engine::failure_log_text(result.error());
        EXPECT_TRUE(read_file(dest) == data);
    }
}

// When the server doesn't serve ranges, the body has to arrive whole in a single plain answer; the
// recorded request heads are searched afterwards for a range that starts at byte 0.
TEST_F(DownloadTest, AServerWithoutRangesIsFetchedOnOneConnection) {
    auto server = HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    const std::string data = random_bytes(900 * 1024, 5);
    TestReply reply;
    reply.body = data;
    reply.ranges = false;
    (*server)->route("/plain", reply);
    const fs::path dest = dir.path() / "plain.bin";
    auto handle = spawn_download(runtime, target_for((*server)->url("/plain"), dest), quick_options());
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_TRUE(read_file(dest) == data);
    for (const auto& head : (*server)->request_heads())
        EXPECT_EQ(head.find("Range: bytes=0-"), std::string::npos);
}

// A cookie the site sets on the first answer goes with the requests of every other connection: they share
// the download's jar.
TEST_F(DownloadTest, ASitesCookieReachesEveryConnection) {
    auto server = HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    const std::string data = random_bytes(4 * 1024 * 1024, 6);
    TestReply reply;
    reply.body = data;
    reply.ranges = true;
    reply.headers = {{"Set-Cookie", "sid=abc; Path=/"}};
    (*server)->route("/shared.bin", reply);
    const fs::path dest = dir.path() / "shared.bin";
    auto options = quick_options();
    options.connections = 4;
    // The jar is made here and handed over by shared pointer, so every connection of this download
    // works on the same one.
    options.cookie_jar = std::make_shared<net::CookieJar>();
    auto handle = spawn_download(runtime, target_for((*server)->url("/shared.bin"), dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_TRUE(read_file(dest) == data);
    const auto heads = (*server)->request_heads();
    // With a single request the loop below would check nothing and pass, so more than one is
    // required first.
    ASSERT_GT(heads.size(), 1U);
    // Starts at 1 because the first request goes out before any answer has set the cookie.
    for (std::size_t i = 1; i < heads.size(); ++i)
        EXPECT_NE(heads[i].find("Cookie: sid=abc"), std::string::npos) << heads[i];
}

TEST_F(DownloadTest, AFolderDestinationTakesTheServersNameAndNumbersATakenOne) {
    auto server = HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    TestReply reply;
    reply.body = "report body";
    reply.headers = {{"Content-Disposition", "attachment; filename=\"report.pdf\""}};
    (*server)->route("/get", reply);
    write_file(dir.path() / "report.pdf", "older");
    auto handle = spawn_download(runtime, target_for((*server)->url("/get"), dir.path(), DestKind::Folder),
                                 quick_options());
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_EQ(result->path, dir.path() / "report (1).pdf");
    EXPECT_EQ(read_file(result->path), "report body");
    EXPECT_EQ(read_file(dir.path() / "report.pdf"), "older");
}

TEST_F(DownloadTest, ChecksumMismatchFailsAndKeepsTheData) {
    auto server = HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    TestReply reply;
    reply.body = "abc";
    (*server)->route("/abc", reply);
    const fs::path dest = dir.path() / "abc.txt";
    auto options = quick_options();
    // Well formed, with the 64 hex digits a SHA-256 takes, so it parses; the mismatch can show up
    // only once the body is there to be hashed.
    options.checksum = parse_checksum("sha256:" + std::string(64, '0'));
    ASSERT_TRUE(options.checksum);
    auto handle = spawn_download(runtime, target_for((*server)->url("/abc"), dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), FailureKind::ChecksumMismatch);
    // A file that fails its check never appears under its final name, but its bytes stay in the
    // part file.
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_EQ(read_file(part_file_path(dest)), "abc");

    // The digest of the served body, this time without the sha256: prefix, which the parser
    // accepts too. The second run starts beside the part file left by the first and must still
    // complete.
    options.checksum = parse_checksum("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    auto again = spawn_download(runtime, target_for((*server)->url("/abc"), dest), options);
    auto ok = wait_for(runtime, again);
    ASSERT_TRUE(ok) << engine::failure_log_text(ok.error());
    EXPECT_EQ(read_file(dest), "abc");
}

TEST_F(DownloadTest, PathAndPageFailures) {
    auto server = HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    TestReply page;
    page.body = "<html><body>sign in first</body></html>";
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    (*server)->route("/page", page);
    TestReply slow;
    slow.body = random_bytes(300 * 1024);
    slow.ranges = true;
    // The server goes quiet after 1000 bytes, which keeps a download of this route unfinished for
    // as long as the last block needs one.
    slow.stall_after = 1000;
    (*server)->route("/slow", slow);

    {  // a missing folder
        auto handle = spawn_download(
            runtime, target_for((*server)->url("/page"), dir.path() / "nope" / "x.zip"), quick_options());
        auto result = wait_for(runtime, handle);
        ASSERT_FALSE(result);
        // The failure names the missing folder and not the file that was to go in it.
        EXPECT_EQ(result.error(), engine::DownloadFailure(
                                      engine::fail::DestinationUnavailable{(dir.path() / "nope").string()}));
    }
    {  // a page where a zip was expected is never written as the file
        const fs::path dest = dir.path() / "x.zip";
        auto handle = spawn_download(runtime, target_for((*server)->url("/page"), dest), quick_options());
        auto result = wait_for(runtime, handle);
        ASSERT_FALSE(result);
        // The answer is a success by its status; its text/html type is what gives it away against
        // a .zip destination.
        EXPECT_EQ(result.error().kind(), FailureKind::GotWebPage);
        EXPECT_FALSE(fs::exists(dest));
        EXPECT_FALSE(fs::exists(part_file_path(dest)));
    }
    {  // a second download of the same target
        const fs::path dest = dir.path() / "same.bin";
        DownloadOptions shared = quick_options();
        shared.paths = std::make_shared<PathTables>();  // the program's tables, handed to both
        auto first = spawn_download(runtime, target_for((*server)->url("/slow"), dest), shared);
        // Waiting for the first bytes makes sure that the first download holds the destination
        // before the second asks for it.
        wait_until_written(first, 1000);
        auto second = spawn_download(runtime, target_for((*server)->url("/slow"), dest), shared);
        auto refused = wait_for(runtime, second);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), engine::DownloadFailure(engine::fail::InUse{dest.string()}));
        // The first download is stalled and would not end soon by itself, so it is cancelled and
        // waited for before the block's handles and tables go away.
        first.cancel.cancel();
        (void)wait_for(runtime, first);
    }
}

TEST_F(DownloadTest, StatesOnlyMoveForwardAndStoppingIsFollowedByStopped) {
    auto server = HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    TestReply slow;
    slow.body = random_bytes(200 * 1024);
    slow.ranges = true;
    slow.stall_after = 50 * 1024;
    (*server)->route("/s", slow);
    auto handle =
        spawn_download(runtime, target_for((*server)->url("/s"), dir.path() / "s.bin"), quick_options());
    std::vector<RunState> seen;
    // Records a state only when it differs from the last one noted, so polls that read A, A, B
    // leave A, B.
    auto note = [&] {
        const auto state = download_snapshot(handle).state;
        if (seen.empty() || seen.back() != state) seen.push_back(state);
    };
    wait_until_written(handle, 50 * 1024);
    note();
    handle.cancel.cancel();
    while (!has_ended(download_snapshot(handle).state)) note();
    // The loop can leave on an end state that it never noted, so one more note is taken to make
    // sure it is in the list.
    note();
    (void)wait_for(runtime, handle);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), RunState::Stopped);
    // Compares the enumerators by value, so RunState must stay declared in the order a download
    // passes through its states. Strictly less is right because note drops repeats; a short state
    // missed between two polls does no harm.
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_LT(static_cast<int>(seen[i - 1]), static_cast<int>(seen[i]));
}

}  // namespace
}  // namespace kzo::engine
