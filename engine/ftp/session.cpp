// The control and data connections of an FTP session.

#include "engine/ftp/session.hpp"

#include <asio/buffer.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/ssl.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <charconv>
#include <ctime>

#include "engine/ftp/session_state.hpp"
#include "engine/ftp/socks.hpp"
#include "engine/net/addresses/bound_connect.hpp"
#include "engine/net/addresses/local_address.hpp"
#include "engine/net/dns/dns_lookup.hpp"
#include "engine/net/proxy/proxy_choice.hpp"
#include "engine/part/checksum.hpp"
#include "platform/text/text.hpp"

// With the sanitizers GCC 12 also takes the optional results of the time-limited races for uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace kzo::ftp {

using namespace session_parts;

namespace {

using Clock = std::chrono::steady_clock;
// Used in place of the read time-out while signing off or clearing up after an aborted transfer,
// so that a silent server does not hold the caller for long.
constexpr auto kQuitWait = std::chrono::seconds(2);
// Limits what is buffered while no line end has come, as a server could otherwise send without
// end.
constexpr std::size_t kMaxLine = 64 * 1024;
// A whole reply, every line of a multi-line one together: far above any FEAT or HELP text.
constexpr std::size_t kMaxReply = 1024 * 1024;
// A listing is held in memory whole before it is parsed, hence a limit.
constexpr std::size_t kMaxListing = 64 * 1024 * 1024;

// Gives the SHA-256 of the certificate in hex, or an empty string when there is no certificate or
// the digest fails.
std::string leaf_sha256(X509* cert) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (!cert || X509_digest(cert, EVP_sha256(), digest, &n) != 1) return {};
    return engine::to_hex(std::span<const std::uint8_t>(digest, n));
}

// Takes IPv6 without brackets, the form FtpAddress::server has. Such hosts need no lookup and are
// sent no TLS server name.
bool is_ip_literal(const std::string& host) {
    std::error_code ec;
    (void)asio::ip::make_address(host, ec);
    return !ec;
}

}  // namespace

