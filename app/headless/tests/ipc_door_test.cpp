// The program's IPC door against bad clients: silent and slow connections, far more than its places and its
// waiting room, opened again as they are closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "ipc/server.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"
#include "testing/held_connections.hpp"

namespace kzo::headless {
namespace {

using namespace std::chrono_literals;

class IpcDoor : public testing::ServerFixture {
  protected:
    IpcDoor() : ServerFixture("ipc-door") {}
};

TEST_F(IpcDoor, IdleAndSlowConnectionsLeaveTheUsersQueriesAnsweredAndTheDescriptorsFew) {
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid()));
    auto bytes = platform::read_file(data / "ipc.json");
    ASSERT_TRUE(bytes);
    auto endpoint = ipc::deserialize_endpoint(*bytes);
    ASSERT_TRUE(endpoint);
    const std::size_t before = testing::open_descriptors(server->pid());
    testing::HeldConnections bad({.port = endpoint->port,
                                  .idle = 4 * ipc::kMaxWaiting,
                                  .slow = 4 * ipc::kMaxWaiting,
                                  .slow_start = "{\"token\":\"",
                                  .slow_rest = "a",
                                  .step = 20ms});
    // The queries are asked while the bad peers fill the waiting room (their thread opens them).
    ASSERT_TRUE(
        testing::eventually([&] { return bad.open() >= ipc::kMaxWaiting || bad.closed_by_server() > 0; },
                            std::chrono::seconds(20)))
        << bad.open() << " of ours open";
    std::size_t most = 0;
    for (int i = 0; i < 40; ++i) {
        ipc::IpcRequest ask;
        ask.query = "list";
        auto answer = ipc::send_cli_request(ask, data / "ipc.json");
        ASSERT_TRUE(answer) << answer.error() << " (query " << i << ")";
        EXPECT_TRUE(answer->starts_with("{")) << *answer;
        most = std::max(most, testing::open_descriptors(server->pid()));
    }
    // The server closes the peers beyond its room; on a loaded machine that may come after the queries.
    EXPECT_TRUE(testing::eventually([&] { return bad.closed_by_server() > 0; }, std::chrono::seconds(20)));
    // The waiting room and the places, never a descriptor for each connection a peer opens.
    EXPECT_LE(most, before + ipc::kMaxWaiting + ipc::kMaxConnections + 8);
}

}  // namespace
}  // namespace kzo::headless
