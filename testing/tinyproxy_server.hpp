#pragma once
// Debian's tinyproxy as a test's own HTTP proxy: generated configuration, log and pid file in a private
// folder, listening on a free loopback port, optionally asking for a Basic login. It forwards plain http
// requests and tunnels https through CONNECT to any port.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "testing/installed.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::testing {

struct TinyproxyOptions {
    // With a user, every request must carry this login (BasicAuth). tinyproxy reads only letters, digits,
    // "-", "." and "_" in both.
    std::optional<std::string> user;
    std::string password;
};

class TinyproxyServer {
  public:
    static constexpr const char* kProgram = "/usr/bin/tinyproxy";
    static bool installed() { return program_installed(kProgram); }

    // Writes the configuration and starts tinyproxy; the text on failure carries its output and log.
    static std::expected<TinyproxyServer, std::string> start(const TinyproxyOptions& options = {});

    // The folder with tinyproxy.conf, tinyproxy.log and the pid file.
    const std::filesystem::path& folder() const { return dir_.path(); }
    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>", without the login.
    std::string address() const;
    // tinyproxy's own log: one "Request (file descriptor N): <request line>" per request it took.
    std::string log() const;
    ServerProcess& process() { return process_; }
    void stop() { process_.stop(); }

  private:
    TinyproxyServer() : dir_("tinyproxy") {}

    // Declared first so that it goes last: the server is stopped before its folder is removed.
    TempDir dir_;
    std::uint16_t port_ = 0;
    ServerProcess process_;
};

// Skips the running test when tinyproxy is not installed.
#define KZO_SKIP_WITHOUT_TINYPROXY() \
    KZO_SKIP_IF_MISSING(::kzo::testing::TinyproxyServer::kProgram, "tinyproxy")

// The configuration text start() writes (exposed so that its forms can be checked without a server).
std::string tinyproxy_config(const std::filesystem::path& folder, std::uint16_t port,
                             const TinyproxyOptions& options);

}  // namespace kzo::testing