namespace session_parts {

// Gives the next line without its line end. One read may bring several lines, so whatever follows
// the first stays in s.buffer for the next call. The deadline is a point in time set by the
// caller, not a wait that starts again with each read.
asio::awaitable<Result<std::string>> read_line(FtpSession::State& s, Clock::time_point deadline) {
    for (;;) {
        if (const auto end = s.buffer.find('\n'); end != std::string::npos) {
            std::string line = s.buffer.substr(0, end);
            s.buffer.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            co_return line;
        }
        if (s.buffer.size() > kMaxLine) {
            s.broken = true;
            co_return std::unexpected(refused(net::NetReasonKind::ReplyLineTooLong));
        }
        std::array<char, 4096> chunk;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        auto reading = read_some(*s.control, asio::buffer(chunk));
        // A deadline that has passed still gives a wait of one millisecond, not a zero or negative
        // one.
        auto [ended, got] = co_await bounded(std::move(reading), std::max(left, std::chrono::milliseconds(1)),
                                             s.request.cancel);
        if (ended != Ended::Done) {
            // The reply may still arrive later and would then be taken for the answer to the next
            // command, so the connection is given up after a time-out or a cancel.
            s.broken = true;
            if (ended == Ended::Cancelled) co_return std::unexpected(cancelled());
            co_return std::unexpected(own_error(net::NetKind::Timeout, {net::NetReasonKind::NoReply}));
        }
        const auto [ec, n] = *got;
        if (ec) {
            s.broken = true;
            co_return std::unexpected(ec == asio::error::eof ? s.lost(net::NetReasonKind::ServerClosedControl)
                                                             : s.lost(ec.message()));
        }
        s.buffer.append(chunk.data(), n);
    }
}

// Reads the three leading digits: "220 Ready" gives 220. On false, code is left as it was.
bool reply_code(std::string_view line, std::uint32_t& code) {
    if (line.size() < 3) return false;
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
    }
    code = static_cast<std::uint32_t>((line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0'));
    return true;
}

// Reads one whole reply, whatever its code. A single deadline covers all its lines, so a server
// that sends line after line slowly cannot stretch the wait.
asio::awaitable<Result<FtpReply>> read_reply(FtpSession::State& s) {
    const auto deadline = Clock::now() + s.request.connection.read_timeout;
    auto first = co_await read_line(s, deadline);
    if (!first) co_return std::unexpected(std::move(first.error()));
    FtpReply reply;
    if (!reply_code(*first, reply.code)) {
        s.broken = true;
        co_return std::unexpected(refused(net::NetReasonKind::ReplyUnreadable));
    }
    // The text is the first line without its code: "550 No such file" gives "No such file" and
    // "211-Features:" gives "Features:". The lines keep their codes, as parse_features expects one
    // entry for each line.
    reply.text = std::string(platform::trim_ascii_whitespace(std::string_view(*first).substr(3)));
    if (!reply.text.empty() && reply.text[0] == '-')
        reply.text = std::string(platform::trim_ascii_whitespace(reply.text.substr(1)));
    reply.lines.push_back(*first);
    std::size_t held = first->size();
    if (first->size() > 3 && (*first)[3] == '-') {
        // A dash after the code opens a reply of several lines. It ends at the same code followed
        // by a space, or at the bare code: "211-Features:" runs until "211 End", and a line such
        // as "220 x" in between is plain text.
        const std::string end = first->substr(0, 3) + " ";
        for (;;) {
            auto line = co_await read_line(s, deadline);
            if (!line) co_return std::unexpected(std::move(line.error()));
            held += line->size();
            reply.lines.push_back(*line);
            if (line->starts_with(end) || *line == first->substr(0, 3)) break;
            if (reply.lines.size() > 10000 || held > kMaxReply) {
                s.broken = true;
                co_return std::unexpected(refused(net::NetReasonKind::ReplyTooLong, reply.code));
            }
        }
    }
    co_return reply;
}

asio::awaitable<Result<void>> send_line(FtpSession::State& s, const std::string& text) {
    // Every command passes here, so this is where a line break is stopped before it can start a
    // second command. Nothing has been sent at this point, so the session stays usable.
    if (!is_safe_ftp_argument(text)) co_return std::unexpected(line_break_refusal());
    if (!s.control || s.broken) co_return std::unexpected(s.lost(net::NetReasonKind::ControlClosed));
    // The buffer handed to the write only points at this string, which therefore lives in the
    // frame until the write has ended.
    const std::string line = text + "\r\n";
    auto writing = write_all(*s.control, asio::buffer(line));
    auto [ended, got] =
        co_await bounded(std::move(writing), s.request.connection.read_timeout, s.request.cancel);
    if (ended != Ended::Done) {
        // Part of the line may have gone out already, so nothing more can be sent on this
        // connection.
        s.broken = true;
        if (ended == Ended::Cancelled) co_return std::unexpected(cancelled());
        co_return std::unexpected(own_error(net::NetKind::Timeout, {net::NetReasonKind::CommandNotTaken}));
    }
    if (std::get<0>(*got)) {
        s.broken = true;
        co_return std::unexpected(s.lost(std::get<0>(*got).message()));
    }
    co_return Result<void>();
}

// One command, then one reply. Replies carry nothing that ties them to a command, so they are
// matched by order alone and two calls must not overlap on a session. A refusal by the server is
// not an error here: callers check the code.
asio::awaitable<Result<FtpReply>> ask(FtpSession::State& s, const std::string& text) {
    auto sent = co_await send_line(s, text);
    if (!sent) co_return std::unexpected(std::move(sent.error()));
    co_return co_await read_reply(s);
}

// Keeps the server's code and text in the failure; ftp_list_folder and is_connection_limit look
// for this form to tell a server's answer from a connection that failed.
net::TransportError refusal(const FtpReply& reply) {
    return net::TransportError(net::fail::FtpReply{reply.code, reply.text});
}

std::shared_ptr<asio::ssl::context> make_tls_context(const FtpRequest& request) {
    auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                         asio::ssl::context::no_sslv3);
    std::error_code ec;
    context->set_default_verify_paths(ec);
    // The user's file adds to the system's certificates and does not replace them. Load errors are
    // not reported here: a root that is not there shows up later as a handshake that fails to
    // verify.
    if (!request.connection.ca_file.empty()) context->load_verify_file(request.connection.ca_file, ec);
    context->set_verify_mode(asio::ssl::verify_peer);
    // Data connections resume the control connection's session; the client cache keeps it resumable.
    SSL_CTX_set_session_cache_mode(context->native_handle(), SSL_SESS_CACHE_CLIENT);
    // TLS 1.3 servers may take a resumed session only once, so the second data connection of a session
    // would be refused by servers that insist on reuse; TLS 1.2 sessions can be resumed again and again.
    SSL_CTX_set_max_proto_version(context->native_handle(), TLS1_2_VERSION);
    return context;
}

// Sets the server name and the certificate check for a link and has to run before its handshake.
// The host and port are those of the address, whichever link is passed in. An IP literal gets no
// server name, since TLS allows only DNS names in that field.
void prepare_tls(FtpSession::State& s, Link& link) {
    SSL* ssl = link.stream.native_handle();
    // OpenSSL's macro casts in the old style.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
    if (!is_ip_literal(s.address.server)) SSL_set_tlsext_host_name(ssl, s.address.server.c_str());
#pragma GCC diagnostic pop
    // These are copied into the callback, which is stored with the stream and called later, during
    // the handshake.
    auto allowed = s.request.connection.allowed_certs;
    const std::string host = s.address.server;
    const std::uint16_t port = s.address.port;
    link.stream.set_verify_callback(
        [allowed, host, port](bool preverified, asio::ssl::verify_context& context) {
            // OpenSSL calls this for the certificates of the chain, not for the server's alone. An
            // empty allow list leaves the ordinary verdict as it is.
            const bool ok = asio::ssl::host_name_verification(host)(preverified, context);
            if (ok || allowed.empty()) return ok;
            // A certificate the user allowed for this server, despite this kind of refusal.
            X509_STORE_CTX* store = context.native_handle();
            const net::CertProblem problem = net::cert_problem(X509_STORE_CTX_get_error(store));
            if (!net::can_be_allowed(problem)) return false;
            // This is the server's own certificate even when the problem was found higher up the
            // chain, so an allowed entry is compared with the server's fingerprint.
            const std::string sha = leaf_sha256(X509_STORE_CTX_get0_cert(store));
            return net::is_allowed_certificate(allowed, host, port, sha, problem);
        });
}

// Runs the client side of TLS on a connected link within the connect time-out. resume is null for
// a fresh session. link.tls is set at the very end, so it stays unset after a failure.
asio::awaitable<Result<void>> handshake(FtpSession::State& s, Link& link, SSL_SESSION* resume) {
    prepare_tls(s, link);
    // Must come before the handshake starts. OpenSSL takes its own reference, so the caller keeps
    // its own.
    if (resume) SSL_set_session(link.stream.native_handle(), resume);
    auto shaking = link.stream.async_handshake(asio::ssl::stream_base::client,
                                               asio::experimental::as_tuple(asio::use_awaitable));
    auto [ended, got] =
        co_await bounded(std::move(shaking), s.request.connection.connect_timeout, s.request.cancel);
    if (ended == Ended::Cancelled) co_return std::unexpected(cancelled());
    if (ended == Ended::TimedOut)
        co_return std::unexpected(own_error(net::NetKind::Timeout, {net::NetReasonKind::HandshakeTooLong}));
    if (const auto ec = std::get<0>(*got)) {
        if (ec.message().empty())
            co_return std::unexpected(own_error(net::NetKind::Tls, {net::NetReasonKind::HandshakeFailed}));
        co_return std::unexpected(net_error(net::NetKind::Tls, ec.message()));
    }
    link.tls = true;
    co_return Result<void>();
}

// Behind a SOCKS proxy an outside-only download looks the name up here as well; a name this computer cannot
// look up is left to the proxy.
template <typename Lookup>
asio::awaitable<bool> proxied_target_is_local(const std::string& host, std::uint16_t port, Lookup& lookup) {
    if (net::is_local_network_host(host)) co_return true;
    if (is_ip_literal(host)) co_return false;
    // A failed lookup counts as not local, which leaves the name to the proxy; one local address
    // among several is enough to count as local.
    auto found = co_await lookup(host, port);
    co_return found&& std::any_of(found->begin(), found->end(), net::is_local_address);
}

// A TCP connection to host:port, directly or through the SOCKS proxy, within the connect time-out.
asio::awaitable<Result<tcp::socket>> open_socket(FtpSession::State& s, std::string host, std::uint16_t port) {
    auto& request = s.request;
    // One deadline covers the lookups, the connection attempts and the SOCKS exchange together:
    // with a time-out of 30 seconds, a lookup that took 10 leaves 20 for the rest.
    const auto deadline = Clock::now() + request.connection.connect_timeout;
    auto left = [&] {
        return std::max(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()),
                        std::chrono::milliseconds(1));
    };
    // Gives a list with at least one address or a failure, so the front() taken further down has
    // something to return.
    auto lookup = [&](std::string name, std::uint16_t p) -> asio::awaitable<Result<net::IpList>> {
        auto asking = net::dns_for_host(*request.runtime, request.connection.dns, name, p, {},
                                        request.connection.adapter);
        auto [ended, got] = co_await bounded(std::move(asking), left(), request.cancel);
        if (ended == Ended::Cancelled) co_return std::unexpected(cancelled());
        if (ended == Ended::TimedOut)
            co_return std::unexpected(
                own_error(net::NetKind::Timeout, {net::NetReasonKind::LookupTooLong, name}));
        if (!*got)
            co_return std::unexpected(
                net::TransportError(net::fail::Net{net::NetKind::Connect, {}, got->error()}));
        if ((*got)->empty())
            co_return std::unexpected(
                own_error(net::NetKind::Connect, {net::NetReasonKind::NoAddressFor, name}));
        co_return std::move(**got);
    };
    // Tries the addresses in order and keeps the first that connects. A refused attempt moves on
    // to the next address; a cancel, a time-out or an adapter that cannot be used ends the search
    // at once. When all attempts fail, the last error is reported.
    auto connect_any = [&](const net::IpList& ips, std::uint16_t p) -> asio::awaitable<Result<tcp::socket>> {
        std::optional<std::string> last;
        for (const auto& ip : ips) {
            if (auto allowed = net::adapter_binding_for_ip(request.connection.adapter, ip); !allowed) {
                co_return std::unexpected(net::TransportError(net::fail::Adapter{allowed.error()}));
            }
            auto connecting = net::connect_bound(request.connection.adapter, tcp::endpoint(ip, p));
            auto [ended, got] = co_await bounded(std::move(connecting), left(), request.cancel);
            if (ended == Ended::Cancelled) co_return std::unexpected(cancelled());
            if (ended == Ended::TimedOut)
                co_return std::unexpected(
                    own_error(net::NetKind::Timeout, {net::NetReasonKind::ConnectTooLong}));
            if (*got) co_return std::move(**got);
            last = got->error().text;
        }
        if (!last)
            co_return std::unexpected(own_error(net::NetKind::Connect, {net::NetReasonKind::NoAddress}));
        co_return std::unexpected(net_error(net::NetKind::Connect, *last));
    };
    if (!s.socks) {
        std::error_code ec;
        const auto literal = asio::ip::make_address(host, ec);
        net::IpList ips;
        if (!ec) {
            ips.push_back(literal);
        } else {
            auto found = co_await lookup(host, port);
            if (!found) co_return std::unexpected(std::move(found.error()));
            ips = std::move(*found);
        }
        // One local address refuses the host, even beside public ones. The list checked is the
        // very list connected to below, so a second lookup cannot bring in another answer.
        if (request.connection.outside_only && std::any_of(ips.begin(), ips.end(), net::is_local_address))
            co_return std::unexpected(own_error(net::NetKind::Connect, {net::NetReasonKind::LocalAddress}));
        co_return co_await connect_any(ips, port);
    }
    if (request.connection.outside_only && co_await proxied_target_is_local(host, port, lookup))
        co_return std::unexpected(own_error(net::NetKind::Connect, {net::NetReasonKind::LocalAddress}));
    // From here on the outside-only rule has been applied to the target. The proxy's addresses are
    // not held to it, so a proxy on this computer or in the local network can be used.
    auto proxy_ips = co_await lookup(s.socks->proxy.host, s.socks->proxy.port);
    if (!proxy_ips) co_return std::unexpected(std::move(proxy_ips.error()));
    auto socket = co_await connect_any(*proxy_ips, s.socks->proxy.port);
    if (!socket) co_return std::unexpected(std::move(socket.error()));
    std::string target = host;
    // Some SOCKS schemes take addresses but no names, so the name is looked up here and the first
    // address is sent. Otherwise the name goes to the proxy as it is.
    if (!net::proxy_resolves_names(s.socks->proxy.scheme) && !is_ip_literal(host)) {
        auto found = co_await lookup(host, port);
        if (!found) co_return std::unexpected(std::move(found.error()));
        target = found->front().to_string();
    }
    auto greeting = socks_connect(*socket, s.socks->proxy, target, port);
    auto [ended, got] = co_await bounded(std::move(greeting), left(), request.cancel);
    if (ended == Ended::Cancelled) co_return std::unexpected(cancelled());
    if (ended == Ended::TimedOut)
        co_return std::unexpected(own_error(net::NetKind::Timeout, {net::NetReasonKind::SocksNoAnswer}));
    if (!*got) co_return std::unexpected(net::TransportError(std::move(got->error())));
    // Behind a proxy the socket's remote end is the proxy, so the target given to it is kept as
    // the host for data connections.
    s.data_host = target;
    co_return std::move(*socket);
}

}  // namespace session_parts

