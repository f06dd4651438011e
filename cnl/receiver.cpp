/*
 * Runs the HTTP server on a thread of its own: an acceptor hands each socket to a Connection,
 * which reads one request, has it routed, writes one answer and shuts down. CnlReceiver is the
 * owner's handle: start() binds the port, queues the first accept and launches the thread; stop()
 * ends the loop and joins it. Posts are handled on the server's thread, so the sink is called
 * there and not on the owner's. When the loop dies, the reason passes to the owner under a mutex
 * and is picked up by take_stop_failure().
 */
#include "cnl/receiver.hpp"

#include <asio/ip/tcp.hpp>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>

#include <array>
#include <asio.hpp>
#include <cstring>
#include <list>

#include "cnl/http_request.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::cnl {

using asio::ip::tcp;

namespace {

constexpr std::string_view kTarget = "kzo_cnl";
constexpr std::string_view kAppTarget = "kzo_app::cnl";

std::string reason_of(unsigned status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 413:
            return "Payload Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 429:
            return "Too Many Requests";
        default:
            return "Error";
    }
}

// The CORS headers go on errors too, since a browser keeps an answer without them from the page.
// For a 200 with the body "success" the head ends in content-length: 7 and connection: close, and
// the seven bytes follow the blank line.
std::string response_text(const HttpAnswer& a, bool allow_header) {
    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + reason_of(a.status) + "\r\n";
    out += "access-control-allow-origin: *\r\n";
    out += "access-control-allow-methods: GET, POST, OPTIONS\r\n";
    out += "access-control-allow-headers: content-type\r\n";
    out += "access-control-allow-private-network: true\r\n";
    if (allow_header) out += "allow: POST, OPTIONS\r\n";
    if (a.text && !a.body.empty()) out += "content-type: text/plain; charset=utf-8\r\n";
    out += "content-length: " + std::to_string(a.body.size()) + "\r\nconnection: close\r\n\r\n";
    return out + a.body;
}

struct Routed {
    HttpAnswer answer;
    bool allow = false;
};

Routed route(CnlShared& shared, const RequestReader& req, bool foreign) {
    const bool add = req.path() == "/flash/add";
    const bool crypted = req.path() == "/flash/addcrypted2";
    // The order of these tests decides the status: a preflight gets 204 on whatever path, and an
    // unknown path gets 404 before its method is looked at, so GET / is a 404 and GET /flash/add a
    // 405.
    if (req.method() == "OPTIONS") return {HttpAnswer{204, "", false}};
    if (!add && !crypted) return {HttpAnswer{404, "", false}};
    if (req.method() != "POST") return {HttpAnswer{405, "", false}, true};
    FlashRequest flash{req.origin(), req.referer(), req.body(), foreign};
    return {handle_flash_post(shared, add ? "add" : "addcrypted2", flash)};
}

