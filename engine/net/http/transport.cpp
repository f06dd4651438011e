#include "engine/net/http/transport.hpp"

#include <curl/curl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <asio/ip/tcp.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <map>
#include <mutex>
#include <utility>

#include "engine/net/addresses/local_address.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/net/dns/dns_lookup.hpp"
#include "engine/net/dns/lookup_runtime.hpp"
#include "engine/net/http/tls_profile.hpp"
#include "engine/net/http/transport_state.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::net {

namespace {

const std::string& logged_address(const TransportRequest& request) {
    return request.log_address.empty() ? request.address : request.log_address;
}

constexpr std::string_view kLogTarget = "net";
// What a sink left waits for its reader up to about this much before libcurl stops reading the socket.
// Every connection holds one such piece, so sixteen of them are a good part of a download's memory.
constexpr std::size_t kSinkLeftBytes = 96 * 1024;
// How much of one body a turn of the loop takes before it lets the others run: libcurl goes on reading a
// busy socket for up to a hundred reads in one go, and meanwhile the other connections, new ones among them,
// and whatever else waits on the same thread, wait too.
constexpr std::size_t kTurnBytes = 1024 * 1024;

void global_init() {
    // Process-wide: the library's global set-up is once per process.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string trim(std::string_view text) {
    while (!text.empty() &&
           (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return std::string(text);
}

}  // namespace

namespace {

using State = Exchange::State;
using exchange_parts::on_ssl_context;
using exchange_parts::open_socket;
using exchange_parts::pin_looked_up_hosts;
using exchange_parts::proxied_host_is_local;
using exchange_parts::set_tls_server;
using exchange_parts::system_lookup_failure;

void check_stall(State& state);

// Starts one of the exchange's timers for `when` unless it runs already; `fire` sees the exchange when it
// goes off (and decides whether to wait again), never after the exchange is gone.
void arm_once(State& state, asio::steady_timer State::*timer, bool State::*armed,
              std::chrono::steady_clock::time_point when, void (*fire)(State&)) {
    if (state.*armed) return;
    state.*armed = true;
    (state.*timer).expires_at(when);
    (state.*timer).async_wait([weak = state.weak_from_this(), armed, fire](std::error_code ec) {
        const auto self = weak.lock();
        if (!self) return;
        (*self).*armed = false;
        if (!ec) fire(*self);
    });
}

void wait_for_stall(State& state) {
    arm_once(state, &State::stall, &State::stall_waiting, state.stall_by, check_stall);
}

// Something arrived, the request went out or the reader made room again: the time-out counts from now.
void note_progress(State& state) {
    if (state.request.stall_timeout.count() <= 0) return;
    state.stall_by = std::chrono::steady_clock::now() + state.request.stall_timeout;
    wait_for_stall(state);
}

// Lets libcurl go on with a paused body, whichever way it was paused; the time-out counts from now.
void unpause(State& state) {
    state.paused = false;
    state.yielding = false;
    state.turn_bytes = 0;
    note_progress(state);
    curl_easy_pause(state.easy, CURLPAUSE_CONT);
}

// Waits for the next signal; false when the awaiting task was cancelled through Asio.
asio::awaitable<bool> wait_signal(State& state) {
    std::error_code ec;
    state.wake.expires_at(asio::steady_timer::time_point::max());
    co_await state.wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    const auto cs = co_await asio::this_coro::cancellation_state;
    co_return cs.cancelled() == asio::cancellation_type::none;
}

// What libcurl and the verify callback left about a failed exchange.
ClientFailure failure_of(CURLcode code, State& state) {
    ClientFailure failure;
    failure.code = static_cast<int>(code);
    if (state.local_refused)
        failure.reason = NetReason{NetReasonKind::LocalAddress};
    else
        failure.message = trim(state.error_text);
    long connect_code = 0;
    if (curl_easy_getinfo(state.easy, CURLINFO_HTTP_CONNECTCODE, &connect_code) == CURLE_OK) {
        failure.proxy_status = connect_code;
    }
    long os_errno = 0;
    if (curl_easy_getinfo(state.easy, CURLINFO_OS_ERRNO, &os_errno) == CURLE_OK)
        failure.os_errno = static_cast<int>(os_errno);
    failure.verify_error = state.verify_error;
    failure.cert = state.cert;
    return failure;
}

}  // namespace

TransportError connect_error(const ClientFailure& failure) {
    // A proxy that refuses the tunnel (407 above all) ends the transfer as a receive error; its answer is
    // what tells the user what went wrong, and whether trying again can help.
    if (failure.proxy_status >= 400 && failure.proxy_status <= 999) {
        return fail::Status{static_cast<std::uint16_t>(failure.proxy_status)};
    }
    const auto code = static_cast<CURLcode>(failure.code);
    if (code == CURLE_PEER_FAILED_VERIFICATION) {
        CertRefusal refusal{cert_problem(failure.verify_error), failure.cert};
        if (refusal.info) refusal.info->problem = refusal.problem;
        return fail::Certificate{std::move(refusal)};
    }
    // libcurl's word for a trust store it could not read: this system has no trusted certificates.
    if (code == CURLE_SSL_CACERT_BADFILE) return fail::NoCertificates{};
    HttpError error;
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
            error.error_class = HttpErrorClass::TimedOut;
            break;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_SSL_CONNECT_ERROR:
            error.error_class = HttpErrorClass::Connect;
            break;
        case CURLE_SEND_ERROR:
            error.error_class = HttpErrorClass::Send;
            break;
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            error.error_class = HttpErrorClass::Body;
            break;
        case CURLE_BAD_CONTENT_ENCODING:
            error.error_class = HttpErrorClass::Decode;
            break;
        case CURLE_TOO_MANY_REDIRECTS:
            error.error_class = HttpErrorClass::Redirect;
            break;
        default:
            error.error_class = HttpErrorClass::Other;
            break;
    }
    error.causes.emplace_back(curl_easy_strerror(code));
    if (!failure.message.empty()) error.causes.push_back(failure.message);
    error.reason = failure.reason;
    if (failure.os_errno != 0) error.causes.push_back(platform::os_error_text(failure.os_errno));
    return http_failure(std::move(error));
}

namespace {

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<State*>(user);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    note_progress(state);
    if (line.starts_with("HTTP/")) {
        // A new answer head (after a 1xx one, or the first).
        state.answer.headers.clear();
        const auto space = line.find(' ');
        state.answer.status = 0;
        if (space != std::string_view::npos) {
            unsigned code = 0;
            if (std::sscanf(std::string(line.substr(space + 1, 3)).c_str(), "%3u", &code) == 1) {
                state.answer.status = static_cast<std::uint16_t>(code);
            }
        }
        state.answer.version = line.starts_with("HTTP/2") ? HttpVersion::Http2 : HttpVersion::Http1;
        return n;
    }
    if (trim(line).empty()) {
        if (state.answer.status >= 200) {
            curl_off_t length = -1;
            if (curl_easy_getinfo(state.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
                length >= 0) {
                state.answer.content_length = static_cast<std::uint64_t>(length);
            }
            state.head_done = true;
            state.signal();
        }
        return n;
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
        state.answer.headers.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return n;
}

// Whether bytes that arrive now may go to the sink: one is set, and the reader holds nothing of the body.
bool sink_ready(const State& state) {
    return state.sink && state.reader_waiting && state.put_back.empty() && state.buffer.empty();
}

bool take_in_turn(State& state, std::size_t n);
void yield_turn(State& state);

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<State*>(user);
    const std::size_t n = size * count;
    if (!take_in_turn(state, n)) {
        yield_turn(state);
        return CURL_WRITEFUNC_PAUSE;
    }
    if (sink_ready(state)) {
        note_progress(state);
        const std::size_t took = std::min(state.sink(std::string_view(data, n)), n);
        if (took == n) return n;
        // What it leaves is the reader's, held as any unread bytes are.
        state.buffer.append(data + took, n - took);
        state.signal();
        return n;
    }
    // A reader with a sink gets here only for what the sink left (a segment's end, a limit). While it
    // handles that piece nothing more is held: the socket holds the rest, so every connection holds one
    // piece, not two.
    std::size_t limit = state.sink                     ? kSinkLeftBytes
                        : state.request.held_bytes > 0 ? state.request.held_bytes
                                                       : kExchangeBufferBytes;
    if (!state.read_yet && state.request.held_before_reading > 0)
        limit = std::min(limit, state.request.held_before_reading);
    const bool reader_busy = state.sink && state.read_yet && !state.reader_waiting;
    if (reader_busy || (!state.buffer.empty() && state.buffer.size() + n > limit)) {
        // The reader is behind: libcurl keeps this piece and stops reading the socket until unpaused.
        state.turn_bytes -= n;
        state.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    note_progress(state);
    // Grown once to its most, not by doubling: many connections at a time hold one.
    if (state.sink && state.buffer.empty()) state.buffer.reserve(kSinkLeftBytes + CURL_MAX_WRITE_SIZE);
    // Likewise a download's connection, to what it may hold: by doubling it ended near twice that, each
    // step a copy (a lone connection's 2 MiB pieces took 2 MiB more at the peak).
    if (!state.sink && state.request.held_bytes > 0 && state.buffer.capacity() < limit)
        state.buffer.reserve(limit);
    state.buffer.append(data, n);
    state.signal();
    return n;
}

// What the connection of an exchange whose head arrived tells: its connect time and the peer's address.
void note_connection(State& state) {
    long connects = 0;
    curl_off_t connected_at = 0;
    curl_off_t looked_up_at = 0;
    if (curl_easy_getinfo(state.easy, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK && connects > 0 &&
        curl_easy_getinfo(state.easy, CURLINFO_CONNECT_TIME_T, &connected_at) == CURLE_OK &&
        connected_at > 0 &&
        curl_easy_getinfo(state.easy, CURLINFO_NAMELOOKUP_TIME_T, &looked_up_at) == CURLE_OK) {
        const curl_off_t net = std::max<curl_off_t>(connected_at - std::max<curl_off_t>(looked_up_at, 0), 0);
        state.answer.connect_time =
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::microseconds(net));
    }
    char* ip = nullptr;
    if (curl_easy_getinfo(state.easy, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip && *ip) {
        std::error_code ec;
        const auto address = asio::ip::make_address(ip, ec);
        if (!ec) state.answer.peer = address;
    }
}

// The connection is up (or reused) and the request about to go out: from here the server has to keep sending.
int on_request_ready(void* user, char*, char*, int, int) {
    note_progress(*static_cast<State*>(user));
    return CURL_PREREQFUNC_OK;
}

}  // namespace

struct Transport::Loop : std::enable_shared_from_this<Transport::Loop> {
    struct Watch {
        explicit Watch(asio::any_io_executor executor, curl_socket_t fd)
            : descriptor(executor, fd), socket(fd) {}
        asio::posix::stream_descriptor descriptor;
        curl_socket_t socket;
        int wanted = 0;
        bool reading = false;
        bool writing = false;
        bool closed = false;
    };

    explicit Loop(asio::any_io_executor ex, TransportOptions options) : executor(ex), timer(ex) {
        global_init();
        multi = curl_multi_init();
        if (!options.multiplex)
            curl_multi_setopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Loop::on_socket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Loop::on_timer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    }

    ~Loop() {
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, nullptr);
        for (auto& [fd, watch] : watches) forget(*watch);
        curl_multi_cleanup(multi);
    }

    // libcurl owns the socket: it is handed back, never closed here.
    static void forget(Watch& watch) {
        watch.closed = true;
        std::error_code ignored;
        watch.descriptor.cancel(ignored);
        watch.descriptor.release();
    }

    static int on_socket(CURL*, curl_socket_t fd, int what, void* user, void*) {
        auto& loop = *static_cast<Loop*>(user);
        if (what == CURL_POLL_REMOVE) {
            if (auto it = loop.watches.find(fd); it != loop.watches.end()) {
                forget(*it->second);
                loop.watches.erase(it);
            }
            return 0;
        }
        auto& slot = loop.watches[fd];
        if (!slot) slot = std::make_shared<Watch>(loop.executor, fd);
        slot->wanted = what;
        loop.arm(slot);
        return 0;
    }

    static int on_timer(CURLM*, long timeout_ms, void* user) {
        auto& loop = *static_cast<Loop*>(user);
        if (timeout_ms < 0) {
            loop.timer.cancel();
            return 0;
        }
        loop.timer.expires_after(std::chrono::milliseconds(timeout_ms));
        loop.timer.async_wait([weak = loop.weak_from_this()](std::error_code ec) {
            if (ec) return;
            if (auto self = weak.lock()) self->act(CURL_SOCKET_TIMEOUT, 0);
        });
        return 0;
    }

    void arm(const std::shared_ptr<Watch>& watch) {
        if ((watch->wanted & CURL_POLL_IN) && !watch->reading) {
            watch->reading = true;
            watch->descriptor.async_wait(asio::posix::descriptor_base::wait_read,
                                         [weak = weak_from_this(), watch](std::error_code ec) {
                                             watch->reading = false;
                                             auto self = weak.lock();
                                             if (ec || watch->closed || !self) return;
                                             self->act(watch->socket, CURL_CSELECT_IN);
                                             if (!watch->closed) self->arm(watch);
                                         });
        }
        if ((watch->wanted & CURL_POLL_OUT) && !watch->writing) {
            watch->writing = true;
            watch->descriptor.async_wait(asio::posix::descriptor_base::wait_write,
                                         [weak = weak_from_this(), watch](std::error_code ec) {
                                             watch->writing = false;
                                             auto self = weak.lock();
                                             if (ec || watch->closed || !self) return;
                                             self->act(watch->socket, CURL_CSELECT_OUT);
                                             if (!watch->closed) self->arm(watch);
                                         });
        }
    }

    void act(curl_socket_t fd, int events) {
        ++turn;
        int running = 0;
        curl_multi_socket_action(multi, fd, events, &running);
        collect();
    }

    void collect() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto it = exchanges.find(message->easy_handle);
            if (it == exchanges.end()) continue;
            const std::shared_ptr<State> state = it->second.lock();
            const CURLcode code = message->data.result;
            exchanges.erase(it);
            curl_multi_remove_handle(multi, message->easy_handle);
            if (!state) continue;
            state->in_multi = false;
            state->finished = true;
            if (code != CURLE_OK) {
                state->unresolved = code == CURLE_COULDNT_RESOLVE_HOST;
                state->failure = connect_error(failure_of(code, *state));
                kzo::log::debug(kLogTarget, "request to " + logged_address(state->request) +
                                                " failed: " + fmt_transport_error(*state->failure));
            }
            state->signal();
        }
    }