namespace {

// Reads the lines between the first and the last of a FEAT reply: of "211-Features:", "SIZE",
// "UTF8" and "211 End" the middle two count. A reply of one line names no features.
void parse_features(const FtpReply& reply, FtpFeatures& f) {
    for (std::size_t i = 1; i + 1 < reply.lines.size() || (i < reply.lines.size() && reply.lines.size() == 1);
         ++i) {
        std::string line(platform::trim_ascii_whitespace(reply.lines[i]));
        // Names are compared in upper case, but an AUTH mechanism is stored as the server wrote
        // it.
        std::string upper = line;
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The line goes on with the facts the server knows, as in "MLST type*;size*;", so only its
        // start is compared. The flag also decides whether ftp_list_folder tries MLSD.
        if (upper.starts_with("MLST"))
            f.mlst = true;
        else if (upper == "SIZE")
            f.size = true;
        else if (upper == "MDTM")
            f.mdtm = true;
        else if (upper.starts_with("REST STREAM"))
            f.rest_stream = true;
        else if (upper == "EPSV")
            f.epsv = true;
        else if (upper == "UTF8")
            f.utf8 = true;
        else if (upper.starts_with("AUTH "))
            f.auth.push_back(line.substr(5));
    }
}

// The greeting; 120 means "wait", but only within one reply time-out.
asio::awaitable<Result<void>> read_greeting(FtpSession::State& s) {
    const auto deadline = Clock::now() + s.request.connection.read_timeout;
    for (;;) {
        auto greeting = co_await read_reply(s);
        if (!greeting) co_return std::unexpected(std::move(greeting.error()));
        if (greeting->code == 120 && Clock::now() < deadline) continue;
        // A server that is still asking for patience after the deadline counts as a time-out, not
        // as a refusal.
        if (greeting->code == 120)
            co_return std::unexpected(own_error(net::NetKind::Timeout, {net::NetReasonKind::NoReply}));
        if (greeting->code != 220) co_return std::unexpected(refusal(*greeting));
        co_return Result<void>();
    }
}

}  // namespace

