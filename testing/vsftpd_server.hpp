#pragma once
// vsftpd as a test's own FTP server: anonymous downloads from a private folder, passive and active data,
// optionally FTPES or implicit TLS with session reuse required on data connections, and a per-address
// connection limit. It runs in the foreground as the test's own user, on a free loopback port.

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

enum class FtpTls { None, Explicit, Implicit };

struct VsftpdOptions {
    FtpTls tls = FtpTls::None;
    const DnsTestCertificate* certificate = nullptr;  // needed with TLS
    std::uint32_t max_per_ip = 0;                     // 0: no limit
};

class VsftpdServer {
  public:
    // Ports reserved for its passive data listeners.
    static constexpr unsigned kPassivePorts = 64;

    // Debian's vsftpd conflicts with pure-ftpd, so it may also sit unpacked in a folder of its own.
    static std::optional<std::filesystem::path> program();

    static std::expected<VsftpdServer, std::string> start(const VsftpdOptions& options = {});

    // The folder anonymous users see as "/".
    std::filesystem::path root() const { return dir_.path() / "root"; }
    std::uint16_t port() const { return port_; }
    // Where its passive listeners open; none when no run of ports could be held (then anywhere).
    std::optional<PortRange> passive_ports() const { return passive_; }
    // "<scheme>://127.0.0.1:<port><path>"
    std::string url(std::string_view path, std::string_view scheme = "ftp") const;
    std::string log() const;
    void stop() { process_.stop(); }

  private:
    VsftpdServer() : dir_("vsftpd") {}

    TempDir dir_;
    std::uint16_t port_ = 0;
    std::optional<PortRange> passive_;
    ServerProcess process_;
};

// vsftpd also needs root: it shuts each anonymous session into the served folder.
#define KZO_SKIP_WITHOUT_VSFTPD()                                               \
    if (!::kzo::testing::VsftpdServer::program()) {                             \
        KZO_SKIP_MISSING() << "vsftpd is not installed (/usr/sbin/vsftpd)";     \
    } else if (::geteuid() != 0) {                                              \
        GTEST_SKIP() << "vsftpd needs root to shut sessions into their folder"; \
    } else                                                                      \
        (void)0

}  // namespace kzo::testing