    void remove(State& state) {
        if (!state.in_multi) return;
        exchanges.erase(state.easy);
        curl_multi_remove_handle(multi, state.easy);
        state.in_multi = false;
    }

    asio::any_io_executor executor;
    std::uint64_t turn = 0;  // counts the calls into libcurl, so that each body knows its share of one
    CURLM* multi = nullptr;
    asio::steady_timer timer;
    std::map<curl_socket_t, std::shared_ptr<Watch>> watches;
    std::map<CURL*, std::weak_ptr<State>> exchanges;
};

namespace {

std::string stall_text(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    std::string span = std::to_string(ms) + " ms";
    if (ms == 1000) {
        span = "1 second";
    } else if (ms % 1000 == 0) {
        span = std::to_string(ms / 1000) + " seconds";
    }
    return "Operation too slow. Nothing received for the last " + span;
}

void check_stall(State& state) {
    // Over, dropped, or held back by a reader that has not made room: nothing to time. Making room
    // starts the time-out again.
    if (!state.in_multi || state.finished || state.paused) return;
    if (std::chrono::steady_clock::now() < state.stall_by) {
        wait_for_stall(state);
        return;
    }
    const std::string text = stall_text(state.request.stall_timeout);
    std::snprintf(state.error_text, sizeof state.error_text, "%s", text.c_str());
    state.failure = connect_error(failure_of(CURLE_OPERATION_TIMEDOUT, state));
    state.loop->remove(state);
    state.finished = true;
    kzo::log::debug(kLogTarget, "request to " + logged_address(state.request) +
                                    " failed: " + fmt_transport_error(*state.failure));
    state.signal();
}

}  // namespace

