// A ZIP on a web server read by ranges: the listing against nginx and against our own misbehaving server,
// and picked files taken out byte for byte, with every refusal and fault a pick download can end in.

#include "extract/remote_zip.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/part/limiter.hpp"
#include "extract/archive_test.hpp"
#include "extract/builtin_extract.hpp"
#include "extract/remote_zip_picks.hpp"
#include "extract/tests/fixtures.hpp"
#include "extract/tests/zip_writer.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/eventually.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::extract {
namespace {

namespace fs = std::filesystem;
using engine::DownloadFailure;
using testing::write_zip;
using testing::WriterItem;
using ListResult = std::expected<std::optional<ZipListing>, DownloadFailure>;

// A linear congruential generator that wraps modulo 2^32, so one seed gives the same bytes on
// every run. The top byte of the state is used because the low bits of such a generator repeat
// after short periods. The result hardly compresses, which suits entries that are stored.
std::string noise(std::size_t n, std::uint32_t seed) {
    std::string out(n, '\0');
    for (auto& c : out) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    return out;
}

// Repetitive text that deflate shrinks well. The loop may overshoot by part of a line, and the
// resize cuts the result to exactly n bytes.
std::string words(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; out.size() < n; ++i)
        out += "line " + std::to_string(i % 977) + " of the packed text\n";
    out.resize(n);
    return out;
}

// A reply that honours Range requests. An empty etag leaves the header out altogether, which gives
// the reader no validator to hold the later requests to.
kzo::testing::TestReply zip_reply(std::string body, std::string etag = "\"v1\"") {
    kzo::testing::TestReply reply;
    reply.status = 200;
    if (!etag.empty()) reply.headers.emplace_back("ETag", std::move(etag));
    reply.body = std::move(body);
    reply.ranges = true;
    return reply;
}

// Gives plain words for a success as well, because calling error() on an expected that holds a
// value is undefined; a wrong outcome then shows up as a readable mismatch.
std::string failure_text(const ListResult& got) {
    return got ? std::string("no failure") : engine::failure_log_text(got.error());
}

// What one pick download leaves behind. The download writes through the shared pointers, and the
// three getters copy under the matching mutex. Tests that lock running->mutex themselves call the
// getters first, so that one thread does not lock the same mutex twice.
struct PickRun {
    std::shared_ptr<engine::RunningDownload> running = std::make_shared<engine::RunningDownload>();
    std::shared_ptr<ExtractedFiles> finished = std::make_shared<ExtractedFiles>();
    std::shared_ptr<engine::SpeedLimiter> limiter = engine::make_speed_limiter(std::nullopt);
    std::vector<fs::path> hooked;

    engine::RunState state() const {
        std::lock_guard lock(running->mutex);
        return running->state;
    }
    std::string error_text() const {
        std::lock_guard lock(running->mutex);
        return engine::run_error_log_text(running->error);
    }
    std::vector<ExtractedFile> files() const {
        std::lock_guard lock(finished->mutex);
        return finished->files;
    }
};

// Each test gets its own server, so request counts start at zero. list() reads just the table of
// contents and pick() runs a whole pick download. Both build a runtime without worker threads and
// drive the coroutine on the test's thread, so everything is finished when they return.
class RemoteZipRead : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = kzo::testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
    }

    // There are three outcomes: a failure, a listing, or an empty optional when tail_only is set
    // and the table does not fit in the tail that was fetched.
    ListResult list(const std::string& url, std::optional<std::uint64_t> known_size = std::nullopt,
                    bool tail_only = false) {
        platform::RuntimeOptions options;
        options.threads = 0;
        platform::Runtime rt(options);
        auto remote = open_remote_zip(rt.executor(), *net::Url::parse(url), {}, nullptr);
        if (!remote) return std::unexpected(remote.error());
        // The lambda is kept in a variable because the coroutine reaches its captures through the
        // lambda object. That object, like remote, has to live until run_on_this_thread returns.
        auto task = [&]() -> asio::awaitable<ListResult> {
            auto reading = read_zip_directory(*remote, known_size, tail_only);
            co_return co_await std::move(reading);
        };
        auto got = rt.run_on_this_thread(task());
        // No value here means that the run ended without a result of the task, which is passed on
        // as a cancellation.
        if (!got) return std::unexpected(DownloadFailure(net::fail::Cancelled{}));
        return std::move(*got);
    }

    // Writes each entry to <folder>/<name with '/' as '_'>; `during` runs after the first read.
    EntrySink file_sink(std::function<void()> during = nullptr) {
        const fs::path folder = dir_.path() / "out";
        fs::create_directories(folder);
        return
            [folder, during](const ZipEntry& entry, ZipEntryReader& reader) -> platform::IoResult<fs::path> {
                std::string name = entry.name;
                std::replace(name.begin(), name.end(), '/', '_');
                const fs::path path = folder / name;
                std::ofstream out(path, std::ios::binary);
                std::array<char, 7000> buffer{};
                bool first = true;
                for (;;) {
                    auto got = reader.read(buffer.data(), buffer.size());
                    // A failed read ends the sink with the reader's error, so no path is returned
                    // for an entry that broke off.
                    if (!got) return std::unexpected(got.error());
                    if (*got == 0) break;
                    out.write(buffer.data(), static_cast<std::streamsize>(*got));
                    // The end of the data is checked first, so the callback runs once after the
                    // first bytes were written and not at all for an empty entry.
                    if (first && during) during();
                    first = false;
                }
                return path;
            };
    }

    // Blocks until the download has ended, well or badly. The outcome is in the returned PickRun;
    // an empty sink means that the entries go to files under "out".
    PickRun pick(const std::string& url, std::vector<std::string> picks, std::vector<std::string> done = {},
                 std::optional<std::uint64_t> known_size = std::nullopt, EntrySink sink = nullptr,
                 platform::CancelToken cancel = {}) {
        platform::RuntimeOptions rt_options;
        rt_options.threads = 0;
        platform::Runtime rt(rt_options);
        PickRun run;
        // The move empties next_limiter_, so a special limiter serves one pick and the following
        // one has no speed limit again.
        if (next_limiter_) run.limiter = std::move(next_limiter_);
        auto options = std::make_shared<engine::DownloadOptions>();
        // The hook refers to the local run. That holds because the download runs to its end inside
        // this call, before run is handed to the caller.
        options->extras.file_hook = [&run](const fs::path& p) { run.hooked.push_back(p); };
        ZipPickInputs inputs;
        inputs.runtime = &rt;
        inputs.options = options;
        inputs.known_size = known_size;
        inputs.picks = std::move(picks);
        inputs.done = std::move(done);
        inputs.address = *net::Url::parse(url);
        inputs.running = run.running;
        inputs.cancel = std::move(cancel);
        inputs.limiter = run.limiter;
        inputs.finished = run.finished;
        inputs.path = dir_.path() / "out";
        inputs.sink = sink ? std::move(sink) : file_sink();
        auto got = rt.run_on_this_thread(download_zip_picks(std::move(inputs)));
        // This just says that the coroutine finished. A failed download also finishes, with its
        // error in run.running, and the tests check for that themselves.
        EXPECT_TRUE(got);
        return run;
    }

    std::string written(const std::string& name) const {
        return testing::read_bytes(dir_.path() / "out" / name);
    }

    std::vector<std::optional<std::string>> ranges(std::string_view path) const {
        return server_->request_ranges(path);
    }

    // The limiter of the next pick, when a test wants its own.
    std::shared_ptr<engine::SpeedLimiter> next_limiter_;
    kzo::testing::TempDir dir_{"rzip"};
    std::unique_ptr<kzo::testing::HttpTestServer> server_;
};

