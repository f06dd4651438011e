/*
 * Runs beside the program as its child process and turns what arrives on a local socket into dumps
 * and reports. run_crash_monitor opens the socket and a pidfd for the parent, then serve polls
 * both along with the accepted connections. Bytes pass through read_connection to on_frame, which
 * either updates the state in Monitor or has take_dump write a dump, answer the program, and then
 * analyse and report. Monitor belongs to the polling thread; the report window runs on a second
 * thread with its own copy of the report and two shared atomic flags. The window opener is kept
 * without a lock, so it has to be set before the monitor runs.
 */
#include "crash/monitor/monitor.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <system_error>
#include <thread>

#include "crash/crash_context.hpp"
#include "crash/logging.hpp"
#include "crash/messages.hpp"
#include "crash/monitor/core_dump.hpp"
#include "crash/monitor/report.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::crash {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "kzo_crash::monitor";
constexpr int kParentGoneWaitMs = 8'000;

ReportWindowOpener& opener_slot() {
    // Process-wide: the monitor process has one report window to open.
    static ReportWindowOpener opener;
    return opener;
}

// The reader stays with its descriptor because a stream socket may split a frame over several recv
// calls; the unfinished part waits here for the next one.
struct Connection {
    int fd = -1;
    FrameReader reader;
};

// Lives in run_crash_monitor, which must join the window thread before this goes out of scope:
// destroying a joinable std::thread ends the process.
struct Monitor {
    fs::path data_folder;
    fs::path crashes;
    pid_t parent = 0;
    MonitorState state;
    bool said_something = false;
    bool reported = false;  // a crash or panic report exists: the program's end needs no other
    std::vector<Connection> connections;
    std::thread window;  // the report window, at most one at a time
    // Shared rather than plain, because the window thread keeps its own reference and lowers the
    // flag when the opener returns.
    std::shared_ptr<std::atomic<bool>> window_open = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> answered_again = std::make_shared<std::atomic<bool>>(false);
};

void open_report_window(Monitor& m, CrashReport report) {
    if (m.window_open->load()) {
        log::info(kTarget, "crash monitor: a report window is open: the new report waits in crashes/");
        return;
    }
    // The flag is down, so an earlier thread has finished its opener. It still has to be joined,
    // as assigning over a joinable thread terminates the process.
    if (m.window.joinable()) m.window.join();
    m.answered_again->store(m.state.answered_again);
    // Raised before the thread starts. Raised afterwards, it could overwrite the false of a window
    // that closed at once, and later reports would find a window that is no longer there.
    m.window_open->store(true);
    ReportWindowAsk ask{std::move(report), m.data_folder, m.parent, m.answered_again};
    try {
        m.window = std::thread([ask = std::move(ask), open = m.window_open] {
            opener_slot()(ask);
            open->store(false);
        });
    } catch (const std::system_error& e) {
        // With no thread to lower it, the flag would otherwise stay up and block later windows.
        // The report itself was already saved by take_dump.
        m.window_open->store(false);
        log::error(kTarget, std::string("crash monitor: no thread for the report window: ") + e.what());
    }
}

void send_frame(int fd, std::uint32_t kind, std::string_view body) {
    std::string f = encode_frame(kind, body);
    (void)::send(fd, f.data(), f.size(), MSG_NOSIGNAL);
}

// Handles one dump request from start to end: name, dump, answer, analysis, report, window. The
// answer goes out before the slow analysis and whether or not the dump succeeded, so the program
// is not kept waiting. A report is written even without a dump.
void take_dump(Monitor& m, Connection& c, const Frame& f) {
    // A copy, since the fields cleared further down are still needed by the report and by the
    // window check.
    CrashSnapshot snapshot = m.state;
    ReportKind kind = dump_kind(snapshot);
    std::optional<DumpRequest> request = read_dump_request(f.body);
    std::error_code ec;
    fs::create_directories(m.crashes, ec);
    fs::path path = m.crashes / (crash_file_stem(kind) + ".dmp");
    std::expected<void, std::string> written =
        std::unexpected(std::string("a dump request that does not read"));
    // Only the parent may be dumped: a request naming another process id is answered and reported,
    // but no memory is read for it.
    if (request && static_cast<pid_t>(request->pid) != m.parent)
        written = std::unexpected(std::string("a dump request for another process"));
    else if (request)
        written = write_core_dump(*request, path);
    m.state.freeze_seen = false;
    // The program waits for this before it goes on to die.
    send_frame(c.fd, kDumpDoneKind, "");
    std::optional<DumpAnalysis> analysis;
    std::optional<fs::path> dump;
    if (written) {
        log::info(kTarget,
                  "crash monitor: " + std::string(report_kind_word(kind)) + " dump at " + path.string());
        dump = path;
        auto a = analyse_dump(path, report_symbol_dirs(m.data_folder, snapshot));
        if (a)
            analysis = std::move(*a);
        else
            log::warn("kzo_crash::report", "crash report: the dump couldn't be read: " + a.error());
    } else {
        // A failed attempt may have left part of a file; report and folder should not show it as a
        // dump.
        fs::remove(path, ec);
        log::error(kTarget, "crash monitor: no dump (" + written.error() + ")");
    }
    log::warn(kTarget, "crash monitor: " + std::string(report_kind_word(kind)) + " report");
    CrashReport r = write_crash_report(dump, kind, snapshot, m.data_folder, std::move(analysis));
    if (r.written) log::warn(kTarget, "KZO crashed: " + r.path.string());
    // A freeze does not count, because the program may go on running and vanish later, which then
    // still deserves an exit report from app_gone.
    if (kind != ReportKind::Freeze) m.reported = true;
    // Used up by this report. A panic left in the state would make dump_kind call the next dump a
    // panic too.
    m.state.panic.reset();
    m.state.log_lines.clear();
    if (r.written && report_window_wanted(kind, snapshot)) open_report_window(m, std::move(r));
}