Exchange::~Exchange() {
    if (state_ && state_->loop) state_->loop->remove(*state_);
}

const TransportAnswer& Exchange::answer() const {
    return state_->answer;
}

void Exchange::give_back(std::string piece) {
    // With a sink the reader gets only the odd piece: a spare would double what every connection holds.
    if (state_->sink) return;
    piece.clear();
    if (piece.capacity() > state_->spare.capacity()) state_->spare = std::move(piece);
}

asio::awaitable<std::expected<std::string, TransportError>> Exchange::read() {
    State& state = *state_;
    if (!state.put_back.empty()) co_return std::exchange(state.put_back, std::string());
    // From here the reader holds none of the body: bytes that arrive may go to the sink.
    struct Reading {
        State& state;
        ~Reading() { state.reader_waiting = false; }
    };
    state.reader_waiting = true;
    state.read_yet = true;
    const Reading reading{state};
    for (;;) {
        if (!state.buffer.empty()) {
            // Kept while no sink was set or while it took nothing: it goes there first, so that the bytes
            // after it may go there directly again.
            const std::size_t took = state.sink ? std::min(state.sink(state.buffer), state.buffer.size()) : 0;
            std::string piece;
            if (took == state.buffer.size()) {
                state.buffer.clear();
                if (state.buffer.capacity() > kSinkLeftBytes + CURL_MAX_WRITE_SIZE) {
                    // Grown while nobody took the bytes at once: from here the sink takes them as they
                    // come, and held memory only adds up over many connections.
                    std::string().swap(state.buffer);
                    std::string().swap(state.spare);
                }
            } else {
                state.buffer.erase(0, took);
                piece = std::move(state.buffer);
                state.buffer = state.sink ? std::string() : std::move(state.spare);
                state.buffer.clear();
                state.reader_waiting = false;
            }
            // May hand the kept piece over at once: to the sink, or into the now empty buffer.
            if (state.paused && state.in_multi) unpause(state);
            if (!piece.empty()) co_return piece;
            continue;
        }
        if (state.failure) co_return std::unexpected(*state.failure);
        if (state.finished) co_return std::string();
        if (state.paused && !state.yielding && state.in_multi) {
            // Held back while the reader was busy: the bytes may flow again.
            unpause(state);
            continue;
        }
        if (!co_await wait_signal(state)) co_return std::unexpected(TransportError(fail::Cancelled{}));
    }
}

