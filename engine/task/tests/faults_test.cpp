// Whole downloads against servers that misbehave: cut and stalled bodies, lying ranges, ignored ranges,
// files that change mid-way, connection limits, one slow connection, chunked and encoded bodies, pages.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <thread>

#include "engine/failure/failure_texts.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/checksum.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/request/send_request.hpp"
#include "engine/task/tests/download_fixture.hpp"
#include "i18n/active_language.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;
using namespace test;
using testing::TestReply;
using testing::WrongRange;

// A server that says it takes ranges and answers every request with the whole file, at 2 MiB/s.
TestReply ignoring_ranges(const std::string& data) {
    TestReply reply;
    reply.body = data;
    // The two flags contradict each other on purpose: the head promises ranges, so the download
    // opens extra connections, and the body is the whole file whatever they ask for.
    reply.ranges = false;
    reply.accept_ranges = true;
    // A 1.5 MiB body takes about 750 ms at this rate, which leaves time for other connections to
    // open while the first is still reading.
    reply.throttle_bytes_per_sec = 2 * 1024 * 1024;
    return reply;
}

// Connections that ended because their range was ignored.
std::size_t ranges_unavailable(const Snapshot& s) {
    return static_cast<std::size_t>(
        std::count_if(s.rows.begin(), s.rows.end(), [](const engine::ConnectionRow& row) {
            // A row may carry no error, so its presence is tested before its kind is read.
            return row.state == net::ConnectionState::Failed && row.error &&
                   row.error->kind() == FailureKind::RangesUnavailable;
        }));
}

class FaultTest : public ServedDownloadTest {
  protected:
    // Every byte the side file counts as written is the source's.
    void expect_side_file_honest(const fs::path& dest, const std::string& source) {
        // Both the side file and the part file must still exist, so this is for downloads that
        // ended without completing. The ASSERT leaves only this helper; the calling test goes on
        // with its failure recorded.
        const auto state = read_resume_state(resume_file_path(dest));
        ASSERT_TRUE(state);
        expect_written_bytes_match(read_file(part_file_path(dest)), state->segments, source);
    }
};

bool asked_from(const std::vector<std::optional<std::string>>& ranges, std::uint64_t first) {
    // The closing dash keeps a longer number from matching: 1024 gives "bytes=1024-", which
    // "bytes=10240-" does not start with. Requests that carried no Range are empty entries and
    // never match.
    const std::string prefix = "bytes=" + std::to_string(first) + "-";
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const auto& r) { return r && r->starts_with(prefix); });
}

TEST_F(FaultTest, CutsOnEveryConnectionAreRetriedFromWhatIsWritten) {
    const std::string data = random_bytes(1024 * 1024 + 17, 21);
    TestReply reply;
    reply.body = data;
    reply.ranges = true;
    // With answers cut at 100 KiB, the 1 MiB + 17 bytes need at least eleven of them, so the
    // download can complete only if each retry continues behind the bytes already written.
    reply.drop_after = 100 * 1024;
    server->route("/cut", reply);
    const fs::path dest = dir.path() / "cut.bin";
    auto options = quick_options();
    options.connections = 4;
    options.retry_limit = 3;  // every attempt moves on, so a small limit still reaches the end
    auto handle = spawn_download(runtime, target_for(server->url("/cut"), dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(read_file(dest) == data);
    // Connection 1's whole-file answer was cut at 100 KiB; its retry asked from there.
    EXPECT_TRUE(asked_from(server->request_ranges("/cut"), 100 * 1024));
    // The connection number and the cause differ from run to run, so only the fixed start and end
    // of the line are compared.
    const auto lines = log_texts(handle);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& t) {
        return t.starts_with("Connection ") && t.ends_with("; retrying");
    }));
}

