#pragma once
// pure-ftpd as a test's own FTP server with one virtual user (pure-pw's own password database in a
// private folder, no system account) and optional TLS. It runs in the foreground on a free loopback port.

#include <unistd.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "testing/dns_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/ports.hpp"
#include "testing/server_process.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::testing {

struct PureFtpdOptions {
    std::string user = "kzo";
    std::string password = "s3cret pass";
    const DnsTestCertificate* certificate = nullptr;  // with it TLS is offered (AUTH TLS)
};

class PureFtpdServer {
  public:
    // Ports reserved for its passive data listeners; it serves at most half as many clients at once.
    static constexpr unsigned kPassivePorts = 64;

    static constexpr const char* kProgram = "/usr/sbin/pure-ftpd";
    static constexpr const char* kPasswords = "/usr/bin/pure-pw";
    static constexpr const char* kOpenssl = "/usr/bin/openssl";

    static std::expected<PureFtpdServer, std::string> start(const PureFtpdOptions& options = {});

    // The user's home, shown to them as "/".
    std::filesystem::path home() const { return dir_.path() / "home"; }
    std::uint16_t port() const { return port_; }
    // Where its passive listeners open; none when no run of ports could be held (then anywhere).
    std::optional<PortRange> passive_ports() const { return passive_; }
    // "<scheme>://127.0.0.1:<port><path>", without a login.
    std::string url(std::string_view path, std::string_view scheme = "ftp") const;
    void stop() { process_.stop(); }

  private:
    PureFtpdServer() : dir_("pure-ftpd") {}

    TempDir dir_;
    std::uint16_t port_ = 0;
    std::optional<PortRange> passive_;
    ServerProcess process_;
};

// pure-ftpd also needs root: it serves the virtual user's files as an unprivileged account.
#define KZO_SKIP_WITHOUT_PURE_FTPD()                                                    \
    if (!::kzo::testing::program_installed(::kzo::testing::PureFtpdServer::kProgram)) { \
        KZO_SKIP_MISSING() << "pure-ftpd is not installed (/usr/sbin/pure-ftpd)";       \
    } else if (::geteuid() != 0) {                                                      \
        GTEST_SKIP() << "pure-ftpd needs root to serve a virtual user";                 \
    } else                                                                              \
        (void)0

}  // namespace kzo::testing
