/*
 * Starts the real program headless with its remote control on a loopback port and turns that HTTPS
 * door into a Door. The order is fixed: choose the port, start the server with it, wait until a
 * whole TLS request succeeds, then give the process to the door, which keeps it.
 */
#include <cstdio>

#include "bench/doors/doors.hpp"
#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"
#include "testing/ports.hpp"
#include "testing/server_process.hpp"

namespace kzo::bench {

using namespace std::chrono_literals;

std::optional<Door> remote_door(const std::filesystem::path& scratch) {
    const auto home = scratch / "remote";
    // Chosen before the start because both the program's arguments and the start's own settings
    // need it.
    const std::uint16_t port = testing::free_loopback_port();
    testing::ServerSpec spec;
    spec.argv = {testing::kProgram, "--headless",
                 "--data",          (home / "data").string(),
                 "--listen",        "127.0.0.1",
                 "--port",          std::to_string(port),
                 "--downloads",     (home / "incoming").string()};
    spec.env = testing::environment_in(home);
    spec.port = port;
    spec.start_limit = 60s;
    auto server = testing::ServerProcess::start(std::move(spec));
    if (!server) {
        std::fprintf(stderr, "remote: the headless server did not start: %s\n", server.error().c_str());
        return std::nullopt;
    }
    // A new TLS connection for each request, as a phone's page makes after a pause.
    auto ask = [port] {
        // The result is a time, so zero or more means an answer came and a negative one counts as
        // a failed request.
        return testing::timed_https_request(
                   port, "GET /api/texts HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", 5s) >= 0;
    };
    if (!testing::eventually(ask, 60s)) {
        std::fprintf(stderr, "remote: the headless server does not answer over TLS\n");
        return std::nullopt;
    }
    // Slow TLS clients: heads a byte a second after the handshake, and handshakes a byte a second.
    Door door{
        "phone remote",
        port,
        ask,
        {.slow_start = "GET /api/texts HTTP/1.1\r\nHost: localhost\r\nX-Slow: ", .step = 1000ms, .tls = true},
        server->pid(),
        nullptr};
    // Moved last, since the pid above still had to be read from the local object.
    door.keep = std::make_shared<testing::ServerProcess>(std::move(*server));
    return door;
}

}  // namespace kzo::bench