TEST_F(FaultTest, AStallLongerThanTheReadTimeoutIsRetriedAShorterOneIsNot) {
    struct Case {
        const char* name;
        bool stalls;  // the first answer stops sending and holds the connection
    };
    for (const Case c : {Case{"long", true}, Case{"short", false}}) {
        SCOPED_TRACE(c.name);
        const std::string data = random_bytes(256 * 1024, 22);
        TestReply first;
        first.body = data;
        first.ranges = true;
        if (c.stalls) {
            // The stall leaves 64 KiB delivered and then silence, which must outlast the 1000 ms
            // read timeout set below for the connection to give up.
            first.stall_after = 64 * 1024;
        } else {
            first.throttle_bytes_per_sec = 512 * 1024;  // a gap of 50 ms between pieces
        }
        TestReply rest = first;
        // Later requests get the same body without the stall; otherwise the retry would hang at
        // the same kind of point and the download could not finish.
        rest.stall_after.reset();
        const std::string path = std::string("/stall-") + c.name;
        server->route_sequence(path, {first, rest});
        const fs::path dest = dir.path() / (std::string(c.name) + ".bin");
        auto options = quick_options();
        options.connections = 1;
        // The timeout lies between the two cases: far above the 50 ms gaps of the throttled
        // answer, yet short enough for the stalled one to be noticed soon.
        options.connection.read_timeout = std::chrono::milliseconds(1000);
        auto handle = spawn_download(runtime, target_for(server->url(path), dest), options);
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(read_file(dest) == data);
        const auto ranges = server->request_ranges(path);
        if (c.stalls) {
            ASSERT_EQ(ranges.size(), 2u);
            // The retry starts at 64 * 1024 = 65536, just behind what arrived, and ends at the
            // last byte, 256 * 1024 - 1 = 262143.
            EXPECT_EQ(ranges[1], "bytes=65536-262143");
            const auto lines = log_texts(handle);
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& t) {
                return t.starts_with("Connection 1: ") && t.ends_with("; retrying");
            }));
        } else {
            // A single request means that the slow but steady answer was never given up and asked
            // for again.
            EXPECT_EQ(ranges.size(), 1u);
        }
    }
}

TEST_F(FaultTest, WrongContentRangeOnExtraConnections) {
    struct Case {
        const char* name;
        WrongRange wrong;
        FailureKind kind;
    };
    // The two lies are told apart: a range that starts elsewhere is a bad answer to the request,
    // while a different total means that the file itself is no longer the one being fetched.
    for (const Case c : {Case{"shifted start", WrongRange::ShiftedStart, FailureKind::BadRange},
                         Case{"other total", WrongRange::OtherTotal, FailureKind::FileChanged}}) {
        SCOPED_TRACE(c.name);
        const std::string data = random_bytes(2 * 1024 * 1024, 23);
        TestReply reply;
        reply.body = data;
        reply.ranges = true;
        reply.wrong_content_range = c.wrong;
        reply.throttle_bytes_per_sec = 2 * 1024 * 1024;
        // The path is built from the enum because the case names contain spaces. The target's file
        // name is taken from it in turn, which also keeps the two cases' files apart.
        const std::string path =
            std::string("/wrong-") + (c.wrong == WrongRange::ShiftedStart ? "start" : "total");
        server->route(path, reply);
        const fs::path dest = dir.path() / (path.substr(1) + ".bin");
        auto options = quick_options();
        options.connections = 4;
        auto handle = spawn_download(runtime, target_for(server->url(path), dest), options);
        auto result = wait_for(runtime, handle);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), c.kind) << result.error();
        EXPECT_FALSE(fs::exists(dest));
        // A failed download leaves its side file behind for a resume, so bytes from a wrongly
        // placed range must not be counted in it as written.
        expect_side_file_honest(dest, data);
    }
}