// Tells "come back later" from a wrong login: 421 counts whatever its text, 530 only when the text
// says so. "530 Too many users" is a limit and "530 Login incorrect" is not. A null reply, meaning
// another kind of failure, gives false.
bool is_connection_limit(const net::fail::FtpReply* reply) {
    if (!reply) return false;
    if (reply->code == 421) return true;
    if (reply->code != 530) return false;
    std::string lower = reply->text;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("too many") != std::string::npos;
}

// Connects, secures and signs in, in the order the protocol needs, and returns a session ready for
// binary transfers. Any step that fails ends the attempt and lets go of the state, so a caller
// gets a session that is signed in or a failure, nothing in between.
asio::awaitable<Result<FtpSession>> ftp_connect_folder(FtpAddress address, FtpRequest request) {
    auto s = std::make_shared<FtpSession::State>();
    s->address = std::move(address);
    s->request = std::move(request);
    auto& a = s->address;
    // Checked before anything is opened, so a bad field costs no connection. The server is checked
    // here because it goes into the proxy lookup, not through send_line.
    if (!is_safe_ftp_argument(a.server) || !is_safe_ftp_argument(a.user) ||
        !is_safe_ftp_argument(a.password) || !is_safe_ftp_argument(a.path)) {
        co_return std::unexpected(line_break_refusal());
    }
    if (!s->request.runtime)
        co_return std::unexpected(own_error(net::NetKind::Connect, {net::NetReasonKind::NoRuntime}));
    if (s->request.cancel.is_cancelled()) co_return std::unexpected(cancelled());
    const std::string scheme = a.kind == FtpKind::Ftps ? "ftps" : a.kind == FtpKind::Ftpes ? "ftpes" : "ftp";
    const std::string host_text = a.server.find(':') != std::string::npos ? "[" + a.server + "]" : a.server;
    auto route = net::ftp_proxy_route_for(
        s->request.connection.proxy, scheme + "://" + host_text + ":" + std::to_string(a.port) + "/", {});
    if (!route) co_return std::unexpected(net::proxy_failure(std::move(route.error())));
    // The route itself is optional: an empty one means a direct connection and leaves s->socks
    // unset, which open_socket tests.
    if (*route) {
        s->socks = SocksRoute{**route};
        if (!s->request.passive && s->request.log)
            s->request.log("FTP through a SOCKS proxy uses passive mode");
    }
    // Made for plain FTP as well, since a Link is built with a context whether or not TLS is ever
    // started on it.
    s->tls_context = make_tls_context(s->request);
    auto socket = co_await open_socket(*s, a.server, a.port);
    if (!socket) co_return std::unexpected(std::move(socket.error()));
    std::error_code ec;
    // Behind a proxy this is the proxy's address. open_socket has then set data_host already, so
    // it is filled from the peer only for a direct connection.
    s->peer = socket->remote_endpoint(ec).address();
    s->local = socket->local_endpoint(ec).address();
    if (!s->socks) s->data_host = s->peer.to_string();
    s->control = std::make_unique<Link>(std::move(*socket), *s->tls_context);
    // With ftps the server waits for TLS before it says anything, so the handshake precedes the
    // greeting. With ftpes the greeting and AUTH TLS are exchanged in plain text first.
    if (a.kind == FtpKind::Ftps) {
        auto shaken = co_await handshake(*s, *s->control, nullptr);
        if (!shaken) co_return std::unexpected(std::move(shaken.error()));
    }
    auto greeted = co_await read_greeting(*s);
    if (!greeted) co_return std::unexpected(std::move(greeted.error()));
    if (a.kind == FtpKind::Ftpes) {
        auto reply = co_await ask(*s, "AUTH TLS");
        if (!reply) co_return std::unexpected(std::move(reply.error()));
        // Without a 234 the sign-in stops here and does not go on in plain text, so the login is
        // not sent over a connection the address wanted encrypted.
        if (reply->code != 234) co_return std::unexpected(refusal(*reply));
        auto shaken = co_await handshake(*s, *s->control, nullptr);
        if (!shaken) co_return std::unexpected(std::move(shaken.error()));
    }
    if (a.kind != FtpKind::Ftp) {
        // PBSZ has to precede PROT, though with TLS its value is 0. The code of its reply is not
        // looked at: the 200 for PROT P is what shows that data connections will be encrypted.
        auto pbsz = co_await ask(*s, "PBSZ 0");
        if (!pbsz) co_return std::unexpected(std::move(pbsz.error()));
        auto prot = co_await ask(*s, "PROT P");
        if (!prot) co_return std::unexpected(std::move(prot.error()));
        if (prot->code != 200) co_return std::unexpected(refusal(*prot));
        s->protected_data = true;
    }
    auto user = co_await ask(*s, "USER " + a.user);
    if (!user) co_return std::unexpected(std::move(user.error()));
    // 331 asks for the password; 230 means the user name was enough, and then PASS is not sent. A
    // 202 to PASS says it was not needed and also counts as signed in.
    if (user->code == 331) {
        auto pass = co_await ask(*s, "PASS " + a.password);
        if (!pass) co_return std::unexpected(std::move(pass.error()));
        if (pass->code != 230 && pass->code != 202) co_return std::unexpected(refusal(*pass));
    } else if (user->code != 230) {
        co_return std::unexpected(refusal(*user));
    }
    auto feat = co_await ask(*s, "FEAT");
    if (!feat) co_return std::unexpected(std::move(feat.error()));
    // FEAT is optional: a server that does not know it leaves every feature off, and the session
    // goes on without them.
    if (feat->code == 211) parse_features(*feat, s->features);
    if (s->features.utf8) {
        // The reply's code is not checked, as some servers use UTF-8 without accepting this
        // command; only a lost connection ends the sign-in.
        auto utf8 = co_await ask(*s, "OPTS UTF8 ON");
        if (!utf8) co_return std::unexpected(std::move(utf8.error()));
    }
    // Binary mode. In text mode a server may convert line ends, and sizes and restart offsets
    // would no longer match the bytes received.
    auto type = co_await ask(*s, "TYPE I");
    if (!type) co_return std::unexpected(std::move(type.error()));
    if (type->code != 200) co_return std::unexpected(refusal(*type));
    // Cleared after the last step of signing in, so during every failure above it is still set.
    s->connecting = false;
    co_return FtpSession(std::move(s));
}