// One archive, one table reader: listed from the server by ranges with the remote rules, and read and
// extracted from disk with the local ones. Both find the same entries where they are; the listing leaves
// the unsafe name out and reads the unflagged name as code page 437, the disk keeps it as UTF-8 and the
// extraction skips the unsafe one. Two entries over one stretch: the listing refuses the archive, the disk's
// reading finds them for the overlap check.
TEST_F(RemoteZipRead, OneArchiveListedFromTheServerAndExtractedFromDiskThroughTheOneReader) {
    const std::string packed = words(40000);
    const std::string zip = write_zip({{.name = "docs/a.txt", .data = packed, .deflate = true},
                                       {.name = "caf\xC3\xA9.txt", .data = "unflagged"},
                                       {.name = "../evil.txt", .data = "evil"}});
    server_->route("/one.zip", zip_reply(zip));
    auto listed = list(server_->url("/one.zip"));
    ASSERT_TRUE(listed) << failure_text(listed);
    ASSERT_TRUE(*listed);
    const ZipListing& listing = **listed;
    // The entry left out is "../evil.txt", whose name would lead out of the target folder.
    EXPECT_EQ(listing.skipped, 1U);

    const fs::path archive = dir_.path() / "one.zip";
    testing::write_bytes(archive, zip);
    auto stream = open_volumes({archive});
    ASSERT_TRUE(stream);
    auto local = read_zip_directory(*stream);
    ASSERT_TRUE(local);
    std::vector<std::string> remote_names;
    std::vector<std::string> local_names;
    for (const ZipEntry& e : listing.entries) remote_names.push_back(e.name);
    for (const ZipEntry& e : local->entries) local_names.push_back(e.name);
    // In code page 437 the byte C3 is the box character U+251C and A9 is U+2310, which are E2 94
    // 9C and E2 8C 90 in UTF-8. So the two bytes of the accented letter come out as two characters
    // in the listing.
    EXPECT_EQ(remote_names, (std::vector<std::string>{"docs/a.txt", "caf\xE2\x94\x9C\xE2\x8C\x90.txt"}));
    EXPECT_EQ(local_names, (std::vector<std::string>{"docs/a.txt", "caf\xC3\xA9.txt", "../evil.txt"}));
    // Pairing by index works because the skipped entry is the last one in the table. Comparing
    // data_limit also shows that the skipped entry still bounds its neighbour: the second entry's
    // data must end where the third one's header begins in both readings.
    for (std::size_t i = 0; i < listing.entries.size(); ++i) {
        const ZipEntry& r = listing.entries[i];
        const ZipEntry& l = local->entries[i];
        EXPECT_EQ(std::tie(r.header_offset, r.compressed_size, r.size, r.crc32, r.method, r.data_limit),
                  std::tie(l.header_offset, l.compressed_size, l.size, l.crc32, l.method, l.data_limit))
            << r.raw_name;
    }
    EXPECT_EQ(local->entries.back().data_limit, local->directory_start)
        << "the skipped entry ends at the table";

    ExtractContext context;
    context.root = dir_.path() / "extracted";
    context.max_bytes = 1 << 30;
    context.max_entries = kQueueEntryLimit;
    fs::create_directories(context.root);
    // The built-in extraction reads the same file from disk. It has to skip the unsafe name and
    // note it in the context, without failing the two good entries.
    auto extracted = extract_zip_builtin(archive, context, std::nullopt);
    ASSERT_TRUE(extracted) << extracted.error().display();
    EXPECT_EQ(testing::tree_files(context.root),
              (std::vector<std::pair<std::string, std::string>>{{"caf\xC3\xA9.txt", "unflagged"},
                                                                {"docs/a.txt", packed}}));
    ASSERT_EQ(context.skipped.size(), 1U);
    EXPECT_EQ(context.skipped[0].name, "../evil.txt");
    PickRun run = pick(server_->url("/one.zip"), {"docs/a.txt"});
    ASSERT_EQ(run.state(), engine::RunState::Complete) << run.error_text();
    EXPECT_EQ(written("docs_a.txt"), packed);

    // The second entry of the table pointed at the first one's header and data.
    std::string overlapping = zip;
    // The first central header sits exactly at directory_start, so starting one byte later finds
    // the second. The change below replaces four bytes with four, so the other offsets and the end
    // record stay right and the overlap is the one fault.
    const std::size_t second = overlapping.find(std::string("PK\x01\x02", 4), local->directory_start + 1);
    ASSERT_NE(second, std::string::npos);
    overlapping.replace(second + 42, 4, std::string(4, '\0'));  // its local header offset
    server_->route("/overlap.zip", zip_reply(overlapping));
    auto refused = list(server_->url("/overlap.zip"));
    ASSERT_FALSE(refused);
    EXPECT_NE(failure_text(refused).find("entries overlap"), std::string::npos) << failure_text(refused);
    const fs::path overlap_file = dir_.path() / "overlap.zip";
    testing::write_bytes(overlap_file, overlapping);
    // Opening the same bytes from disk succeeds, because the local rules leave the judgement about
    // overlaps to this separate check.
    auto overlap = zip_entries_overlap(overlap_file, false);
    ASSERT_TRUE(overlap);
    EXPECT_TRUE(*overlap);
}