TEST_F(FaultTest, AServerAnsweringRangesWithTheWholeFileLeavesOneConnection) {
    struct Case {
        const char* name;
        // How late the extra connections' answers come (the second's, then the others'): late enough, the
        // first connection has read its shortened share and waits at its end, holding bytes past it, when
        // it learns it goes on alone; later still, it has already read the whole file.
        std::optional<std::chrono::milliseconds> late;
        std::optional<std::chrono::milliseconds> later;
        unsigned seed;
    };
    // The whole body takes about 750 ms at the throttled rate. Answers held back 700 ms therefore
    // arrive close to the end of the first connection's reading, and those held back 2500 ms long
    // after it. In the last case the second connection's answer, at 200 ms, already shows that
    // ranges are ignored.
    const Case cases[] = {
        {"the answers come at once", std::nullopt, std::nullopt, 24},
        {"the answers come after the first reached its end", std::chrono::milliseconds(700),
         std::chrono::milliseconds(700), 27},
        {"the last answers come after the first finished the file", std::chrono::milliseconds(200),
         std::chrono::milliseconds(2500), 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = random_bytes(1536 * 1024, c.seed);
        // The seed differs in each case, so it also serves to give each one a route and a target
        // file of its own.
        const std::string path = "/liar-" + std::to_string(c.seed);
        const TestReply first = ignoring_ranges(data);
        TestReply second = first;
        second.head_delay = c.late;
        TestReply others = first;
        others.head_delay = c.later;
        // The replies are handed out in request order and the last one repeats, so the third and
        // fourth connections share the later delay.
        server->route_sequence(path, {first, second, others});
        const fs::path dest = dir.path() / (path.substr(1) + ".bin");
        auto options = quick_options();
        options.connections = 4;
        options.tuning.tick = std::chrono::milliseconds(20);
        auto handle = spawn_download(runtime, target_for(server->url(path), dest), options);
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(read_file(dest) == data);
        const std::size_t unavailable = ranges_unavailable(download_snapshot(handle));
        // Only a lower bound is fixed, because how many extra connections were already under way
        // when the first ignored range was noticed depends on timing.
        EXPECT_GE(unavailable, 1u);
        // Once one answer ignored its range no further connection was tried, and the first went on alone
        // without starting over.
        EXPECT_EQ(unavailable + 1, server->hits(path));
        EXPECT_EQ(download_snapshot(handle).resumable, Tri::No) << "the server said it takes ranges";
        // The log, which said the server accepts ranges, says once that it does not.
        const std::vector<std::string> lines = log_texts(handle);
        EXPECT_EQ(std::ranges::count(lines, std::string("The server ignores ranges: one connection goes on "
                                                        "alone, and the download can't be resumed")),
                  1)
            << ::testing::PrintToString(lines);
    }
}

TEST_F(FaultTest, AValidatorThatChangesMidWayFailsWithoutWrongBytes) {
    const std::string data = random_bytes(3 * 1024 * 1024, 25);
    TestReply before;
    before.body = data;
    before.ranges = true;
    before.headers = {{"ETag", "\"one\""}};
    before.throttle_bytes_per_sec = 1024 * 1024;
    TestReply after = before;
    // The new body has the same length as the old one, so the size cannot give the change away;
    // the validator has to.
    after.body = random_bytes(data.size(), 26);
    after.headers = {{"ETag", "\"two\""}};
    server->route("/moving", before);
    // The first three requests see the old file and later ones the new. Six connections are
    // allowed so that the download goes past the third request while the throttled old body is
    // still coming.
    server->route_change_after("/moving", 3, after);
    const fs::path dest = dir.path() / "moving.bin";
    auto options = quick_options();
    options.connections = 6;
    auto handle = spawn_download(runtime, target_for(server->url("/moving"), dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), FailureKind::FileChanged) << result.error();
    EXPECT_EQ(log_texts(handle).back(), "Failed: the file changed on the server");
    EXPECT_FALSE(fs::exists(dest));
    // The comparison is with the old data: a single byte of the new body counted as written would
    // make a later resume mix two files.
    expect_side_file_honest(dest, data);
    // The ranged requests carried the strong validator.
    for (const auto& seen : server->requests()) {
        // A request for the whole file carries no range and so needs no condition. The ranged ones
        // must name the old tag even when sent after the change, since their bytes are to join
        // those of the old file.
        if (seen.range) {
            EXPECT_EQ(seen.if_range, "\"one\"");
        }
    }
}

TEST_F(FaultTest, AHostThatAllowsThreeConnectionsLowersTheCount) {
    const std::string data = random_bytes(4 * 1024 * 1024, 27);
    TestReply reply;
    reply.body = data;
    reply.ranges = true;
    reply.throttle_bytes_per_sec = 1024 * 1024;
    // Eight connections are wanted and three allowed, so the download has to learn the limit from
    // refusals and still finish with the connections it has.
    reply.max_concurrent = 3;
    server->route("/three", reply);
    const fs::path dest = dir.path() / "three.bin";
    auto options = quick_options();
    options.connections = 8;
    options.tuning.tick = std::chrono::milliseconds(20);
    auto handle = spawn_download(runtime, target_for(server->url("/three"), dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_LE(server->peak_concurrency("/three"), 3u);
    const auto s = download_snapshot(handle);
    std::size_t limited = 0;
    for (const auto& row : s.rows) {
        // Rows of connections that were not refused are passed over; each refused one must name
        // the host and the limit that was learnt, not just the fact of a refusal.
        if (row.state != net::ConnectionState::Limited) continue;
        ++limited;
        EXPECT_EQ(row.limit, (net::ConnectionLimit{"127.0.0.1", 3}));
    }
    // At least one refusal is needed, since it is what reveals the limit. If all eight opened at
    // once, five would be refused, so the upper bound of 7 leaves room for two late ones.
    EXPECT_GE(limited, 1u);
    // Lowered for good: refusals stop once the limit is known. A server may still count an answer that has
    // just ended, so a connection opened in that moment can be refused once more, but never one per range.
    EXPECT_LE(limited, 7u);
    const auto lines = log_texts(handle);
    // Several connections may be refused, but the limit is announced once for the host, not once
    // for each of them.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "127.0.0.1 allows 3 connections"), 1);
}

TEST_F(FaultTest, AMuchSlowerConnectionIsDroppedAndReopened) {
    const std::string data = random_bytes(6 * 1024 * 1024, 28);
    TestReply reply;
    reply.body = data;
    reply.ranges = true;
    reply.throttle_bytes_per_sec = 1024 * 1024;
    // 16 KiB/s is a 64th of the normal 1 MiB/s. A quarter of the file, 1.5 MiB, would take 96
    // seconds at that rate, so the slow connection cannot simply finish its share in time.
    reply.slow_connection = testing::SlowConnection{2, 16 * 1024};
    server->route("/slowone", reply);
    const fs::path dest = dir.path() / "slowone.bin";
    auto options = quick_options();
    options.connections = 4;
    options.tuning.tick = std::chrono::milliseconds(20);
    // The slow-connection rule is given short times here so that it can act while the other
    // connections are still running; with nothing to compare against, no connection is slower than
    // the rest.
    options.tuning.slow_check = std::chrono::milliseconds(100);
    options.tuning.slow_after = std::chrono::milliseconds(600);
    auto handle = spawn_download(runtime, target_for(server->url("/slowone"), dest), options);
    bool saw_retrying = false;
    // The retrying state is passing and may be gone from the final snapshot, so the rows are
    // polled without a pause until the download ends.
    while (!has_ended(download_snapshot(handle).state)) {
        for (const auto& row : download_snapshot(handle).rows) {
            // Once seen, the flag stays set, whatever the later snapshots show. The error kind is
            // checked as well, because a retry for another reason would not prove that the rule
            // worked.
            saw_retrying = saw_retrying || (row.state == net::ConnectionState::Retrying && row.error &&
                                            row.error->kind() == FailureKind::SlowConnection);
        }
    }
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_TRUE(saw_retrying);
    const auto lines = log_texts(handle);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& t) {
        return t.starts_with("Connection ") &&
               t.ends_with(": much slower than the other connections; reconnecting");
    }));
}