// False when the connection is to be closed.
bool on_frame(Monitor& m, Connection& c, const Frame& f) {
    if (f.kind == kPingKind) {
        send_frame(c.fd, kPongKind, "");
        return true;
    }
    if (f.kind == kDumpRequestKind) {
        take_dump(m, c, f);
        return true;
    }
    // Pings and dump requests have returned by now, so only messages about the program itself set
    // this. on_disconnect uses it to tell the real end from a connection that came and went.
    m.said_something = true;
    read_crash_messages(m.state, f.kind, f.body);
    // An open window cannot look into m.state, so the two freeze messages are passed on through
    // the shared flag.
    if (f.kind == static_cast<std::uint32_t>(MessageKind::AnswersAgain)) m.answered_again->store(true);
    if (f.kind == static_cast<std::uint32_t>(MessageKind::Freeze)) m.answered_again->store(false);
    if (f.kind == static_cast<std::uint32_t>(MessageKind::LastLogLines))
        log::info(kTarget, "crash monitor: the app sent its last " +
                               std::to_string(m.state.log_lines.size()) + " log lines");
    return true;
}

// False when the connection has ended.
bool read_connection(Monitor& m, Connection& c) {
    char buf[65536];
    ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    c.reader.feed({buf, static_cast<std::size_t>(n)});
    Frame f;
    // One recv may bring several frames, so all complete ones are taken now. poll reports bytes
    // still in the socket, not those already held by the reader, and a frame left there would wait
    // for the next message.
    for (;;) {
        FrameReader::Status st = c.reader.next(f);
        if (st == FrameReader::Status::NeedMore) return true;
        if (st == FrameReader::Status::TooLarge) {
            log::warn(kTarget, "crash monitor: a message over 1 MiB ends the connection");
            return false;
        }
        if (!on_frame(m, c, f)) return false;
    }
}

void accept_one(Monitor& m, int listener) {
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    // The kernel fills in the peer's process and user id, so they do not depend on anything the
    // peer sends.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.pid != m.parent ||
        cred.uid != ::getuid()) {
        log::warn(kTarget, "crash monitor: a connection from process " + std::to_string(cred.pid) +
                               " is not the program's");
        ::close(fd);
        return;
    }
    m.connections.push_back({fd, {}});
}

// The program is gone: an exit report unless it said goodbye, never described itself, or already has one.
int app_gone(Monitor& m) {
    if (m.state.closing || !m.state.session || m.reported) return 0;
    CrashReport r = write_crash_report(std::nullopt, ReportKind::Exit, m.state, m.data_folder, std::nullopt);
    if (r.written) log::warn(kTarget, "KZO ended unexpectedly: " + r.path.string());
    return 0;
}

// True when the loop is to end.
bool on_disconnect(Monitor& m, std::size_t index) {
    ::close(m.connections[index].fd);
    // Erasing moves the later connections down by one, which is why serve goes through them from
    // the last to the first.
    m.connections.erase(m.connections.begin() + static_cast<std::ptrdiff_t>(index));
    if (!m.connections.empty()) return false;
    if (m.said_something) return true;
    log::info(kTarget, "crash monitor: a connection went before it said anything");
    return false;
}

int listen_on(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string p = path.string();
    if (fd < 0 || p.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    ::umask(077);
    // The umask set just before makes bind create the socket file for this user alone. It stays in
    // force for the process, so dumps and reports created later get no group or other permissions
    // either.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Runs until the program has gone; its pidfd tells when, so nothing is checked on a timer.
int serve(Monitor& m, int listener, int pidfd) {
    int parent_gone_wait = -1;
    for (;;) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}, {pidfd, POLLIN, 0}};
        // Slot 0 is the listener and slot 1 the pidfd, so connection k sits in slot k + 2.
        for (const Connection& c : m.connections) fds.push_back({c.fd, POLLIN, 0});
        int n = ::poll(fds.data(), fds.size(), parent_gone_wait);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            log::error(kTarget, std::string("crash monitor: ") + std::strerror(errno));
            return 1;
        }
        if (n == 0) return app_gone(m);
        if (fds[1].revents && parent_gone_wait < 0) {
            // Its connection normally goes at the same moment; without one, wait a little for it.
            if (m.connections.empty()) parent_gone_wait = kParentGoneWaitMs;
            fds[1].fd = -1;
        }
        // Backwards, so that an erased connection does not shift those still to be looked at. New
        // ones are accepted after this loop, as they have no slot in this round.
        for (std::size_t i = fds.size(); i-- > 2;)
            if (fds[i].revents && !read_connection(m, m.connections[i - 2]) && on_disconnect(m, i - 2))
                return app_gone(m);
        if (fds[0].revents & POLLIN) accept_one(m, listener);
    }
}

}  // namespace