TEST_F(RemoteZipRead, NginxServesTheTableAndPickedFilesComeOutByteForByte) {
    KZO_SKIP_WITHOUT_NGINX();
    KZO_SKIP_IF_MISSING("/usr/bin/zip", "zip");
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const fs::path src = dir_.path() / "src";
    const std::string packed = words(300000);
    const std::string stored = noise(150000, 7);
    testing::write_bytes(src / "docs" / "packed.txt", packed);
    testing::write_bytes(src / "stored.bin", stored);
    testing::write_bytes(src / "empty.txt", "");
    const fs::path zip = nginx->root() / "a.zip";
    // Naming "docs" next to the file inside it gives the folder an entry of its own, which the
    // listing must mark as a directory.
    ASSERT_EQ(testing::run_tool("/usr/bin/zip",
                                {"-q", "-9", zip.string(), "docs", "docs/packed.txt", "empty.txt"}, src)
                  .exit_code,
              0);
    // A second call adds to the existing archive. With -0 it stores the noise as it is, so one
    // archive holds both a deflated entry (method 8) and a stored one (method 0).
    ASSERT_EQ(testing::run_tool("/usr/bin/zip", {"-q", "-0", zip.string(), "stored.bin"}, src).exit_code, 0);

    auto listed = list(nginx->url("/a.zip"));
    ASSERT_TRUE(listed) << failure_text(listed);
    ASSERT_TRUE(*listed);
    const ZipListing& listing = **listed;
    EXPECT_EQ(listing.archive_size, fs::file_size(zip));
    ASSERT_TRUE(listing.validator);  // nginx's strong ETag
    std::vector<std::string> names;
    for (const auto& e : listing.entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"docs/", "docs/packed.txt", "empty.txt", "stored.bin"}));
    EXPECT_TRUE(listing.entries[0].is_dir);
    EXPECT_EQ(listing.entries[1].method, 8);
    EXPECT_EQ(listing.entries[3].method, 0);

    // The picks are deliberately not in table order. The check of files[1] below relies on the
    // finished files following the order of the picks: by the table, the second one would be
    // empty.txt.
    PickRun run = pick(nginx->url("/a.zip"), {"stored.bin", "docs/packed.txt", "empty.txt"});
    ASSERT_EQ(run.state(), engine::RunState::Complete) << run.error_text();
    EXPECT_EQ(written("stored.bin"), stored);
    EXPECT_EQ(written("docs_packed.txt"), packed);
    EXPECT_EQ(written("empty.txt"), "");
    const auto files = run.files();
    ASSERT_EQ(files.size(), 3U);
    EXPECT_EQ(files[1], (ExtractedFile{"docs/packed.txt", dir_.path() / "out" / "docs_packed.txt"}));
    EXPECT_EQ(run.hooked.size(), 3U);
    {
        std::lock_guard lock(run.running->mutex);
        // Progress is counted in unpacked bytes: 300000 of text and 150000 stored make 450000, and
        // the empty file adds nothing. The limiter, in contrast, counts what came over the
        // network, which includes local headers, hence the "at least" further down.
        EXPECT_EQ(run.running->size, packed.size() + stored.size());
        EXPECT_EQ(run.running->bytes_done, packed.size() + stored.size());
        ASSERT_EQ(run.running->segments.size(), 1U);
        EXPECT_EQ(run.running->segments[0].written, packed.size() + stored.size());
        ASSERT_EQ(run.running->rows.size(), 1U);
        EXPECT_EQ(run.running->rows[0].state, net::ConnectionState::Idle);
        EXPECT_EQ(run.running->path, dir_.path() / "out");
    }
    // Every received byte of the entries' ranges passed the download's limiter.
    EXPECT_GE(engine::limiter_passed(run.limiter), listing.entries[1].compressed_size + stored.size());
}

TEST_F(RemoteZipRead, Zip64ArchiveOfOurWriterServedByNginx) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string packed = words(100000);
    const std::string stored = noise(5000, 3);
    // The writer is told to use the ZIP64 form although the sizes are small, so its wider fields
    // are read without an archive of several gigabytes.
    testing::write_bytes(
        nginx->root() / "z64.zip",
        write_zip({{.name = "p.txt", .data = packed, .deflate = true}, {.name = "s.bin", .data = stored}},
                  {.zip64 = true}));
    auto listed = list(nginx->url("/z64.zip"));
    ASSERT_TRUE(listed) << failure_text(listed);
    ASSERT_EQ((*listed)->entries.size(), 2U);
    EXPECT_EQ((*listed)->entries[0].size, packed.size());

    PickRun run = pick(nginx->url("/z64.zip"), {"p.txt", "s.bin"});
    ASSERT_EQ(run.state(), engine::RunState::Complete) << run.error_text();
    EXPECT_EQ(written("p.txt"), packed);
    EXPECT_EQ(written("s.bin"), stored);
}

