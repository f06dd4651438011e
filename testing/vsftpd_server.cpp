/*
 * Finds a vsftpd binary, lays out a private folder holding the served root, an empty chroot
 * folder, the configuration and the log, and starts the server on a free loopback port. The
 * folders and the passive range are settled once; the configuration is written by a callback that
 * takes the port, so another attempt gets a fresh file with its own port. The server's log
 * supplies the text in which a bind failure is recognised.
 */
#include "testing/vsftpd_server.hpp"

#include <fstream>
#include <sstream>

#include "platform/files/fs_helpers.hpp"
#include "testing/installed.hpp"

namespace kzo::testing {

namespace fs = std::filesystem;

std::optional<fs::path> VsftpdServer::program() {
    // The first one installed wins, so a system-wide vsftpd is preferred to the unpacked one.
    for (const char* candidate : {"/usr/sbin/vsftpd", "/opt/kzo-test-servers/vsftpd/usr/sbin/vsftpd"}) {
        if (program_installed(candidate)) return fs::path(candidate);
    }
    return std::nullopt;
}

std::expected<VsftpdServer, std::string> VsftpdServer::start(const VsftpdOptions& options) {
    const auto binary = program();
    if (!binary) return std::unexpected(std::string("vsftpd is not installed"));
    // Checked up front because the callback below dereferences the certificate whenever TLS is on.
    if (options.tls != FtpTls::None && !options.certificate)
        return std::unexpected(std::string("TLS needs a certificate"));
    VsftpdServer server;
    const fs::path folder = server.dir_.path();
    std::error_code ec;
    fs::create_directories(server.root(), ec);
    fs::create_directories(folder / "empty", ec);
    // The unprivileged sessions must reach the root folder through ours.
    const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    // Mode 0755: others may enter and read, but only the owner writes. vsftpd refuses to shut a
    // session into a root folder that the session's user can write to.
    fs::permissions(folder, readable, ec);
    fs::permissions(server.root(), readable, ec);
    fs::permissions(folder / "empty", readable, ec);
    // Left to itself vsftpd opens passive listeners anywhere, on ports handed to other tests' servers.
    server.passive_ = free_loopback_ports(kPassivePorts);
    const auto& passive = server.passive_;
    auto prepare = [&](std::uint16_t port) -> std::expected<ServerSpec, std::string> {
        std::ostringstream c;
        // Anonymous sessions run as Debian's "daemon" account (vsftpd enters its home, which exists, unlike
        // nobody's), shut into the root folder, so "/" is that folder.
        c << "listen=YES\nlisten_ipv6=NO\nbackground=NO\nlisten_address=127.0.0.1\n"
          << "listen_port=" << port << "\n"
          << "ftp_username=daemon\nnopriv_user=nobody\n"
          << "anonymous_enable=YES\nno_anon_password=YES\nlocal_enable=NO\nwrite_enable=NO\n"
          << "anon_root=" << server.root().string() << "\n"
          << "secure_chroot_dir=" << (folder / "empty").string() << "\n"
          << "seccomp_sandbox=NO\npasv_enable=YES\nport_enable=YES\nconnect_from_port_20=NO\n"
          << "xferlog_enable=YES\nvsftpd_log_file=" << (folder / "vsftpd.log").string() << "\n"
          << "dual_log_enable=YES\nlog_ftp_protocol=YES\n";
        if (passive) c << "pasv_min_port=" << passive->first << "\npasv_max_port=" << passive->last << "\n";
        if (options.max_per_ip > 0) c << "max_per_ip=" << options.max_per_ip << "\n";
        if (options.tls != FtpTls::None) {
            c << "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
              << "require_ssl_reuse=YES\nssl_ciphers=HIGH\n"
              << "rsa_cert_file=" << options.certificate->certificate.string() << "\n"
              << "rsa_private_key_file=" << options.certificate->key.string() << "\n";
            // Implicit TLS starts the handshake as soon as a client connects; without this line
            // the client first asks for it with AUTH TLS on the same port.
            if (options.tls == FtpTls::Implicit) c << "implicit_ssl=YES\n";
        }
        const fs::path config = folder / "vsftpd.conf";
        std::ofstream out(config, std::ios::binary);
        out << c.str();
        // Flushed before the result is judged, since a write error may show only then, and vsftpd
        // must find the whole file when it starts. A failed open is caught here too.
        if (!out.flush()) return std::unexpected("cannot write " + config.string());
        ServerSpec spec;
        spec.argv = {binary->string(), config.string()};
        // Its "could not bind" goes there: without it a lost port is a silent exit, never tried again.
        spec.input_to_log = true;
        return spec;
    };
    auto started = start_on_free_port(prepare, [&] { return server.log(); },
                                      {"Address already in use", "could not bind"});
    if (!started) return std::unexpected(std::move(started.error()));
    server.port_ = started->port;
    server.process_ = std::move(started->process);
    return server;
}

std::string VsftpdServer::url(std::string_view path, std::string_view scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Empty while the log can't be read, for instance before vsftpd has created it, so it may be
// called during startup.
std::string VsftpdServer::log() const {
    return platform::read_file(dir_.path() / "vsftpd.log").value_or("");
}

}  // namespace kzo::testing
