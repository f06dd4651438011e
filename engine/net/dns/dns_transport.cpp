/*
 * Finds a host's IPv4 and IPv6 addresses by asking DNS servers over TCP, TLS or HTTPS.
 * DnsResolver::lookup answers from the hosts entries when it can; otherwise it builds one pair of
 * queries and hands it to timed_exchange for one server after another. exchange_with connects,
 * does the TLS handshake where needed and picks exchange_framed or exchange_https; both end in
 * combine, which folds the two answers into one Exchange. Failures come back inside that Exchange,
 * so the loop in lookup can move on to the next server. Every exchange opens its own connection,
 * and lookup changes no member of the resolver.
 */
#include "engine/net/dns/dns_transport.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/redirect_error.hpp>
#include <asio/ssl/host_name_verification.hpp>
#include <asio/ssl/stream.hpp>
#include <asio/steady_timer.hpp>
#include <asio/streambuf.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "engine/net/addresses/bound_connect.hpp"
#include "engine/net/dns/dns_wire.hpp"
#include "platform/secrets/random.hpp"
#include "platform/text/text.hpp"

namespace kzo::net {

// TCP to a DNS server through the adapter, waiting at most `timeout` (10 s when none); Nagle off. Only this
// file's exchanges open one, so the header, read by most of the engine, names no socket.
asio::awaitable<platform::IoResult<asio::ip::tcp::socket>> dns_tcp_connector(
    AdapterBinding binding, asio::ip::tcp::endpoint server,
    std::optional<std::chrono::steady_clock::duration> timeout);

namespace {

using Clock = std::chrono::steady_clock;
using Addresses = std::vector<asio::ip::address>;

constexpr std::size_t kMaxMessage = 65535;
// Added to kMaxMessage this gives exchange_https a buffer of 16384 + 65535 = 81919 bytes. A header
// block that fills it without reaching its blank line ends as HeadersTooLong.
constexpr std::size_t kMaxHttpHead = 16 * 1024;

// The TLS library's words for its last error, or the program's reason when it gave none.
DnsProblem openssl_problem(DnsProblem fallback) {
    // ERR_get_error takes the oldest entry from the thread's error queue. The rest is cleared
    // after formatting, or a later failure on the same thread could report this one's leftovers.
    unsigned long code = ERR_get_error();
    if (code == 0) return fallback;
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return DnsProblem::said(text);
}

// What one exchange with one server gave; default-constructible so it can race a timer.
struct Exchange {
    // True once the server's answers were decoded, even when they carry an error code; rcode and
    // addresses mean something only then.
    bool done = false;
    std::uint8_t rcode = 0;
    Addresses addresses;
    DnsProblem error;  // when not done
};

Exchange failed(DnsProblem problem) {
    return Exchange{false, 0, {}, std::move(problem)};
}

Exchange failed(DnsProblemKind kind) {
    return failed(DnsProblem::of(kind));
}

// The system's words for a socket's failure, or the program's for the end of the stream.
DnsProblem stream_problem(const asio::error_code& ec, DnsProblemKind at_end) {
    return ec == asio::error::eof ? DnsProblem::of(at_end) : DnsProblem::said(ec.message());
}

// Two encoded queries for one name. Their ids must differ, since exchange_framed tells the answers
// apart by id alone.
struct Queries {
    std::uint16_t id_a = 0;
    std::uint16_t id_aaaa = 0;
    DnsBytes a;
    DnsBytes aaaa;
};

std::expected<Queries, DnsProblem> make_queries(const std::string& host) {
    Queries queries;
    // The low 16 bits of the random number become the A id. The AAAA id is the next one, wrapped
    // by the cast: 0xffff is followed by 0, so the two still differ.
    std::uint64_t random = platform::random_u64();
    queries.id_a = static_cast<std::uint16_t>(random);
    queries.id_aaaa = static_cast<std::uint16_t>(queries.id_a + 1);
    auto a = encode_dns_query(queries.id_a, host, DnsType::A);
    if (!a) return std::unexpected(a.error());
    auto aaaa = encode_dns_query(queries.id_aaaa, host, DnsType::Aaaa);
    queries.a = std::move(*a);
    queries.aaaa = std::move(*aaaa);
    return queries;
}

// Both answers folded into one: a name error from either wins; addresses of A then AAAA; an error code of
// one family counts only when the other gave no addresses either.
Exchange combine(const std::vector<DnsAnswer>& answers) {
    Exchange out;
    out.done = true;
    for (const auto& answer : answers) {
        // A name error speaks for the name as a whole, not for one record type, so addresses
        // already gathered are dropped and later answers aren't looked at.
        if (answer.rcode == kDnsNameError) {
            out.rcode = kDnsNameError;
            out.addresses.clear();
            return out;
        }
        if (answer.rcode != kDnsNoError && out.rcode == kDnsNoError) out.rcode = answer.rcode;
        out.addresses.insert(out.addresses.end(), answer.addresses.begin(), answer.addresses.end());
    }
    // Two addresses from A and an error code from AAAA end as no error with two addresses. If
    // neither answer has addresses the code stays, and lookup tries the next server.
    if (out.rcode != kDnsNoError && out.rcode != kDnsNameError && !out.addresses.empty())
        out.rcode = kDnsNoError;
    return out;
}

std::expected<DnsAnswer, DnsProblem> read_answer_for(std::span<const std::uint8_t> bytes, std::uint16_t id) {
    auto answer = decode_dns_answer(bytes);
    if (!answer) return answer;
    // The id is compared first, so an answer to another query is reported as such whatever its
    // flags say. A truncated answer is refused because its address list may be incomplete.
    if (answer->id != id) return std::unexpected(DnsProblem::of(DnsProblemKind::OtherQuery));
    if (answer->truncated) return std::unexpected(DnsProblem::of(DnsProblemKind::Truncated));
    return answer;
}

// DNS over a stream (TCP or TLS): each message behind a two-byte length.
template <class Stream>
asio::awaitable<Exchange> exchange_framed(Stream& stream, const Queries& queries) {
    DnsBytes out;
    // Both queries leave in a single write. For example.com each is 29 bytes, so its prefix is
    // 0x00 0x1d, high byte first.
    for (const DnsBytes* query : {&queries.a, &queries.aaaa}) {
        out.push_back(static_cast<std::uint8_t>(query->size() >> 8));
        out.push_back(static_cast<std::uint8_t>(query->size() & 0xff));
        out.insert(out.end(), query->begin(), query->end());
    }
    asio::error_code ec;
    co_await asio::async_write(stream, asio::buffer(out), asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return failed(DnsProblem::said(ec.message()));
    std::vector<DnsAnswer> answers;
    bool seen_a = false;
    bool seen_aaaa = false;
    // The answers may come in either order, so each is matched by id. An id seen twice or never
    // sent ends the exchange, which keeps the loop to two messages at most.
    while (!(seen_a && seen_aaaa)) {
        std::uint8_t length_bytes[2];
        co_await asio::async_read(stream, asio::buffer(length_bytes),
                                  asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return failed(stream_problem(ec, DnsProblemKind::ServerClosed));
        std::size_t length = (std::size_t{length_bytes[0]} << 8) | length_bytes[1];
        DnsBytes message(length);
        co_await asio::async_read(stream, asio::buffer(message),
                                  asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return failed(stream_problem(ec, DnsProblemKind::CutShort));
        auto peek = decode_dns_answer(message);
        if (!peek) co_return failed(peek.error());
        std::uint16_t id = peek->id;
        if (id == queries.id_a && !seen_a) {
            seen_a = true;
        } else if (id == queries.id_aaaa && !seen_aaaa) {
            seen_aaaa = true;
        } else {
            co_return failed(DnsProblemKind::OtherQuery);
        }
        auto answer = read_answer_for(message, id);
        if (!answer) co_return failed(answer.error());
        answers.push_back(std::move(*answer));
    }
    co_return combine(answers);
}

struct HttpAnswer {
    int status = 0;
    std::string content_type;
    DnsBytes body;
};

// One HTTP/1.1 POST of a DNS message; the connection stays open for the next one.
template <class Stream>
asio::awaitable<std::expected<HttpAnswer, DnsProblem>> http_post(Stream& stream, asio::streambuf& buffer,
                                                                 const NameServer& server,
                                                                 const DnsBytes& query) {
    std::string head = "POST " + server.path + " HTTP/1.1\r\nHost: " + server.tls_name +
                       (server.endpoint.port() == 443 ? "" : ":" + std::to_string(server.endpoint.port())) +
                       "\r\nAccept: application/dns-message\r\nContent-Type: application/dns-message\r\n"
                       "Content-Length: " +
                       std::to_string(query.size()) + "\r\n\r\n";
    std::vector<asio::const_buffer> parts{asio::buffer(head), asio::buffer(query)};
    asio::error_code ec;
    co_await asio::async_write(stream, parts, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return std::unexpected(DnsProblem::said(ec.message()));
    // The read can take in bytes past the blank line. head_size counts only up to and including
    // it; the surplus stays in the buffer as the start of the body.
    std::size_t head_size = co_await asio::async_read_until(stream, buffer, "\r\n\r\n",
                                                            asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
        if (ec == asio::error::not_found)
            co_return std::unexpected(DnsProblem::of(DnsProblemKind::HeadersTooLong));
        co_return std::unexpected(stream_problem(ec, DnsProblemKind::ServerClosed));
    }
    std::string text(asio::buffers_begin(buffer.data()),
                     asio::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(head_size));
    buffer.consume(head_size);
    HttpAnswer answer;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    // "HTTP/1.1 " takes 9 characters and the status 3 more, so a line under 12 can't hold one. The
    // number is read from offset 9.
    if (line.rfind("HTTP/1.", 0) != 0 || line.size() < 12)
        co_return std::unexpected(DnsProblem::of(DnsProblemKind::NotHttp));
    answer.status = std::atoi(line.c_str() + 9);
    std::optional<std::size_t> length;
    bool chunked = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = platform::to_ascii_lower(line.substr(0, colon));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        if (name == "content-length") {
            char* end = nullptr;
            unsigned long long parsed = std::strtoull(value.c_str(), &end, 10);
            // Refuses a value without digits and a length over 65535 before any body is read. A
            // number too large for strtoull comes back as its maximum and fails here too.
            if (end == value.c_str() || parsed > kMaxMessage)
                co_return std::unexpected(DnsProblem::of(DnsProblemKind::BadLength));
            length = static_cast<std::size_t>(parsed);
        } else if (name == "content-type") {
            answer.content_type = platform::to_ascii_lower(value);
        } else if (name == "transfer-encoding" &&
                   platform::to_ascii_lower(value).find("chunked") != std::string::npos) {
            chunked = true;
        }
    }
    // The body is read by count alone, so a chunked reply is refused even if it also states a
    // length, and so is one without Content-Length.
    if (chunked || !length) co_return std::unexpected(DnsProblem::of(DnsProblemKind::NoLength));
    // Reads only the missing part: with a length of 120 and 80 bytes already buffered, 40 more.
    // Asking for all 120 would wait for bytes the server has no reason to send.
    if (buffer.size() < *length) {
        co_await asio::async_read(stream, buffer, asio::transfer_exactly(*length - buffer.size()),
                                  asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return std::unexpected(stream_problem(ec, DnsProblemKind::CutShort));
    }
    auto begin = asio::buffers_begin(buffer.data());
    answer.body.assign(begin, begin + static_cast<std::ptrdiff_t>(*length));
    buffer.consume(*length);
    co_return answer;
}

template <class Stream>
asio::awaitable<Exchange> exchange_https(Stream& stream, const NameServer& server, const Queries& queries) {
    // One buffer serves both posts, because bytes read beyond the first reply belong to the
    // second.
    asio::streambuf buffer(kMaxHttpHead + kMaxMessage);
    std::vector<DnsAnswer> answers;
    // One after the other on the same connection: the AAAA query is sent only once the A reply has
    // been read and accepted, and a failure of either ends the whole exchange.
    for (int i = 0; i < 2; ++i) {
        const DnsBytes& query = i == 0 ? queries.a : queries.aaaa;
        std::uint16_t id = i == 0 ? queries.id_a : queries.id_aaaa;
        auto post = http_post(stream, buffer, server, query);
        auto http = co_await std::move(post);
        if (!http) co_return failed(http.error());
        if (http->status != 200) co_return failed(DnsProblem::http_status(http->status));
        if (http->content_type.rfind("application/dns-message", 0) != 0)
            co_return failed(DnsProblemKind::NotDnsMessage);
        auto answer = read_answer_for(http->body, id);
        if (!answer) co_return failed(answer.error());
        answers.push_back(std::move(*answer));
    }
    co_return combine(answers);
}

// The connect's failure: the system's words, or the program's when its own time limit ran out.
DnsProblem connect_problem(const platform::IoError& error) {
    if (error.kind == platform::IoErrorKind::TimedOut && error.os_code == 0)
        return DnsProblem::of(DnsProblemKind::ConnectTimedOut);
    return DnsProblem::said(error.text);
}

// Takes one connection from connect to combined answer. The socket and the TLS stream are locals,
// so the connection closes on every way out. A null tls is fine for Tcp servers and gives
// NoTlsSetup for the others.
asio::awaitable<Exchange> exchange_with(NameServer server, std::shared_ptr<asio::ssl::context> tls,
                                        AdapterBinding binding, Queries queries, Clock::duration limit) {
    auto connect = dns_tcp_connector(std::move(binding), server.endpoint, limit);
    auto connected = co_await std::move(connect);
    if (!connected) co_return failed(connect_problem(connected.error()));
    asio::ip::tcp::socket socket = std::move(*connected);
    asio::error_code ec;
    if (server.way == NameServerWay::Tcp) {
        auto run = exchange_framed(socket, queries);
        co_return co_await std::move(run);
    }
    if (!tls) co_return failed(DnsProblemKind::NoTlsSetup);
    asio::ssl::stream<asio::ip::tcp::socket> stream(std::move(socket), *tls);
    // Both settings must come before the handshake: verify_peer makes an untrusted chain end it,
    // and the callback ties the certificate to tls_name.
    stream.set_verify_mode(asio::ssl::verify_peer);
    stream.set_verify_callback(asio::ssl::host_name_verification(server.tls_name));
    // make_address serves as a test here: not_ip is set when tls_name isn't an address literal.
    // Server name indication carries host names only, so a literal is not sent.
    asio::error_code not_ip;
    asio::ip::make_address(server.tls_name, not_ip);
    if (not_ip)
        SSL_ctrl(stream.native_handle(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                 const_cast<char*>(server.tls_name.c_str()));
    if (server.way == NameServerWay::Https) {
        // ALPN wants each protocol name behind its length byte, here 8 for http/1.1, the only
        // protocol http_post speaks.
        static const unsigned char kAlpn[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
        SSL_set_alpn_protos(stream.native_handle(), kAlpn, sizeof kAlpn);
    }
    co_await stream.async_handshake(asio::ssl::stream_base::client,
                                    asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
        // Called for every handshake failure, because it also empties the error queue. Its words
        // are used only when the error is outside the ssl category.
        DnsProblem library = openssl_problem(DnsProblem::said(ec.message()));
        co_return failed(
            DnsProblem::tls(ec.category() == asio::error::get_ssl_category() ? ec.message() : library.words));
    }
    if (server.way == NameServerWay::Tls) {
        auto run = exchange_framed(stream, queries);
        co_return co_await std::move(run);
    }
    auto run = exchange_https(stream, server, queries);
    co_return co_await std::move(run);
}

// The exchange under its time limit.
asio::awaitable<Exchange> timed_exchange(NameServer server, std::shared_ptr<asio::ssl::context> tls,
                                         AdapterBinding binding, Queries queries, Clock::duration limit) {
    using namespace asio::experimental::awaitable_operators;
    // The limit covers connect, handshake and both answers together. Whichever of work and timer
    // ends first wins and the operator cancels the other, so a slow server's exchange is over
    // before the next server is tried.
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(limit);
    auto work =
        exchange_with(std::move(server), std::move(tls), std::move(binding), std::move(queries), limit);
    auto wait = timer.async_wait(asio::use_awaitable);
    auto race = std::move(work) || std::move(wait);
    auto outcome = co_await std::move(race);
    if (outcome.index() == 0) co_return std::move(std::get<0>(outcome));
    co_return failed(DnsProblemKind::NoAnswerInTime);
}

std::string describe(const NameServer& server) {
    std::string where = server.endpoint.address().is_v6() ? "[" + server.endpoint.address().to_string() + "]"
                                                          : server.endpoint.address().to_string();
    return where + ":" + std::to_string(server.endpoint.port());
}

}  // namespace

std::expected<std::shared_ptr<asio::ssl::context>, DnsProblem> make_dns_tls_context(
    const std::vector<std::vector<std::uint8_t>>& extra_certificates) {
    try {
        auto context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
        context->set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                             asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
        context->set_default_verify_paths();
        X509_STORE* store = SSL_CTX_get_cert_store(context->native_handle());
        for (const auto& der : extra_certificates) {
            const unsigned char* data = der.data();
            X509* certificate = d2i_X509(nullptr, &data, static_cast<long>(der.size()));
            if (!certificate)
                return std::unexpected(
                    openssl_problem(DnsProblem::of(DnsProblemKind::UnreadableCertificate)));
            // The store takes its own reference, so ours is released whether or not the add
            // worked.
            int added = X509_STORE_add_cert(store, certificate);
            X509_free(certificate);
            if (added != 1) {
                // A certificate the store already holds counts as added, so a caller may pass the
                // same root twice. The code is only peeked at, which leaves it for openssl_problem
                // when the reason is another.
                unsigned long code = ERR_peek_last_error();
                if (ERR_GET_REASON(code) != X509_R_CERT_ALREADY_IN_HASH_TABLE)
                    return std::unexpected(
                        openssl_problem(DnsProblem::of(DnsProblemKind::CertificateNotTaken)));
                ERR_clear_error();
            }
        }
        return context;
    } catch (const std::exception& error) {
        return std::unexpected(DnsProblem::said(error.what()));
    }
}

std::vector<std::pair<std::string, std::vector<asio::ip::address>>> read_hosts_file(const std::string& path) {
    std::vector<std::pair<std::string, std::vector<asio::ip::address>>> out;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string first;
        // Blank and comment-only lines have no first word. Lines whose first word isn't an address
        // are passed over below.
        if (!(words >> first)) continue;
        asio::error_code ec;
        auto address = asio::ip::make_address(first, ec);
        if (ec) continue;
        std::string name;
        while (words >> name) {
            name = platform::to_ascii_lower(name);
            // A name has one entry however many lines mention it: an IPv4 line and an IPv6 line
            // for localhost give one entry with both addresses, in file order and without repeats.
            auto entry = std::ranges::find_if(out, [&](const auto& e) { return e.first == name; });
            if (entry == out.end())
                out.emplace_back(name, std::vector{address});
            else if (std::ranges::find(entry->second, address) == entry->second.end())
                entry->second.push_back(address);
        }
    }
    return out;
}

// hosts_ is filled from the settings_ member, since the parameter has been moved from by then, so
// settings_ must stay declared before hosts_. The file is read just this once; an existing
// resolver doesn't see later edits.
DnsResolver::DnsResolver(std::vector<NameServer> servers, std::shared_ptr<asio::ssl::context> tls,
                         AdapterBinding binding, DnsResolverSettings settings)
    : servers_(std::move(servers)),
      tls_(std::move(tls)),
      binding_(std::move(binding)),
      settings_(std::move(settings)),
      hosts_(read_hosts_file(settings_.hosts_file)) {}

asio::awaitable<std::expected<std::vector<asio::ip::address>, DnsResolver::Failure>> DnsResolver::lookup(
    std::string host) const {
    // Lower case matches the names from read_hosts_file, and trailing dots go so that "Host." and
    // "host" are the same name. A host made only of dots ends up empty and fails in make_queries.
    std::string wanted = platform::to_ascii_lower(host);
    while (!wanted.empty() && wanted.back() == '.') wanted.pop_back();
    auto listed = std::ranges::find_if(hosts_, [&](const auto& e) { return e.first == wanted; });
    // A hosts entry settles the lookup without asking a server, even when it has addresses of just
    // one family.
    if (listed != hosts_.end()) co_return listed->second;
    auto queries = make_queries(wanted);
    if (!queries) co_return std::unexpected(Failure{false, queries.error()});
    // Returned as it stands when the server list is empty. Otherwise each failing server
    // overwrites it, so the caller sees the last one's reason.
    DnsProblem last_error = DnsProblem::of(DnsProblemKind::NoServerGiven);
    // Each server gets the full query_timeout: with the default 4 seconds, three silent servers
    // make a lookup fail after about 12. The queries are copied for each attempt, because
    // timed_exchange moves its arguments away.
    for (const NameServer& server : servers_) {
        auto attempt = timed_exchange(server, tls_, binding_, *queries, settings_.query_timeout);
        Exchange result = co_await std::move(attempt);
        if (!result.done) {
            last_error = result.error.at(describe(server));
            continue;
        }
        // A definite "no such name" ends the lookup; the servers after this one aren't asked.
        if (result.rcode == kDnsNameError) co_return std::unexpected(Failure{true, {}});
        if (result.rcode != kDnsNoError) {
            last_error = DnsProblem::answer_code(result.rcode).at(describe(server));
            continue;
        }
        // No error and no addresses means the name has no A or AAAA records, which is just as
        // final.
        if (result.addresses.empty()) co_return std::unexpected(Failure{true, {}});
        co_return std::move(result.addresses);
    }
    co_return std::unexpected(Failure{false, last_error});
}

asio::awaitable<platform::IoResult<asio::ip::tcp::socket>> dns_tcp_connector(
    AdapterBinding binding, asio::ip::tcp::endpoint server,
    std::optional<std::chrono::steady_clock::duration> timeout) {
    using namespace asio::experimental::awaitable_operators;
    using Outcome = std::optional<platform::IoResult<asio::ip::tcp::socket>>;
    // A socket has no default constructor and the race needs a value that has one, so the result
    // travels inside an optional. It is always filled when this side wins.
    auto connect = [](AdapterBinding b, asio::ip::tcp::endpoint to) -> asio::awaitable<Outcome> {
        auto op = connect_bound(std::move(b), to);
        co_return Outcome(co_await std::move(op));
    };
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(timeout.value_or(std::chrono::seconds(10)));
    auto work = connect(std::move(binding), server);
    auto wait = timer.async_wait(asio::use_awaitable);
    auto race = std::move(work) || std::move(wait);
    auto outcome = co_await std::move(race);
    // The timer won, and the operator has cancelled the connect by now.
    if (outcome.index() != 0)
        co_return std::unexpected(
            platform::IoError::make(platform::IoErrorKind::TimedOut, "TCP connect timed out"));
    auto connected = std::move(*std::get<0>(outcome));
    if (!connected) co_return connected;
    asio::error_code ec;
    connected->set_option(asio::ip::tcp::no_delay(true), ec);
    if (ec) co_return std::unexpected(platform::IoError::from_errno(ec.value()));
    co_return connected;
}

platform::IoError refuse_udp_socket() {
    return platform::IoError::make(platform::IoErrorKind::Other, "KZO asks DNS over TCP only");
}

}  // namespace kzo::net
