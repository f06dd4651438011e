// The chosen network adapter: every connection of a download leaves from its address, and a download that
// cannot go out through it fails instead of taking another route.

#include <gtest/gtest.h>

#include <sstream>

#include "engine/task/tests/download_support.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

using namespace download_names;

std::vector<std::string> client_addresses(const std::string& access_log) {
    std::vector<std::string> out;
    std::istringstream lines(access_log);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) out.push_back(line.substr(0, line.find(' ')));
    }
    return out;
}

TEST(AdapterBinding, ConnectionsLeaveFromTheAdaptersAddress) {
    KZO_SKIP_WITHOUT_NGINX();
    struct Case {
        const char* name;
        std::optional<asio::ip::address_v4> ipv4;
        std::optional<asio::ip::address_v6> ipv6;
        bool keep_loopback;
        std::optional<std::string> client;  // every connection's source; none: the download fails unsent
    };
    const Case cases[] = {
        {"bound", asio::ip::make_address_v4("127.0.0.2"), std::nullopt, true, "127.0.0.2"},
        // A destination on this computer stays off the adapter unless it asks to bind those too.
        {"loopback left alone", asio::ip::make_address_v4("127.0.0.2"), std::nullopt, false, "127.0.0.1"},
        // The adapter has no IPv4 address and the server has no IPv6 one.
        {"other family only", std::nullopt, asio::ip::make_address_v6("::1"), true, std::nullopt},
    };
    platform::Runtime runtime{"adapter-test", 2};
    TempDir dir{"adapter"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto nginx = NginxServer::start({});
        ASSERT_TRUE(nginx) << nginx.error();
        const std::string data = random_bytes(2 * 1024 * 1024 + 3, 17);
        write_file(nginx->root() / "file.bin", data);

        auto options = quick_options();
        options.connections = 4;
        options.retry_limit = 0;
        net::BoundAdapter adapter;
        adapter.name = "lo";
        adapter.label = "lo";
        adapter.ipv4 = c.ipv4;
        adapter.ipv6 = c.ipv6;
        adapter.keep_loopback = c.keep_loopback;
        options.connection.adapter = net::AdapterBinding::bound(adapter);
        const fs::path dest = dir.path() / (std::string(c.name) + ".bin");
        auto handle = spawn_download(runtime, target_for(nginx->url("/file.bin"), dest), options);
        auto result = wait_for(runtime, handle);
        const auto clients = client_addresses(nginx->access_log());
        if (c.client) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_TRUE(read_file(dest) == data);
            ASSERT_FALSE(clients.empty());
            for (const auto& client : clients) EXPECT_EQ(client, *c.client);
        } else {
            EXPECT_FALSE(result);
            EXPECT_TRUE(clients.empty()) << clients.front();
        }
    }
}

}  // namespace
}  // namespace kzo::engine