asio::awaitable<Result<FtpReply>> FtpSession::command(std::string text) {
    // The copy keeps the state alive while the coroutine is suspended. It is taken when the
    // coroutine first runs, so the session object itself must last until the call is awaited. The
    // other methods do the same.
    auto s = state_;
    co_return co_await ask(*s, text);
}

const FtpFeatures& FtpSession::features() const {
    return state_->features;
}
asio::ip::address FtpSession::peer() const {
    return state_->peer;
}
// Asks for the state itself first, so it can be called on a session that has none, unlike
// features() and peer().
bool FtpSession::usable() const {
    return state_ && !state_->broken && state_->control;
}

// Has three outcomes: a failure, a size, or an empty value when the server gives none. "213 1234"
// gives 1234, while a 550 gives the empty value, so a missing file is not reported as an error
// here.
asio::awaitable<Result<std::optional<std::uint64_t>>> FtpSession::size(std::string path) {
    auto s = state_;
    auto reply = co_await ask(*s, "SIZE " + path);
    if (!reply) co_return std::unexpected(std::move(reply.error()));
    // 421 says the server is closing the connection, so it is a failure and not merely an unknown
    // size.
    if (reply->code == 421) co_return std::unexpected(refusal(*reply));
    if (reply->code != 213) co_return std::optional<std::uint64_t>();
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(reply->text.data(), reply->text.data() + reply->text.size(), v);
    if (ec != std::errc()) co_return std::optional<std::uint64_t>();
    co_return std::optional<std::uint64_t>(v);
}

