#include "ipc/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "ipc/answers.hpp"
#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "ipc/socket.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/secrets/random.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::ipc {

using platform::IoError;
using platform::IoResult;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kReadPoll = std::chrono::milliseconds(250);
constexpr auto kLineLimit = std::chrono::seconds(3);
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kDrainBytes = 8'404'992;
constexpr auto kDrainLimit = std::chrono::seconds(1);
constexpr std::size_t kAcceptBatch = 4;
constexpr auto kSendLimit = std::chrono::seconds(5);
// At a stop: how long connections may finish their answers before their sockets are shut down.
constexpr auto kStopGrace = std::chrono::seconds(1);
// Answer waits look this often whether the listener stops.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

// A connection whose request line is still arriving. It holds no place: the places are for requests.
struct Waiting {
    Socket socket;
    std::string buffer;
    std::chrono::steady_clock::time_point started;
};

constexpr std::string_view kLogTarget = "kzo_ipc::server";

// The connection was reset (a caller that gives up aborts it) or broke: nobody is left to hear an answer.
// A peer that only stopped sending still reads, and is served.
bool peer_gone(int fd) {
    pollfd p{fd, 0, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    return (p.revents & (POLLHUP | POLLERR)) != 0;
}

void log_peer_gone(std::string_view when) {
    log::warn(kLogTarget, "ipc: the caller closed its connection " + std::string(when) +
                              "; its request is not carried out");
}

void write_answer(int fd, std::string_view text) {
    std::string line(text);
    line.push_back('\n');
    (void)send_all(fd, line);  // a peer that went away loses its answer, nothing more
}

bool valid_handover_id(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool would_block(int err) {
    return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

}  // namespace

struct IpcListener::State {
    Socket listener;
    std::uint16_t port = 0;
    std::string token;
    platform::Sender<IpcItem> requests;
    WakeFn wake;
    // How long the kernel holds a connection that sends nothing before handing it over.
    Clock::duration held_silent{};

    // One request being served on its own thread. The socket is closed under conns_mutex, so a stop
    // never shuts down a descriptor number that was given to someone else.
    struct Connection {
        Socket socket;
        std::thread thread;
        bool done = false;  // under conns_mutex; the thread takes the mutex no more after setting it
    };
    std::mutex conns_mutex;
    std::condition_variable conn_ended;
    std::list<Connection> conns;
    std::atomic<bool> stopping{false};
    // Set once the stop's grace has passed: answer waits give up.
    std::atomic<bool> cut_short{false};
    std::thread accept_thread;

    std::mutex seen_mutex;
    std::unordered_set<std::string> seen;
    std::deque<std::string> seen_order;

    void accept_loop();
    void accept_arrivals(std::vector<Waiting>& waiting);
    bool finished(Waiting& w);
    void serve(Socket conn, std::string line, bool too_big);
    // The checks that need no place; none when the line was answered (or, from an HTTP client, ignored).
    std::optional<Envelope> admit(int fd, std::string line);
    void handle_envelope(int fd, Envelope envelope);
    void hand_over(int fd, Envelope envelope);
    // remember_id with seen_mutex held; forget_id takes it.
    void remember_id(const std::string& id);
    void forget_id(const std::string& id);
    void too_large(int fd);
    // The answer on `rx` within `limit`; ends early when a stop cuts the connections short.
    // Ends early too when the peer on `fd` has closed.
    std::optional<std::string> wait_answer(int fd, platform::Receiver<std::string>& rx,
                                           Clock::duration limit);
    // The same, the channel then closed with what came in meanwhile: none means the caller is told "timeout".
    std::optional<std::string> last_answer(int fd, platform::Receiver<std::string>& rx, Clock::duration limit,
                                           Clock::duration settle);
    // Joins the threads of ended connections; with conns_mutex held. Returns how many still run.
    std::size_t reap_ended();
    void run_connection(Connection& conn, std::optional<Envelope> envelope);
    void stop_connections();
};

bool is_loopback_peer(const void* storage) {
    const auto* ss = static_cast<const sockaddr_storage*>(storage);
    if (ss->ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(ss);
        return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (ss->ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(ss);
        return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
    }
    return false;
}

namespace {

enum class Arrival { More, Line, TooLarge, End };

// Takes what the peer has sent so far, without waiting for more.
Arrival read_arrived(Waiting& w, std::string& line) {
    std::vector<char> chunk(kChunk);
    for (;;) {
        if (w.buffer.size() > kMaxLineBytes) return Arrival::TooLarge;
        ssize_t n = ::recv(w.socket.fd(), chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK ? Arrival::More : Arrival::End;
        }
        std::size_t old = w.buffer.size();
        w.buffer.append(chunk.data(), static_cast<std::size_t>(n));
        auto lf = n == 0 ? w.buffer.size() : w.buffer.find('\n', old);
        if (lf == std::string::npos) continue;
        w.buffer.resize(lf);
        if (w.buffer.size() > kMaxLineBytes) return Arrival::TooLarge;
        line = std::move(w.buffer);
        return Arrival::Line;
    }
}

int poll_wait_ms(const std::vector<Waiting>& waiting) {
    auto wait = std::chrono::milliseconds(kReadPoll);
    auto now = Clock::now();
    for (const auto& w : waiting) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(w.started + kLineLimit - now);
        wait = std::clamp(left, std::chrono::milliseconds(0), wait);
    }
    return static_cast<int>(wait.count());
}

}  // namespace

// One thread watches the listener and every connection still sending its line, so that idle or slow peers
// cost a descriptor each (at most kMaxWaiting of them) and no place.
void IpcListener::State::accept_loop() {
    platform::set_thread_name("kzo-ipc");
    std::vector<Waiting> waiting;
    std::vector<pollfd> polled;
    while (!stopping.load()) {
        polled.assign(1, pollfd{listener.fd(), POLLIN, 0});
        for (const auto& w : waiting) polled.push_back(pollfd{w.socket.fd(), POLLIN, 0});
        int ready = ::poll(polled.data(), polled.size(), poll_wait_ms(waiting));
        if (stopping.load()) break;
        if (ready < 0) continue;
        for (std::size_t i = waiting.size(); i-- > 0;) {
            if (polled[i + 1].revents != 0 && finished(waiting[i]))
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // No complete line within the limit: closed without an answer.
        auto now = Clock::now();
        std::erase_if(waiting, [&](const Waiting& w) { return now - w.started > kLineLimit; });
        if (polled[0].revents != 0) accept_arrivals(waiting);
    }
}

void IpcListener::State::accept_arrivals(std::vector<Waiting>& waiting) {
    for (std::size_t taken = 0; taken < kAcceptBatch; ++taken) {
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return;
        }
        Waiting w{Socket(fd), {}, Clock::now()};
        if (!is_loopback_peer(&peer)) continue;  // closed without a byte
        if (finished(w)) continue;
        // Nothing sent yet: the kernel held it for the deferral, which counts in its 3 s from the connect.
        if (w.buffer.empty()) w.started -= held_silent;
        // Full: the connection that has waited longest makes room, so a flood of silent peers never keeps
        // out a client that sends its line at once. What it sent since the last poll is taken first: a line
        // that arrived is answered, not dropped with it.
        if (waiting.size() >= kMaxWaiting) {
            std::string line;
            // A peer that closed having sent nothing is dropped here: its "denied" costs no place.
            if (read_arrived(waiting.front(), line) == Arrival::Line && !line.empty())
                serve(std::move(waiting.front().socket), std::move(line), false);
            waiting.erase(waiting.begin());
        }
        waiting.push_back(std::move(w));
    }
}

bool IpcListener::State::finished(Waiting& w) {
    std::string line;
    switch (read_arrived(w, line)) {
        case Arrival::More:
            return false;
        case Arrival::End:
            return true;
        case Arrival::Line:
            serve(std::move(w.socket), std::move(line), false);
            return true;
        case Arrival::TooLarge:
            serve(std::move(w.socket), {}, true);
            return true;
    }
    return true;
}

// A complete line takes one of the places; with all of them taken it is answered "busy".
void IpcListener::State::serve(Socket conn, std::string line, bool too_big) {
    // A line that is not ours is refused here, on the listener's thread: a flood of junk or of closed
    // connections never takes a place from a client with the token.
    std::optional<Envelope> envelope;
    if (!too_big) {
        envelope = admit(conn.fd(), std::move(line));
        if (!envelope) return;
    }
    std::unique_lock lock(conns_mutex);
    if (reap_ended() >= kMaxConnections) {
        lock.unlock();
        write_answer(conn.fd(), "busy");
        ::shutdown(conn.fd(), SHUT_WR);
        return;
    }
    Connection& record = conns.emplace_back();
    record.socket = std::move(conn);
    try {
        // Every thread is joined: by a later serve once it has ended, or by stop.
        record.thread = std::thread(
            [this, &record, e = std::move(envelope)]() mutable { run_connection(record, std::move(e)); });
    } catch (const std::system_error&) {
        conns.pop_back();
    }
}

std::size_t IpcListener::State::reap_ended() {
    std::size_t running = 0;
    for (auto it = conns.begin(); it != conns.end();) {
        if (!it->done) {
            ++running;
            ++it;
            continue;
        }
        if (it->thread.joinable()) it->thread.join();
        it = conns.erase(it);
    }
    return running;
}

// `envelope` none: the line was too large.
void IpcListener::State::run_connection(Connection& conn, std::optional<Envelope> envelope) {
    platform::set_thread_name("kzo-ipc-conn");
    const int fd = conn.socket.fd();
    // A peer that does not take its answer gives its place back after a while.
    (void)set_send_timeout(fd, kSendLimit);
    if (envelope)
        handle_envelope(fd, std::move(*envelope));
    else
        too_large(fd);
    std::lock_guard lock(conns_mutex);
    conn.socket.close();
    conn.done = true;
    conn_ended.notify_all();
}

// Connections get a moment to give their answers; then their sockets are shut down, which ends any send
// or receive, and every thread is joined.
void IpcListener::State::stop_connections() {
    std::unique_lock lock(conns_mutex);
    conn_ended.wait_for(lock, kStopGrace, [&] {
        return std::ranges::all_of(conns, [](const Connection& c) { return c.done; });
    });
    cut_short = true;
    for (auto& c : conns) {
        if (!c.done && c.socket.valid()) ::shutdown(c.socket.fd(), SHUT_RDWR);
    }
    std::list<Connection> all;
    all.swap(conns);
    lock.unlock();
    for (auto& c : all) {
        if (c.thread.joinable()) c.thread.join();
    }
}

std::optional<std::string> IpcListener::State::wait_answer(int fd, platform::Receiver<std::string>& rx,
                                                           Clock::duration limit) {
    const auto until = Clock::now() + limit;
    for (;;) {
        auto left = until - Clock::now();
        if (left <= Clock::duration::zero() || cut_short.load()) return std::nullopt;
        if (peer_gone(fd)) {
            log_peer_gone("while it waited for the answer");
            return std::nullopt;
        }
        auto [status, answer] = rx.recv_for(std::min<Clock::duration>(left, kWaitSlice));
        if (status == platform::RecvStatus::Value) return std::move(answer);
        if (status == platform::RecvStatus::Disconnected) return std::nullopt;
    }
}

std::optional<std::string> IpcListener::State::last_answer(int fd, platform::Receiver<std::string>& rx,
                                                           Clock::duration limit, Clock::duration settle) {
    if (auto answer = wait_answer(fd, rx, limit)) return answer;
    // The consumer's send after this fails, so it withdraws what it did for a caller told "timeout"; it
    // holds the reply's sender until that withdrawal is saved.
    return rx.close_taking_first(settle);
}

void IpcListener::State::too_large(int fd) {
    write_answer(fd, "too-large");
    ::shutdown(fd, SHUT_WR);
    (void)set_receive_timeout(fd, kReadPoll);
    // Read what the peer still sends so it sees the answer rather than a reset.
    std::size_t discarded = 0;
    auto until = Clock::now() + kDrainLimit;
    char buf[kChunk];
    while (discarded < kDrainBytes && Clock::now() < until) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0) break;
        if (n < 0) {
            if (would_block(errno)) continue;
            break;
        }
        discarded += static_cast<std::size_t>(n);
    }
}

