#include "testing/tinyproxy_server.hpp"

#include <fstream>
#include <sstream>

#include "platform/fs_helpers.hpp"
#include "testing/ports.hpp"

namespace kzo::testing {

namespace fs = std::filesystem;

namespace {

constexpr int kStartTries = 3;

// The characters tinyproxy's configuration reader takes in a BasicAuth word.
bool plain_word(const std::string& word) {
    if (word.empty()) return false;
    for (const char c : word) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
        if (!ok) return false;
    }
    return true;
}

// tinyproxy's quoted strings know no escapes, so a path with a quote cannot be written at all.
std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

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
    std::string failures;
    for (int attempt = 0; attempt < kStartTries; ++attempt) {
        TinyproxyServer server;
        if (server.dir_.path().string().find('"') != std::string::npos) {
            return std::unexpected("tinyproxy cannot name a folder with a quote: " + server.dir_.path().string());
        }
        server.port_ = free_loopback_port();
        if (server.port_ == 0) return std::unexpected(std::string("no free loopback port"));
        const fs::path config = server.dir_.path() / "tinyproxy.conf";
        {
            std::ofstream out(config, std::ios::binary);
            out << tinyproxy_config(server.dir_.path(), server.port_, options);
            if (!out.flush()) return std::unexpected("cannot write " + config.string());
        }
        ServerSpec spec;
        // -d: stays in the foreground, so the process we start is the server we stop.
        spec.argv = {kProgram, "-d", "-c", config.string()};
        spec.port = server.port_;
        auto process = ServerProcess::start(std::move(spec));
        if (process) {
            server.process_ = std::move(*process);
            return server;
        }
        const std::string said = process.error() + server.log();
        failures += said;
        // The port was taken between our check and tinyproxy's bind (another test's server): try another.
        if (said.find("Could not create listening sockets") == std::string::npos &&
            said.find("Address already in use") == std::string::npos) {
            break;
        }
    }
    return std::unexpected(failures);
}

std::string TinyproxyServer::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string TinyproxyServer::log() const { return platform::read_file(dir_.path() / "tinyproxy.log").value_or(""); }

}  // namespace kzo::testing
