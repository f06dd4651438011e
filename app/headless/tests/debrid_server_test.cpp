// The headless server with a Real-Debrid account in its settings: a file host's link handed in by `add`
// comes through the account from nginx, and no log line or answer holds the account's token.

#include <gtest/gtest.h>

#include <filesystem>

#include "debrid/lib/tests/account_settings.hpp"
#include "model/secrets.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/program_settings/written_list.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;

// Searched for as plain bytes in logs and files below, so it has to be a text that would not turn
// up there by chance.
constexpr std::string_view kToken = "srv-s3cret-0815";

using kzo::testing::reply;

class DebridServer : public testing::ServerFixture {
  protected:
    DebridServer() : ServerFixture("debrid-server") {}

    // Has to run before start_server(), so that the server finds the account in its list when it
    // starts.
    void write_settings() {
        const model::Settings settings =
            debrid::test::settings_with_token_account(5, model::DebridService::RealDebrid, kToken);
        // The secret in the clear, as a user's hand-written file has it: the server's own home seals it.
        model::StoredSecretsScope as_is;
        // The scope object above must still be alive during this call, or the token would not be
        // written as it stands.
        auto written = kzo::testing::write_list_in(data, settings);
        ASSERT_TRUE(written) << written.error();
    }
};

TEST_F(DebridServer, AnAddedFileHostLinkComesThroughTheAccount) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    // The size has to match the "filesize" of 400000 in the service's answer below.
    const std::string body = testing::random_bytes(400000, 99);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "movie.bin", body));
    auto fake = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(fake) << fake.error();
    auto service = std::move(*fake);
    // The account's list of hosts names rapid.example, which is what sends the added link through
    // the service.
    service->route("/realdebrid/rest/1.0/hosts/domains", reply(200, R"(["rapid.example"])"));
    service->route("/realdebrid/rest/1.0/unrestrict/link",
                   reply(200, R"({"download":")" + nginx->url("/movie.bin") +
                                  R"(","filename":"movie.bin","filesize":400000})"));
    write_settings();
    fs::create_directories(downloads);

    // Puts the fake service in the place of the real one; its routes begin with /realdebrid.
    auto server = start_server({}, {"KZO_OFFSCREEN=1", "KZO_TEST_DEBRID=" + service->url("")});
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    // Exit code 0 only says that the link was added; the transfer runs on in the server, hence the
    // polling below.
    auto added = run_program({"--cli", "add", "https://rapid.example/file/xyz", "-o", downloads.string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;

    const fs::path file = downloads / "movie.bin";
    ASSERT_TRUE(testing::eventually(
        [&] {
            // The whole content is compared, so a missing or partly written file just means
            // another try.
            auto bytes = platform::read_file(file);
            return bytes && *bytes == body;
        },
        std::chrono::seconds(60)))
        << server->log() << platform::read_file(data / "logs" / "kzo.log").value_or("(no log)")
        << "\nservice requests: " << service->requests().size();
    EXPECT_EQ(service->requests().back().body, "link=https%3A%2F%2Frapid.example%2Ffile%2Fxyz&remote=0");
    EXPECT_EQ(testing::head_header(service->request_heads().back(), "Authorization"),
              "Bearer " + std::string(kToken));
    // The server has to be gone before its output and files are searched, so that nothing is
    // written after the check.
    server->stop();
    server->wait_status();
    EXPECT_EQ((server->log() + added.out + added.err).find(kToken), std::string::npos);
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        // The list and files whose names begin like it are left out, since the account's secret
        // belongs there.
        if (!entry.is_regular_file() || entry.path().filename().string().starts_with("downloads.json"))
            continue;
        auto bytes = platform::read_file(entry.path());
        ASSERT_TRUE(bytes) << entry.path();
        EXPECT_EQ(bytes->find(kToken), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace kzo::headless