std::optional<Envelope> IpcListener::State::admit(int fd, std::string line) {
    // Not text: not one of our callers, so nothing is said.
    if (!platform::is_valid_utf8(line)) return std::nullopt;
    while (!line.empty() && line.back() == '\r') line.pop_back();

    // Browsers and other HTTP clients get nothing from this port.
    auto blank = line.rfind(' ');
    std::string_view last_word =
        blank == std::string::npos ? std::string_view(line) : std::string_view(line).substr(blank + 1);
    if (last_word.starts_with("HTTP/")) return std::nullopt;

    auto envelope = parse_envelope(line);
    if (!envelope || !platform::constant_time_equal(envelope->token, token)) {
        write_answer(fd, "denied");
        return std::nullopt;
    }
    return std::move(*envelope);
}

void IpcListener::State::handle_envelope(int fd, Envelope envelope) {
    // A caller that gave up before its line was read (the program was held up) was told an error already.
    if (peer_gone(fd)) return log_peer_gone("before its request was read");
    if (is_query(envelope.request)) {
        auto [reply_tx, reply_rx] = platform::make_channel<std::string>();
        IpcItem item{std::move(envelope.request), std::move(reply_tx), Clock::now() + kQueryAnswerLimit};
        if (!requests.send(std::move(item))) return write_answer(fd, "gone");
        if (wake) wake();
        auto answer = last_answer(fd, reply_rx, kQueryAnswerLimit, kQueryWithdrawalWait);
        return write_answer(fd, answer ? *answer : "timeout");
    }

    hand_over(fd, std::move(envelope));
}

