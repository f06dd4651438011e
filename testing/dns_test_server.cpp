#include "testing/dns_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

namespace kzo::testing {

namespace {

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

bool run_quietly(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::vector<std::uint8_t> base64url_decode(std::string_view text) {
    std::vector<std::uint8_t> out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '-' || c == '+')
            value = 62;
        else if (c == '_' || c == '/')
            value = 63;
        else
            continue;
        buffer = (buffer << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

// Blocking byte I/O over a plain socket or a TLS session; every wait also watches the stop event.
class Channel {
  public:
    Channel(int fd, int stop_fd, SSL* ssl) : fd_(fd), stop_fd_(stop_fd), ssl_(ssl) {}

    // False when the peer went or the server stops.
    bool read_exact(std::uint8_t* out, std::size_t count) {
        while (count > 0) {
            long got = read_some(out, count);
            if (got <= 0) return false;
            out += got;
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }
    long read_some(std::uint8_t* out, std::size_t count) {
        if (!wait_readable()) return -1;
        if (ssl_) {
            int got = SSL_read(ssl_, out, static_cast<int>(count));
            return got;
        }
        return ::read(fd_, out, count);
    }
    bool write_all(const std::uint8_t* data, std::size_t count) {
        while (count > 0) {
            long put = ssl_ ? SSL_write(ssl_, data, static_cast<int>(count))
                            : ::send(fd_, data, count, MSG_NOSIGNAL);
            if (put <= 0) return false;
            data += put;
            count -= static_cast<std::size_t>(put);
        }
        return true;
    }
    // Waits for the stop event alone (the hanging mode).
    void wait_for_stop() {
        pollfd one{stop_fd_, POLLIN, 0};
        while (::poll(&one, 1, -1) < 0 && errno == EINTR) {
        }
    }

  private:
    bool wait_readable() {
        if (ssl_ && SSL_pending(ssl_) > 0) return true;
        pollfd both[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        for (;;) {
            int ready = ::poll(both, 2, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return false;
            if (both[1].revents) return false;
            return true;
        }
    }

    int fd_;
    int stop_fd_;
    SSL* ssl_;
};

}  // namespace

struct DnsTestServer::Tls {
    SSL_CTX* context = nullptr;
    ~Tls() {
        if (context) SSL_CTX_free(context);
    }
};

std::expected<DnsTestCertificate, std::string> DnsTestCertificate::make(const std::string& name) {
    DnsTestCertificate out;
    out.folder = TempDir("dns-cert");
    auto in = [&](const char* file) { return (out.folder.path() / file).string(); };
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";
    std::ofstream(in("ext")) << "subjectAltName=DNS:" << name
                             << ",IP:127.0.0.1,IP:::1\nbasicConstraints=CA:FALSE\n";
    bool ok = run_quietly("openssl req -x509" + ec + "-keyout " + in("ca.key") + " -out " + in("ca.pem") +
                          " -days 2 -subj /CN=kzo-test-ca -addext basicConstraints=critical,CA:TRUE"
                          " -addext keyUsage=critical,keyCertSign,cRLSign") &&
              run_quietly("openssl req" + ec + "-keyout " + in("server.key") + " -out " + in("server.csr") +
                          " -subj /CN=" + name) &&
              run_quietly("openssl x509 -req -in " + in("server.csr") + " -CA " + in("ca.pem") + " -CAkey " +
                          in("ca.key") + " -CAcreateserial -out " + in("server.pem") + " -days 2 -extfile " +
                          in("ext")) &&
              run_quietly("openssl x509 -in " + in("ca.pem") + " -outform DER -out " + in("ca.der"));
    if (!ok) return std::unexpected(std::string("the openssl program could not make the test certificates"));
    std::ifstream der(in("ca.der"), std::ios::binary);
    out.ca_der.assign(std::istreambuf_iterator<char>(der), {});
    out.certificate = in("server.pem");
    out.key = in("server.key");
    out.ca = in("ca.pem");
    return out;
}

std::expected<std::unique_ptr<DnsTestServer>, std::string> DnsTestServer::start(
    DnsServerWay way, const DnsTestCertificate* certificate, const asio::ip::address& address) {
    std::unique_ptr<DnsTestServer> server(new DnsTestServer());
    server->way_ = way;
    if (way != DnsServerWay::Tcp) {
        if (!certificate) return std::unexpected(std::string("TLS needs a certificate"));
        server->tls_ = std::make_shared<Tls>();
        server->tls_->context = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(server->tls_->context, certificate->certificate.c_str()) !=
                1 ||
            SSL_CTX_use_PrivateKey_file(server->tls_->context, certificate->key.c_str(), SSL_FILETYPE_PEM) !=
                1)
            return std::unexpected(std::string("the test certificate could not be loaded"));
    }
    int family = address.is_v4() ? AF_INET : AF_INET6;
    server->listen_fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    server->stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
    if (server->listen_fd_ < 0 || server->stop_fd_ < 0)
        return std::unexpected(std::string(std::strerror(errno)));
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (address.is_v4()) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        auto bytes = address.to_v4().to_bytes();
        std::memcpy(&in.sin_addr, bytes.data(), 4);
        std::memcpy(&storage, &in, sizeof in);
        length = sizeof in;
    } else {
        sockaddr_in6 in6{};
        in6.sin6_family = AF_INET6;
        auto bytes = address.to_v6().to_bytes();
        std::memcpy(&in6.sin6_addr, bytes.data(), 16);
        std::memcpy(&storage, &in6, sizeof in6);
        length = sizeof in6;
    }
    if (::bind(server->listen_fd_, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::listen(server->listen_fd_, 16) != 0 ||
        ::getsockname(server->listen_fd_, reinterpret_cast<sockaddr*>(&storage), &length) != 0)
        return std::unexpected(std::string("cannot listen: ") + std::strerror(errno));
    std::uint16_t port = address.is_v4() ? ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port)
                                         : ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    server->endpoint_ = asio::ip::tcp::endpoint(address, port);
    server->acceptor_ = std::thread([s = server.get()] { s->accept_loop(); });
    return server;
}

DnsTestServer::~DnsTestServer() {
    if (stop_fd_ >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(stop_fd_, &one, sizeof one);
    }
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& connection : connections) connection.join();
    if (listen_fd_ >= 0) ::close(listen_fd_);
    if (stop_fd_ >= 0) ::close(stop_fd_);
}

void DnsTestServer::set_record(const std::string& name, std::vector<asio::ip::address> addresses) {
    std::lock_guard lock(mutex_);
    records_[lower(name)] = std::move(addresses);
}

std::vector<std::string> DnsTestServer::request_lines() const {
    std::lock_guard lock(mutex_);
    return request_lines_;
}

void DnsTestServer::accept_loop() {
    for (;;) {
        pollfd both[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        if (::poll(both, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (both[1].revents) return;
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

// The question is read by hand (no compression in queries) so the client's codec is checked by another one.
std::vector<std::uint8_t> DnsTestServer::answer(const std::vector<std::uint8_t>& query) {
    ++queries_;
    if (query.size() < 12) return {};
    std::size_t at = 12;
    std::string name;
    while (at < query.size() && query[at] != 0) {
        std::size_t length = query[at];
        if (length > 63 || at + 1 + length > query.size()) return {};
        if (!name.empty()) name += '.';
        name.append(reinterpret_cast<const char*>(&query[at + 1]), length);
        at += 1 + length;
    }
    if (at + 5 > query.size()) return {};
    std::size_t question_end = at + 5;
    std::uint16_t type = static_cast<std::uint16_t>((query[at + 1] << 8) | query[at + 2]);
    std::vector<asio::ip::address> found;
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        auto record = records_.find(lower(name));
        if (record != records_.end()) {
            known = true;
            for (const auto& a : record->second)
                if ((type == 1 && a.is_v4()) || (type == 28 && a.is_v6())) found.push_back(a);
        }
    }
    std::uint8_t rcode = forced_rcode_ ? forced_rcode_.load() : (known ? 0 : 3);
    if (rcode != 0) found.clear();
    std::vector<std::uint8_t> out(query.begin(), query.begin() + static_cast<std::ptrdiff_t>(question_end));
    out[2] = static_cast<std::uint8_t>(0x81 | (query[2] & 0x01));
    out[3] = static_cast<std::uint8_t>(0x80 | rcode);
    out[4] = 0;
    out[5] = 1;
    out[6] = 0;
    out[7] = static_cast<std::uint8_t>(found.size());
    out[8] = out[9] = out[10] = out[11] = 0;
    for (const auto& a : found) {
        // The name as a pointer to the question, as real servers write it.
        const std::uint8_t head[] = {0xc0, 12, 0, static_cast<std::uint8_t>(a.is_v4() ? 1 : 28), 0, 1, 0, 0,
                                     0,    60, 0, static_cast<std::uint8_t>(a.is_v4() ? 4 : 16)};
        out.insert(out.end(), std::begin(head), std::end(head));
        if (a.is_v4()) {
            auto bytes = a.to_v4().to_bytes();
            out.insert(out.end(), bytes.begin(), bytes.end());
        } else {
            auto bytes = a.to_v6().to_bytes();
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
    }
    return out;
}

namespace {

// A TLS session on the connection; null when the server stops first or the handshake fails.
SSL* accept_tls(SSL_CTX* context, int fd, int stop_fd) {
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    pollfd both[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    bool stopping = ::poll(both, 2, 10000) <= 0 || both[1].revents;
    if (stopping || SSL_accept(ssl) != 1) {
        SSL_free(ssl);
        return nullptr;
    }
    return ssl;
}

std::vector<std::uint8_t> with_length_prefix(const std::vector<std::uint8_t>& reply) {
    std::vector<std::uint8_t> framed(reply.size() + 2);
    framed[0] = static_cast<std::uint8_t>(reply.size() >> 8);
    framed[1] = static_cast<std::uint8_t>(reply.size() & 0xff);
    std::copy(reply.begin(), reply.end(), framed.begin() + 2);
    return framed;
}

// Appends what the peer sends next; false when it went or the server stops.
bool read_more(Channel& channel, std::string& pending) {
    std::uint8_t chunk[4096];
    long got = channel.read_some(chunk, sizeof chunk);
    if (got <= 0) return false;
    pending.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(got));
    return true;
}

struct HttpHead {
    std::string text;  // without the blank line
    std::string method;
    std::string target;
};

// The next request's head, taken off `pending`; none when the peer went or the server stops.
std::optional<HttpHead> read_http_head(Channel& channel, std::string& pending) {
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos)
        if (!read_more(channel, pending)) return std::nullopt;
    HttpHead head;
    head.text = pending.substr(0, end);
    pending.erase(0, end + 4);
    std::string line = head.text.substr(0, head.text.find("\r\n"));
    head.method = line.substr(0, line.find(' '));
    head.target = line.substr(head.method.size() + 1);
    head.target = head.target.substr(0, head.target.find(' '));
    return head;
}

// The DNS query of a POST body or of a GET's "dns" parameter (empty for anything else); none when the
// peer went or the server stops before the body came.
std::optional<std::vector<std::uint8_t>> read_http_query(Channel& channel, std::string& pending,
                                                         const HttpHead& head) {
    std::vector<std::uint8_t> query;
    if (head.method == "POST") {
        std::size_t length = 0;
        std::string lowered = head.text;
        for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (auto at = lowered.find("content-length:"); at != std::string::npos)
            length = std::strtoul(lowered.c_str() + at + 15, nullptr, 10);
        while (pending.size() < length)
            if (!read_more(channel, pending)) return std::nullopt;
        query.assign(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(length));
        pending.erase(0, length);
    } else if (auto at = head.target.find("dns="); head.method == "GET" && at != std::string::npos) {
        query = base64url_decode(head.target.substr(at + 4, head.target.find('&', at) - at - 4));
    }
    return query;
}

std::vector<std::uint8_t> http_reply(int status, std::vector<std::uint8_t> body) {
    std::string reply_head =
        "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
        "\r\nContent-Type: application/dns-message\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n";
    body.insert(body.begin(), reply_head.begin(), reply_head.end());
    return body;
}

}  // namespace

void DnsTestServer::serve(int fd) {
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = accept_tls(tls_->context, fd, stop_fd_);
        if (!ssl) {
            ::close(fd);
            return;
        }
    }
    Channel channel(fd, stop_fd_, ssl);
    if (hanging_) {
        channel.wait_for_stop();
    } else if (way_ != DnsServerWay::Https) {
        for (;;) {
            std::uint8_t length[2];
            if (!channel.read_exact(length, 2)) break;
            std::vector<std::uint8_t> query((std::size_t{length[0]} << 8) | length[1]);
            if (!channel.read_exact(query.data(), query.size())) break;
            if (hanging_) {
                channel.wait_for_stop();
                break;
            }
            auto framed = with_length_prefix(answer(query));
            if (!channel.write_all(framed.data(), framed.size())) break;
        }
    } else {
        std::string pending;
        while (auto head = read_http_head(channel, pending)) {
            {
                std::lock_guard lock(mutex_);
                request_lines_.push_back(head->method + " " + head->target);
            }
            auto query = read_http_query(channel, pending, *head);
            if (!query) break;
            if (hanging_) {
                channel.wait_for_stop();
                break;
            }
            int status = http_status_;
            auto reply = http_reply(status, status == 200 ? answer(*query) : std::vector<std::uint8_t>{});
            if (!channel.write_all(reply.data(), reply.size())) break;
        }
    }
    if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::close(fd);
}

}  // namespace kzo::testing