void Exchange::set_sink(Sink sink) {
    state_->sink = std::move(sink);
}

std::size_t Exchange::held() const {
    return state_->buffer.size() + state_->put_back.size();
}

void Exchange::set_held_bytes(std::size_t bytes) {
    state_->request.held_bytes = bytes;
}

asio::awaitable<std::expected<std::string, TransportError>> Exchange::read_all(std::size_t limit) {
    std::string all;
    for (;;) {
        auto piece = co_await read();
        if (!piece) co_return std::unexpected(std::move(piece.error()));
        if (piece->empty()) co_return all;
        if (all.size() + piece->size() > limit) {
            co_return std::unexpected(http_refusal(HttpErrorClass::Body, {NetReasonKind::AnswerTooLarge}));
        }
        all += *piece;
    }
}

void Exchange::put_back(std::string bytes) {
    state_->put_back.insert(0, bytes);
}

void set_proxy_route(TransportRequest& request, const std::optional<ProxyEndpoint>& route) {
    request.proxy = route ? proxy_transport_text(*route) : std::string();
}

namespace {

// Counts the bytes against this turn's share; false once the share is used up.
bool take_in_turn(State& state, std::size_t n) {
    const std::uint64_t turn = state.loop->turn;
    if (state.turn != turn) {
        state.turn = turn;
        state.turn_bytes = 0;
    }
    if (state.turn_bytes >= kTurnBytes) return false;
    state.turn_bytes += n;
    return true;
}

// libcurl keeps the piece; the body goes on once what waits behind it has run.
void yield_turn(State& state) {
    state.paused = true;
    state.yielding = true;
    asio::post(state.loop->executor, [weak = state.weak_from_this()] {
        const auto self = weak.lock();
        if (!self || !self->yielding) return;
        self->yielding = false;
        if (self->paused && self->in_multi && !self->finished) unpause(*self);
    });
}

}  // namespace

