#include "engine/ftp/address.hpp"

#include <gtest/gtest.h>

#include "i18n/active_language.hpp"
#include "platform/secrets/seal.hpp"

namespace kzo::ftp {
namespace {

struct AddressCase {
    std::string text;
    FtpKind kind;
    std::string server;
    std::uint16_t port;
    std::string user;
    std::string password;
    std::string path;
};

TEST(FtpAddressTest, ReadsKindsPortsLoginsAndPaths) {
    const std::vector<AddressCase> cases = {
        {"ftp://example.org/pub/file.iso", FtpKind::Ftp, "example.org", 21, "anonymous", "anonymous@",
         "/pub/file.iso"},
        {"ftps://example.org/a", FtpKind::Ftps, "example.org", 990, "anonymous", "anonymous@", "/a"},
        {"ftpes://example.org:2121/a", FtpKind::Ftpes, "example.org", 2121, "anonymous", "anonymous@", "/a"},
        {"ftp://us%40er:p%3Ass@10.0.0.1/x%20y.txt", FtpKind::Ftp, "10.0.0.1", 21, "us@er", "p:ss",
         "/x y.txt"},
        {"ftp://[::1]:2100/f;type=i", FtpKind::Ftp, "::1", 2100, "anonymous", "anonymous@", "/f"},
        {"ftp://host", FtpKind::Ftp, "host", 21, "anonymous", "anonymous@", "/"},
    };
    for (const auto& c : cases) {
        auto a = parse_ftp_address(c.text);
        ASSERT_TRUE(a) << c.text << ": " << net::net_reason_log_text(a.error());
        EXPECT_EQ(a->kind, c.kind) << c.text;
        EXPECT_EQ(a->server, c.server) << c.text;
        EXPECT_EQ(a->port, c.port) << c.text;
        EXPECT_EQ(a->user, c.user) << c.text;
        EXPECT_EQ(a->password, c.password) << c.text;
        EXPECT_EQ(a->path, c.path) << c.text;
    }
}

TEST(FtpAddressTest, RefusesAddressesWithoutServerOrWithLineBreaks) {
    const auto no_server = parse_ftp_address("ftpes:///file");
    ASSERT_FALSE(no_server);
    EXPECT_EQ(no_server.error(), net::NetReason{net::NetReasonKind::NoServer});
    EXPECT_FALSE(parse_ftp_address("http://example.org/"));
    for (const char* text :
         {"ftp://h/a%0d%0aDELE%20x", "ftp://h/a%0aRETR", "ftp://u%0d%0aSITE:p@h/", "ftp://h/a%00b"}) {
        EXPECT_FALSE(parse_ftp_address(text)) << text;
    }
}

TEST(FtpAddressTest, BasicHeaderLoginWinsOverTheAddress) {
    const net::HeaderPairs headers = {{"Authorization", "Basic " + platform::base64_encode("site:pa ss:x")}};
    auto a = ftp_address_for_request("ftp://old:gone@h/f", headers);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->user, "site");
    EXPECT_EQ(a->password, "pa ss:x");
    auto plain = ftp_address_for_request("ftp://old:gone@h/f", {});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->user, "old");
    const net::HeaderPairs injected = {
        {"Authorization", "Basic " + platform::base64_encode("u\r\nDELE f:p")}};
    auto refused = ftp_address_for_request("ftp://h/f", injected);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), net::TransportKind::FtpReply);
}

// No server was asked about an address the program refused: the failure says what is wrong with it, and the
// window says so in its own language.
TEST(FtpAddressTest, ARefusedAddressIsTheProgramsOwnFailure) {
    struct Case {
        std::string address;
        net::HeaderPairs headers;
        std::string log;
        std::string german;
    };
    const net::HeaderPairs injected = {
        {"Authorization", "Basic " + platform::base64_encode("u\r\nDELE f:p")}};
    const std::vector<Case> cases = {
        {"ftp://[::1/f",
         {},
         "cannot connect to the server (the address can't be read)",
         "keine Verbindung zum Server möglich (die Adresse kann nicht gelesen werden)"},
        {"sftp://h/f",
         {},
         "cannot connect to the server (not an FTP address: sftp)",
         "keine Verbindung zum Server möglich (keine FTP-Adresse: sftp)"},
        {"ftpes:///file",
         {},
         "cannot connect to the server (the address has no server)",
         "keine Verbindung zum Server möglich (die Adresse nennt keinen Server)"},
        {"ftp://h/a%0d%0aDELE%20x",
         {},
         "cannot connect to the server (the folder's name holds a line break)",
         "keine Verbindung zum Server möglich (der Name des Ordners enthält einen Zeilenumbruch)"},
        {"ftp://h/f", injected, "the folder's name holds a line break",
         "der Name des Ordners enthält einen Zeilenumbruch"},
    };
    for (const auto& c : cases) {
        i18n::set_active_language(i18n::kEnglishIndex);
        auto refused = ftp_address_for_request(c.address, c.headers);
        ASSERT_FALSE(refused) << c.address;
        EXPECT_EQ(net::fmt_transport_error(refused.error()), c.log) << c.address;
        EXPECT_EQ(net::transport_error_text(refused.error()), c.log) << c.address;
        i18n::apply_language_choice("de");
        EXPECT_EQ(net::transport_error_text(refused.error()), c.german) << c.address;
        EXPECT_EQ(net::fmt_transport_error(refused.error()), c.log) << "the log stays English";
    }
    i18n::set_active_language(i18n::kEnglishIndex);
}

}  // namespace
}  // namespace kzo::ftp