// Once admit() is done, a connection is kept alive by its own pending handlers: read() and
// answer() capture a shared pointer, and it goes away when a handler returns without starting
// another. The deadline holds a weak pointer, or the timer would keep a finished connection open
// until it ran out.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(tcp::socket socket, std::shared_ptr<CnlShared> shared)
        : socket_(std::move(socket)), shared_(std::move(shared)), deadline_(socket_.get_executor()) {}
    // Not part of the constructor, because arm() and read() need a shared pointer that already
    // owns the object.
    void start() {
        arm(kCnlHeadTime);
        read();
    }
    // Whether its request has been read whole and its answer is on the way: a flood of new peers must not
    // take the place of a request that is being answered.
    bool answering() const { return answering_; }
    // Ends the connection without an answer; its pending handlers run with an error and let it go.
    void close() {
        std::error_code ignored;
        socket_.close(ignored);
        deadline_.cancel();
    }

  private:
    void arm(std::chrono::seconds limit) {
        // A new expiry cancels the wait before it, whose handler then gets an error and returns,
        // so a second arm() replaces the first limit.
        deadline_.expires_after(limit);
        deadline_.async_wait([weak = weak_from_this()](std::error_code ec) {
            if (ec) return;
            if (auto self = weak.lock()) self->close();
        });
    }
    void read() {
        auto self = shared_from_this();
        socket_.async_read_some(asio::buffer(buffer_), [self](std::error_code ec, std::size_t n) {
            if (ec) return;
            self->feed(n);
        });
    }
    void feed(std::size_t n) {
        switch (reader_.feed(std::string_view(buffer_.data(), n))) {
            case RequestReader::State::NeedMore:
                // The deadline moves once, when the head is complete, by 30 - 5 = 25 seconds from
                // that moment: a head done after 4 seconds leaves time until second 29. head_seen_
                // keeps later body bytes from pushing it back again.
                if (reader_.head_done() && !head_seen_) {
                    head_seen_ = true;
                    arm(kCnlRequestTime - kCnlHeadTime);
                }
                return read();
            case RequestReader::State::HeadTooLarge:
                return answer({HttpAnswer{431, "Request header fields too large"}});
            case RequestReader::State::TooLarge:
                return answer({HttpAnswer{413, "Failed to buffer the request body: length limit exceeded"}});
            case RequestReader::State::Bad:
                return answer({HttpAnswer{400, "Failed to read the request"}});
            case RequestReader::State::Done:
                // The post is handled right here on the server's one thread, so a slow sink holds
                // up the other connections.
                return answer(route(*shared_, reader_, foreign()));
        }
    }
    // Whether the peer's socket belongs to a user other than the one this process acts as. An
    // owner that is not found does not count as foreign.
    bool foreign() {
        std::error_code ec;
        auto remote = socket_.remote_endpoint(ec);
        auto local = socket_.local_endpoint(ec);
        if (ec) return false;
        auto uid = loopback_peer_uid(remote.port(), local.port());
        return uid && *uid != ::geteuid();
    }
    void answer(const Routed& r) {
        // Set before the write starts, so that admit() passes this connection over when it looks
        // for room. The deadline armed earlier keeps running and bounds the write as well.
        answering_ = true;
        // Kept in a member because asio::buffer only points at the bytes, which must live until
        // the write is done.
        out_ = response_text(r.answer, r.allow);
        auto self = shared_from_this();
        asio::async_write(socket_, asio::buffer(out_), [self](std::error_code, std::size_t) {
            std::error_code ignored;
            self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
        });
    }

    tcp::socket socket_;
    std::shared_ptr<CnlShared> shared_;
    RequestReader reader_{kMaxBody};
    std::array<char, 16384> buffer_{};
    std::string out_;
    asio::steady_timer deadline_;
    bool head_seen_ = false;
    bool answering_ = false;
};

}  // namespace

// What lives from one start to its stop. io stands first so that it is destroyed last, after the
// acceptor that refers to it. The thread must be joined before any of this goes, as destroying a
// joinable std::thread ends the program.
struct CnlReceiver::Server {
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::shared_ptr<CnlShared> shared = std::make_shared<CnlShared>();
    std::thread thread;
    std::atomic<bool> died{false};
    std::mutex mutex;
    std::optional<CnlFailure> stop_failure;

