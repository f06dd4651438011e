#pragma once
// Debian's dante (danted) as a test's own SOCKS 5 proxy: generated configuration, log and pid file in a
// private folder, listening on a free loopback port and connecting out from the loopback address only.
//
// Without a login it takes every client on this computer. With `username_login` it asks for SOCKS 5's
// user name and password and checks them against the system's accounts, so a test can only see logins
// refused there: it makes no system account of its own.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "testing/installed.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::testing {

struct DanteOptions {
    bool username_login = false;
};

class DanteServer {
  public:
    static constexpr const char* kProgram = "/usr/sbin/danted";
    static bool installed() { return program_installed(kProgram); }

    // Writes the configuration and starts danted; the text on failure carries its output and log.
    static std::expected<DanteServer, std::string> start(const DanteOptions& options = {});

    // The folder with danted.conf, danted.log and the pid file.
    const std::filesystem::path& folder() const { return dir_.path(); }
    std::uint16_t port() const { return port_; }
    // "<scheme>://127.0.0.1:<port>"; socks5h hands names to the proxy to resolve.
    std::string address(std::string_view scheme = "socks5h") const;
    // danted's log: a "tcp/connect [: <client> <proxy> -> <from> <target>" line for each connection it
    // opened, addresses written as "a.b.c.d.port".
    std::string log() const;
    ServerProcess& process() { return process_; }
    void stop() { process_.stop(); }

  private:
    DanteServer() : dir_("dante") {}

    // Declared first so that it goes last: the server is stopped before its folder is removed.
    TempDir dir_;
    std::uint16_t port_ = 0;
    ServerProcess process_;
};

// Skips the running test when dante's server is not installed.
#define KZO_SKIP_WITHOUT_DANTE() KZO_SKIP_IF_MISSING(::kzo::testing::DanteServer::kProgram, "dante-server")

// The configuration text start() writes (exposed so that its forms can be checked without a server).
std::string dante_config(const std::filesystem::path& folder, std::uint16_t port,
                         const DanteOptions& options);

}  // namespace kzo::testing