Transport::Transport(asio::any_io_executor executor, TransportOptions options)
    : loop_(std::make_shared<Loop>(std::move(executor), options)) {}

Transport::~Transport() = default;

namespace {

// The callbacks, the address, the protocol and its timeouts, the proxy and the TLS checks.
void set_connection_options(State& state, CURL* easy) {
    const TransportRequest& r = state.request;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &state);
    curl_easy_setopt(easy, CURLOPT_URL, r.address.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Redirects are the caller's: every 3xx comes back as an answer.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state.error_text);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     r.version == HttpVersion::Http2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1);
    if (r.decode_content) curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connect_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_request_ready);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &state);
    // An empty proxy also keeps libcurl from reading proxies from the environment: the proxy is chosen by us.
    curl_easy_setopt(easy, CURLOPT_PROXY, r.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, on_ssl_context);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &state);
    if (!r.ca_file.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, r.ca_file.c_str());
    set_tls_server(state, easy);
    if (r.tls_profile) apply_tls_profile(easy, *r.tls_profile);
}

// The method, the body and the headers.
void set_request_options(State& state, CURL* easy) {
    const TransportRequest& r = state.request;
    if (r.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (r.method != "GET" || r.body) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    }
    if (r.body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
        curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, r.body->c_str());
    }
    for (const auto& [name, value] : r.headers) {
        // "Name;" sends a header with an empty value; "Name:" would remove it.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        state.header_list = curl_slist_append(state.header_list, line.c_str());
    }
    if (state.header_list) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state.header_list);
}

