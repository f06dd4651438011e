// Whole FTP downloads against vsftpd and pure-ftpd on loopback, directly, through dante and through our
// own SOCKS 4 proxy.

#include <gtest/gtest.h>

#include <thread>

#include "engine/failure/failure_texts.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/task/download.hpp"
#include "engine/task/tests/download_fixture.hpp"
#include "platform/secrets/seal.hpp"
#include "testing/dante_server.hpp"
#include "testing/pure_ftpd_server.hpp"
#include "testing/socks_test_server.hpp"
#include "testing/temp_dir.hpp"
#include "testing/vsftpd_server.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;
using testing::FtpTls;
using testing::TempDir;
using testing::VsftpdServer;
using namespace test;

using FtpDownloadTest = DownloadFixture;

struct ServerCase {
    std::string name;
    FtpTls tls;
    std::string scheme;
    bool passive;
    std::uint32_t connections;
};

TEST_F(FtpDownloadTest, AnonymousDownloadsArriveExactly) {
    KZO_SKIP_WITHOUT_VSFTPD();
    auto cert = testing::DnsTestCertificate::make("ftp.test");
    ASSERT_TRUE(cert) << cert.error();
    const std::vector<ServerCase> cases = {
        {"plain, passive, several connections", FtpTls::None, "ftp", true, 4},
        {"plain, active", FtpTls::None, "ftp", false, 1},
        {"explicit TLS with session reuse, several connections", FtpTls::Explicit, "ftpes", true, 3},
        {"explicit TLS, active", FtpTls::Explicit, "ftpes", false, 1},
        {"implicit TLS", FtpTls::Implicit, "ftps", true, 2},
    };
    const std::string data = random_bytes(3 * 1024 * 1024 + 77, 5);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::VsftpdOptions config;
        config.tls = c.tls;
        config.certificate = &*cert;
        auto server = VsftpdServer::start(config);
        ASSERT_TRUE(server) << server.error();
        write_file(server->root() / "file.bin", data);
        const fs::path dest =
            dir.path() / (c.scheme + std::to_string(c.connections) + (c.passive ? "p" : "a") + ".bin");
        auto options = quick_options();
        options.connections = c.connections;
        options.min_split = 64 * 1024;
        options.ftp_passive = c.passive;
        options.connection.ca_file = (cert->folder.path() / "ca.pem").string();
        auto handle = spawn_download(runtime, target_for(server->url("/file.bin", c.scheme), dest), options);
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << engine::failure_log_text(result.error()) << "\n" << server->log();
        EXPECT_EQ(result->size, data.size());
        EXPECT_TRUE(read_file(dest) == data);
        EXPECT_FALSE(fs::exists(resume_file_path(dest)));
        const auto texts = log_texts(handle);
        EXPECT_TRUE(has_line(texts, "Size: 3.00 MB; the server accepts ranges")) << texts.front();
        EXPECT_EQ(texts.back(), "Complete: " + dest.string());
    }
}

