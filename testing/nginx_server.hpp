#pragma once
// Debian's nginx as a test's own web server: generated configuration, logs, pid and temporary files all in a
// private folder, listening on a free loopback port, serving a document root the test fills.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "testing/installed.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::testing {

struct NginxOptions {
    // Bytes per second for each connection (limit_rate).
    std::optional<std::size_t> rate_limit;
    // Connections served at once per client address (limit_conn); more are answered 503.
    std::optional<int> connections_per_address;
    // Text placed inside the server block after "location / {}", e.g. further location blocks.
    std::string extra_locations;
    // Text placed in the http block, e.g. zones the extra locations use.
    std::string extra_http;
    // A master with one worker, as nginx runs in production; off runs a single process.
    bool master_process = true;
    // Listens on [::1] at the same port as well.
    bool listen_ipv6 = false;
};

class NginxServer {
  public:
    static constexpr const char* kProgram = "/usr/sbin/nginx";
    static bool installed() { return program_installed(kProgram); }

    // Writes the configuration and starts nginx; the text on failure carries nginx's output and error log.
    static std::expected<NginxServer, std::string> start(const NginxOptions& options = {});

    // The document root: files put here are served at base_url() + "/" + their relative path.
    const std::filesystem::path& root() const { return root_; }
    // The folder with nginx.conf, error.log, access.log and the temporary folders.
    const std::filesystem::path& folder() const { return dir_.path(); }
    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string base_url() const;
    // base_url() + path; `path` begins with "/".
    std::string url(std::string_view path) const;

    std::string error_log() const;
    std::string access_log() const;
    ServerProcess& process() { return process_; }
    void stop() { process_.stop(); }

  private:
    NginxServer() : dir_("nginx") {}

    // Declared first so that it goes last: the server is stopped before its folder is removed.
    TempDir dir_;
    std::filesystem::path root_;
    std::uint16_t port_ = 0;
    ServerProcess process_;
};

// Skips the running test when nginx is not installed.
#define KZO_SKIP_WITHOUT_NGINX() KZO_SKIP_IF_MISSING(::kzo::testing::NginxServer::kProgram, "nginx")

// The configuration text start() writes (exposed so that its forms can be checked without a server).
std::string nginx_config(const std::filesystem::path& folder, const std::filesystem::path& root,
                         std::uint16_t port, const NginxOptions& options, bool as_root);

}  // namespace kzo::testing
