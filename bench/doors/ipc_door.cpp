/*
 * Starts the real program headless on a data folder under the scratch path and turns its IPC
 * listener into a Door. The server picks its port itself, so the port is read from the endpoint
 * file, and only after a first query has been answered.
 */
#include "bench/doors/doors.hpp"

#include <cstdio>

#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"
#include "testing/server_process.hpp"

namespace kzo::bench {

std::optional<Door> ipc_door(const std::filesystem::path& scratch) {
    const auto data = scratch / "ipc" / "data";
    testing::ServerSpec spec;
    spec.argv = {testing::kProgram, "--headless", "--data", data.string()};
    spec.env = testing::environment_in(scratch / "ipc");
    auto server = testing::ServerProcess::start(std::move(spec));
    if (!server) {
        std::fprintf(stderr, "ipc: the headless server did not start: %s\n", server.error().c_str());
        return std::nullopt;
    }
    const auto endpoint_file = data / "ipc.json";
    auto ask = [endpoint_file] {
        ipc::IpcRequest list;
        list.query = "list";
        auto answer = ipc::send_cli_request(list, endpoint_file);
        return answer && answer->starts_with("{");
    };
    // A started process may not listen yet, so the same query the benchmark times is repeated
    // until it succeeds, for up to 60 s.
    if (!testing::eventually(ask, std::chrono::seconds(60))) {
        std::fprintf(stderr, "ipc: the headless server does not answer\n");
        return std::nullopt;
    }
    auto endpoint = ipc::deserialize_endpoint(platform::read_file(endpoint_file).value_or(""));
    if (!endpoint) return std::nullopt;
    Door door{"IPC",         endpoint->port,
              ask,           {.slow_start = "{\"token\":\"", .step = std::chrono::milliseconds(20)},
              server->pid(), nullptr};
    // The pid was read above because this move empties the local server object.
    door.keep = std::make_shared<testing::ServerProcess>(std::move(*server));
    return door;
}

}  // namespace kzo::bench