TEST_F(FtpDownloadTest, VirtualUserSignsInOverTlsAndAWrongPasswordFails) {
    KZO_SKIP_WITHOUT_PURE_FTPD();
    auto cert = testing::DnsTestCertificate::make("ftp.test");
    ASSERT_TRUE(cert) << cert.error();
    testing::PureFtpdOptions config;
    config.certificate = &*cert;
    auto server = testing::PureFtpdServer::start(config);
    ASSERT_TRUE(server) << server.error();
    const std::string data = random_bytes(1024 * 1024 + 5, 9);
    write_file(server->home() / "my file.bin", data);
    auto options = quick_options();
    options.connections = 2;
    options.min_split = 64 * 1024;
    options.connection.ca_file = (cert->folder.path() / "ca.pem").string();
    options.connection.read_timeout =
        std::chrono::seconds(30);  // the server pauses before it refuses a login
    // The login comes as the request's Basic header, the way the request building hands it over.
    Target target = target_for(server->url("/my%20file.bin", "ftpes"), dir.path(), DestKind::Folder);
    target.headers.emplace_back("Authorization",
                                "Basic " + platform::base64_encode(config.user + ":" + config.password));
    auto handle = spawn_download(runtime, target, options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_EQ(result->path, dir.path() / "my file.bin");
    EXPECT_TRUE(read_file(result->path) == data);

    auto wrong = spawn_download(
        runtime,
        target_for("ftpes://kzo:nope@127.0.0.1:" + std::to_string(server->port()) + "/my%20file.bin",
                   dir.path() / "other.bin"),
        options);
    auto refused = wait_for(runtime, wrong);
    ASSERT_FALSE(refused);
    EXPECT_EQ(log_texts(wrong).back(), "Failed: the FTP server answered 530 Login authentication failed");
}

TEST_F(FtpDownloadTest, ThroughASocks5ProxyInPassiveMode) {
    KZO_SKIP_WITHOUT_VSFTPD();
    KZO_SKIP_WITHOUT_DANTE();
    auto server = VsftpdServer::start();
    ASSERT_TRUE(server) << server.error();
    auto dante = testing::DanteServer::start();
    ASSERT_TRUE(dante) << dante.error();
    const std::string data = random_bytes(512 * 1024, 4);
    write_file(server->root() / "s.bin", data);
    const fs::path dest = dir.path() / "s.bin";
    auto options = quick_options();
    options.connections = 1;
    options.ftp_passive = false;  // a proxy carries passive data only
    options.connection.proxy = net::ManualProxy{dante->address("socks5"), std::nullopt, "", true, true};
    auto handle = spawn_download(runtime, target_for(server->url("/s.bin"), dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_TRUE(has_line(log_texts(handle), "FTP through a SOCKS proxy uses passive mode"));
    // The control connection and the data connection both went through the proxy.
    const std::string log = dante->log();
    std::size_t connects = 0;
    for (auto at = log.find("tcp/connect ["); at != std::string::npos; at = log.find("tcp/connect [", at + 1))
        ++connects;
    EXPECT_GE(connects, 2u) << log;
}

TEST_F(FtpDownloadTest, ThroughASocks4ProxyControlAndDataBothGoThroughIt) {
    KZO_SKIP_WITHOUT_VSFTPD();
    struct Case {
        std::string scheme;
        std::string host;  // of the FTP address
        bool name_given;   // the proxy is handed the name rather than an address
    };
    const std::vector<Case> cases = {
        {"socks4", "127.0.0.1", false},
        // Only the proxy knows this name: a client that looked it up itself would fail.
        {"socks4a", "ftp.kzo-proxy.test", true},
    };
    const std::string data = random_bytes(600 * 1024 + 3, 21);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scheme);
        auto server = VsftpdServer::start();
        ASSERT_TRUE(server) << server.error();
        write_file(server->root() / "s4.bin", data);
        testing::SocksOptions socks_options;
        socks_options.names = {{"ftp.kzo-proxy.test", "127.0.0.1"}};
        auto proxy = testing::SocksTestServer::start(socks_options);
        ASSERT_TRUE(proxy) << proxy.error();
        const fs::path dest = dir.path() / (c.scheme + ".bin");
        auto options = quick_options();
        options.connections = 1;
        options.ftp_passive = false;  // the proxy carries the data connection, so it is passive anyway
        options.connection.proxy =
            net::ManualProxy{(*proxy)->address(c.scheme), std::nullopt, "", true, true};
        const std::string address = "ftp://" + c.host + ":" + std::to_string(server->port()) + "/s4.bin";
        auto handle = spawn_download(runtime, target_for(address, dest), options);
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << engine::failure_log_text(result.error()) << "\n" << server->log();
        EXPECT_TRUE(read_file(dest) == data);
        EXPECT_TRUE(has_line(log_texts(handle), "FTP through a SOCKS proxy uses passive mode"));

        const auto requests = (*proxy)->requests();
        ASSERT_GE(requests.size(), 2u);
        // The first is the control connection; every later one a passive data connection, never the
        // address the server's passive reply named but the server the control connection reached.
        EXPECT_EQ(requests.front().port, server->port());
        bool data_seen = false;
        for (const auto& request : requests) {
            EXPECT_EQ(request.version, 4);
            EXPECT_EQ(request.name_given, c.name_given);
            EXPECT_EQ(request.host, c.host);
            EXPECT_TRUE(request.connected);
            if (request.port != server->port()) data_seen = true;
        }
        EXPECT_TRUE(data_seen);
    }
}

TEST_F(FtpDownloadTest, StopThenResumeContinuesWithRest) {
    KZO_SKIP_WITHOUT_VSFTPD();
    auto server = VsftpdServer::start();
    ASSERT_TRUE(server) << server.error();
    const std::string data = random_bytes(4 * 1024 * 1024, 12);
    write_file(server->root() / "big.bin", data);
    const fs::path dest = dir.path() / "big.bin";
    auto options = quick_options();
    options.connections = 2;
    options.min_split = 64 * 1024;
    options.speed_limit = SpeedLimit{true, 2 * 1024 * 1024};
    auto handle = spawn_download(runtime, target_for(server->url("/big.bin"), dest), options);
    wait_until_written(handle, 1024 * 1024);
    handle.cancel.cancel();
    auto stopped = wait_for(runtime, handle);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind(), FailureKind::Cancelled);
    EXPECT_EQ(log_texts(handle).back(), "Stopped");
    const auto state = read_resume_state(resume_file_path(dest));
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->last_modified.has_value());
    expect_written_bytes_match(read_file(part_file_path(dest)), state->segments, data);
    std::uint64_t written = 0;
    for (const auto& seg : state->segments) written += seg.written - seg.start;
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, data.size());

    options.speed_limit = {};
    auto resumed = spawn_resume(runtime, resume_file_path(dest), {}, options);
    ASSERT_TRUE(resumed);
    auto result = wait_for(runtime, *resumed);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_TRUE(read_file(dest) == data);
    const auto texts = log_texts(*resumed);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.starts_with("Resuming at "); }));
    // Only the missing bytes were fetched again.
    EXPECT_NE(server->log().find("REST "), std::string::npos);
}

