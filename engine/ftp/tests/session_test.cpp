// Sessions against real servers on loopback: vsftpd (anonymous, LIST) and pure-ftpd (a virtual user, MLSD).

#include "engine/ftp/session.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/net/addresses/local_address.hpp"
#include "testing/pure_ftpd_server.hpp"
#include "testing/vsftpd_server.hpp"

namespace kzo::ftp {
namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

class FtpSessionTest : public ::testing::Test {
  protected:
    platform::Runtime runtime{"ftp-test", 1};

    FtpRequest request() {
        FtpRequest r;
        r.runtime = &runtime;
        r.connection.connect_timeout = std::chrono::milliseconds(5000);
        r.connection.read_timeout =
            std::chrono::seconds(30);  // generous: pure-ftpd may pause before it answers a login
        return r;
    }

    void run(asio::awaitable<void> task) {
        auto result = runtime.run_on_this_thread(std::move(task));
        EXPECT_TRUE(result.has_value());
    }
};

TEST_F(FtpSessionTest, ListsAFolderByListAndRefusesALineBreakWithoutSendingIt) {
    KZO_SKIP_WITHOUT_VSFTPD();
    auto server = testing::VsftpdServer::start();
    ASSERT_TRUE(server) << server.error();
    fs::create_directories(server->root() / "pub" / "inner");
    write_file(server->root() / "pub" / "one file.txt", "12345");
    auto address = parse_ftp_address(server->url("/pub/"));
    ASSERT_TRUE(address);
    auto task = [&]() -> asio::awaitable<void> {
        auto session = co_await ftp_connect_folder(*address, request());
        EXPECT_TRUE(session) << (session ? "" : net::fmt_transport_error(session.error()));
        if (!session) co_return;
        EXPECT_TRUE(session->features().size);
        auto refused = co_await ftp_list_folder(*session, "/pub\r\nDELE one file.txt");
        EXPECT_FALSE(refused);
        if (!refused) {
            // The program refused it before sending: no server answered.
            EXPECT_EQ(net::fmt_transport_error(refused.error()), "the folder's name holds a line break");
            EXPECT_FALSE(net::is_retryable(refused.error()));
        }
        // Nothing went out: the next command gets its own reply.
        auto pwd = co_await session->command("PWD");
        EXPECT_TRUE(pwd && pwd->code == 257);
        auto entries = co_await ftp_list_folder(*session, "/pub");
        EXPECT_TRUE(entries) << (entries ? "" : net::fmt_transport_error(entries.error()));
        if (!entries) co_return;
        std::vector<std::string> names;
        for (const auto& e : *entries) names.push_back(e.name + (e.kind == FtpEntryKind::Folder ? "/" : ""));
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"inner/", "one file.txt"}));
        co_await session->quit();
    };
    run(task());
}

TEST_F(FtpSessionTest, AnOutsideOnlySessionNeverConnectsToThisComputer) {
    KZO_SKIP_WITHOUT_VSFTPD();
    auto server = testing::VsftpdServer::start();
    ASSERT_TRUE(server) << server.error();
    auto address = parse_ftp_address(server->url("/"));
    ASSERT_TRUE(address);
    auto task = [&]() -> asio::awaitable<void> {
        FtpRequest r = request();
        r.connection.outside_only = true;
        auto refused = co_await ftp_connect_folder(*address, r);
        EXPECT_FALSE(refused);
        if (!refused) {
            const std::string text = net::fmt_transport_error(refused.error());
            EXPECT_NE(text.find(net::kLocalAddressRefused), std::string::npos) << text;
            EXPECT_FALSE(net::is_retryable(refused.error())) << text;
        }
        r.connection.outside_only = false;
        auto session = co_await ftp_connect_folder(*address, r);
        EXPECT_TRUE(session) << (session ? "" : net::fmt_transport_error(session.error()));
        if (session) co_await session->quit();
    };
    run(task());
}

