// The headless server with debrid torrents on: a magnet handed in by `add` goes to the AllDebrid account of
// the settings, its files come from nginx through the account, and the transfer leaves the service's list.
// Stopped half way, the next run goes on with the same transfer: no second upload, the finished file is
// kept, the partial one resumes. No log line or answer holds the account's key.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "app/core/tests/core_fixture.hpp"
#include "debrid/lib/tests/account_settings.hpp"
#include "engine/part/checksum.hpp"
#include "model/secrets.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/program_settings/written_list.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kKey = "ad-k3y-for-torrents-77";
constexpr std::string_view kMagnet = "magnet:?xt=urn:btih:00112233445566778899aabbccddeeff00112233&dn=Show";

using kzo::testing::reply;

std::string ad(std::string_view data) {
    return R"({"status":"success","data":)" + std::string(data) + "}";
}

std::optional<model::Item> saved_item(const fs::path& list) {
    auto items = app::testing::saved_items(list);
    if (!items || items->empty()) return std::nullopt;
    return items->front();
}

class DebridTorrentServer : public testing::ServerFixture {
  protected:
    DebridTorrentServer() : ServerFixture("debrid-torrent-server") {}

    void SetUp() override {
        auto fake = kzo::testing::HttpTestServer::start();
        ASSERT_TRUE(fake) << fake.error();
        service = std::move(*fake);
        service->route("/alldebrid/v4/hosts/domains", reply(200, ad(R"({"hosts":[]})")));
        service->route("/alldebrid/v4/magnet/upload", reply(200, ad(R"({"magnets":[{"id":55}]})")));
        service->route("/alldebrid/v4.1/magnet/status",
                       reply(200, ad(R"({"magnets":{"filename":"Show","statusCode":4,"size":0}})")));
        service->route("/alldebrid/v4/magnet/delete", reply(200, ad(R"({"message":"deleted"})")));
    }
    // The service lists the two files; each one unlocks to its nginx address.
    void list_files(const kzo::testing::NginxServer& nginx, std::uint64_t small, std::uint64_t big) {
        const std::string a = nginx.url("/notes.txt"), b = nginx.url("/movie.bin");
        service->route("/alldebrid/v4/magnet/files",
                       reply(200, ad(R"({"magnets":[{"files":[{"n":"Show","e":[{"n":"notes.txt","s":)" +
                                     std::to_string(small) + R"(,"l":")" + service->url("/listed/n") +
                                     R"("},{"n":"movie.bin","s":)" + std::to_string(big) + R"(,"l":")" +
                                     service->url("/listed/m") + R"("}]}]}]})")));
        unlock_a = ad(R"({"link":")" + a + R"("})");
        unlock_b = ad(R"({"link":")" + b + R"("})");
    }
    void write_settings() {
        model::Settings settings =
            debrid::test::settings_with_token_account(9, model::DebridService::AllDebrid, kKey);
        settings.debrid_torrents = true;
        settings.automation_api = true;
        model::StoredSecretsScope as_is;
        auto written = kzo::testing::write_list_in(data, settings);
        ASSERT_TRUE(written) << written.error();
    }
    std::vector<std::string> env() const {
        // No keyring: the account's key is sealed in the list, so the server started again finds it.
        return {"KZO_OFFSCREEN=1", "KZO_TEST_DEBRID=" + service->url(""), "KZO_TEST_KEYCHAIN=none"};
    }
    // No file of the data folder but the list (whose secret the server seals), no output, holds the key.
    void expect_no_key(const std::string& output) {
        EXPECT_EQ(output.find(kKey), std::string::npos);
        for (const auto& entry : fs::recursive_directory_iterator(data)) {
            if (!entry.is_regular_file() || entry.path().filename().string().starts_with("downloads.json"))
                continue;
            auto bytes = platform::read_file(entry.path());
            ASSERT_TRUE(bytes) << entry.path();
            EXPECT_EQ(bytes->find(kKey), std::string::npos) << entry.path();
        }
    }
    std::string logs() { return platform::read_file(data / "logs" / "kzo.log").value_or("(no log)"); }

    std::unique_ptr<kzo::testing::HttpTestServer> service;
    std::string unlock_a, unlock_b;
};