TEST_F(FtpDownloadTest, AFileChangedOnTheServerIsNotResumed) {
    KZO_SKIP_WITHOUT_VSFTPD();
    auto server = VsftpdServer::start();
    ASSERT_TRUE(server) << server.error();
    const std::string data = random_bytes(2 * 1024 * 1024, 13);
    const fs::path source = server->root() / "c.bin";
    write_file(source, data);
    const fs::path dest = dir.path() / "c.bin";
    auto options = quick_options();
    options.connections = 1;
    options.speed_limit = SpeedLimit{true, 1024 * 1024};
    auto handle = spawn_download(runtime, target_for(server->url("/c.bin"), dest), options);
    wait_until_written(handle, 256 * 1024);
    handle.cancel.cancel();
    ASSERT_FALSE(wait_for(runtime, handle));
    ASSERT_TRUE(fs::exists(resume_file_path(dest)));

    // Same size, another time: only MDTM tells.
    write_file(source, random_bytes(data.size(), 14));
    fs::last_write_time(source, fs::last_write_time(source) + std::chrono::hours(3));
    options.speed_limit = {};
    auto resumed = spawn_resume(runtime, resume_file_path(dest), {}, options);
    ASSERT_TRUE(resumed);
    auto result = wait_for(runtime, *resumed);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), FailureKind::FileChanged);
    EXPECT_EQ(log_texts(*resumed).back(), "Failed: the file changed on the server");
    EXPECT_TRUE(fs::exists(part_file_path(dest)));
}

TEST_F(FtpDownloadTest, AServerConnectionLimitMakesRowsLimited) {
    KZO_SKIP_WITHOUT_VSFTPD();
    testing::VsftpdOptions config;
    config.max_per_ip = 2;
    auto server = VsftpdServer::start(config);
    ASSERT_TRUE(server) << server.error();
    const std::string data = random_bytes(6 * 1024 * 1024, 15);
    write_file(server->root() / "l.bin", data);
    const fs::path dest = dir.path() / "l.bin";
    auto options = quick_options();
    options.connections = 4;
    options.min_split = 64 * 1024;
    options.speed_limit = SpeedLimit{true, 6 * 1024 * 1024};
    options.tuning.tick = std::chrono::milliseconds(50);
    auto handle = spawn_download(runtime, target_for(server->url("/l.bin"), dest), options);
    bool saw_limited = false;
    while (!has_ended(download_snapshot(handle).state)) {
        for (const auto& row : download_snapshot(handle).rows) {
            if (row.state == net::ConnectionState::Limited && row.limit && row.limit->host == "127.0.0.1")
                saw_limited = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_TRUE(saw_limited);
    const auto texts = log_texts(handle);
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.starts_with("127.0.0.1 allows "); }));
}

}  // namespace
}  // namespace kzo::engine
