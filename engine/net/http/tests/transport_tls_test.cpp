// TLS through nginx with a certificate authority made for the test: trusted through a CA file, refused
// against the system's store, and let through when the user allowed the leaf certificate.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/net/http/request.hpp"
#include "engine/net/http/tests/fetch_support.hpp"
#include "engine/net/http/transport.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_certificates.hpp"

namespace kzo::net {
namespace {

constexpr const char* kOpenssl = "/usr/bin/openssl";

class TransportTls : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        KZO_SKIP_IF_MISSING(kOpenssl, "openssl");
        ASSERT_TRUE(kzo::testing::make_test_certificates(certs_.path(), "IP:127.0.0.1"));
        tls_port_ = testing::free_loopback_port();
        testing::NginxOptions options;
        const std::string d = certs_.path().string();
        options.extra_http = "server { listen 127.0.0.1:" + std::to_string(tls_port_) +
                             " ssl http2; ssl_certificate " + d + "/leaf.pem; ssl_certificate_key " + d +
                             "/leaf.key; location / { return 200 \"secret\\n\"; } }\n";
        auto server = testing::NginxServer::start(options);
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
        ASSERT_TRUE(testing::wait_for_port(tls_port_, std::chrono::seconds(10)));
    }

    TransportRequest request() const {
        TransportRequest r;
        r.address = "https://127.0.0.1:" + std::to_string(tls_port_) + "/x";
        return r;
    }

    using Got = test::Got;
    static Got fetch(TransportRequest r) { return test::fetch(std::move(r), 1 << 20); }

    testing::TempDir certs_{"tls-certs"};
    std::uint16_t tls_port_ = 0;
    std::optional<testing::NginxServer> server_;
};

TEST_F(TransportTls, TrustedThroughTheTestAuthorityOverHttp2) {
    TransportRequest r = request();
    r.ca_file = (certs_.path() / "ca.pem").string();
    const Got got = fetch(r);
    ASSERT_TRUE(got.answer) << fmt_transport_error(got.answer.error());
    EXPECT_EQ(got.answer->status, 200);
    EXPECT_EQ(got.answer->version, HttpVersion::Http2);
    EXPECT_EQ(got.body, "secret\n");
}

TEST_F(TransportTls, AnUnknownIssuerIsRefusedUntilTheUserAllowsTheCertificate) {
    const Got refused = fetch(request());
    ASSERT_FALSE(refused.answer);
    const auto* cert = refused.answer.error().get<fail::Certificate>();
    ASSERT_NE(cert, nullptr) << fmt_transport_error(refused.answer.error());
    EXPECT_EQ(cert->refusal.problem, CertProblem::Untrusted);
    ASSERT_TRUE(cert->refusal.info);
    EXPECT_FALSE(cert->refusal.info->self_signed);
    EXPECT_EQ(cert->refusal.info->sha256.size(), 64u);
    EXPECT_FALSE(is_retryable(refused.answer.error()));

    TransportRequest allowed = request();
    const std::string host = "127.0.0.1";
    allowed.allowed_certificates = {
        AllowedCert{host, tls_port_, std::string(64, '0'), CertProblem::Untrusted},
        AllowedCert{host, tls_port_, cert->refusal.info->sha256, CertProblem::Untrusted}};
    const Got got = fetch(allowed);
    ASSERT_TRUE(got.answer) << fmt_transport_error(got.answer.error());
    EXPECT_EQ(got.body, "secret\n");

    // Another certificate's fingerprint lets nothing through.
    TransportRequest other = request();
    other.allowed_certificates = {AllowedCert{host, tls_port_, std::string(64, 'a'), CertProblem::Untrusted}};
    EXPECT_FALSE(fetch(other).answer);
}

}  // namespace
}  // namespace kzo::net
