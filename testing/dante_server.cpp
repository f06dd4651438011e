#include "testing/dante_server.hpp"

#include <fstream>
#include <sstream>

#include "platform/files/fs_helpers.hpp"
#include "testing/ports.hpp"

namespace kzo::testing {

namespace fs = std::filesystem;

namespace {}  // namespace

std::string dante_config(const fs::path& folder, std::uint16_t port, const DanteOptions& options) {
    std::ostringstream c;
    // dante's reader wants each rule item on its own line.
    c << "# Generated for one test run; everything danted writes stays in this folder.\n"
      << "logoutput: " << (folder / "danted.log").string() << "\n"
      << "internal: 127.0.0.1 port = " << port << "\n"
      << "external: 127.0.0.1\n"
      << "clientmethod: none\n"
      << "socksmethod: " << (options.username_login ? "username" : "none") << "\n"
      << "client pass {\n"
      << "    from: 127.0.0.0/8 to: 0.0.0.0/0\n"
      << "    log: connect disconnect error\n"
      << "}\n"
      << "socks pass {\n"
      << "    from: 127.0.0.0/8 to: 127.0.0.0/8\n"
      << "    command: connect\n"
      << "    log: connect disconnect error\n"
      << "}\n";
    return c.str();
}

std::expected<DanteServer, std::string> DanteServer::start(const DanteOptions& options) {
    if (!installed()) return std::unexpected(std::string("dante-server is not installed (") + kProgram + ")");
    DanteServer server;
    // The configuration has no quoting: a folder with white space would be read as two words.
    if (server.dir_.path().string().find_first_of(" \t\n\"") != std::string::npos) {
        return std::unexpected("danted cannot name this folder: " + server.dir_.path().string());
    }
    const fs::path folder = server.dir_.path();
    auto prepare = [&](std::uint16_t port) -> std::expected<ServerSpec, std::string> {
        const fs::path config = folder / "danted.conf";
        std::ofstream out(config, std::ios::binary);
        out << dante_config(folder, port, options);
        if (!out.flush()) return std::unexpected("cannot write " + config.string());
        ServerSpec spec;
        // One server process (-N 1) in the foreground, its pid file in our folder instead of /run.
        spec.argv = {kProgram, "-f", config.string(), "-p", (folder / "danted.pid").string(), "-N", "1"};
        return spec;
    };
    auto started = start_on_free_port(prepare, [&] { return server.log(); }, {"Address already in use"});
    if (!started) return std::unexpected(std::move(started.error()));
    server.port_ = started->port;
    server.process_ = std::move(started->process);
    return server;
}

std::string DanteServer::address(std::string_view scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_);
}

std::string DanteServer::log() const {
    return platform::read_file(dir_.path() / "danted.log").value_or("");
}

}  // namespace kzo::testing
