/*
 * Runs a real nginx on the loopback for one test, with its configuration, logs and temporary files
 * in a folder of its own. start() makes the folders, then hands start_on_free_port a callback that
 * writes the configuration for a given port and returns the command line. nginx_config only builds
 * text, so it can be called without a server. The log readers open their files afresh on each
 * call.
 */
#include "testing/nginx_server.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "testing/ports.hpp"

namespace kzo::testing {

namespace fs = std::filesystem;

namespace {

// nginx takes a quoted string with backslash escapes.
std::string quoted(const fs::path& path) {
    // Quoting keeps a space or semicolon in a path from ending the argument. Only the quote and
    // the backslash need an escape inside it: a"b becomes "a\"b".
    std::string out = "\"";
    for (char c : path.string()) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// A file that can't be opened reads as an empty string, so a log can be asked for before nginx has
// made it.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

// `extra_http` lands in the http block ahead of the server, `extra_locations` inside the server
// block. Both go in as they are, without escaping, so they must be complete nginx directives.
std::string nginx_config(const fs::path& folder, const fs::path& root, std::uint16_t port,
                         const NginxOptions& options, bool as_root) {
    std::ostringstream c;
    c << "# Generated for one test run; everything nginx writes stays in this folder.\n"
      << "daemon off;\n"
      << "master_process " << (options.master_process ? "on" : "off") << ";\n"
      << "worker_processes 1;\n";
    // As root, the workers would switch to an unprivileged user that cannot enter the test's 0700 folders.
    // Keeping them root keeps those folders private; making them world-readable instead would expose the
    // test's files to every local user and need every folder above them opened as well.
    if (as_root) c << "user root;\n";
    c << "error_log " << quoted(folder / "error.log") << " notice;\n"
      << "pid " << quoted(folder / "nginx.pid") << ";\n"
      << "lock_file " << quoted(folder / "nginx.lock") << ";\n"
      << "events { worker_connections 256; }\n"
      << "http {\n"
      << "    access_log " << quoted(folder / "access.log") << ";\n"
      << "    client_body_temp_path " << quoted(folder / "temp" / "client_body") << ";\n"
      << "    proxy_temp_path " << quoted(folder / "temp" / "proxy") << ";\n"
      << "    fastcgi_temp_path " << quoted(folder / "temp" / "fastcgi") << ";\n"
      << "    uwsgi_temp_path " << quoted(folder / "temp" / "uwsgi") << ";\n"
      << "    scgi_temp_path " << quoted(folder / "temp" / "scgi") << ";\n"
      << "    types { text/html html; text/plain txt; application/json json; application/zip zip; }\n"
      << "    default_type application/octet-stream;\n";
    // nginx wants the zone declared at the http level, while the limit_conn that uses it stands in
    // the server block below. Both depend on the same option, because a limit_conn naming an
    // undeclared zone would keep nginx from starting.
    if (options.connections_per_address)
        c << "    limit_conn_zone $binary_remote_addr zone=per_address:1m;\n";
    if (!options.extra_http.empty()) c << options.extra_http << "\n";
    c << "    server {\n"
      << "        listen 127.0.0.1:" << port << ";\n";
    // The IPv6 listener shares the port number, so that port has to be free on ::1 as well.
    if (options.listen_ipv6) c << "        listen [::1]:" << port << ";\n";
    c << "        server_name localhost;\n"
      << "        root " << quoted(root) << ";\n";
    // nginx applies limit_rate to each request and not to the client as a whole: at 100k, two
    // parallel downloads may get 200k together.
    if (options.rate_limit) c << "        limit_rate " << *options.rate_limit << ";\n";
    if (options.connections_per_address)
        c << "        limit_conn per_address " << *options.connections_per_address << ";\n";
    c << "        location / { }\n";
    if (!options.extra_locations.empty()) c << options.extra_locations << "\n";
    c << "    }\n"
      << "}\n";
    return c.str();
}

std::expected<NginxServer, std::string> NginxServer::start(const NginxOptions& options) {
    if (!installed()) return std::unexpected(std::string("nginx is not installed (") + kProgram + ")");
    NginxServer server;
    server.root_ = server.dir_.path() / "root";
    std::error_code ec;
    fs::create_directories(server.root_, ec);
    // nginx makes the last folder of each temp path itself but not the parent, so "temp" has to
    // exist before it starts.
    if (!ec) fs::create_directories(server.dir_.path() / "temp", ec);
    if (ec) return std::unexpected("cannot prepare the nginx folder: " + ec.message());
    // The port is part of the configuration, so each call overwrites the file and `port_` holds
    // the port of the latest call, which the URLs then use.
    auto prepare = [&](std::uint16_t port) -> std::expected<ServerSpec, std::string> {
        server.port_ = port;
        fs::path config = server.dir_.path() / "nginx.conf";
        std::ofstream out(config, std::ios::binary | std::ios::trunc);
        out << nginx_config(server.dir_.path(), server.root_, port, options, ::geteuid() == 0);
        // Flushing here brings a failed write, such as on a full disk, out as an error; the
        // stream's destructor would drop it silently.
        if (!out.flush()) return std::unexpected("cannot write " + config.string());
        ServerSpec spec;
        // -e: messages before the configuration is read go to our captured output, not /var/log.
        spec.argv = {kProgram, "-p",    server.dir_.path().string() + "/", "-c", config.string(),
                     "-e",     "stderr"};
        return spec;
    };
    // The port may be taken between our check and nginx's bind (a program outside the tests): try another.
    auto started =
        start_on_free_port(prepare, [&] { return server.error_log(); }, {"Address already in use"});
    if (!started) return std::unexpected(std::move(started.error()));
    server.process_ = std::move(started->process);
    return server;
}

std::string NginxServer::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string NginxServer::url(std::string_view path) const {
    return base_url() + std::string(path);
}

std::string NginxServer::error_log() const {
    return read_text(dir_.path() / "error.log");
}

std::string NginxServer::access_log() const {
    return read_text(dir_.path() / "access.log");
}

}  // namespace kzo::testing