TEST_F(RemoteZipRead, TheFirstRequestAsksForTheTailOrTheKnownSizesEnd) {
    const std::string zip = write_zip({{.name = "a.txt", .data = "hello"}});
    server_->route("/a.zip", zip_reply(zip));
    ASSERT_TRUE(list(server_->url("/a.zip")));
    // With the size known, the request can name plain offsets. This archive is shorter than the
    // tail, so the range starts at 0 and covers the whole file. The 65577 bytes asked for
    // otherwise have room for the 22-byte end record, the longest possible comment of 65535 bytes
    // and the 20-byte ZIP64 locator.
    ASSERT_TRUE(list(server_->url("/a.zip"), zip.size()));
    EXPECT_EQ(ranges("/a.zip"), (std::vector<std::optional<std::string>>{
                                    "bytes=-65577", "bytes=0-" + std::to_string(zip.size() - 1)}));

    // A known size that the server's total contradicts.
    auto changed = list(server_->url("/a.zip"), zip.size() + 1);
    // The server itself did nothing wrong here. The total in its answer differs by one byte from
    // the size given, and that alone counts as a change.
    EXPECT_EQ(failure_text(changed), "the ZIP changed on the server");
}

TEST_F(RemoteZipRead, ALargeTableCostsOneMoreRequestAndTailOnlyGivesNoListing) {
    // The names are at least 7 + 60 + 1 = 68 bytes long and a central header has 46 bytes before
    // the name, so 900 entries need at least 900 * 114 = 102600 bytes. That is more than the tail
    // of 65577, so the start of the table is missing from the first answer.
    std::vector<WriterItem> items;
    for (int i = 0; i < 900; ++i)
        items.push_back({.name = "folder/" + std::string(60, 'n') + std::to_string(i), .data = "x"});
    const std::string zip = write_zip(items);
    server_->route("/big.zip", zip_reply(zip));
    auto quick = list(server_->url("/big.zip"), std::nullopt, true);
    ASSERT_TRUE(quick) << failure_text(quick);
    // The optional is empty and there is no error: the quick look gives up after its one request
    // instead of fetching the rest.
    EXPECT_FALSE(*quick);
    EXPECT_EQ(server_->hits("/big.zip"), 1U);

    auto full = list(server_->url("/big.zip"));
    ASSERT_TRUE(full) << failure_text(full);
    ASSERT_TRUE(*full);
    EXPECT_EQ((*full)->entries.size(), 900U);
    const auto asked = ranges("/big.zip");
    // One request came from the quick look and two from the full listing, the tail and then the
    // table itself.
    ASSERT_EQ(asked.size(), 3U);
    EXPECT_EQ(asked[1], "bytes=-65577");
    // The table starts where the last entry's data ends.
    EXPECT_TRUE(asked[2] &&
                asked[2]->starts_with("bytes=" + std::to_string((*full)->entries.back().data_limit) + "-"));
}

TEST_F(RemoteZipRead, AServerThatAnswers200ToRangesSendsNoParts) {
    const std::string zip = write_zip({{.name = "a.txt", .data = "hello"}});
    // Neither a validator nor range support, so the server sends the whole body with status 200
    // whatever was asked.
    kzo::testing::TestReply plain = zip_reply(zip, "");
    plain.ranges = false;
    server_->route("/plain.zip", plain);
    // A 200 to the suffix form does not settle the matter, because a server may know ordinary
    // ranges and yet ignore suffix ones. Hence the one-byte probe before the reader gives up.
    auto got = list(server_->url("/plain.zip"));
    EXPECT_EQ(failure_text(got), "the server sends no parts of the ZIP");
    // The suffix request, then the probe for byte 0.
    EXPECT_EQ(ranges("/plain.zip"), (std::vector<std::optional<std::string>>{"bytes=-65577", "bytes=0-0"}));

    // With a known size a plain 200 refuses at once.
    auto known = list(server_->url("/plain.zip"), zip.size());
    EXPECT_EQ(failure_text(known), "the server sends no parts of the ZIP");
    // Two requests were made by the listing without a size. The third is an ordinary range
    // already, so its 200 needs no probe.
    EXPECT_EQ(server_->hits("/plain.zip"), 3U);

    // A web page instead of the archive.
    kzo::testing::TestReply page = plain;
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    page.body = "<html>sign in</html>";
    server_->route("/page.zip", page);
    EXPECT_EQ(list(server_->url("/page.zip")).error().kind(), engine::FailureKind::GotWebPage);
    // The content type settles this on the first answer, so no probe follows.
    EXPECT_EQ(server_->hits("/page.zip"), 1U);

    // 416 to the tail request: not a ZIP.
    kzo::testing::TestReply refused;
    // A suffix range can be met by any file that isn't empty, even one shorter than the suffix. A
    // 416 therefore fits an empty file, which has no room for an end record.
    refused.status = 416;
    server_->route("/416.zip", refused);
    EXPECT_EQ(failure_text(list(server_->url("/416.zip"))),
              "not a ZIP archive (no table of contents at its end)");
}

TEST_F(RemoteZipRead, AFileThatChangesBetweenRequestsFailsAsChanged) {
    const std::string zip = write_zip({{.name = "a.txt", .data = words(5000), .deflate = true}});
    server_->route("/c.zip", zip_reply(zip, "\"v1\""));
    server_->route_change_after("/c.zip", 1,
                                zip_reply(write_zip({{.name = "a.txt", .data = "other"}}), "\"v2\""));
    // The first request, for the table, gets the archive tagged v1. From the second one on the
    // server has the other archive, so the entry would be read with offsets that belong to the old
    // table.
    PickRun run = pick(server_->url("/c.zip"), {"a.txt"});
    EXPECT_EQ(run.state(), engine::RunState::Failed);
    EXPECT_EQ(run.error_text(), "the ZIP changed on the server");
    const auto seen = server_->requests();
    ASSERT_EQ(seen.size(), 2U);
    // If-Range makes the server compare the tag first. It sends the range if the tag still matches
    // and the full new file with 200 if not, which is how the change is noticed.
    EXPECT_EQ(seen[1].if_range, "\"v1\"");
    EXPECT_TRUE(run.files().empty());
    {
        std::lock_guard lock(run.running->mutex);
        ASSERT_TRUE(run.running->error);
        ASSERT_TRUE(run.running->error->download());
        EXPECT_EQ(run.running->error->download()->kind(), engine::FailureKind::Zip);
    }

    // Without any validator a 200 to the entry's range means no ranges.
    server_->route("/n.zip", zip_reply(zip, ""));
    kzo::testing::TestReply plain = zip_reply(zip, "");
    plain.ranges = false;
    server_->route_change_after("/n.zip", 1, plain);
    // With no validator from the first answer there was nothing to compare, so the 200 cannot be
    // blamed on a change and is reported as missing range support.
    PickRun plain_run = pick(server_->url("/n.zip"), {"a.txt"});
    EXPECT_EQ(plain_run.error_text(), "the server sends no parts of the ZIP");
}

