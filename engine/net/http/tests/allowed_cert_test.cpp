// Certificates the user allowed: each one only for the server and the problem it was allowed for. Served by
// nginx with a self-signed certificate for "a.test"; "a.test" and "b.test" both lead to 127.0.0.1 through
// fixed addresses, so the same certificate arrives under two names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/net/http/allowed_cert.hpp"
#include "engine/net/http/tests/fetch_support.hpp"
#include "engine/net/http/transport.hpp"
#include "platform/text/text.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::net {
namespace {

TEST(AllowedCert, AnEntryAllowsOnlyItsServerAndProblem) {
    const std::vector<AllowedCert> allowed = {{"Files.Example", 443, "ABCD", CertProblem::Untrusted},
                                              {"old.example", 8443, "ef01", CertProblem::Expired},
                                              {"gone.example", 443, "ef01", CertProblem::Revoked}};
    struct Case {
        const char* host;
        std::uint16_t port;
        const char* sha;
        CertProblem problem;
        bool allowed;
    };
    const Case cases[] = {
        {"files.example", 443, "abcd", CertProblem::Untrusted, true},  // host and digest ignore case
        {"FILES.EXAMPLE", 443, "AbCd", CertProblem::Untrusted, true},
        {"other.example", 443, "abcd", CertProblem::Untrusted, false},  // another name, same certificate
        {"files.example", 444, "abcd", CertProblem::Untrusted, false},  // another port
        {"files.example", 443, "abce", CertProblem::Untrusted, false},  // another certificate
        {"files.example", 443, "abcd", CertProblem::WrongName, false},  // another problem
        {"old.example", 8443, "ef01", CertProblem::Expired, true},
        {"gone.example", 443, "ef01", CertProblem::Revoked, false},  // never through the list
        {"", 443, "abcd", CertProblem::Untrusted, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_allowed_certificate(allowed, c.host, c.port, c.sha, c.problem), c.allowed)
            << c.host << ":" << c.port << " " << c.sha;
    }
    EXPECT_FALSE(can_be_allowed(CertProblem::NotForWebsites));
    EXPECT_FALSE(can_be_allowed(CertProblem::Other));
    EXPECT_TRUE(can_be_allowed(CertProblem::NotYetValid));
}

constexpr const char* kOpenssl = "/usr/bin/openssl";

bool sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

class AllowedCertServer : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        KZO_SKIP_IF_MISSING(kOpenssl, "openssl");
        const std::string d = certs_.path().string();
        ASSERT_TRUE(
            sh(std::string(kOpenssl) +
               " req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=a.test"
               " -addext subjectAltName=DNS:a.test -keyout " +
               d + "/self.key -out " + d + "/self.pem"));
        port_ = testing::free_loopback_port();
        testing::NginxOptions options;
        options.extra_http = "server { listen 127.0.0.1:" + std::to_string(port_) + " ssl; ssl_certificate " +
                             d + "/self.pem; ssl_certificate_key " + d +
                             "/self.key; location / { return 200 \"ok $ssl_server_name\"; } }\n";
        auto server = testing::NginxServer::start(options);
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
        ASSERT_TRUE(testing::wait_for_port(port_, std::chrono::seconds(10)));
    }

    TransportRequest request(const std::string& host) const {
        TransportRequest r;
        r.address = "https://" + host + ":" + std::to_string(port_) + "/";
        r.pinned_addresses = {"a.test:" + std::to_string(port_) + ":127.0.0.1",
                              "b.test:" + std::to_string(port_) + ":127.0.0.1"};
        return r;
    }

    // The refusal a request without allowances meets.
    CertRefusal refusal(TransportRequest r) const {
        const test::Got got = test::fetch(std::move(r));
        EXPECT_FALSE(got.answer);
        if (got.answer) return {};
        const auto* cert = got.answer.error().get<fail::Certificate>();
        EXPECT_NE(cert, nullptr) << fmt_transport_error(got.answer.error());
        return cert ? cert->refusal : CertRefusal{};
    }

    testing::TempDir certs_{"allowed-certs"};
    std::uint16_t port_ = 0;
    std::optional<testing::NginxServer> server_;
};

TEST_F(AllowedCertServer, AnUntrustedCertificateIsAllowedOnlyUnderItsOwnName) {
    const CertRefusal first = refusal(request("a.test"));
    ASSERT_TRUE(first.info);
    EXPECT_EQ(first.problem, CertProblem::Untrusted);
    EXPECT_EQ(first.info->host, "a.test");
    EXPECT_EQ(first.info->port, port_);
    EXPECT_TRUE(first.info->self_signed);
    const std::string sha = first.info->sha256;
    ASSERT_EQ(sha.size(), 64u);

    TransportRequest a = request("a.test");
    a.allowed_certificates = {
        AllowedCert{"A.Test", port_, platform::to_ascii_upper(sha), CertProblem::Untrusted}};
    const test::Got got = test::fetch(a);
    ASSERT_TRUE(got.answer) << fmt_transport_error(got.answer.error());
    EXPECT_EQ(got.body, "ok a.test");  // the name went out as SNI although libcurl does not check it

    // The same certificate and allowance under the other name are refused, with the other name's facts.
    TransportRequest b = request("b.test");
    b.allowed_certificates = a.allowed_certificates;
    const CertRefusal second = refusal(b);
    EXPECT_EQ(second.problem, CertProblem::Untrusted);
    ASSERT_TRUE(second.info);
    EXPECT_EQ(second.info->host, "b.test");
    EXPECT_EQ(second.info->sha256, sha);

    // Another port or another problem lets nothing through either.
    for (const AllowedCert& entry :
         {AllowedCert{"a.test", static_cast<std::uint16_t>(port_ + 1), sha, CertProblem::Untrusted},
          AllowedCert{"a.test", port_, sha, CertProblem::Expired}}) {
        TransportRequest r = request("a.test");
        r.allowed_certificates = {entry};
        EXPECT_FALSE(test::fetch(r).answer) << entry.port << " " << static_cast<int>(entry.problem);
    }
}

TEST_F(AllowedCertServer, AWrongNameIsAllowedForTheNameTheUserAllowed) {
    const std::string trusted = (certs_.path() / "self.pem").string();
    TransportRequest a = request("a.test");
    a.ca_file = trusted;
    const test::Got own = test::fetch(a);
    ASSERT_TRUE(own.answer) << fmt_transport_error(own.answer.error());

    TransportRequest b = request("b.test");
    b.ca_file = trusted;
    const CertRefusal wrong = refusal(b);
    EXPECT_EQ(wrong.problem, CertProblem::WrongName);
    ASSERT_TRUE(wrong.info);
    EXPECT_EQ(wrong.info->host, "b.test");

    b.allowed_certificates = {AllowedCert{"b.test", port_, wrong.info->sha256, CertProblem::WrongName}};
    const test::Got allowed = test::fetch(b);
    ASSERT_TRUE(allowed.answer) << fmt_transport_error(allowed.answer.error());
    EXPECT_EQ(allowed.body, "ok b.test");

    // An allowance for a.test's name does not cover b.test.
    b.allowed_certificates = {AllowedCert{"a.test", port_, wrong.info->sha256, CertProblem::WrongName}};
    EXPECT_EQ(refusal(b).problem, CertProblem::WrongName);
}

}  // namespace
}  // namespace kzo::net
