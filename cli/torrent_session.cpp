/*
 * Starts a torrent session in a freshly made temporary folder and sees that the folder goes again,
 * after a normal end as well as on SIGINT or SIGTERM. start_cli_torrents checks the settings,
 * holds both signals, makes the folder, starts the session and hands folder and session to a
 * CliTorrentRun. From then on the handler writes the signal's number into a process-wide pipe, and
 * the run's watcher thread reads it, removes the folder and raises the signal again. The
 * destructor releases the watcher with a zero byte through the same pipe. Since that pipe is
 * global, a second run must not be made while one lives.
 */
#include "cli/torrent_session.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/error_texts.hpp"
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
    // Both signal numbers are small and not zero, so they fit a byte and stay distinct from the 0
    // that the destructor sends as its stop mark.
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] auto written = ::write(signal_pipe[1], &byte, 1);
}

// One set serves both sides: what HeldStopSignals blocks is what the watcher has to unblock.
sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// SIGINT and SIGTERM wait from before the run folder is made until the run's handlers are in place: one
// that came in between ended the process and left the folder behind. The session's threads, started
// meanwhile, keep them blocked, so the signals reach a thread of ours.
class HeldStopSignals {
  public:
    HeldStopSignals() {
        // The mask belongs to the calling thread, and threads it starts afterwards inherit it.
        const sigset_t set = stop_signals();
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    // Puts the former mask back instead of unblocking, so a signal the caller had already blocked
    // stays blocked.
    ~HeldStopSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    HeldStopSignals(const HeldStopSignals&) = delete;
    HeldStopSignals& operator=(const HeldStopSignals&) = delete;

  private:
    sigset_t old_{};
};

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
        // An existing folder gives false without an error and a plain file of that name gives
        // file_exists: both draw a new name, while another error ends the search.
        if (fs::create_directory(folder, ec)) return folder;
        if (ec && ec != std::errc::file_exists)
            return std::unexpected(CommandFailure::ordinary(ec.message()));
    }
    return std::unexpected(CommandFailure::ordinary("too many temporary files exist"));
}

}  // namespace

CliTorrentRun::CliTorrentRun(fs::path folder, torrent::SessionPtr session)
    : folder_(std::move(folder)), session_(std::move(session)) {
    if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return;
    // The lambda copies the path and the descriptor, so the watcher touches no member of the run.
    signals_ = std::thread([folder = folder_, in = signal_pipe[0]] {
        // Started while the signals are held: this thread must take the one it raises.
        const sigset_t set = stop_signals();
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        char byte = 0;
        // Waits for one byte: 0 means the run is ending normally, another value is the signal to
        // act on.
        if (::read(in, &byte, 1) != 1 || byte == 0) return;
        // Interrupted: the folder goes, then the signal ends the process as it would have.
        std::error_code ec;
        fs::remove_all(folder, ec);
        // Without the default action back in place, the raised signal would land in pass_signal_on
        // again and merely write another byte.
        std::signal(byte, SIG_DFL);
        raise(byte);
    });
    struct sigaction pass {};
    pass.sa_handler = pass_signal_on;
    sigemptyset(&pass.sa_mask);
    // Installed once the pipe exists, so the handler has somewhere to write; the former actions
    // are kept for the destructor.
    sigaction(SIGINT, &pass, &old_int_);
    sigaction(SIGTERM, &pass, &old_term_);
}

CliTorrentRun::~CliTorrentRun() {
    // A joinable watcher also tells that the pipe was made and the handlers installed; after a
    // failed pipe2 there is nothing of that to undo.
    if (signals_.joinable()) {
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGTERM, &old_term_, nullptr);
        const char stop = 0;
        // Bytes are read in order, so a signal written before this one still wins and ends the
        // process.
        [[maybe_unused]] auto written = ::write(signal_pipe[1], &stop, 1);
        signals_.join();
        ::close(signal_pipe[0]);
        ::close(signal_pipe[1]);
    }
    // The session is released before the folder it was started in is removed.
    session_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

void CliTorrentRun::stop() {
    if (session_) torrent::shutdown_torrent_session(*session_);
}

std::expected<std::unique_ptr<CliTorrentRun>, CommandFailure> start_cli_torrents(
    const CliTorrentSettings& settings, const std::optional<std::string>& adapter) {
    // Refusals that need no folder come first, so they leave nothing to clean up.
    if (settings.use_proxy && !settings.socks5)
        return std::unexpected(CommandFailure::ordinary(std::string(kNoSocksProxy)));
    std::optional<torrent::IpAddress> bind_ip;
    if (adapter) {
        auto address = torrent::adapter_bind_address(net::resolve_adapter(*adapter, net::list_adapters()));
        if (!address)
            return std::unexpected(CommandFailure::ordinary(net::adapter_error_text(address.error())));
        bind_ip = *address;
    }
    // Lives past the construction in the return statement, so a signal held here meets the run's
    // handlers when the mask is restored.
    const HeldStopSignals held;
    auto folder = make_run_folder();
    if (!folder) return std::unexpected(std::move(folder.error()));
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
    if (!session) {
        // No run owns the folder yet, so a failed start has to remove it here.
        std::error_code ec;
        fs::remove_all(*folder, ec);
        return std::unexpected(CommandFailure::ordinary(torrent::describe(session.error())));
    }
    return std::make_unique<CliTorrentRun>(*folder, std::move(*session));
}

std::expected<torrent::TorrentSource, CommandFailure> torrent_source_from_arg(const std::string& text) {
    const std::string_view trimmed = platform::trim_unicode_space(text);
    if (trimmed.size() >= 8 && platform::equal_ignoring_ascii_case(trimmed.substr(0, 8), "magnet:?"))
        return torrent::MagnetSource{std::string(trimmed)};
    // The path is read as given, not trimmed, because a file name may begin or end with a space.
    auto bytes = torrent::read_torrent_file(text);
    if (!bytes) return std::unexpected(CommandFailure::ordinary(bytes.error().text));
    return torrent::TorrentFileSource{std::move(*bytes)};
}

}  // namespace kzo::cli