void IpcListener::State::hand_over(int fd, Envelope envelope) {
    std::optional<std::string> id;
    if (envelope.id && valid_handover_id(*envelope.id)) id = std::move(envelope.id);
    IpcItem item{std::move(envelope.request), std::nullopt, {}};
    // The browser keeps a download the program did not take, so the browser host is told what became of it;
    // the console's add is answered "ok" only once the program took it, else with the program's refusal.
    std::optional<platform::Receiver<std::string>> outcome;
    const bool console = item.request.client == kConsoleClient;
    if (item.request.client == kBrowserClient || console) {
        auto [reply_tx, reply_rx] = platform::make_channel<std::string>();
        item.reply = std::move(reply_tx);
        item.deadline = Clock::now() + kHandoffAnswerLimit;
        outcome = std::move(reply_rx);
    }
    bool handed = false;
    std::string answer;
    {
        std::lock_guard lock(seen_mutex);
        if (id && seen.contains(*id)) {
            answer = "ok";
        } else if (requests.send(std::move(item))) {
            answer = "ok";
            handed = true;
            if (id) remember_id(*id);
        } else {
            answer = "gone";
        }
    }
    if (handed && wake) wake();
    if (handed && outcome) {
        // A second past the item's deadline: a hand-off drained just before it still gets its answer.
        auto taken =
            last_answer(fd, *outcome, kHandoffAnswerLimit + std::chrono::seconds(1), kHandoffWithdrawalWait);
        answer = taken ? std::move(*taken) : "timeout";
        // The console prints the answer: what was added stays its "ok", as before it waited.
        if (console && answer != "timeout" && !read_error_answer(answer)) answer = "ok";
        // Not taken: the same id may come again and is then looked at anew.
        if (id && (answer == "timeout" || read_error_answer(answer))) forget_id(*id);
    }
    write_answer(fd, answer);
}