TEST(RemoteZipValidator, StrongETagElseLastModified) {
    EXPECT_EQ(answer_validator({{"ETag", "\"x\""}, {"Last-Modified", "Mon"}}), "\"x\"");
    // A weak tag, marked W/, does not promise equal bytes, so it cannot guard a range and the date
    // is taken instead. The value is passed on as text without being parsed, as the bare "Mon"
    // shows.
    EXPECT_EQ(answer_validator({{"ETag", "W/\"x\""}, {"Last-Modified", "Mon"}}), "Mon");
    EXPECT_EQ(answer_validator({{"ETag", "W/\"x\""}}), std::nullopt);
    EXPECT_EQ(answer_validator({}), std::nullopt);
    // Both ends of an HTTP range are included, so 3-9 asks for seven bytes.
    EXPECT_EQ(range_header_value(3, 9), (net::HeaderPairs{{"Range", "bytes=3-9"}}));
    // The third member is the total, empty when the server gave none. Without it the reader cannot
    // tell whether later answers belong to the same file.
    EXPECT_EQ(engine::failure_log_text(require_total_size({0, 99, std::nullopt}).error()),
              "server sent an unexpected range: no size");
}

TEST_F(RemoteZipRead, PicksThatCannotBeTakenOutFailBeforeAnyEntryRequest) {
    // Unix file modes sit in the upper 16 bits of the external attributes, hence the shift, and
    // they apply because the high byte 3 of made_by stands for Unix. Bit 0 of the flags marks an
    // encrypted entry. Method 99 is how AES encryption shows in the method field, so that entry
    // must be reported as encrypted and not as an unsupported method.
    const std::string zip = write_zip({
        {.name = "sub/", .data = ""},
        {.name = "link", .data = "target", .made_by = 0x0314, .external = 0120777u << 16},
        {.name = "locked.txt", .data = "secret", .flags = 1},
        {.name = "locked99.txt", .data = "secret", .flags = 1, .method = 99},
        {.name = "m12.bin", .data = "bzip", .method = 12},
        {.name = "twice.txt", .data = "first"},
        {.name = "twice.txt", .data = "second"},
    });
    server_->route("/p.zip", zip_reply(zip));
    struct Case {
        std::string pick;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"nope.txt", "the file is no longer in the ZIP"},
        {"sub/", "the file is no longer in the ZIP"},
        {"link", "the file is no longer in the ZIP"},
        {"locked.txt", "the file is encrypted in the ZIP"},
        {"locked99.txt", "the file is encrypted in the ZIP"},
        {"m12.bin", "the file is compressed with method 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pick);
        const std::size_t before = server_->hits("/p.zip");
        // A good pick goes first on purpose. All the picks have to be looked up and checked before
        // any entry is requested, otherwise twice.txt would be fetched before the bad one is
        // noticed.
        PickRun run = pick(server_->url("/p.zip"), {"twice.txt", c.pick});
        EXPECT_EQ(run.state(), engine::RunState::Failed);
        EXPECT_EQ(run.error_text(), c.text);
        EXPECT_EQ(server_->hits("/p.zip"), before + 1);  // the table only
        std::lock_guard lock(run.running->mutex);
        EXPECT_TRUE(run.running->segments.empty());  // left as the starter set it
    }
    // Of two entries with one name the first in table order is taken.
    PickRun run = pick(server_->url("/p.zip"), {"twice.txt"});
    // Names need not be unique in a ZIP, so a pick by name has to settle on one of them, and
    // repeated runs have to choose the same.
    ASSERT_EQ(run.state(), engine::RunState::Complete) << run.error_text();
    EXPECT_EQ(written("twice.txt"), "first");
}