TEST_F(DebridTorrentServer, AMagnetStoppedHalfWayGoesOnWithTheSameTransferAndEndsComplete) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = app::testing::slow_nginx_serving("movie.bin", 2, 'm');
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string notes = testing::random_bytes(5000, 7);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "notes.txt", notes));
    const std::uint64_t big = 2 * 1024 * 1024;
    list_files(*nginx, notes.size(), big);
    service->route_sequence(
        "/alldebrid/v4/link/unlock",
        {reply(200, ad(R"({"link":")" + nginx->url("/notes.txt") + R"("})")), reply(200, unlock_b)});
    write_settings();
    fs::create_directories(downloads);
    const fs::path show = downloads / "Show";
    const fs::path part = show / "movie.bin.kzo.part";

    auto server = start_server({}, env());
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    auto added = run_program({"--cli", "add", std::string(kMagnet), "-o", downloads.string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    ASSERT_TRUE(testing::eventually(
        [&] {
            std::error_code ec;
            return fs::file_size(part, ec) > 0 && !ec;
        },
        std::chrono::seconds(60)))
        << server->log() << logs();
    EXPECT_EQ(platform::read_file(show / "notes.txt").value_or(""), notes);
    ASSERT_EQ(::kill(server->pid(), SIGTERM), 0);
    ASSERT_TRUE(testing::eventually([&] { return !server->running(); })) << server->log();
    std::string output = server->log() + added.out + added.err;

    auto stopped = saved_item(data / "downloads.json");
    ASSERT_TRUE(stopped && stopped->remote) << logs();
    EXPECT_EQ(stopped->remote->transfer, "55");
    EXPECT_EQ(stopped->remote->account, 9u);
    // Saved stopped, with the bytes the list showed and the transfer's own lines up to the stop.
    EXPECT_EQ(stopped->status, model::DownloadStatus::Stopped);
    EXPECT_GE(stopped->downloaded, notes.size());
    EXPECT_EQ(service->hits("/alldebrid/v4/magnet/delete"), 0u);

    service->route("/alldebrid/v4/link/unlock", reply(200, unlock_b));
    auto again = start_server({}, env());
    ASSERT_TRUE(again) << again.error();
    ASSERT_TRUE(wait_for_endpoint(again->pid())) << again->log();
    auto started = run_program({"--cli", "start", "1"});
    ASSERT_EQ(started.exit_code, 0) << started.out << started.err;
    ASSERT_TRUE(testing::eventually(
        [&] {
            auto item = saved_item(data / "downloads.json");
            return item && item->status == model::DownloadStatus::Complete;
        },
        std::chrono::seconds(90)))
        << again->log() << logs();
    EXPECT_EQ(service->hits("/alldebrid/v4/magnet/upload"), 1u);
    EXPECT_EQ(service->hits("/alldebrid/v4/magnet/delete"), 1u);
    EXPECT_EQ(platform::read_file(show / "notes.txt").value_or(""), notes);
    auto digest = engine::hash_file_hex(show / "movie.bin", engine::HashAlgo::Sha256);
    auto expected = engine::hash_file_hex(nginx->root() / "movie.bin", engine::HashAlgo::Sha256);
    ASSERT_TRUE(digest && expected) << logs();
    EXPECT_EQ(*digest, *expected);
    EXPECT_FALSE(fs::exists(part));
    const std::string access = nginx->access_log();
    // The finished file was fetched once; the partial one went on from its saved bytes.
    EXPECT_EQ(access.find("/notes.txt"), access.rfind("/notes.txt")) << access;
    EXPECT_NE(access.find(" 206 "), std::string::npos) << access;
    auto item = saved_item(data / "downloads.json");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->dest, show);
    for (const auto& request : service->requests())
        EXPECT_EQ(request.target.find(kKey), std::string::npos) << request.target;
    again->stop();
    again->wait_status();
    expect_no_key(output + again->log() + started.out + started.err);
}

}  // namespace
}  // namespace kzo::headless