// A server that insists on session reuse refuses a data connection that did not resume the control
// connection's session; every data connection of a session, not only the first, must resume it.
TEST_F(FtpSessionTest, EveryDataConnectionOfATlsSessionResumesItsSession) {
    KZO_SKIP_WITHOUT_VSFTPD();
    auto cert = testing::DnsTestCertificate::make("ftp.test");
    ASSERT_TRUE(cert) << cert.error();
    const std::string body(200 * 1024 + 3, 'k');
    for (const auto tls : {testing::FtpTls::Explicit, testing::FtpTls::Implicit}) {
        SCOPED_TRACE(tls == testing::FtpTls::Explicit ? "explicit" : "implicit");
        testing::VsftpdOptions options;
        options.tls = tls;
        options.certificate = &*cert;
        auto server = testing::VsftpdServer::start(options);
        ASSERT_TRUE(server) << server.error();
        write_file(server->root() / "a.bin", body);
        auto address =
            parse_ftp_address(server->url("/", tls == testing::FtpTls::Explicit ? "ftpes" : "ftps"));
        ASSERT_TRUE(address);
        auto r = request();
        r.connection.ca_file = (cert->folder.path() / "ca.pem").string();
        auto task = [&]() -> asio::awaitable<void> {
            auto session = co_await ftp_connect_folder(*address, r);
            EXPECT_TRUE(session) << (session ? "" : net::fmt_transport_error(session.error()));
            if (!session) co_return;
            // Listings and whole files, each read to its end, one after the other on one session.
            for (int round = 0; round < 3; ++round) {
                SCOPED_TRACE(round);
                auto entries = co_await ftp_list_folder(*session, "/");
                EXPECT_TRUE(entries) << (entries ? "" : net::fmt_transport_error(entries.error()));
                auto data = co_await session->retr("/a.bin", round * 1000);
                EXPECT_TRUE(data) << (data ? "" : net::fmt_transport_error(data.error()));
                if (!data) co_return;
                std::string got;
                for (;;) {
                    auto piece = co_await (*data)->read({});
                    EXPECT_TRUE(piece) << (piece ? "" : net::fmt_transport_error(piece.error()));
                    if (!piece || piece->empty()) break;
                    got += *piece;
                }
                EXPECT_EQ(got.size(), body.size() - static_cast<std::size_t>(round) * 1000);
                auto done = co_await session->finish_transfer();
                EXPECT_TRUE(done) << (done ? "" : net::fmt_transport_error(done.error())) << "\n"
                                  << server->log();
                if (!done) co_return;
            }
            co_await session->quit();
        };
        run(task());
    }
}

TEST_F(FtpSessionTest, VirtualUserListsByMlsdOverTlsAndABadLoginSaysWhy) {
    KZO_SKIP_WITHOUT_PURE_FTPD();
    auto cert = testing::DnsTestCertificate::make("ftp.test");
    ASSERT_TRUE(cert) << cert.error();
    testing::PureFtpdOptions options;
    options.certificate = &*cert;
    auto server = testing::PureFtpdServer::start(options);
    ASSERT_TRUE(server) << server.error();
    write_file(server->home() / "a.bin", "abc");
    auto good = parse_ftp_address(server->url("/", "ftpes"));
    ASSERT_TRUE(good);
    good->user = options.user;
    good->password = options.password;
    auto bad = *good;
    bad.password = "wrong";
    auto r = request();
    r.connection.ca_file = (cert->folder.path() / "ca.pem").string();
    auto task = [&]() -> asio::awaitable<void> {
        auto session = co_await ftp_connect_folder(*good, r);
        EXPECT_TRUE(session) << (session ? "" : net::fmt_transport_error(session.error()));
        if (session) {
            EXPECT_TRUE(session->features().mlst);
            auto entries = co_await ftp_list_folder(*session, "/");
            EXPECT_TRUE(entries) << (entries ? "" : net::fmt_transport_error(entries.error()));
            if (entries) {
                EXPECT_EQ(entries->size(), 1u);
                if (!entries->empty()) {
                    EXPECT_EQ((*entries)[0].name, "a.bin");
                    EXPECT_EQ((*entries)[0].size, 3u);
                }
            }
            co_await session->quit();
        }
        auto refused = co_await ftp_connect_folder(bad, r);
        EXPECT_FALSE(refused);
        if (!refused) {
            EXPECT_EQ(net::fmt_transport_error(refused.error()),
                      "the FTP server answered 530 Login authentication failed");
            EXPECT_FALSE(net::is_retryable(refused.error()));
        }
        // A certificate nobody vouches for is refused.
        auto untrusted = co_await ftp_connect_folder(*good, request());
        EXPECT_FALSE(untrusted);
        if (!untrusted) {
            const auto* n = untrusted.error().get<net::fail::Net>();
            EXPECT_TRUE(n && n->kind == net::NetKind::Tls) << net::fmt_transport_error(untrusted.error());
        }
    };
    run(task());
}

}  // namespace
}  // namespace kzo::ftp
