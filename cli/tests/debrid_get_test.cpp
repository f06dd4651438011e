// `get` of a file host's link through a Real-Debrid account named in the settings: the program, as a
// process on its data folder, asks our fake of the service on loopback, and nginx serves the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "debrid/lib/tests/account_settings.hpp"
#include "engine/part/checksum.hpp"
#include "platform/runtime/process.hpp"
#include "testing/file_text.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using kzo::testing::read_file;

// Goes into the account's settings, is expected in the header sent to the service, and is searched
// for in the output and the written files.
constexpr std::string_view kToken = "s3cret-token-4711";

using kzo::testing::reply;

// A failure gives a text with the path in it, so two different files that can't be read never
// compare as equal.
std::string sha256_of(const fs::path& path) {
    auto hex = kzo::engine::hash_file_hex(path, kzo::engine::HashAlgo::Sha256);
    return hex ? *hex : "unreadable: " + path.string();
}

class DebridGetTest : public ::testing::Test {
  protected:
    // A failed ASSERT in here, or in write_settings, keeps the test's body from running, so the
    // tests can use both servers without checking them.
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        auto started = kzo::testing::NginxServer::start({});
        ASSERT_TRUE(started) << started.error();
        nginx_.emplace(std::move(*started));
        // The fixed seed gives the same bytes on every run. Their count, 300000, is also the
        // "filesize" that the fake service reports for this file.
        std::mt19937 rng(7);
        std::string bytes(300000, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        // The temporary stream closes at the end of this statement, so the file is complete before
        // anything asks for it.
        std::ofstream(nginx_->root() / "file.bin", std::ios::binary) << bytes;
        auto fake = kzo::testing::HttpTestServer::start();
        ASSERT_TRUE(fake) << fake.error();
        fake_ = std::move(*fake);
        // The host list that tests start with. A test that needs another answer sets the route
        // again before it calls cli.
        fake_->route("/realdebrid/rest/1.0/hosts/domains",
                     reply(200, R"(["rapid.example","other.example"])"));
        write_settings();
    }

    void write_settings() {
        const kzo::model::Settings settings =
            kzo::debrid::test::settings_with_token_account(11, kzo::model::DebridService::RealDebrid, kToken);
        auto written = kzo::testing::write_list_in(data_.path(), settings);
        ASSERT_TRUE(written) << written.error();
    }

    // A status of -1 stands for a run that didn't start or gave no exit code, so it can't pass for
    // the 0 or 1 the tests expect.
    struct Run {
        int status = -1;
        std::string out;
        std::string err;
    };
    // Runs the program to its end and collects its output. The fake's address is passed in the
    // environment, so the fake must be running already.
    Run cli(std::vector<std::string> args) {
        kzo::platform::ProcessSpec spec;
        spec.program = (fs::path(KZO_BIN_DIR) / "kivodownloadmanager-cli").string();
        spec.args = std::move(args);
        spec.environment = {{"KZO_DATA_DIR", data_.path().string()},
                            {"KZO_OFFSCREEN", "1"},
                            {"KZO_TEST_DEBRID", fake_->url("")}};
        spec.time_limit = 120s;
        auto started = kzo::platform::Process::start(std::move(spec), {});
        // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
        // function that returns a Run.
        EXPECT_TRUE(started);
        Run r;
        if (!started) return r;
        auto result = started->wait();
        EXPECT_TRUE(result);
        if (!result) return r;
        r.status = result->exit_code.value_or(-1);
        r.out = result->out;
        r.err = result->err;
        return r;
    }

    // Every file the program wrote into its data folder except the settings it was given.
    void expect_no_token_in_data_folder() {
        for (const auto& entry : fs::recursive_directory_iterator(data_.path())) {
            // The prefix also leaves out names that continue after "downloads.json", such as a
            // backup of the list, which would hold the account too.
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with("downloads.json"))
                continue;
            EXPECT_EQ(read_file(entry.path()).find(kToken), std::string::npos) << entry.path();
        }
    }

    // Members are destroyed in reverse order, so both servers are gone before the folders are.
    kzo::testing::TempDataFolder data_;
    kzo::testing::TempDir dir_{"debrid-get"};
    std::optional<kzo::testing::NginxServer> nginx_;
    std::unique_ptr<kzo::testing::HttpTestServer> fake_;
};

