// The file-information probe against our test server: the facts it learns without reading the file, the
// failures it reports, a link source in front of it, and a download that goes on reading its open answer.

#include "engine/resolve/inspect.hpp"

#include <gtest/gtest.h>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/resolve/first_answer_hold.hpp"
#include "engine/task/download.hpp"
#include "engine/task/tests/download_support.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/fake_unlocker.hpp"
#include "testing/http_test_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

using testing::TestReply;
using namespace test;

class Inspect : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
    }

    std::expected<FirstAnswer, engine::DownloadFailure> probe(std::string_view path,
                                                              DownloadOptions options = quick_options()) {
        auto probing =
            inspect_download(EngineRequest{std::move(options), {}}, *net::Url::parse(server_->url(path)));
        auto done = runtime.run_on_this_thread(std::move(probing));
        EXPECT_TRUE(done.has_value());
        return done ? std::move(*done) : std::unexpected(engine::DownloadFailure(net::fail::Cancelled{}));
    }

    platform::Runtime runtime{"inspect-test", 2};
    testing::TempDir dir{"inspect"};
    std::unique_ptr<testing::HttpTestServer> server_;
};

TEST_F(Inspect, LearnsTheFileFactsWithoutReadingTheFile) {
    struct Case {
        const char* name;
        TestReply reply;
        std::optional<std::uint64_t> size;
        RangeSupport ranges;
        std::string file_name;
    };
    TestReply named;
    named.headers = {{"Content-Type", "application/pdf"},
                     {"Content-Disposition", "attachment; filename=\"report 2026.pdf\""},
                     {"ETag", "\"v1\""},
                     {"Last-Modified", "Tue, 01 Dec 2026 10:00:00 GMT"}};
    named.body = std::string(5000, 'r');
    named.ranges = true;
    TestReply plain;
    plain.body = std::string(700, 'p');
    TestReply refusing = plain;
    refusing.accept_ranges = false;
    refusing.headers = {{"Accept-Ranges", "none"}};
    TestReply chunked = plain;
    chunked.chunked = true;
    TestReply zipped = plain;
    zipped.gzip = true;
    zipped.accept_ranges = true;
    const std::vector<Case> cases = {
        {"a named file with ranges", named, 5000, RangeSupport::Probable, "report 2026.pdf"},
        {"a plain answer", plain, 700, RangeSupport::Unknown, "file.bin"},
        {"ranges refused", refusing, 700, RangeSupport::No, "file.bin"},
        {"no length", chunked, std::nullopt, RangeSupport::No, "file.bin"},
        {"an encoded body", zipped, std::nullopt, RangeSupport::No, "file.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        server_->route("/start", TestReply{302, {{"Location", "/dir/file.bin"}}, {}, false, {}, {}});
        server_->route("/dir/file.bin", c.reply);
        auto got = probe("/start");
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->url, server_->url("/start"));
        EXPECT_EQ(got->final_url, server_->url("/dir/file.bin"));
        EXPECT_EQ(got->status, 200);
        if (!c.reply.gzip) {
            EXPECT_EQ(got->size, c.size);  // the encoded length is no file size
        }
        EXPECT_EQ(got->ranges, c.ranges);
        EXPECT_EQ(got->file_name(), c.file_name);
        EXPECT_EQ(got->server.ip, asio::ip::make_address("127.0.0.1"));
        EXPECT_TRUE(got->open && got->open->holds());
        got->close();
        EXPECT_FALSE(got->open);
    }
    SetUp();
    server_->route("/named.pdf", named);
    auto got = probe("/named.pdf");
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->mime, "application/pdf");
    EXPECT_EQ(got->validators, (Validators{"\"v1\"", "Tue, 01 Dec 2026 10:00:00 GMT"}));
    EXPECT_EQ(got->hints.disposition_name, "report 2026.pdf");
    EXPECT_FALSE(got->summary().open);
}

TEST_F(Inspect, AFailingAnswerFailsTheProbe) {
    server_->route("/download.php", testing::html_page("<html><body>Please wait</body></html>"));
    TestReply busy;
    busy.status = 429;
    busy.headers = {{"Retry-After", "120"}};
    server_->route("/busy", busy);
    struct Case {
        const char* path;
        engine::DownloadFailure error;
    };
    const std::vector<Case> cases = {
        {"/missing", net::fail::Status{404}},
        {"/download.php", engine::fail::GotWebPage{}},
        {"/busy", net::fail::Throttled{429, std::chrono::seconds(120)}},
    };
    // One try each: what the failure is, not how it is asked again (the busy answer asks for 120 s).
    auto once = quick_options();
    once.retry_limit = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto got = probe(c.path, once);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error(), c.error);
    }
}

