/*
 * Runs pure-ftpd out of a private temporary folder that holds its user database, the user's home,
 * its pid file and, with TLS, its certificate. start() fills the folder first, because the command
 * line names those files, then has start_on_free_port launch the command and takes over the
 * resulting port and process. A step that fails returns a message instead of a server.
 */
#include "testing/pure_ftpd_server.hpp"

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"

namespace kzo::testing {

namespace fs = std::filesystem;

namespace {

// The unprivileged account the virtual user's files are served as.
constexpr const char* kNobody = "65534";

// The user's entry in the server's user database. Its password is stored as a SHA-512 crypt hash: pure-pw's
// own, argon2id at its highest cost, took seconds of a core at every login and kept the FTP tests long and
// the cores busy.
std::expected<void, std::string> add_user(const fs::path& folder, const fs::path& home,
                                          const PureFtpdOptions& options) {
    // Runs one helper program for at most ten seconds and returns its standard output. The error
    // text joins both output streams, or carries the launch error when there was no result at all.
    auto run = [](const char* program, std::vector<std::string> args,
                  std::optional<std::string> input) -> std::expected<std::string, std::string> {
        platform::ProcessSpec spec;
        spec.program = program;
        spec.args = std::move(args);
        spec.stdin_data = std::move(input);
        spec.time_limit = std::chrono::seconds(10);
        auto done = platform::run_process(spec);
        if (!done || !done->succeeded())
            return std::unexpected(std::string(program) + ": " +
                                   (done ? done->err + done->out : done.error().text));
        return done->out;
    };
    // The password goes in on standard input, so it never appears among the arguments in the
    // process list.
    auto hashed = run(PureFtpdServer::kOpenssl, {"passwd", "-6", "-stdin"}, options.password + "\n");
    if (!hashed) return std::unexpected("cannot hash the user's password: " + hashed.error());
    // The line end after the hash has to go, since it would split the user's entry in two.
    const std::string hash = hashed->substr(0, hashed->find('\n'));
    {
        // The inner block closes the file before pure-pw reads it, and the flush makes a failed
        // write show up here.
        std::ofstream passwd(folder / "passwd", std::ios::binary);
        // The "/./" after the home makes pure-ftpd lock the user into that folder, which is why it
        // appears as "/". The remaining colons leave the optional limits empty.
        passwd << options.user << ':' << hash << ':' << kNobody << ':' << kNobody << "::" << home.string()
               << "/./::::::::::::\n";
        if (!passwd.flush()) return std::unexpected(std::string("cannot write the user's entry"));
    }
    // The server looks users up in the compiled database, so the text entry has no effect until
    // mkdb has run.
    auto made =
        run(PureFtpdServer::kPasswords,
            {"mkdb", (folder / "pure.pdb").string(), "-f", (folder / "passwd").string()}, std::nullopt);
    if (!made) return std::unexpected("pure-pw could not add the user: " + made.error());
    return {};
}

}  // namespace

std::expected<PureFtpdServer, std::string> PureFtpdServer::start(const PureFtpdOptions& options) {
    if (!program_installed(kProgram) || !program_installed(kPasswords) || !program_installed(kOpenssl)) {
        return std::unexpected(std::string("pure-ftpd or openssl is not installed"));
    }
    PureFtpdServer server;
    const fs::path folder = server.dir_.path();
    std::error_code ec;
    fs::create_directories(server.home(), ec);
    // The server reads the user's files as that user.
    fs::permissions(folder,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    // Mode 755 lets an account that does not own the home enter and list it, but not create files
    // there.
    fs::permissions(server.home(),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    ec);
    if (auto added = add_user(folder, server.home(), options); !added)
        return std::unexpected(std::move(added.error()));
    fs::path combined;
    // The server is given a single path for TLS, so key and certificate are joined in one PEM
    // file, the key first.
    if (options.certificate) {
        combined = folder / "pure-ftpd.pem";
        std::ofstream out(combined, std::ios::binary);
        out << platform::read_file(options.certificate->key).value_or("")
            << platform::read_file(options.certificate->certificate).value_or("");
        if (!out.flush()) return std::unexpected(std::string("cannot write the certificate"));
    }
    // Left to itself pure-ftpd opens passive listeners anywhere, on ports handed to other tests' servers.
    server.passive_ = free_loopback_ports(kPassivePorts);
    const auto& passive = server.passive_;
    // Builds the command for the port it is handed. The port is known only inside
    // start_on_free_port, so whatever depends on it belongs here, while the files above are made
    // once.
    auto prepare = [&](std::uint16_t port) -> std::expected<ServerSpec, std::string> {
        ServerSpec spec;
        spec.argv = {kProgram,
                     "-S",
                     "127.0.0.1," + std::to_string(port),
                     "-l",
                     "puredb:" + (folder / "pure.pdb").string(),
                     "-E",
                     "-H",
                     "-A",
                     "-g",
                     (folder / "pure-ftpd.pid").string()};
        if (passive)
            spec.argv.insert(spec.argv.end(),
                             {"-p", std::to_string(passive->first) + ":" + std::to_string(passive->last)});
        // "-Y 1" offers TLS and still accepts plain sessions, so one server can be used both ways.
        if (options.certificate) {
            spec.argv.insert(spec.argv.end(), {"-Y", "1", "-2", combined.string()});
        }
        return spec;
    };
    auto started =
        start_on_free_port(prepare, [&] { return server.process_.log(); }, {"Address already in use"});
    if (!started) return std::unexpected(std::move(started.error()));
    server.port_ = started->port;
    server.process_ = std::move(started->process);
    return server;
}

std::string PureFtpdServer::url(std::string_view path, std::string_view scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace kzo::testing