void IpcListener::State::remember_id(const std::string& id) {
    seen.insert(id);
    seen_order.push_back(id);
    while (seen_order.size() > kMaxSeenIds) {
        seen.erase(seen_order.front());
        seen_order.pop_front();
    }
}

void IpcListener::State::forget_id(const std::string& id) {
    std::lock_guard lock(seen_mutex);
    seen.erase(id);
    std::erase(seen_order, id);
}

IpcListener::IpcListener(std::shared_ptr<State> state) : state_(std::move(state)) {}

IpcListener::~IpcListener() {
    stop();
}

std::uint16_t IpcListener::port() const {
    return state_->port;
}
const std::string& IpcListener::token() const {
    return state_->token;
}

void IpcListener::stop() {
    if (!state_ || state_->stopping.exchange(true)) return;
    // Wakes the blocked accept.
    ::shutdown(state_->listener.fd(), SHUT_RDWR);
    if (state_->accept_thread.joinable()) state_->accept_thread.join();
    state_->stop_connections();
    state_->listener.close();
}

IoResult<std::unique_ptr<IpcListener>> IpcListener::start(platform::Sender<IpcItem> requests, WakeFn wake,
                                                          Options options) {
    auto state = std::make_shared<State>();
    state->listener = Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!state->listener.valid()) return platform::last_os_error();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(state->listener.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return platform::last_os_error();
    // A queue as deep as the phone remote's: while a flood of idle peers is being accepted and closed, a
    // user's connection still finds a place before its half-second connect limit.
    if (::listen(state->listener.fd(), 1024) != 0) return platform::last_os_error();
    // A connection is handed over once its first bytes are there (or after a second): a client that sends
    // its line at once is read at its accept, so silent peers crowding the waiting room cannot push it out
    // before its line arrives.
    const int defer_seconds = 1;
    if (::setsockopt(state->listener.fd(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer_seconds,
                     sizeof defer_seconds) == 0)
        state->held_silent = std::chrono::seconds(defer_seconds);
    socklen_t len = sizeof addr;
    if (::getsockname(state->listener.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return platform::last_os_error();
    state->port = ntohs(addr.sin_port);
    state->token = make_token();
    state->requests = std::move(requests);
    state->wake = std::move(wake);

    auto file = options.endpoint_file ? options.endpoint_file : endpoint_file_path();
    if (file) {
        if (file->has_parent_path()) {
            if (auto made = platform::create_private_folder(file->parent_path()); !made)
                return std::unexpected(made.error());
        }
        Endpoint endpoint{state->port, state->token, static_cast<std::uint32_t>(::getpid())};
        if (auto saved = safesave::save_file(*file, serialize_endpoint(endpoint)); !saved)
            return std::unexpected(saved.error());
    }

    try {
        state->accept_thread = std::thread([s = state.get()] { s->accept_loop(); });
    } catch (const std::system_error& e) {
        return std::unexpected(IoError::from_errno(e.code().value()));
    }
    return std::unique_ptr<IpcListener>(new IpcListener(std::move(state)));
}

}  // namespace kzo::ipc
