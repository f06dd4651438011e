/*
 * Connects the program to the child process that monitors it for crashes, and sends that child
 * framed messages over a Unix stream socket. connect_crash_monitor retries until a socket whose
 * peer is the expected child is published in the client, first replaying the stored session and
 * app state. store_session and store_app_state take the same state mutex as that replay, so a
 * record is either replayed or sent directly. Shutdown runs through announce_closing, which marks
 * the state closed, joins the connecting thread, then either says goodbye over the socket or kills
 * a child that was never reached.
 */
#include "crash/client.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <thread>
#include <vector>

#include "crash/crash_context.hpp"
#include "crash/logging.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/runtime/version.hpp"

extern char** environ;

namespace kzo::crash {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::string_view kTarget = "kzo_crash::client";

// Written by one write() so that frames from several threads never interleave.
bool write_all(int fd, std::string_view bytes) {
    // The window thread and the freeze watchdog both send: one frame at a time keeps them whole.
    static std::mutex one_writer;
    // Callers may already hold a client's state mutex here, so nothing that runs under this lock
    // may take that mutex.
    std::lock_guard lock(one_writer);
    // A stream socket may accept part of a frame, so the loop drops what was sent and goes on:
    // with 100 bytes of which 60 are taken, the next round sends the last 40.
    while (!bytes.empty()) {
        // Without MSG_NOSIGNAL, writing to a monitor that has gone would raise SIGPIPE and by
        // default end the program; with it the call fails with EPIPE and the function returns
        // false.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string errno_text(int e) {
    return std::strerror(e);
}

}  // namespace

CrashClient::~CrashClient() {
    // The flag goes up before the join because the connecting loop tests it on each round. The
    // socket is closed last, since the connector could still publish one until it has been joined.
    reports_off_.store(true);
    join_connector();
    if (int fd = socket_.exchange(-1); fd >= 0) ::close(fd);
}

void CrashClient::keep_connector(std::thread connector) {
    std::lock_guard lock(connector_mutex_);
    connector_ = std::move(connector);
}

void CrashClient::join_connector() {
    // The thread is moved out under the lock and joined outside it, so the mutex is not held
    // during the wait. A second call finds an empty thread and returns at once.
    std::thread connector;
    {
        std::lock_guard lock(connector_mutex_);
        connector = std::move(connector_);
    }
    if (connector.joinable()) connector.join();
}

pid_t CrashClient::child_pid() const {
    std::lock_guard lock(child_mutex_);
    return child_;
}

bool CrashClient::child_ended() {
    std::lock_guard lock(child_mutex_);
    if (child_ <= 0) return false;
    int status = 0;
    // WNOHANG makes this a poll: 0 means the child still runs. ECHILD means it was already reaped
    // elsewhere, so its end is known but no status is, and the end text stays empty.
    pid_t r = ::waitpid(child_, &status, WNOHANG);
    if (r == child_ || (r < 0 && errno == ECHILD)) {
        if (r == child_ && WIFEXITED(status)) end_text_ = "exit " + std::to_string(WEXITSTATUS(status));
        if (r == child_ && WIFSIGNALED(status)) end_text_ = "signal " + std::to_string(WTERMSIG(status));
        // Once reaped, the pid may be reused by the system, so it is forgotten here to keep later
        // code from killing or waiting for a stranger. It also means the end is reported once: the
        // next call returns false.
        child_ = -1;
        return true;
    }
    return false;
}

std::string CrashClient::child_end_text() const {
    std::lock_guard lock(child_mutex_);
    return end_text_;
}

// A negative socket makes this a no-op, and a failed send is dropped, so callers learn nothing
// about delivery; ping_monitor is the way to find out whether the monitor still answers.
void send_message(int socket, std::uint32_t kind, std::string_view body) {
    if (socket < 0) return;
    (void)write_all(socket, encode_frame(kind, body));
}

void send_empty_message(int socket, MessageKind kind) {
    send_message(socket, static_cast<std::uint32_t>(kind), "null");
}

void send_last_log_lines(int socket) {
    std::vector<std::string> lines = recent_log_lines();
    if (lines.empty()) return;
    std::vector<std::string> kept = last_log_lines_to_send(lines);
    if (kept.empty()) return;
    if (auto body = log_lines_body(kept))
        send_message(socket, static_cast<std::uint32_t>(MessageKind::LastLogLines), *body);
}

bool ping_monitor(int socket, std::chrono::milliseconds limit) {
    if (socket < 0) return false;
    if (!write_all(socket, encode_frame(kPingKind, ""))) return false;
    // One deadline covers the whole wait, so interrupted polls and unrelated frames cannot extend
    // it.
    Clock::time_point deadline = Clock::now() + limit;
    FrameReader reader;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // The cast cuts fractions off, so with 0.4 ms left the count is 0 and the wait ends.
        if (left.count() <= 0) return false;
        pollfd p{socket, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char buf[256];
        ssize_t n = ::recv(socket, buf, sizeof buf, 0);
        if (n <= 0) return false;
        // The reader outlives the single recv, so a pong split over two reads is still put
        // together. Complete frames of other kinds are taken out and discarded.
        reader.feed({buf, static_cast<std::size_t>(n)});
        Frame f;
        while (reader.next(f) == FrameReader::Status::Ready)
            if (f.kind == kPongKind) return true;
    }
}

bool peer_is(int socket, pid_t pid) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel supplies these credentials, so the peer cannot choose them. The pid must match as
    // well as the user, which rules out another process of the same user listening at the path.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    return cred.pid == pid && cred.uid == ::getuid();
}

