/*
 * Starts an nginx for each test that serves a site folder over https on a free loopback port, with
 * certificates made on the spot. A test publishes an archive under the path a release would have,
 * fetches it with place() as the address and options() for the trust in the test authority, then
 * looks at the result under data(). The port picked during set-up joins the server to place(), so
 * neither is of use before set-up is done.
 */
#pragma once
// A loopback https server in the place of the code-hosting service's release files, for symbol fetches.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "crash/monitor/symbol_fetch.hpp"
#include "extract/tests/fixtures.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_certificates.hpp"

namespace kzo::crash::test {

namespace fs = std::filesystem;

class SymbolServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!kzo::testing::NginxServer::installed()) KZO_SKIP_MISSING() << "nginx is needed";
        ASSERT_TRUE(kzo::testing::make_test_certificates(certs_.path(), "IP:127.0.0.1"));
        port_ = kzo::testing::free_loopback_port();
        kzo::testing::NginxOptions options;
        std::string d = certs_.path().string();
        options.extra_http = "server { listen 127.0.0.1:" + std::to_string(port_) + " ssl; ssl_certificate " +
                             d + "/leaf.pem; ssl_certificate_key " + d + "/leaf.key; root " +
                             site_.path().string() + "; }\n";
        auto server = kzo::testing::NginxServer::start(options);
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
        // The fetches run without retries, so one sent before nginx listens would fail for good.
        ASSERT_TRUE(kzo::testing::wait_for_port(port_, std::chrono::seconds(10)));
    }

    ProjectPlace place() const { return {"", "https://127.0.0.1:" + std::to_string(port_), "kzo/kivo"}; }

    engine::DownloadOptions options() const {
        engine::DownloadOptions o;
        o.connection.ca_file = (certs_.path() / "ca.pem").string();
        // A failing fetch reports its first error at once instead of trying again.
        o.retry_limit = 0;
        o.connections = 1;
        return o;
    }

    // The archive of `version` as the release's file.
    void publish(const std::string& version, const std::string& bytes) {
        fs::path at =
            site_.path() / "kzo/kivo/releases/download" / ("v" + version) / symbol_archive_name(version);
        fs::create_directories(at.parent_path());
        extract::testing::write_bytes(at, bytes);
    }

    // The data folder of the program whose symbols are fetched.
    fs::path data() const { return data_.path(); }

    // Members are destroyed in reverse order, so the server declared last stops before the folders
    // it reads from are removed.
    kzo::testing::TempDir certs_{"symbol-certs"};
    kzo::testing::TempDir site_{"symbol-site"};
    kzo::testing::TempDir data_{"symbol-data"};
    std::uint16_t port_ = 0;
    std::optional<kzo::testing::NginxServer> server_;
};

}  // namespace kzo::crash::test