TEST_F(FaultTest, AChunkedBodyIsOneConnectionAndItsSizeIsLearntAtTheEnd) {
    const std::string data = random_bytes(700 * 1024 + 5, 29);
    TestReply reply;
    reply.body = data;
    reply.ranges = true;
    reply.chunked = true;
    server->route("/chunked", reply);
    const fs::path dest = dir.path() / "chunked.bin";
    auto options = quick_options();
    // Eight connections are allowed but a chunked body announces no length, so there is nothing to
    // divide into shares. The single hit checked below shows that no other connection was tried.
    options.connections = 8;
    auto handle = spawn_download(runtime, target_for(server->url("/chunked"), dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    // The head gave no size, so this number can come only from the bytes received up to the last
    // chunk.
    EXPECT_EQ(result->size, data.size());
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_EQ(server->hits("/chunked"), 1u);
    const auto s = download_snapshot(handle);
    EXPECT_EQ(s.size, data.size());
    // The route has ranges switched on, yet the download must report that it can't be resumed, as
    // its answer was one unsized stream.
    EXPECT_EQ(s.resumable, Tri::No);
    EXPECT_TRUE(has_line(log_texts(handle), "Size unknown"));
}

// A chunked body cut before its last chunk is not the whole file: it is fetched again from the first byte,
// and when every attempt is cut the download fails instead of keeping the cut file as complete.
TEST_F(FaultTest, AChunkedBodyCutShortIsFetchedAgainOrFails) {
    struct Case {
        const char* name;
        std::size_t cut_requests;  // how many requests get the cut body before it comes whole
        bool completes;
    };
    const std::string data = random_bytes(300 * 1024 + 3, 31);
    // With a retry limit of 2 there are three attempts at most. One cut request leaves the second
    // attempt whole; a hundred are more than the attempts can use up, so the whole body is never
    // reached.
    for (const Case c : {Case{"cut once", 1, true}, Case{"always cut", 100, false}}) {
        SCOPED_TRACE(c.name);
        TestReply cut;
        cut.body = data;
        cut.chunked = true;
        cut.drop_after = 100 * 1024;
        TestReply whole = cut;
        // Only the cut is removed; the body stays chunked, so the successful attempt also ends by
        // its last chunk and not by a known length.
        whole.drop_after.reset();
        const std::string path = std::string("/cut-chunked-") + (c.completes ? "once" : "always");
        server->route(path, cut);
        server->route_change_after(path, c.cut_requests, whole);
        const fs::path dest = dir.path() / (path.substr(1) + ".bin");
        auto options = quick_options();
        options.retry_limit = 2;
        auto handle = spawn_download(runtime, target_for(server->url(path), dest), options);
        auto result = wait_for(runtime, handle);
        if (c.completes) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->size, data.size());
            EXPECT_TRUE(read_file(dest) == data);
            EXPECT_EQ(server->hits(path), 2u);
        } else {
            ASSERT_FALSE(result) << "a cut file was reported complete";
            EXPECT_FALSE(fs::exists(dest));
            EXPECT_EQ(server->hits(path), 3u);  // the first attempt and two retries
            const auto s = download_snapshot(handle);
            EXPECT_EQ(s.state, RunState::Failed);
            // The log is asserted to be non-empty first, because taking the last line of an empty
            // list is undefined.
            ASSERT_FALSE(log_texts(handle).empty());
            EXPECT_TRUE(log_texts(handle).back().starts_with("Failed: ")) << log_texts(handle).back();
        }
    }
}