void set_report_window_opener(ReportWindowOpener opener) {
    opener_slot() = std::move(opener);
}

// An exit report never opens a window. The opener is tested as well, because calling an empty
// std::function throws.
bool report_window_wanted(ReportKind kind, const CrashSnapshot& snapshot) {
    const char* display = std::getenv("DISPLAY");
    return kind != ReportKind::Exit && opener_slot() && snapshot.session && snapshot.session->window &&
           display && *display;
}

// The order is the search order. Version "1.4.2" puts symbols/1.4.2 first; "1.4-beta" or "1..4"
// adds no folder of its own and leaves the two general ones.
std::vector<fs::path> report_symbol_dirs(const fs::path& data_folder, const CrashSnapshot& s) {
    std::vector<fs::path> dirs;
    std::string version = s.session ? s.session->version : "";
    // Only digits and dots make a folder name.
    if (!version.empty() && version.find_first_not_of("0123456789.") == std::string::npos &&
        version.find("..") == std::string::npos)
        dirs.push_back(resolve_symbols_folder(data_folder, version));
    dirs.push_back(data_folder / "symbols");
    dirs.push_back("/usr/lib/debug");
    return dirs;
}

fs::path resolve_symbols_folder(const fs::path& base, const std::string& name) {
    return base / "symbols" / name;
}

bool has_symbol_files(const fs::path& folder, int depth) {
    std::error_code ec;
    for (auto it =
             fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Depth 0 is the folder's own content. With depth 1, symbols/a/x.debug is found from
        // symbols, while entries of symbols/a/b are neither looked at nor entered.
        if (it.depth() > depth) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().extension() == ".debug") return true;
    }
    return false;
}

int run_crash_monitor(const fs::path& socket_path, const fs::path& data_folder, pid_t parent) {
    // The program says goodbye itself; a Ctrl+C or a stop signal to it must not end the monitor first.
    for (int s : {SIGINT, SIGHUP, SIGTERM, SIGPIPE}) ::signal(s, SIG_IGN);
    start_logging(data_folder, "monitor");
    log::info(kTarget,
              "crash monitor (process " + std::to_string(::getpid()) + ") for " + std::to_string(parent));
    // When the parent has already died, this process has been handed to another one, and the
    // number might by now belong to a stranger.
    if (::getppid() != parent) {
        log::error(kTarget, "crash monitor: process " + std::to_string(parent) + " is not its parent");
        flush_logs(1);
        return 1;
    }
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, parent, 0));
    int listener = listen_on(socket_path);
    if (listener < 0 || pidfd < 0) {
        log::error(kTarget, std::string("crash monitor: ") + std::strerror(errno));
        flush_logs(1);
        return 1;
    }
    Monitor m;
    m.data_folder = data_folder;
    m.crashes = data_folder / "crashes";
    m.parent = parent;
    int status = serve(m, listener, pidfd);
    ::close(listener);
    // The user reads the report after the program has gone.
    if (m.window.joinable()) m.window.join();
    std::error_code ec;
    fs::remove(socket_path, ec);
    // The folder goes too, but only one with this prefix, and remove takes a directory only when
    // it is empty.
    if (socket_path.parent_path().filename().string().starts_with("kzo-crash-"))
        fs::remove(socket_path.parent_path(), ec);
    flush_logs(2);
    return status;
}

std::optional<MonitorCommand> read_monitor_command(const std::vector<std::string>& arguments) {
    auto value_of = [&](std::string_view name) -> const std::string* {
        // Takes the argument after the first match whatever it looks like; a switch standing last
        // counts as missing.
        auto it = std::find(arguments.begin(), arguments.end(), name);
        return it == arguments.end() || std::next(it) == arguments.end() ? nullptr : &*std::next(it);
    };
    const std::string* socket = value_of("--crash-monitor");
    const std::string* data = value_of("--data");
    const std::string* parent = value_of("--parent");
    if (!socket || !data || !parent) return std::nullopt;
    std::string_view digits = *parent;
    // from_chars accepts no plus sign. One is dropped, so "+42" reads as 42 and "++42" is refused.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint32_t pid = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    // The whole text must be used up: "42x", an empty value and a number above 32 bits all give
    // none.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return MonitorCommand{*socket, *data, pid};
}

int crash_monitor_main(const std::vector<std::string>& args) {
    // The caller has already removed the switch, so it is put back in front and the first argument
    // becomes the socket path again.
    std::vector<std::string> line{"--crash-monitor"};
    line.insert(line.end(), args.begin(), args.end());
    auto command = read_monitor_command(line);
    if (!command) return 2;
    return run_crash_monitor(command->socket_path, command->data_folder, static_cast<pid_t>(command->parent));
}

}  // namespace kzo::crash
