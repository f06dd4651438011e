// The family switch: a server that refuses one address family of a host is asked over the other, and the
// download keeps to that family for all its connections.

#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>

#include <sstream>

#include "engine/task/tests/download_support.hpp"
#include "testing/nginx_server.hpp"
#include "testing/read_until.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

using namespace download_names;

// The client addresses of the access log's lines whose status is `status`.
std::vector<std::string> clients_with_status(const std::string& log, const std::string& status) {
    std::vector<std::string> out;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        // The first quote followed by a space closes the request text, and the status comes right
        // after it. The comparison covers only as many characters as `status` has, so "403"
        // matches one code while "20" matches both 200 and 206. Lines without such a quote are
        // skipped.
        const auto quote = line.find("\" ");
        if (quote == std::string::npos || line.compare(quote + 2, status.size(), status) != 0) continue;
        // The client address is the text before the line's first space.
        out.push_back(line.substr(0, line.find(' ')));
    }
    return out;
}

TEST(FamilySwitch, ARefusalOverOneFamilyIsAskedOverTheOther) {
    KZO_SKIP_WITHOUT_NGINX();
    if (!loopback_v6_usable()) GTEST_SKIP() << "::1 is not available on this computer";
    struct Case {
        const char* host;
        const char* refused;  // the nginx condition that answers 403
        std::vector<const char*> addresses;
        bool downloads;
        std::size_t refusals;  // 403 answers the server gave
    };
    // In "dual.test" only ::1 refuses, so one 403 comes before the switch. In "both.test" the
    // pattern "." matches any address, so the second family refuses too and there are two.
    // "single.test" has no IPv4 address to turn to, so its one refusal is final.
    const Case cases[] = {
        {"dual.test", "$server_addr = \"::1\"", {"::1", "127.0.0.1"}, true, 1},
        {"both.test", "$server_addr ~ \".\"", {"::1", "127.0.0.1"}, false, 2},
        {"single.test", "$server_addr = \"::1\"", {"::1"}, false, 1},
    };
    platform::Runtime runtime{"family-test", 2};
    TempDir dir{"family"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // Each case starts its own nginx, so the access log counted below holds no refusals from
        // an earlier case.
        auto nginx = nginx_refusing(c.refused);
        ASSERT_TRUE(nginx) << nginx.error();
        const std::string data = random_bytes(3 * 1024 * 1024 + 5, 31);
        write_file(nginx->root() / "file.bin", data);

        auto options = quick_options();
        options.connections = 4;
        net::IpList addresses;
        for (const char* a : c.addresses) addresses.push_back(asio::ip::make_address(a));
        // The host name is tied to its addresses here, so the test does not depend on a name
        // server knowing it.
        options.connection.fixed_addresses = {{c.host, addresses}};
        const fs::path dest = dir.path() / (std::string(c.host) + ".bin");
        const std::string address =
            "http://" + std::string(c.host) + ":" + std::to_string(nginx->port()) + "/file.bin";
        auto handle = spawn_download(runtime, target_for(address, dest), options);
        auto result = wait_for(runtime, handle);
        const auto lines = log_texts(handle);
        const std::string switched = std::string(c.host) + " refused over IPv6, downloading over IPv4";
        // The server may write its log line after the client already has the answer, so the log is
        // read until enough refusals show. The exact count is checked afterwards, because this
        // condition also accepts more than expected.
        const std::string log = testing::read_until(
            [&] { return nginx->access_log(); },
            [&](const std::string& text) { return clients_with_status(text, "403").size() >= c.refusals; });
        EXPECT_EQ(clients_with_status(log, "403").size(), c.refusals) << log;
        if (c.downloads) {
            ASSERT_TRUE(result) << result.error();
            EXPECT_TRUE(read_file(dest) == data);
            EXPECT_TRUE(has_line(lines, switched));
            // Every connection after the switch kept to IPv4, the ranged ones included.
            const auto served = clients_with_status(log, "206");
            EXPECT_FALSE(served.empty()) << log;
            // The prefix "20" takes in the plain 200 answers as well as the 206 ones, so a
            // whole-file answer over IPv6 would also be caught.
            for (const auto& client : clients_with_status(log, "20")) EXPECT_EQ(client, "127.0.0.1") << log;
        } else {
            ASSERT_FALSE(result);
            // The pointer is null when the failure is of another kind, so it is asserted before
            // the code is read through it.
            const auto* status = result.error().get<net::fail::Status>();
            ASSERT_TRUE(status) << result.error();
            EXPECT_EQ(status->code, 403);
            EXPECT_FALSE(has_line(lines, switched));
        }
    }
}

}  // namespace
}  // namespace kzo::engine