asio::awaitable<Result<std::optional<std::string>>> FtpSession::mdtm(std::string path) {
    auto s = state_;
    auto reply = co_await ask(*s, "MDTM " + path);
    if (!reply) co_return std::unexpected(std::move(reply.error()));
    if (reply->code == 421) co_return std::unexpected(refusal(*reply));
    // The time is parsed only to check it; the caller gets the server's text unchanged.
    if (reply->code != 213 || !parse_ftp_time(reply->text)) co_return std::optional<std::string>();
    co_return std::optional<std::string>(reply->text);
}

// Starts a download at offset and hands its data connection to the caller. The server's closing
// reply is still to come, so the caller must end with finish_transfer once the data is read, or
// with abort_transfer, before sending another command.
asio::awaitable<Result<std::unique_ptr<FtpData>>> FtpSession::retr(std::string path, std::uint64_t offset) {
    auto s = state_;
    // send_line would refuse the path too, but only after a REST had been sent.
    if (!is_safe_ftp_argument(path)) co_return std::unexpected(line_break_refusal());
    if (offset > 0) {
        auto rest = co_await ask(*s, "REST " + std::to_string(offset));
        if (!rest) co_return std::unexpected(std::move(rest.error()));
        // Only "not understood" or "not implemented" means no REST; anything else is another failure.
        if (rest->code == 500 || rest->code == 502 || rest->code == 504) {
            co_return std::unexpected(net::TransportError(net::fail::NoRanges{}));
        }
        // 350 means the offset is noted and the next command is awaited, so RETR has to follow
        // directly.
        if (rest->code != 350) co_return std::unexpected(refusal(*rest));
    }
    const std::string command = "RETR " + path;
    auto started = co_await start_data(*s, command);
    if (!started) co_return std::unexpected(std::move(started.error()));
    co_return std::make_unique<FtpData>(std::move(*started));
}