TEST_F(DebridGetTest, AFileHostsLinkComesThroughTheAccount) {
    // The service's answer points at nginx, so the bytes can arrive although the file host's own
    // name is never served.
    fake_->route("/realdebrid/rest/1.0/unrestrict/link",
                 reply(200, R"({"download":")" + nginx_->url("/file.bin") +
                                R"(","filename":"file.bin","filesize":300000,"chunks":2})"));
    const fs::path dest = dir_.path() / "got.bin";
    Run r = cli({"get", "https://www.rapid.example/f/abc", "-o", dest.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.out.starts_with("through Real-Debrid\n")) << r.out;
    EXPECT_EQ(sha256_of(dest), sha256_of(nginx_->root() / "file.bin"));
    // One request with the token as bearer is enough; the loop doesn't require it of every
    // request.
    bool bearer = false;
    for (const auto& head : fake_->request_heads())
        bearer =
            bearer || kzo::testing::head_header(head, "Authorization") == "Bearer " + std::string(kToken);
    EXPECT_TRUE(bearer);
    EXPECT_EQ(fake_->hits("/realdebrid/rest/1.0/unrestrict/link"), 1u);
    EXPECT_EQ((r.out + r.err).find(kToken), std::string::npos);
    expect_no_token_in_data_folder();
}

TEST_F(DebridGetTest, ARefusalFailsWithTheServicesTextAndNoToken) {
    // Unlike an unsupported link, this refusal ends the run with status 1: the program doesn't go
    // on to fetch the link itself.
    fake_->route("/realdebrid/rest/1.0/unrestrict/link",
                 reply(503, R"({"error":"unavailable_file","error_code":24})"));
    Run r = cli({"get", "https://rapid.example/f/abc", "-o", (dir_.path() / "x.bin").string()});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("Real-Debrid"), std::string::npos) << r.err;
    EXPECT_EQ((r.out + r.err).find(kToken), std::string::npos);
    expect_no_token_in_data_folder();
}

// The host of nginx isn't in the list from SetUp. The counts show the order of things: the list is
// asked for once, and the link is never offered to the service.
TEST_F(DebridGetTest, AHostNoAccountServesIsFetchedItself) {
    const fs::path dest = dir_.path() / "direct.bin";
    Run r = cli({"get", nginx_->url("/file.bin"), "-o", dest.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out.find("through"), std::string::npos) << r.out;
    EXPECT_EQ(fake_->hits("/realdebrid/rest/1.0/unrestrict/link"), 0u);
    EXPECT_EQ(fake_->hits("/realdebrid/rest/1.0/hosts/domains"), 1u);
}

TEST_F(DebridGetTest, ALinkTheServiceDoesNotTakeIsFetchedItself) {
    // The service names the host but refuses the link as unsupported: the engine fetches the link.
    fake_->route("/realdebrid/rest/1.0/hosts/domains", reply(200, R"(["127.0.0.1"])"));
    fake_->route("/realdebrid/rest/1.0/unrestrict/link",
                 reply(400, R"({"error":"hoster_unsupported","error_code":16})"));
    const fs::path dest = dir_.path() / "self.bin";
    Run r = cli({"get", nginx_->url("/file.bin"), "-o", dest.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Shows that the service was really asked; without this the test would also pass if the
    // program had gone straight to the address.
    EXPECT_EQ(fake_->hits("/realdebrid/rest/1.0/unrestrict/link"), 1u);
    EXPECT_EQ(sha256_of(dest), sha256_of(nginx_->root() / "file.bin"));
}

}  // namespace

// A host list the service refuses: the warning says why, and the address itself is fetched.
TEST_F(DebridGetTest, AFailedHostListIsAWarningWithItsReason) {
    // The "sign in again" in the expected warning is the program's wording for this refusal. The
    // run still ends with 0, because a missing host list doesn't stop the download.
    fake_->route("/realdebrid/rest/1.0/hosts/domains", reply(401, R"({"error":"bad_token","error_code":8})"));
    const fs::path dest = dir_.path() / "direct.bin";
    Run r = cli({"get", nginx_->url("/file.bin"), "-o", dest.string()});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("warning: Real-Debrid didn't say which file hosts it takes (sign in again); "
                         "downloading the address itself\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(sha256_of(dest), sha256_of(nginx_->root() / "file.bin"));
    // The warning is written while the account is in use, so the output is searched for the token
    // here too.
    EXPECT_EQ((r.out + r.err).find(kToken), std::string::npos);
}