    void accept() {
        acceptor.async_accept([this](std::error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted) return;
            if (ec && !acceptor.is_open()) return;
            if (ec) {
                // A passing shortage (descriptors, memory) is logged; the server goes on.
                log::warn(kTarget, "Click'n'Load: accepting failed: " + ec.message());
                if (ec == asio::error::bad_descriptor) return fail(ec.message());
            } else {
                admit(std::make_shared<Connection>(std::move(socket), shared));
            }
            // One accept is outstanding at a time, so it has to be renewed here after a connection
            // or a passing error; otherwise no further peer would be taken.
            accept();
        });
    }
    // Only the io thread touches the list, oldest first.
    std::list<std::weak_ptr<Connection>> live;
    // Finished connections leave the list first; if 64 are still there, one is closed, which makes
    // 63 and the new one. The pointers are weak, or the list itself would keep finished
    // connections alive.
    void admit(std::shared_ptr<Connection> connection) {
        live.remove_if([](const std::weak_ptr<Connection>& c) { return c.expired(); });
        if (live.size() >= kMaxCnlConnections) {
            // The oldest that is still reading goes; one being answered finishes (it ends on its own).
            auto victim = std::ranges::find_if(live, [](const std::weak_ptr<Connection>& c) {
                const auto held = c.lock();
                return held && !held->answering();
            });
            if (victim == live.end()) victim = live.begin();
            if (auto oldest = victim->lock()) oldest->close();
            live.erase(victim);
        }
        live.push_back(connection);
        connection->start();
    }
    // The reason is stored before died is raised, so whoever sees the flag finds the failure
    // waiting.
    void fail(const std::string& why) {
        log::warn(kTarget, "Click'n'Load stopped: " + why);
        std::lock_guard lock(mutex);
        stop_failure = CnlFailure{CnlFailure::Kind::Stopped, 0, why};
        died = true;
    }
};

namespace {

// The words are chosen at the moment of the call. PortInUse fills in the port; the other kinds
// fill in the system's own words, which stay as they came in either language.
std::string cnl_failure_in(const CnlFailure& failure, bool english) {
    auto source = [english](std::string_view text) { return english ? text : i18n::translate(text); };
    switch (failure.kind) {
        case CnlFailure::Kind::PortInUse:
            return i18n::format_named(
                source("Click'n'Load can't start: another program (JDownloader?) is using port {port}. "
                       "Close it, then turn Click'n'Load off and on again in Options."),
                {{"port", std::to_string(failure.port)}});
        case CnlFailure::Kind::CannotListen:
            return i18n::format_named(source("Click'n'Load can't start: {error}"),
                                      {{"error", failure.words}});
        case CnlFailure::Kind::Stopped:
            break;
    }
    return i18n::format_named(source("Click'n'Load stopped: {error}"), {{"error", failure.words}});
}

}  // namespace

std::string cnl_failure_text(const CnlFailure& failure) {
    return cnl_failure_in(failure, false);
}

std::string cnl_failure_log_text(const CnlFailure& failure) {
    return cnl_failure_in(failure, true);
}

CnlReceiver::CnlReceiver(std::uint16_t port, CnlSink sink) : port_(port), sink_(std::move(sink)) {}

CnlReceiver::~CnlReceiver() {
    stop();
}

bool CnlReceiver::running() const {
    return server_ && !server_->died;
}

// Hands a failure over once, then takes the dead server down, so a later start(true) builds a new
// one. stop() comes after the lock's scope because it destroys the mutex along with the server.
std::optional<CnlFailure> CnlReceiver::take_stop_failure() {
    if (!server_) return std::nullopt;
    std::optional<CnlFailure> failure;
    {
        std::lock_guard lock(server_->mutex);
        failure = std::move(server_->stop_failure);
        server_->stop_failure.reset();
    }
    if (failure) stop();
    return failure;
}

// Makes run() return, waits for the thread and only then frees what it works on; requests in
// progress are dropped. The sink must not cause this call, since the thread would be joining
// itself.
void CnlReceiver::stop() {
    if (!server_) return;
    server_->io.stop();
    if (server_->thread.joinable()) server_->thread.join();
    server_.reset();
}