// Reads the reply that closes a transfer. To be called once, after the data has ended: left
// unread, this reply would be taken for the answer to the next command. Data that simply stops
// looks like a complete file, so this code is what confirms the end.
asio::awaitable<Result<void>> FtpSession::finish_transfer() {
    auto s = state_;
    auto reply = co_await read_reply(*s);
    if (!reply) co_return std::unexpected(std::move(reply.error()));
    if (reply->code != 226 && reply->code != 250) co_return std::unexpected(refusal(*reply));
    co_return Result<void>();
}

// Drops a running transfer and tries to keep the control connection. True means that all replies
// to the transfer have been read and the session can take another command; false means a new one
// is needed.
asio::awaitable<bool> FtpSession::abort_transfer(std::unique_ptr<FtpData> data) {
    auto s = state_;
    // The data connection is closed first, so a server blocked on sending notices and gets round
    // to reading ABOR.
    if (data) data->close();
    data.reset();
    if (s->broken) co_return false;
    if (s->protected_data) {
        // A TLS data connection cut short makes servers drop the TLS session it resumed, which is the
        // control connection's own: later data connections could not resume it any more.
        s->broken = true;
        co_return false;
    }
    auto sent = co_await send_line(*s, "ABOR");
    if (!sent) co_return false;
    // Servers answer a dropped transfer with one to three replies (426 or 451, then 225 or 226) in no fixed
    // order; the NOOP's 200 marks where they end.
    auto noop = co_await send_line(*s, "NOOP");
    if (!noop) co_return false;
    const auto saved = s->request.connection.read_timeout;
    // The short wait holds for each reply and is undone below. It sits in the shared request, so
    // nothing else may use the session meanwhile.
    s->request.connection.read_timeout = std::chrono::milliseconds(kQuitWait);
    bool fine = false;
    // Three replies to the abort and the 200 for NOOP make four, which leaves one to spare. With
    // 426, 226 and 200 the loop ends at the third.
    for (int i = 0; i < 5; ++i) {
        auto reply = co_await read_reply(*s);
        if (!reply) break;
        if (reply->code == 200) {
            fine = true;
            break;
        }
        if (reply->code != 426 && reply->code != 451 && reply->code != 225 && reply->code != 226) break;
    }
    s->request.connection.read_timeout = saved;
    // Without the 200 it is unknown how many replies are still on their way, so the connection
    // cannot be used again.
    if (!fine) s->broken = true;
    co_return fine;
}

