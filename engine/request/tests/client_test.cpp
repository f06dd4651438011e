// A download's connection settings, handed from its options to its client in one piece, reach every request
// the client makes.

#include "engine/request/client.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "engine/failure/failure_texts.hpp"
#include "engine/request/first_request.hpp"

namespace kzo::engine {
namespace {

TEST(DownloadClient, EveryConnectionFieldOfTheOptionsReachesTheRequest) {
    DownloadOptions options;
    net::ConnectionSettings& c = options.connection;
    c.proxy = net::ManualProxy{"http://proxy.example:3128", std::nullopt, "", true, true};
    c.allowed_certs = {net::AllowedCert{"conn-settings.test", 443, "ab12", net::CertProblem::WrongName}};
    c.ca_file = "/tmp/extra-ca.pem";
    c.connect_timeout = std::chrono::milliseconds(1234);
    c.read_timeout = std::chrono::milliseconds(5678);
    c.fixed_addresses = {{"conn-settings.test", {asio::ip::make_address("192.0.2.7")}}};
    c.avoided_families = {{"conn-settings.test", net::IpFamily::V6}};

    const ClientSettings settings = client_settings(options);
    EXPECT_FALSE(settings.leave_unbound);
    asio::io_context io;
    const DownloadClient client(io.get_executor(), settings, nullptr);
    const auto request = client.request_for(*net::Url::parse("https://conn-settings.test/f.bin"));
    ASSERT_TRUE(request) << engine::failure_log_text(request.error());
    EXPECT_EQ(request->proxy, "http://proxy.example:3128");
    EXPECT_EQ(request->allowed_certificates, c.allowed_certs);
    EXPECT_EQ(request->ca_file, "/tmp/extra-ca.pem");
    EXPECT_EQ(request->connect_timeout, std::chrono::milliseconds(1234));
    EXPECT_EQ(request->stall_timeout, std::chrono::milliseconds(5678));
    EXPECT_EQ(request->ip_family, net::IpChoice::V4);  // the avoided family is left out
    EXPECT_EQ(request->pinned_addresses, std::vector<std::string>{"conn-settings.test:443:192.0.2.7"});

    // A host without settings of its own keeps to any family and is looked up.
    const auto other = client.request_for(*net::Url::parse("https://other.example/f.bin"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->ip_family, net::IpChoice::Any);
    EXPECT_TRUE(other->pinned_addresses.empty());
}

}  // namespace
}  // namespace kzo::engine