std::optional<CnlFailure> CnlReceiver::start(bool on) {
    if (!on) {
        stop();
        return std::nullopt;
    }
    if (server_ && !server_->died) return std::nullopt;
    stop();
    auto server = std::make_unique<Server>();
    // Copied, not moved, as the next start needs the sink again.
    server->shared->sink = sink_;
    tcp::endpoint where(asio::ip::address_v4::loopback(), port_);
    const std::string where_text = "127.0.0.1:" + std::to_string(port_);
    // The first step that fails leaves its error here and the steps after it are skipped, so the
    // failure reported below is that step's.
    std::error_code ec;
    server->acceptor.open(where.protocol(), ec);
    // Here SO_REUSEADDR only lets the port be bound while connections we closed wait out their close; a
    // second listener still fails (sharing would take SO_REUSEPORT).
    if (!ec) server->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) server->acceptor.bind(where, ec);
    if (!ec) server->acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) {
        // A connection is handed over once its first bytes are there (or after a second): a browser's
        // request, sent at once, is read at its accept, so silent peers crowding the receiver cannot push it
        // out first.
        const int defer_seconds = 1;
        (void)::setsockopt(server->acceptor.native_handle(), IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer_seconds,
                           sizeof defer_seconds);
    }
    if (ec) {
        log::warn(kAppTarget, "Click'n'Load can't listen on " + where_text + ": " + ec.message());
        if (ec == asio::error::address_in_use) return CnlFailure{CnlFailure::Kind::PortInUse, port_, {}};
        return CnlFailure{CnlFailure::Kind::CannotListen, port_, ec.message()};
    }
    // Queued before the thread starts, because run() returns at once when it has no work.
    server->accept();
    Server* raw = server.get();
    server->thread = std::thread([raw] {
        platform::set_thread_name("kzo-cnl");
        try {
            raw->io.run();
        } catch (const std::exception& e) {
            // An exception thrown in a handler leaves run(); caught here, it becomes a Stopped
            // failure instead of ending the program.
            raw->fail(e.what());
        }
    });
    auto bound = server->acceptor.local_endpoint(ec);
    log::info(kTarget, "Click'n'Load listening on 127.0.0.1:" + std::to_string(ec ? port_ : bound.port()));
    server_ = std::move(server);
    return std::nullopt;
}

// Asks the kernel about the client's end of the connection, so the source port is peer_port and
// the destination our_port, the reverse of what our accepted socket shows. A failed call, an error
// reply or one that is too short gives none.
std::optional<unsigned> loopback_peer_uid(std::uint16_t peer_port, std::uint16_t our_port) {
    int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) return std::nullopt;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 req;
    } msg{};
    msg.header.nlmsg_len = sizeof msg;
    msg.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // Without the dump flag this is a lookup of one socket, answered by one message.
    msg.header.nlmsg_flags = NLM_F_REQUEST;
    msg.req.sdiag_family = AF_INET;
    msg.req.sdiag_protocol = IPPROTO_TCP;
    msg.req.idiag_states = ~0u;
    msg.req.id.idiag_sport = htons(peer_port);
    msg.req.id.idiag_dport = htons(our_port);
    msg.req.id.idiag_src[0] = htonl(INADDR_LOOPBACK);
    msg.req.id.idiag_dst[0] = htonl(INADDR_LOOPBACK);
    // With no cookie given, the socket is matched by its addresses and ports.
    msg.req.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    msg.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    std::optional<unsigned> uid;
    if (::sendto(fd, &msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
        static_cast<ssize_t>(sizeof msg)) {
        alignas(nlmsghdr) std::array<char, 8192> buf{};
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        auto* h = reinterpret_cast<nlmsghdr*>(buf.data());
        // The header's length rounded up to netlink's alignment of 4; its 16 bytes stay 16, and
        // the socket's data begins there.
        constexpr std::size_t kHeader = (sizeof(nlmsghdr) + 3) & ~std::size_t{3};
        if (n >= static_cast<ssize_t>(kHeader + sizeof(inet_diag_msg)) &&
            h->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
            inet_diag_msg diag{};
            std::memcpy(&diag, buf.data() + kHeader, sizeof diag);
            uid = diag.idiag_uid;
        }
    }
    ::close(fd);
    return uid;
}

}  // namespace kzo::cnl
