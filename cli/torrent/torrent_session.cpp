#include "cli/torrent/torrent_session.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/error_texts.hpp"
#include "engine/request/running.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/secrets/random.hpp"
#include "platform/text/text.hpp"
#include "torrent/adapter_address.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::cli {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoSocksProxy =
    "Torrent settings say to use the proxy, and Options \u2192 Proxy / Socks has no SOCKS5 proxy: set one, "
    "or "
    "turn Use the proxy off";

// The handler only passes the signal on; the watcher thread does the work a handler may not.
int signal_pipe[2] = {-1, -1};

void pass_signal_on(int sig) {
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] auto written = ::write(signal_pipe[1], &byte, 1);
}

// The caught signal ends the process as it would have; raise() aims at this thread, which may hold it.
void end_by(int sig) {
    std::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

// ".tmp" and six letters or digits; a taken name is drawn again.
std::expected<fs::path, CommandFailure> make_run_folder() {
    static constexpr std::string_view kChars =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) return std::unexpected(CommandFailure::ordinary(ec.message()));
    for (int attempt = 0; attempt < 65536; ++attempt) {
        std::string name = ".tmp";
        for (int i = 0; i < 6; ++i) name += kChars[platform::random_u64() % kChars.size()];
        const fs::path folder = base / name;
        if (fs::create_directory(folder, ec)) return folder;
        if (ec && ec != std::errc::file_exists)
            return std::unexpected(CommandFailure::ordinary(ec.message()));
    }
    return std::unexpected(CommandFailure::ordinary("too many temporary files exist"));
}

}  // namespace

CliTorrentRun::CliTorrentRun() {
    if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return;
    struct sigaction pass {};
    pass.sa_handler = pass_signal_on;
    sigemptyset(&pass.sa_mask);
    // The session's threads may run the handler too: their calls go on after it.
    pass.sa_flags = SA_RESTART;
    sigaction(SIGINT, &pass, &old_int_);
    sigaction(SIGTERM, &pass, &old_term_);
    caught_ = true;
}

void CliTorrentRun::take_session(torrent::SessionPtr session) {
    session_ = std::move(session);
    if (!caught_) return;
    // A signal that came before waits in the pipe and is read at once.
    signals_ = std::thread([folder = folder_, in = signal_pipe[0]] {
        char byte = 0;
        ssize_t got = 0;
        // Whichever thread ran the handler, its byte is read here.
        do got = ::read(in, &byte, 1);
        while (got < 0 && errno == EINTR);
        if (got != 1 || byte == 0) return;
        // Interrupted: the folder goes, then the signal ends the process as it would have.
        std::error_code ec;
        fs::remove_all(folder, ec);
        end_by(byte);
    });
}

CliTorrentRun::~CliTorrentRun() {
    // The folder goes while the signals are still caught: one during the stop still finds it removed.
    session_.reset();
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
    if (!caught_) return;
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    const char stop = 0;
    [[maybe_unused]] auto written = ::write(signal_pipe[1], &stop, 1);
    const bool watched = signals_.joinable();
    if (watched) signals_.join();
    // With no watcher (the session did not start), a signal caught meanwhile is still in the pipe, before
    // the stop: it ends the process now that the folder is gone.
    char byte = 0;
    const bool interrupted = !watched && ::read(signal_pipe[0], &byte, 1) == 1 && byte != 0;
    ::close(signal_pipe[0]);
    ::close(signal_pipe[1]);
    if (interrupted) end_by(byte);
}

void CliTorrentRun::stop() {
    if (session_) torrent::shutdown_torrent_session(*session_);
}

std::expected<std::unique_ptr<CliTorrentRun>, CommandFailure> start_cli_torrents(
    const CliTorrentSettings& settings, const std::optional<std::string>& adapter) {
    if (settings.use_proxy && !settings.socks5)
        return std::unexpected(CommandFailure::ordinary(std::string(kNoSocksProxy)));
    std::optional<torrent::IpAddress> bind_ip;
    if (adapter) {
        auto address = torrent::adapter_bind_address(net::resolve_adapter(*adapter, net::list_adapters()));
        if (!address)
            return std::unexpected(CommandFailure::ordinary(net::adapter_error_text(address.error())));
        bind_ip = *address;
    }
    auto run = std::make_unique<CliTorrentRun>();
    auto folder = make_run_folder();
    if (!folder) return std::unexpected(std::move(folder.error()));
    run->take_folder(*folder);
    torrent::TorrentOptions options;
    options.folder = *folder;
    if (settings.use_proxy) options.proxy_url = settings.socks5;
    options.bind_ip = bind_ip;
    options.app_files = false;
    options.incoming = settings.incoming;
    options.upnp = settings.upnp;
    options.utp = settings.utp;
    options.dht = settings.dht;
    options.lsd = settings.lsd;
    options.dht_bootstrap_nodes = settings.dht_bootstrap_nodes;
    auto session = torrent::start_session(options);
    if (!session)
        return std::unexpected(CommandFailure::ordinary(torrent::torrent_failure_text(session.error())));
    run->take_session(std::move(*session));
    return run;
}

std::expected<torrent::TorrentSource, CommandFailure> torrent_source_from_arg(const std::string& text) {
    const std::string_view trimmed = platform::trim_unicode_space(text);
    if (trimmed.size() >= 8 && platform::equal_ignoring_ascii_case(trimmed.substr(0, 8), "magnet:?"))
        return torrent::MagnetSource{std::string(trimmed)};
    auto bytes = torrent::read_torrent_file(text);
    if (!bytes)
        return std::unexpected(
            CommandFailure::ordinary(engine::run_error_text(torrent::torrent_file_failure(bytes.error()))));
    return torrent::TorrentFileSource{std::move(*bytes)};
}

}  // namespace kzo::cli