// A failing or busy server is asked again on connection 1, with a numbered line for the retry (the probe
// asks once more); one that keeps failing ends with its own failure once that retry is used.
TEST_F(Inspect, AServerErrorOrABusyServerIsAskedAgain) {
    TestReply file;
    file.body = "the file";
    struct Case {
        const char* path;
        std::uint16_t status;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"/bad-gateway.bin", 502, "Connection 1: server answered 502 Bad Gateway; retrying"},
        {"/busy.bin", 503, "Connection 1: server busy (503 Service Unavailable); retrying"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TestReply first;
        first.status = c.status;
        server_->route_sequence(c.path, {first, file});
        auto got = probe(c.path);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->size, 8U);
        EXPECT_TRUE(has_line(got->log, c.line));
        got->close();
    }

    TestReply failing;
    failing.status = 500;
    server_->route("/broken.bin", failing);
    auto broken = probe("/broken.bin");
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), engine::DownloadFailure(net::fail::Status{500}));
    std::size_t asked = 0;
    for (const auto& r : server_->requests()) asked += r.path == "/broken.bin";
    EXPECT_EQ(asked, 2U);
}

TEST_F(Inspect, ALinkSourceIsAskedFirstAndItsFaultLeavesTheLinkItself) {
    TestReply real;
    real.body = "real";
    server_->route("/real.bin", real);
    TestReply link;
    link.body = "link";
    server_->route("/link", link);

    auto options = quick_options();
    options.unlocker =
        std::make_shared<FakeUnlocker>(std::vector<UnlockOutcome>{unlocked_at(server_->url("/real.bin"))});
    auto unlocked = probe("/link", options);
    ASSERT_TRUE(unlocked) << unlocked.error();
    EXPECT_EQ(unlocked->final_url, server_->url("/real.bin"));
    EXPECT_TRUE(has_line(unlocked->log, "Fakebrid unlocked the link: " + server_->url("/real.bin")));

    auto source = std::make_shared<FakeUnlocker>(
        std::vector<UnlockOutcome>{engine::ServiceFault{engine::ServiceFaultKind::FileUnavailable, {}, {}}});
    source->reports = {{"Asking Fakebrid", std::nullopt}};
    options.unlocker = source;
    auto faulted = probe("/link", options);
    ASSERT_TRUE(faulted) << faulted.error();
    EXPECT_EQ(faulted->final_url, server_->url("/link"));
    EXPECT_EQ(faulted->size, 4U);
    ASSERT_EQ(faulted->log.size(), 2U);
    EXPECT_EQ(faulted->log[0], "Asking Fakebrid");
    EXPECT_EQ(faulted->log[1],
              engine::failure_log_text(engine::fail::Refused{engine::SiteError{
                  engine::SiteErrorKind::Service, "Fakebrid",
                  engine::ServiceFault{engine::ServiceFaultKind::FileUnavailable, {}, {}}}}));
}

TEST_F(Inspect, ADownloadGoesOnReadingTheProbesAnswerWhileItIsFresh) {
    const std::string data = random_bytes(3 * net::kExchangeBufferBytes + 17);
    TestReply file;
    file.body = data;
    server_->route("/file.bin", file);
    server_->route("/other.bin", file);
    struct Case {
        const char* name;
        const char* target;
        std::chrono::seconds age;
        std::size_t requests;  // for the target's path, the probe's included
    };
    const std::vector<Case> cases = {
        {"fresh", "/file.bin", std::chrono::seconds(0), 1},
        {"too old", "/file.bin", kFirstAnswerLife + std::chrono::seconds(1), 2},
        {"for another address", "/other.bin", std::chrono::seconds(0), 1},
    };
    std::size_t file_hits = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto first = probe("/file.bin");
        ASSERT_TRUE(first) << first.error();
        first->taken_at -= c.age;
        ++file_hits;
        auto options = quick_options();
        options.connections = 1;
        const auto dest = dir.path() / (std::string(c.name) + ".bin");
        auto handle =
            spawn_download(runtime, target_for(server_->url(c.target), dest), options, std::move(*first));
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(read_file(dest) == data);
        if (std::string_view(c.target) == "/file.bin") {
            file_hits += c.requests - 1;
        }
        EXPECT_EQ(server_->hits("/file.bin"), file_hits);
        if (std::string_view(c.target) == "/other.bin") {
            EXPECT_EQ(server_->hits("/other.bin"), 1U);
        }
    }
}

}  // namespace
}  // namespace kzo::engine
