#include "testing/tinyproxy_server.hpp"

#include <fstream>
#include <sstream>

#include "platform/files/fs_helpers.hpp"
#include "testing/ports.hpp"

namespace kzo::testing {

namespace fs = std::filesystem;

namespace {

// The characters tinyproxy's configuration reader takes in a BasicAuth word.
bool plain_word(const std::string& word) {
    if (word.empty()) return false;
    for (const char c : word) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// tinyproxy's quoted strings know no escapes, so a path with a quote cannot be written at all.
std::string quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

}  // namespace

std::string tinyproxy_config(const fs::path& folder, std::uint16_t port, const TinyproxyOptions& options) {
    std::ostringstream c;
    c << "# Generated for one test run; everything tinyproxy writes stays in this folder.\n"
      << "Port " << port << "\n"
      << "Listen 127.0.0.1\n"
      << "Allow 127.0.0.1\n"
      << "Timeout 60\n"
      << "MaxClients 64\n"
      // Info also logs every request line, which is what the tests read.
      << "LogLevel Info\n"
      << "LogFile " << quoted(folder / "tinyproxy.log") << "\n"
      << "PidFile " << quoted(folder / "tinyproxy.pid") << "\n";
    // No ConnectPort line: CONNECT is allowed to every port, as the test servers use random ones.
    if (options.user) c << "BasicAuth " << *options.user << " " << options.password << "\n";
    return c.str();
}

std::expected<TinyproxyServer, std::string> TinyproxyServer::start(const TinyproxyOptions& options) {
    if (!installed()) return std::unexpected(std::string("tinyproxy is not installed (") + kProgram + ")");
    if (options.user && (!plain_word(*options.user) || !plain_word(options.password))) {
        return std::unexpected(std::string("tinyproxy cannot read this login: use letters, digits, - . _"));
    }
    TinyproxyServer server;
    if (server.dir_.path().string().find('"') != std::string::npos) {
        return std::unexpected("tinyproxy cannot name a folder with a quote: " + server.dir_.path().string());
    }
    const fs::path folder = server.dir_.path();
    auto prepare = [&](std::uint16_t port) -> std::expected<ServerSpec, std::string> {
        const fs::path config = folder / "tinyproxy.conf";
        std::ofstream out(config, std::ios::binary);
        out << tinyproxy_config(folder, port, options);
        if (!out.flush()) return std::unexpected("cannot write " + config.string());
        ServerSpec spec;
        // -d: stays in the foreground, so the process we start is the server we stop.
        spec.argv = {kProgram, "-d", "-c", config.string()};
        return spec;
    };
    auto started = start_on_free_port(prepare, [&] { return server.log(); },
                                      {"Could not create listening sockets", "Address already in use"});
    if (!started) return std::unexpected(std::move(started.error()));
    server.port_ = started->port;
    server.process_ = std::move(started->process);
    return server;
}

std::string TinyproxyServer::address() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::string TinyproxyServer::log() const {
    return platform::read_file(dir_.path() / "tinyproxy.log").value_or("");
}

}  // namespace kzo::testing