// Lists the session's current folder, as no path is sent with the command; ftp_list_folder changes
// into the right one first.
asio::awaitable<Result<std::string>> FtpSession::fetch_listing(bool mlsd) {
    auto s = state_;
    const std::string command = mlsd ? "MLSD" : "LIST";
    auto started = co_await start_data(*s, command);
    if (!started) co_return std::unexpected(std::move(started.error()));
    FtpData data(std::move(*started));
    std::string body;
    for (;;) {
        auto piece = co_await data.read(s->request.cancel);
        if (!piece) {
            // The transfer's closing reply has not been read when this returns, so the control
            // connection is no longer in step. The same holds for the length limit below.
            s->broken = true;
            co_return std::unexpected(std::move(piece.error()));
        }
        // An empty piece marks the end of the data.
        if (piece->empty()) break;
        body += *piece;
        if (body.size() > kMaxListing) {
            s->broken = true;
            co_return std::unexpected(refused(net::NetReasonKind::ListingTooLong));
        }
    }
    // The body counts only once the server confirms the transfer; a 426 here discards what was
    // read, so a listing cut short is not taken for a whole folder.
    auto done = co_await finish_transfer();
    if (!done) co_return std::unexpected(std::move(done.error()));
    co_return body;
}

// Ends the session and may be called more than once: a broken session is closed without sending
// QUIT.
asio::awaitable<void> FtpSession::quit() {
    auto s = state_;
    if (!s || !s->control) co_return;
    if (!s->broken) {
        // Not put back, since the session ends here. It limits both sending QUIT and waiting for
        // the answer, and a failure of either is ignored.
        s->request.connection.read_timeout = std::chrono::milliseconds(kQuitWait);
        auto said = co_await ask(*s, "QUIT");
        (void)said;
    }
    std::error_code ignored;
    s->control->socket().close(ignored);
    s->broken = true;
}

asio::awaitable<Result<std::vector<FtpEntry>>> ftp_list_folder(FtpSession& session, std::string path) {
    if (!is_safe_ftp_argument(path)) co_return std::unexpected(line_break_refusal());
    // An empty path lists the folder the session is in.
    if (!path.empty()) {
        auto cwd = co_await session.command("CWD " + path);
        if (!cwd) co_return std::unexpected(std::move(cwd.error()));
        if (cwd->code != 250) co_return std::unexpected(refusal(*cwd));
    }
    const bool mlsd = session.features().mlst;
    auto body = co_await session.fetch_listing(mlsd);
    // Some servers announce MLST and still refuse MLSD, so LIST gets a try. This is done only when
    // the failure is a server's reply and the connection still works; after a time-out or a lost
    // connection a second command would be pointless.
    if (!body && mlsd && body.error().get<net::fail::FtpReply>() && session.usable()) {
        body = co_await session.fetch_listing(false);
        if (body)
            co_return parse_listing(
                *body, false, 1900 + [] {
                    std::time_t t = std::time(nullptr);
                    std::tm tm{};
                    gmtime_r(&t, &tm);
                    return tm.tm_year;
                }());
    }
    if (!body) co_return std::unexpected(std::move(body.error()));
    // LIST may leave out the year, so the current one in UTC is passed along; MLSD lines carry
    // full dates and do not use it.
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    co_return parse_listing(*body, mlsd, 1900 + tm.tm_year);
}

}  // namespace kzo::ftp