// The addresses it may connect to: pinned ones, the family, the adapter's socket.
void set_address_options(State& state, CURL* easy) {
    const TransportRequest& r = state.request;
    for (const auto& entry : r.pinned_addresses)
        state.pinned = curl_slist_append(state.pinned, entry.c_str());
    if (state.pinned) curl_easy_setopt(easy, CURLOPT_RESOLVE, state.pinned);
    // With a resolver its pinned answer is final: it has already left out what the adapter can't reach
    // and the avoided family, and libcurl drops a pinned answer of the other family and asks the system.
    IpChoice family = r.resolver ? IpChoice::Any : r.ip_family;
    if (!r.resolver && r.binding && r.binding->local_address && family == IpChoice::Any) {
        // Only the adapter's own family can go out through it.
        family = r.binding->local_address->is_v4() ? IpChoice::V4 : IpChoice::V6;
    }
    if (family != IpChoice::Any) {
        curl_easy_setopt(easy, CURLOPT_IPRESOLVE,
                         family == IpChoice::V4 ? CURL_IPRESOLVE_V4 : CURL_IPRESOLVE_V6);
    }
    if (r.binding || r.outside_only) {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, open_socket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &state);
    }
}

}  // namespace

asio::awaitable<std::expected<std::unique_ptr<Exchange>, TransportError>> Transport::open(
    TransportRequest request) {
    if (request.outside_only && !request.proxy.empty() &&
        co_await proxied_host_is_local(request.address, loop_->executor)) {
        co_return std::unexpected(http_refusal(HttpErrorClass::Connect, {NetReasonKind::LocalAddress}));
    }
    if (request.resolver) {
        auto pinning = pin_looked_up_hosts(request);
        if (auto failed = co_await std::move(pinning)) co_return std::unexpected(std::move(*failed));
    }
    auto state = std::make_shared<State>(loop_->executor);
    state->loop = loop_;
    state->request = std::move(request);
    std::unique_ptr<Exchange> exchange(new Exchange(state));

    CURL* easy = curl_easy_init();
    if (!easy)
        co_return std::unexpected(http_refusal(HttpErrorClass::Other, {NetReasonKind::RequestNotStarted}));
    state->easy = easy;
    set_connection_options(*state, easy);
    set_request_options(*state, easy);
    set_address_options(*state, easy);
    // Socket reads of up to 64 KiB: larger ones save little once the body is held in large pieces for the
    // disk, and every connection holds this buffer; 32 KiB ones cost a tenth of the speed of a long
    // body, which a short one, read in a few thousand of them, does not feel.
    const std::size_t receive = state->request.receive_bytes > 0 ? state->request.receive_bytes : 64 * 1024;
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(receive));

    loop_->exchanges[easy] = state;
    if (curl_multi_add_handle(loop_->multi, easy) != CURLM_OK) {
        loop_->exchanges.erase(easy);
        co_return std::unexpected(http_refusal(HttpErrorClass::Other, {NetReasonKind::RequestNotStarted}));
    }
    state->in_multi = true;

    while (!state->head_done) {
        if (state->failure && state->unresolved) {
            auto asking = system_lookup_failure(state->request);
            if (auto said = co_await std::move(asking)) co_return std::unexpected(std::move(*said));
        }
        if (state->failure) co_return std::unexpected(*state->failure);
        if (state->finished) {
            co_return std::unexpected(http_refusal(HttpErrorClass::Body, {NetReasonKind::NothingAnswered}));
        }
        if (!co_await wait_signal(*state)) co_return std::unexpected(TransportError(fail::Cancelled{}));
    }
    note_connection(*state);
    co_return exchange;
}

}  // namespace kzo::net