namespace {

struct Attempt {
    int fd = -1;
    int error = 0;
};

Attempt try_connect(const fs::path& path) {
    Attempt a;
    // Not blocking while it connects: a listener that never accepts must not hold the program.
    a.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (a.fd < 0) {
        a.error = errno;
        return a;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string p = path.string();
    // The terminating zero has to fit too: Linux gives sun_path 108 bytes, so a path of 107
    // characters passes and one of 108 is refused.
    if (p.size() >= sizeof addr.sun_path) {
        ::close(a.fd);
        return {-1, ENAMETOOLONG};
    }
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    if (::connect(a.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        a.error = errno;
        ::close(a.fd);
        a.fd = -1;
        return a;
    }
    ::fcntl(a.fd, F_SETFL, ::fcntl(a.fd, F_GETFL) & ~O_NONBLOCK);
    return a;
}

// Sends what is stored and publishes the socket; false when the client closed meanwhile.
bool adopt_connection(CrashClient& client, CrashClient::State& state, std::mutex& m, std::atomic<int>& cell,
                      int fd) {
    // The lock is held from the replay until the socket is published. Were it released in between,
    // an update could be stored after the replay, find no socket to use, and never reach the
    // monitor.
    std::lock_guard lock(m);
    if (state.closed) {
        ::close(fd);
        return false;
    }
    if (state.session)
        if (auto body = session_body(*state.session))
            send_message(fd, static_cast<std::uint32_t>(MessageKind::Session), *body);
    if (state.app_state)
        if (auto body = app_state_body(*state.app_state))
            send_message(fd, static_cast<std::uint32_t>(MessageKind::AppState), *body);
    // The descriptor is published only if none is there yet; otherwise the earlier connection
    // stays and this one is closed. Either way the client is connected, hence true.
    int empty = -1;
    if (!cell.compare_exchange_strong(empty, fd)) ::close(fd);
    (void)client;
    return true;
}

}  // namespace

bool connect_crash_monitor(CrashClient& client, const fs::path& socket_path, Clock::time_point deadline,
                           ConnectRetry& retry) {
    for (;;) {
        if (client.reports_off_.load()) return false;
        {
            std::lock_guard lock(client.state_mutex_);
            if (client.state_.closed) return false;
        }
        Attempt a = try_connect(socket_path);
        if (a.fd >= 0 && !peer_is(a.fd, client.child_pid())) {
            ::close(a.fd);
            // A foreign listener is treated as a failed attempt with EPERM, so it counts towards
            // the same-kind limit below.
            a = {-1, EPERM};
        }
        if (a.fd >= 0) {
            if (!adopt_connection(client, client.state_, client.state_mutex_, client.socket_, a.fd))
                return false;
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - retry.started);
            log::info(kTarget, "crash monitor " + std::to_string(std::max(client.child_pid(), 0)) +
                                   " listening, " + std::to_string(ms.count()) + " ms after start");
            return false;
        }
        // Checked after each failed attempt, because no further try can succeed once the child is
        // gone.
        if (client.child_ended()) {
            // The warning keeps its fixed words; how the monitor ended is a line of its own.
            if (const std::string how = client.child_end_text(); !how.empty())
                log::debug(kTarget, "crash monitor ended before it listened: " + how);
            note_crash_reports_off(client, "crash monitor exited before it listened");
            return false;
        }
        // No socket file yet, or nobody listening on it, is normal while the child starts, so
        // these errors clear the count and can go on until the deadline.
        if (a.error == ENOENT || a.error == ECONNREFUSED) {
            retry.same_kind_failures = 0;
            retry.last_kind.reset();
        } else {
            // Counts consecutive failures with the same errno; a different one starts again at 1.
            // Twenty in a row give up for good.
            retry.same_kind_failures = retry.last_kind == a.error ? retry.same_kind_failures + 1 : 1;
            retry.last_kind = a.error;
        }
        retry.last_error = errno_text(a.error);
        if (retry.same_kind_failures >= kSameKindFailureLimit) {
            note_crash_reports_off(client, "crash monitor keeps being refused: " + retry.last_error);
            return false;
        }
        auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return true;
        // The pause doubles from 25 ms up to 1000 ms and is cut to the time left. With a 500 ms
        // window and instant failures, tries fall at about 0, 25, 75, 175, 375 and 500 ms, after
        // which true is returned. The caller's retry object keeps the backoff and counts for a
        // later call.
        std::this_thread::sleep_for(std::min<Clock::duration>(left, retry.backoff));
        retry.backoff = std::min(retry.backoff * 2, std::chrono::milliseconds(1000));
    }
}

void note_crash_reports_off(CrashClient& client, std::string_view reason) {
    log::warn(kTarget, "crash reports are off for this session (" + std::string(reason) + ")");
    client.reports_off_.store(true);
    pid_t child = -1;
    {
        std::lock_guard lock(client.child_mutex_);
        // Swapping the pid out under the lock leaves -1 behind, so only one caller gets to kill
        // and reap the child, and the blocking waitpid runs without the mutex. If child_ended
        // already reaped it, there is nothing to kill.
        std::swap(child, client.child_);
    }
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
}

void store_session(CrashClient& client, const Session& session) {
    // The record is kept even without a connection; adopt_connection sends it once there is one.
    std::lock_guard lock(client.state_mutex_);
    client.state_.session = session;
    if (int fd = client.socket_.load(); fd >= 0)
        if (auto body = session_body(session))
            send_message(fd, static_cast<std::uint32_t>(MessageKind::Session), *body);
}

bool store_app_state(CrashClient& client, const AppState& state) {
    AppState sent = state;
    // A scale that is not a number tells the monitor nothing; 1 keeps the rest of the state readable.
    if (!std::isfinite(sent.scale)) sent.scale = 1.0f;
    // The comparison uses the cleaned copy, so a scale of infinity followed by NaN, all else
    // equal, counts as unchanged and is not sent twice.
    std::lock_guard lock(client.state_mutex_);
    if (client.state_.app_state == sent) return false;
    client.state_.app_state = sent;
    if (int fd = client.socket_.load(); fd >= 0)
        if (auto body = app_state_body(sent))
            send_message(fd, static_cast<std::uint32_t>(MessageKind::AppState), *body);
    return true;
}

void announce_closing(CrashClient& client) {
    {
        std::lock_guard lock(client.state_mutex_);
        if (client.state_.closed) return;
        // The flag makes later calls return early and stops the connector. The lock must be
        // released before the join below, since the connector takes the same mutex and would
        // otherwise deadlock with it.
        client.state_.closed = true;
    }
    // Ends its tries on seeing the close; the connection it may have made is used below.
    client.join_connector();
    log::info(kTarget, "closing");
    if (int fd = client.socket_.load(); fd >= 0) {
        // The stream keeps order, so a pong to the ping that follows shows that the closing notice
        // was read first. The wait is bounded at two seconds, and the socket itself stays open
        // until the destructor.
        send_empty_message(fd, MessageKind::Closing);
        // The goodbye is taken in once answered; the monitor ends when the connection goes with us.
        (void)ping_monitor(fd, std::chrono::seconds(2));
    } else {
        // Not a failure: the monitor that never listened is ended quietly.
        client.reports_off_.store(true);
        pid_t child = -1;
        {
            std::lock_guard lock(client.child_mutex_);
            std::swap(child, client.child_);
        }
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
    flush_logs(1);
}

std::optional<fs::path> monitor_socket_path(pid_t pid) {
    std::string name = "kzo-crash-" + std::to_string(pid) + ".sock";
    if (auto runtime = platform::env_var("XDG_RUNTIME_DIR"); runtime && !runtime->empty()) {
        fs::path folder = fs::path(*runtime) / "kivodownloadmanager";
        ::mkdir(folder.c_str(), 0700);
        // The mkdir result is ignored because the folder may exist already; this check decides
        // instead. lstat does not follow a symbolic link, and the folder must be ours with no
        // group or other permissions: 0700 passes, 0750 falls through to /tmp.
        struct stat st {};
        if (::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 077) == 0)
            return folder / name;
    }
    // mkdtemp fills in the X characters in place and creates the folder with mode 0700. Each call
    // that gets here makes a new folder, so the returned path has to be kept, not asked for again.
    char templ[] = "/tmp/kzo-crash-XXXXXX";
    if (!::mkdtemp(templ)) return std::nullopt;
    return fs::path(templ) / name;
}

}  // namespace kzo::crash