TEST_F(RemoteZipRead, EntriesThatDisagreeWithTheTableFailWithTheirMismatch) {
    const std::string payload = words(20000);
    struct Case {
        WriterItem item;
        std::string text;
    };
    // The sizes of 19999 and 20001 sit one byte on either side of the true 20000, so both
    // comparisons are tested at their edge. In the junk entry the first byte FF sets the
    // last-block bit and block type 3, which deflate reserves, so unpacking fails at once.
    // "nome.txt" has the right length and "len.txtt" the right beginning, so the names must be
    // compared in both length and content.
    const std::vector<Case> cases = {
        {{.name = "crc.txt", .data = payload, .deflate = true, .crc = 0x12345678},
         "its CRC-32 isn't the table's"},
        {{.name = "crc0.txt", .data = "stored", .crc = 1}, "its CRC-32 isn't the table's"},
        {{.name = "more.txt", .data = payload, .deflate = true, .table_size = 19999},
         "more bytes than the table says"},
        {{.name = "fewer.txt", .data = payload, .deflate = true, .table_size = 20001},
         "fewer bytes than the table says"},
        {{.name = "junk.bin", .data = std::string(64, '\xFF'), .method = 8}, "its data doesn't unpack"},
        {{.name = "name.txt", .data = "x", .local_name = "nome.txt"}, "its header gives another name"},
        {{.name = "len.txt", .data = "x", .local_name = "len.txtt"}, "its header gives another name"},
        {{.name = "meth.txt", .data = "x", .local_method = 8}, "its header gives another method"},
        {{.name = "extra.txt", .data = "x", .local_extra_length = 40}, "its data runs into the next entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.name);
        // A second entry after it, so that a longer local header runs into it.
        const std::string path = "/" + c.item.name + ".zip";
        // For extra.txt the first entry really ends at 30 + 9 + 1 = 40, where "next" begins. Its
        // header claims 40 bytes of extra field, which would put the data at 79, past that limit.
        server_->route(path, zip_reply(write_zip({c.item, {.name = "next", .data = "n"}})));
        PickRun run = pick(server_->url(path), {c.item.name});
        EXPECT_EQ(run.state(), engine::RunState::Failed);
        EXPECT_EQ(run.error_text(), "the file in the ZIP doesn't match its table: " + c.text);
        EXPECT_TRUE(run.files().empty());
    }
    // The longest extra field is skipped: the range's allowance holds it exactly.
    std::string stored = noise(3000, 5);
    // The table does not tell how long the extra field of the local header is, so the request has
    // to allow for the most a 16-bit length can say, 65535 bytes.
    server_->route(
        "/fits.zip",
        zip_reply(write_zip({{.name = "a.bin", .data = stored, .local_extra = std::string(65535, 'e')},
                             {.name = "next", .data = "n"}})));
    PickRun fits = pick(server_->url("/fits.zip"), {"a.bin"});
    ASSERT_EQ(fits.state(), engine::RunState::Complete) << fits.error_text();
    EXPECT_EQ(written("a.bin"), stored);
    const auto asked = ranges("/fits.zip");
    ASSERT_EQ(asked.size(), 2U);
    // The allowance of 65565 is the fixed 30-byte header plus 65535 of extra field. With 5 bytes
    // of name and 3000 of data the range is 68570 bytes long and ends at offset 68569, the last
    // byte before the next entry.
    EXPECT_EQ(asked[1], "bytes=0-" + std::to_string(5 + stored.size() + 65565 - 1));
}

TEST_F(RemoteZipRead, ABodyCutByTheServerAndASinkOfItsOwnFailure) {
    const std::string stored = noise(40000, 9);
    const std::string zip = write_zip({{.name = "a.bin", .data = stored}});
    kzo::testing::TestReply cut = zip_reply(zip);
    // The table arrives whole and the second answer breaks off after 1000 bytes of its body. The
    // sink sees a failed read and returns that error, yet the run must report the cause in the
    // transfer.
    cut.drop_after = 1000;
    server_->route_sequence("/cut.zip", {zip_reply(zip), cut});
    PickRun run = pick(server_->url("/cut.zip"), {"a.bin"});
    // The transfer's own failure, not a short segment.
    EXPECT_EQ(run.state(), engine::RunState::Failed);
    EXPECT_NE(run.error_text().find("the connection was lost"), std::string::npos) << run.error_text();
    EXPECT_TRUE(run.files().empty());

    server_->route("/full.zip", zip_reply(zip));
    // This sink reads once with success and then fails by itself, as a full disk would. The
    // transfer is in order at that point, so the run has to report the sink's error.
    EntrySink full_disk = [](const ZipEntry&, ZipEntryReader& reader) -> platform::IoResult<fs::path> {
        std::array<char, 100> buffer{};
        if (!reader.read(buffer.data(), buffer.size())) return std::unexpected(platform::IoError{});
        return std::unexpected(platform::IoError::make(platform::IoErrorKind::StorageFull, "no room left"));
    };
    PickRun disk = pick(server_->url("/full.zip"), {"a.bin"}, {}, std::nullopt, full_disk);
    EXPECT_EQ(disk.state(), engine::RunState::Failed);
    EXPECT_EQ(disk.error_text(), "disk: no room left");
}

// Files finished before the fault stay on disk and in the finished list, so the caller can tell
// which picks are already done.
TEST_F(RemoteZipRead, TwoPicksOfWhichTheSecondFailsKeepTheFirst) {
    const std::string zip = write_zip(
        {{.name = "good.txt", .data = "good data"}, {.name = "bad.txt", .data = "bad data", .crc = 7}});
    server_->route("/two.zip", zip_reply(zip));
    PickRun run = pick(server_->url("/two.zip"), {"good.txt", "bad.txt"});
    EXPECT_EQ(run.error_text(), "the file in the ZIP doesn't match its table: its CRC-32 isn't the table's");
    ASSERT_EQ(run.files().size(), 1U);
    EXPECT_EQ(run.files()[0].name, "good.txt");
    EXPECT_EQ(written("good.txt"), "good data");
    std::lock_guard lock(run.running->mutex);
    // The checksum can be judged only after the last byte, so all 8 bytes of "bad data" were
    // counted before the entry failed. They are not taken back: 9 + 8 = 17.
    EXPECT_EQ(run.running->bytes_done, 9U + 8U);  // the good one and every byte the bad one delivered
}

TEST_F(RemoteZipRead, DoneAndEmptyPicksNeedNoEntryRequest) {
    const std::string zip = write_zip({{.name = "a.txt", .data = "aaaa"}, {.name = "b.txt", .data = "bb"}});
    server_->route("/d.zip", zip_reply(zip));
    // The table is still fetched, since the sizes of the picks that are done come from it.
    PickRun done = pick(server_->url("/d.zip"), {"a.txt", "b.txt"}, {"a.txt", "b.txt"});
    ASSERT_EQ(done.state(), engine::RunState::Complete) << done.error_text();
    EXPECT_EQ(server_->hits("/d.zip"), 1U);
    {
        std::lock_guard lock(done.running->mutex);
        EXPECT_EQ(done.running->bytes_done, 6U);
        // The picks that were already done count with their unpacked sizes, 4 + 2 = 6, so the
        // single segment starts out full and a resumed download doesn't show less than it has.
        EXPECT_EQ(done.running->segments, (std::vector<engine::Segment>{{0, 6, 6}}));
    }
    // An empty selection is not an error: it completes with a size of 0.
    PickRun none = pick(server_->url("/d.zip"), {});
    ASSERT_EQ(none.state(), engine::RunState::Complete);
    std::lock_guard lock(none.running->mutex);
    EXPECT_EQ(none.running->size, 0U);
}

TEST_F(RemoteZipRead, CancellingWhileDataArrivesStopsWithoutAnError) {
    // Six MiB is far more than the sink has read when it cancels after its first 7000-byte read at
    // most. The check at the end, that fewer bytes were counted than the entry holds, depends on
    // this margin.
    const std::string stored = noise(6 * 1024 * 1024, 11);
    kzo::testing::TestReply reply =
        zip_reply(write_zip({{.name = "big.bin", .data = stored}, {.name = "after", .data = "x"}}));
    server_->route("/big.zip", reply);
    platform::CancelToken cancel;
    // The token is copied into the callback and into the inputs, and the copies share one state,
    // so cancelling from inside the sink reaches the download.
    PickRun run = pick(server_->url("/big.zip"), {"big.bin", "after"}, {}, std::nullopt,
                       file_sink([cancel] { cancel.cancel(); }), cancel);
    // A cancelled run ends as Stopped and carries no error, which keeps it apart from a failure.
    EXPECT_EQ(run.state(), engine::RunState::Stopped);
    EXPECT_EQ(run.error_text(), "");
    EXPECT_TRUE(run.files().empty());
    EXPECT_EQ(server_->hits("/big.zip"), 2U);  // the table and the first entry; nothing after
    std::lock_guard lock(run.running->mutex);
    EXPECT_FALSE(run.running->error);
    EXPECT_LT(run.running->bytes_done, stored.size());
}

TEST_F(RemoteZipRead, SpannedAndDamagedTablesReachTheUserAsTheirFaults) {
    std::string zip = write_zip({{.name = "a.txt", .data = "hello"}});
    std::string spanned = zip;
    // Without an archive comment the end record is exactly the last 22 bytes, and its disk number
    // starts at offset 4. Any number but 0 says that this is not the first and only part.
    spanned[spanned.size() - 22 + 4] = 1;  // number of this disk
    server_->route("/span.zip", zip_reply(spanned));
    EXPECT_EQ(failure_text(list(server_->url("/span.zip"))), "the ZIP is split over several files");
    std::string damaged = zip;
    // Counted from the end: 22 bytes of end record, then one central header of 46 bytes with the 5
    // bytes of "a.txt". So this hits the first byte of the table, 73 from the end. A longer name
    // or a second entry would shift it.
    damaged[damaged.size() - 22 - 46 - 5] = 'X';  // the central header's signature
    server_->route("/dmg.zip", zip_reply(damaged));
    EXPECT_EQ(failure_text(list(server_->url("/dmg.zip"))),
              "the ZIP's table of contents is damaged: an entry of the table has no signature");
    server_->route("/not.zip", zip_reply(std::string(5000, 'z')));
    EXPECT_EQ(failure_text(list(server_->url("/not.zip"))),
              "not a ZIP archive (no table of contents at its end)");
}

// Builds a 206 whose Content-Range and body are given separately, so that a test can make them
// contradict each other or the request.
kzo::testing::TestReply partial(std::string content_range, std::string body) {
    kzo::testing::TestReply reply;
    reply.status = 206;
    reply.headers = {{"Content-Range", std::move(content_range)}};
    reply.body = std::move(body);
    return reply;
}

TEST_F(RemoteZipRead, TailAnswersThatAreNotTheAskedPart) {
    struct Case {
        kzo::testing::TestReply reply;
        std::string text;
    };
    // In the second row the file has 65678 bytes, so its last 65577 start at 65678 - 65577 = 101,
    // and an answer from 100 is one byte too early. In the third the file is shorter than the
    // tail, so the whole of 0-99 is due and 0-98 lacks a byte. The last two rows have a right
    // header, but the body is one byte short and one byte long.
    const std::vector<Case> cases = {
        {partial("bytes 0-99/*", std::string(100, 'z')), "server sent an unexpected range: no size"},
        {partial("bytes 100-65677/65678", std::string(65578, 'z')),
         "server sent an unexpected range: asked the last 65577 bytes, got 100-65677/65678"},
        {partial("bytes 0-98/100", std::string(99, 'z')),
         "server sent an unexpected range: asked the last 65577 bytes, got 0-98/100"},
        {partial("nonsense", "z"), "server sent an unexpected range: nonsense"},
        {partial("bytes 0-99/100", std::string(99, 'z')),
         "connection closed before the segment was complete"},
        {partial("bytes 0-99/100", std::string(101, 'z')),
         "server sent an unexpected range: more bytes than asked"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string path = "/t" + std::to_string(i) + ".zip";
        server_->route(path, cases[i].reply);
        EXPECT_EQ(failure_text(list(server_->url(path))), cases[i].text);
    }
    kzo::testing::TestReply busy;
    busy.status = 503;
    busy.headers = {{"Retry-After", "7"}};
    server_->route("/busy.zip", busy);
    auto got = list(server_->url("/busy.zip"));
    ASSERT_FALSE(got);
    ASSERT_TRUE(got.error().get<net::fail::Throttled>());
    // The waiting time from Retry-After has to survive in the failure, so that a caller can wait
    // that long before asking again.
    EXPECT_EQ(got.error().get<net::fail::Throttled>()->retry_after, std::chrono::seconds(7));
    kzo::testing::TestReply gone;
    gone.status = 404;
    server_->route("/gone.zip", gone);
    EXPECT_EQ(failure_text(list(server_->url("/gone.zip"))), "server answered 404 Not Found");
}

TEST_F(RemoteZipRead, EntryAnswersThatAreNotTheAskedPart) {
    const std::string stored = noise(5000, 13);
    const std::string zip = write_zip({{.name = "a.bin", .data = stored}});
    // The entry is the only one, so its range ends at the table, at 30 + 5 + 5000 = 5035, and not
    // after the full allowance for an extra field. The last offset asked for is therefore 5034.
    const std::size_t limit = 30 + 5 + stored.size();  // the table starts there
    const std::string asked = "bytes 0-" + std::to_string(limit - 1) + "/" + std::to_string(zip.size());
    kzo::testing::TestReply shifted = zip_reply(zip);
    shifted.wrong_content_range = kzo::testing::WrongRange::ShiftedStart;
    struct Case {
        kzo::testing::TestReply reply;
        std::string text;
    };
    // The first row has a right header but only 5025 of the 5035 bytes. The second answers with
    // 1-5035, shifted by one. The third sends the right bytes, but the total in its header has
    // grown by one, which means another file than the one the table came from.
    const std::vector<Case> cases = {
        {partial(asked, zip.substr(0, limit - 10)), "connection closed before the segment was complete"},
        {shifted, "server sent an unexpected range: asked 0-" + std::to_string(limit - 1) + ", got 1-" +
                      std::to_string(limit)},
        {partial("bytes 0-" + std::to_string(limit - 1) + "/" + std::to_string(zip.size() + 1),
                 zip.substr(0, limit)),
         "the ZIP changed on the server"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string path = "/e" + std::to_string(i) + ".zip";
        // The table has to arrive undisturbed so that the fault falls on the entry's request
        // alone.
        server_->route_sequence(path, {zip_reply(zip), cases[i].reply});
        PickRun run = pick(server_->url(path), {"a.bin"});
        EXPECT_EQ(run.state(), engine::RunState::Failed);
        EXPECT_EQ(run.error_text(), cases[i].text);
        const auto asked_ranges = ranges(path);
        // Exactly two requests: a wrong answer ends the run and is not asked for again.
        ASSERT_EQ(asked_ranges.size(), 2U);
        EXPECT_EQ(asked_ranges[1], "bytes=0-" + std::to_string(limit - 1));
    }
}

TEST_F(RemoteZipRead, CancellingWhileAChunkWaitsInTheLimiterStops) {
    const std::string stored = noise(200000, 17);
    server_->route("/slow.zip", zip_reply(write_zip({{.name = "a.bin", .data = stored}})));
    // One byte a second: the first chunk puts the bucket deep into debt and waits there.
    next_limiter_ = engine::make_speed_limiter(1);
    // pick() moves next_limiter_ away, so the cancelling thread needs its own pointer to the same
    // limiter.
    const auto limiter = next_limiter_;
    platform::CancelToken cancel;
    // pick() blocks the test's thread, so the cancel has to come from another one. It waits until
    // the limiter has counted some bytes, which means that a chunk was charged. If that never
    // happens, it cancels after 60 seconds anyway, so the test still ends.
    std::thread canceller([limiter, cancel] {
        kzo::testing::eventually([&] { return engine::limiter_passed(limiter) != 0; },
                                 std::chrono::seconds(60));
        cancel.cancel();
    });
    // At one byte a second the 200000 bytes would take more than two days, so this returns in time
    // only if cancelling also wakes a chunk that is waiting.
    PickRun run = pick(server_->url("/slow.zip"), {"a.bin"}, {}, std::nullopt, nullptr, cancel);
    // Joined before the checks, because destroying a thread that is still joinable ends the
    // program, and a failed check must not lead there.
    canceller.join();
    EXPECT_EQ(run.state(), engine::RunState::Stopped);
    EXPECT_EQ(run.error_text(), "");
    EXPECT_TRUE(run.files().empty());
}

TEST_F(RemoteZipRead, SpawnedOnARuntimeWithThreads) {
    const std::string packed = words(400000);
    server_->route("/mt.zip", zip_reply(write_zip({{.name = "p.txt", .data = packed, .deflate = true}})));
    platform::RuntimeOptions rt_options;
    // Unlike the other picks, this one runs on worker threads, with blocking threads available as
    // well, so it also exercises the locking around the shared state.
    rt_options.threads = 3;
    rt_options.blocking_threads = 2;
    platform::Runtime rt(rt_options);
    auto running = std::make_shared<engine::RunningDownload>();
    auto finished = std::make_shared<ExtractedFiles>();
    ZipPickInputs inputs;
    inputs.options = std::make_shared<engine::DownloadOptions>();
    inputs.picks = {"p.txt"};
    inputs.address = *net::Url::parse(server_->url("/mt.zip"));
    inputs.running = running;
    inputs.limiter = engine::make_speed_limiter(std::nullopt);
    inputs.finished = finished;
    inputs.path = dir_.path() / "out";
    inputs.sink = file_sink();
    // This returns while the download is still going on, so the test has to poll for the end. The
    // lock is taken anew for each look and released in between, so that the download can make
    // progress.
    spawn_zip_picks(rt, std::move(inputs));
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            std::lock_guard lock(running->mutex);
            return engine::has_ended(running->state);
        },
        std::chrono::seconds(60)))
        << "the download did not end";
    std::lock_guard lock(running->mutex);
    ASSERT_EQ(running->state, engine::RunState::Complete) << engine::run_error_log_text(running->error);
    // Read only once the state is Complete, when the sink has closed its file.
    EXPECT_EQ(written("p.txt"), packed);
}

TEST_F(RemoteZipRead, ACancelledReaderSendsNothing) {
    server_->route("/a.zip", zip_reply(write_zip({{.name = "a.txt", .data = "hello"}})));
    platform::RuntimeOptions options;
    options.threads = 0;
    platform::Runtime rt(options);
    auto remote = open_remote_zip(rt.executor(), *net::Url::parse(server_->url("/a.zip")), {}, nullptr);
    ASSERT_TRUE(remote);
    // Cancelled after opening and before reading. As the count of 0 below shows, opening sends
    // nothing and the reader checks the token before its first request.
    remote->cancel.cancel();
    auto task = [&]() -> asio::awaitable<ListResult> {
        auto reading = read_zip_directory(*remote, std::nullopt, false);
        co_return co_await std::move(reading);
    };
    auto got = rt.run_on_this_thread(task());
    ASSERT_TRUE(got);
    EXPECT_EQ(failure_text(*got), "cancelled");
    EXPECT_EQ(server_->hits("/a.zip"), 0U);
}

}  // namespace
}  // namespace kzo::extract
