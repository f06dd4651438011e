// A download's connection settings, handed from its options to its client in one piece, reach every request
// the client makes.

#include "engine/request/client.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <optional>
#include <string>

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

// Each connection holds a share of about 2 MiB for the disk and reads the socket 64 KiB at a time; once the
// size is known, several connections of a smaller file hold at most a 64th of their share each and read
// 16 KiB at a time, while a lone connection keeps its large pieces.
TEST(BodyHolding, FollowsTheConnectionsAndTheFileSize) {
    constexpr std::uint64_t MiB = 1024 * 1024;
    struct Case {
        std::uint32_t connections;
        std::optional<std::uint64_t> size;
        BodyHolding holding;
    };
    const Case cases[] = {
        {1, std::nullopt, {2 * MiB, 64 * 1024}},  {16, std::nullopt, {128 * 1024, 64 * 1024}},
        {0, std::nullopt, {2 * MiB, 64 * 1024}},  {16, 1024 * MiB, {128 * 1024, 64 * 1024}},
        {1, 1024 * MiB, {2 * MiB, 64 * 1024}},    {16, 64 * MiB, {64 * 1024, 16 * 1024}},
        {1, 64 * MiB, {2 * MiB, 64 * 1024}},      {1, 3 * MiB, {2 * MiB, 64 * 1024}},
        {2, 3 * MiB, {32 * 1024, 16 * 1024}},     {2, 256 * MiB, {1 * MiB, 64 * 1024}},
        {16, 256 * MiB, {128 * 1024, 64 * 1024}}, {16, 1 * MiB, {32 * 1024, 16 * 1024}},
        {4, 0, {32 * 1024, 16 * 1024}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.connections) + " connections, " +
                     (c.size ? std::to_string(*c.size) : std::string("unknown")) + " bytes");
        EXPECT_EQ(body_holding(c.connections, c.size), c.holding);
    }
    DownloadOptions options;
    options.connections = 16;
    const ClientSettings settings = client_settings(options);
    EXPECT_EQ(settings.held_bytes, 128u * 1024u);
    EXPECT_EQ(settings.receive_bytes, 64u * 1024u);
}

TEST(DownloadClient, RequestsMadeAfterTheHoldingChangesCarryIt) {
    asio::io_context io;
    DownloadOptions options;
    options.connections = 1;
    DownloadClient client(io.get_executor(), client_settings(options), nullptr);
    const auto url = *net::Url::parse("http://127.0.0.1:9/f.bin");
    const auto before = client.request_for(url);
    ASSERT_TRUE(before) << engine::failure_log_text(before.error());
    EXPECT_EQ(before->held_bytes, 2u * 1024u * 1024u);
    EXPECT_EQ(before->receive_bytes, 64u * 1024u);
    client.set_holding(48 * 1024, 16 * 1024);
    const auto after = client.request_for(url);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->held_bytes, 48u * 1024u);
    EXPECT_EQ(after->receive_bytes, 16u * 1024u);
}

}  // namespace
}  // namespace kzo::engine