// A crash after the part file was sealed: the next run only ends the download when the files left are
// the download's own, and fetches it again when the file at the target is another one.
TEST_F(FaultTest, ASealedStateEndsWithoutFetchingOnlyWhenItsFileIsThere) {
    struct Case {
        const char* name;
        bool part_left;                      // the crash came before the rename
        std::optional<std::string> at_dest;  // what the target holds
        bool fetches;
    };
    const std::string data = random_bytes(200 * 1024 + 9, 33);
    const std::string other = random_bytes(1000, 34);
    // The crash can fall on either side of the rename: before it, the complete bytes are in the
    // part file; after it, they are at the target. In the third case neither place holds them, so
    // the sealed state alone must not count as a finished download.
    const Case cases[] = {
        {"before the rename", true, std::nullopt, false},
        {"after the rename", false, data, false},
        {"another file at the target", false, other, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/sealed-" + std::to_string(++n);
        TestReply reply;
        reply.body = data;
        reply.ranges = true;
        server->route(path, reply);
        const fs::path dest = dir.path() / (path.substr(1) + ".bin");
        if (c.part_left) write_file(part_file_path(dest), data);
        if (c.at_dest) write_file(dest, *c.at_dest);
        ResumeState state;
        state.url = server->url(path);
        state.dest = dest;
        state.size = data.size();
        state.ranges = true;
        // One segment spans the whole file and its middle value equals its end, so nothing is left
        // to fetch. Together with `finished` this is the state of a download that lacked only its
        // last steps.
        state.segments = {Segment{0, data.size(), data.size()}};
        state.part_length = data.size();
        state.finished = true;
        ASSERT_TRUE(save_resume_state(state, resume_file_path(dest)));
        auto handle = spawn_resume(runtime, resume_file_path(dest), {}, quick_options());
        ASSERT_TRUE(handle);
        auto result = wait_for(runtime, *handle);
        ASSERT_TRUE(result) << result.error();
        // The route would serve the file in all three cases, so a missing hit shows that the
        // download chose not to ask, not that it could not.
        EXPECT_EQ(server->hits(path) > 0, c.fetches);
        // The path is taken from the result, not from `dest`: when another file holds the target,
        // the download has to end under a different name.
        EXPECT_TRUE(read_file(result->path) == data);
        EXPECT_FALSE(fs::exists(resume_file_path(dest)));
        EXPECT_FALSE(fs::exists(part_file_path(dest)));
        // Another file at the target is never taken for the download, nor replaced.
        if (c.at_dest) {
            EXPECT_TRUE(read_file(dest) == *c.at_dest);
        }
    }
}

// A stopped download whose side file does not read, or whose part file is gone or cut, does not go on: it
// fetches nothing, and the user reads why in the interface language while the log keeps the English.
TEST_F(FaultTest, AResumeThatCannotGoOnSaysWhyInTheInterfaceLanguage) {
    const std::string data = random_bytes(64 * 1024, 35);
    TestReply reply;
    reply.body = data;
    reply.ranges = true;
    server->route("/kept.bin", reply);
    struct Case {
        const char* name;
        std::string side_text;            // empty: a good state for the address
        std::optional<std::size_t> part;  // the part file's length; none when it is gone
        std::string english;              // after "cannot resume: "; "{side}" is the side file
        std::string german;
    };
    // The first two cases have a part file in place, so the side file is the only thing wrong. The
    // last two use a good side file that counts 1000 bytes as written, against a part file that is
    // missing or only 500 bytes long.
    const Case cases[] = {
        {"a newer side file", R"({"version": 9, "url": "u"})", 1000, "{side}: unsupported version 9",
         "{side}: nicht unterstützte Version 9"},
        {"parts that overlap", R"({"url": "u", "segments": [[10, 5, 100]]})", 1000,
         "{side}: the resume state's parts overlap",
         "{side}: die Teile des Fortsetzungsstands überlappen sich"},
        {"the part file gone", "", std::nullopt, "the part file is gone", "die Teildatei ist nicht mehr da"},
        {"the part file cut", "", 500, "the part file is shorter than the resume state says",
         "die Teildatei ist kürzer, als der Fortsetzungsstand angibt"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dest = dir.path() / ("kept-" + std::to_string(++n) + ".bin");
        const fs::path side = resume_file_path(dest);
        if (c.part) write_file(part_file_path(dest), data.substr(0, *c.part));
        if (c.side_text.empty()) {
            ResumeState state;
            state.url = server->url("/kept.bin");
            state.dest = dest;
            state.size = data.size();
            state.ranges = true;
            // The segment says that 1000 of the 65536 bytes are written, and `part_length` agrees.
            // The cut part file of 500 bytes contradicts both.
            state.segments = {Segment{0, 1000, data.size()}};
            state.part_length = 1000;
            ASSERT_TRUE(save_resume_state(state, side));
        } else {
            write_file(side, c.side_text);
        }
        auto started = spawn_resume(runtime, side, {}, quick_options());
        // The refusal may come at once from the start call or as the result of the run. Either way
        // it ends up here, so the checks below don't depend on how early the problem is noticed.
        std::optional<DownloadFailure> failure;
        if (!started) {
            failure = started.error();
        } else {
            auto result = wait_for(runtime, *started);
            ASSERT_FALSE(result);
            failure = result.error();
        }
        auto with_side = [&](std::string text) {
            // The 6 is the length of "{side}". Texts without the placeholder come back unchanged,
            // so the same helper serves all the cases.
            if (auto at = text.find("{side}"); at != std::string::npos) text.replace(at, 6, side.string());
            return text;
        };
        EXPECT_EQ(failure->kind(), FailureKind::BadState);
        EXPECT_EQ(failure_log_text(*failure), "cannot resume: " + with_side(c.english));
        // These are the Unicode marks that open a left-to-right isolate and close it. The
        // interface text wraps the inserted detail in them, while the log text checked above is
        // plain.
        const std::string lri_open = "\u2066", pdi = "\u2069";
        EXPECT_EQ(failure_text(*failure), "cannot resume: " + lri_open + with_side(c.english) + pdi);
        // The same failure object is turned into text again after the language changes, so the
        // failure must keep its cause and not a finished sentence.
        i18n::apply_language_choice("de");
        EXPECT_EQ(failure_text(*failure),
                  "Fortsetzen nicht möglich: " + lri_open + with_side(c.german) + pdi);
        // The language is shared by the whole process. Without this reset the next case would meet
        // German where it expects English; the checks in between are EXPECTs, which don't return
        // early, so the reset is reached even when they fail.
        i18n::set_active_language(i18n::kEnglishIndex);
        // The route is shared by all the cases and its count is never reset, so one request in an
        // earlier case would show here too.
        EXPECT_EQ(server->hits("/kept.bin"), 0u);
    }
}

std::string gunzip(const std::string& in) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
    // format.
    EXPECT_EQ(inflateInit2(&z, 16 + MAX_WBITS), Z_OK);
    std::string out;
    // zlib's input pointer is not const by default, hence the cast; `inflate` only reads from it.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    char buffer[65536];
    int rc = Z_OK;
    // A full output buffer gives Z_OK and another round. The stream's end gives Z_STREAM_END, and
    // input that stops too early gives an error once no progress is possible, so the loop ends in
    // both cases and the check below tells them apart.
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        // What `inflate` left unused in the buffer is subtracted, so a partly filled last round
        // adds just its own bytes.
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    EXPECT_EQ(rc, Z_STREAM_END);
    inflateEnd(&z);
    return out;
}

TEST_F(FaultTest, AnEncodedBodyIsSavedAsSentOnOneConnection) {
    const std::string data = random_bytes(600 * 1024, 30);
    TestReply reply;
    reply.body = data;
    reply.ranges = true;
    reply.gzip = true;
    server->route("/gz", reply);
    const fs::path dest = dir.path() / "gz.bin";
    auto options = quick_options();
    options.connections = 8;
    auto handle = spawn_download(runtime, target_for(server->url("/gz"), dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    const std::string saved = read_file(dest);
    ASSERT_GT(saved.size(), 2u);
    // 0x1f 0x8b is how a gzip stream starts: the file on disk is the encoded body, not the decoded
    // one. The length is asserted first so that both bytes exist.
    EXPECT_EQ(static_cast<unsigned char>(saved[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(saved[1]), 0x8b);
    EXPECT_TRUE(gunzip(saved) == data);
    EXPECT_EQ(server->hits("/gz"), 1u);
    // The size logged is that of the encoded bytes, which is what arrives and is saved. The route
    // has ranges on, but the encoded answer is treated as one that can't be split.
    EXPECT_TRUE(has_line(log_texts(handle), "Size: " + engine::human_size(saved.size()) +
                                                "; the server does not accept ranges"));
}

TEST_F(FaultTest, APageInsteadOfTheFileIsNeverWrittenIntoThePartFile) {
    // A stopped download whose resume meets a sign-in page: the part file keeps exactly its bytes.
    const std::string data = random_bytes(600 * 1024, 31);
    TestReply file;
    file.body = data;
    file.ranges = true;
    file.headers = {{"ETag", "\"f\""}};
    // The body stops at 200 KiB and the connection stays open, so the download is still unfinished
    // when it is cancelled below.
    file.stall_after = 200 * 1024;
    server->route("/doc.zip", file);
    const fs::path dest = dir.path() / "doc.zip";
    auto options = quick_options();
    options.connections = 1;
    auto handle = spawn_download(runtime, target_for(server->url("/doc.zip"), dest), options);
    // Cancelling waits for the bytes to be written; a part file without content would make the
    // later comparison prove little.
    wait_until_written(handle, 200 * 1024);
    handle.cancel.cancel();
    ASSERT_FALSE(wait_for(runtime, handle));
    // The copy is taken after the first run has ended, when it no longer writes, and before the
    // second run starts.
    const std::string part_before = read_file(part_file_path(dest));

    TestReply page;
    page.body = "<!DOCTYPE html><html><body>Please sign in</body></html>";
    page.headers = {{"Content-Type", "text/html"}};
    // The same address now answers with a page, with status and all as a sign-in redirect would
    // end up. The resume must judge the answer before it writes anything.
    server->route("/doc.zip", page);
    auto resumed = spawn_resume(runtime, resume_file_path(dest), {}, options);
    ASSERT_TRUE(resumed);
    auto result = wait_for(runtime, *resumed);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), FailureKind::GotWebPage) << result.error();
    EXPECT_TRUE(read_file(part_file_path(dest)) == part_before);
    EXPECT_FALSE(fs::exists(dest));
}

// The states a poller sees only move forward, for each way a download ends.
TEST_F(FaultTest, PolledStatesOnlyMoveForward) {
    const std::string data = random_bytes(2 * 1024 * 1024, 32);
    TestReply good;
    good.body = data;
    good.ranges = true;
    good.throttle_bytes_per_sec = 4 * 1024 * 1024;
    server->route("/good", good);
    TestReply slow = good;
    // At 256 KiB/s the 2 MiB body is still far from complete when the stop below is asked for at a
    // little over 256 KiB; at the good route's rate it could finish first.
    slow.throttle_bytes_per_sec = 256 * 1024;
    server->route("/slow", slow);
    TestReply missing;
    missing.status = 404;
    missing.body = "gone";
    server->route("/missing", missing);
    struct Case {
        const char* name;
        const char* path;
        bool checksum;
        bool stop;
        RunState last;
    };
    const Case cases[] = {
        {"complete", "/good", false, false, RunState::Complete},
        {"verified", "/good", true, false, RunState::Complete},
        {"failed", "/missing", false, false, RunState::Failed},
        {"stopped", "/slow", false, true, RunState::Stopped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = quick_options();
        options.connections = 4;
        if (c.checksum) {
            write_file(dir.path() / "source", data);
            // The checksum is computed from a copy of the served data, so it matches and the run
            // ends as complete after the extra checking step.
            const auto hex = hash_file_hex(dir.path() / "source", HashAlgo::Md5);
            ASSERT_TRUE(hex);
            options.checksum = parse_checksum("md5:" + *hex);
            ASSERT_TRUE(options.checksum);
        }
        auto handle = spawn_download(
            runtime, target_for(server->url(c.path), dir.path() / (std::string(c.name) + ".bin")), options);
        std::vector<RunState> seen;
        for (;;) {
            const auto s = download_snapshot(handle);
            // A state is noted only when it differs from the last one. Polling can miss a short
            // state altogether, so the checks below are about order and not about a full list.
            if (seen.empty() || seen.back() != s.state) seen.push_back(s.state);
            // The stop waits until bytes have arrived, so it meets a download in progress. It is
            // asked for again at each poll until the end, which therefore has to be harmless.
            if (c.stop && s.bytes_done > 256 * 1024) handle.cancel.cancel();
            // The end is tested after the state is noted; breaking out earlier would leave the
            // final state off the list.
            if (has_ended(s.state)) break;
        }
        (void)wait_for(runtime, handle);
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), c.last);
        for (std::size_t i = 1; i < seen.size(); ++i) {
            // This relies on the order in which RunState declares its values: a new state must be
            // placed where it occurs in a run. Repeats are already merged, so a strict comparison
            // holds, and a return to an earlier state fails it.
            EXPECT_LT(static_cast<int>(seen[i - 1]), static_cast<int>(seen[i]));
        }
        // Each ending follows only the states that lead to it.
        for (const RunState s : seen) {
            if (c.last == RunState::Stopped) {
                EXPECT_NE(s, RunState::Complete);
            } else if (c.last == RunState::Failed) {
                // A missing file fails while it is being asked for, so neither a stopping nor a
                // completing state may appear on the way.
                EXPECT_TRUE(s == RunState::Starting || s == RunState::Downloading || s == RunState::Failed);
            } else {
                // The cases left here complete, with and without a checksum, and nobody asked them
                // to stop.
                EXPECT_NE(s, RunState::Stopping);
            }
        }
    }
}

}  // namespace
}  // namespace kzo::engine
