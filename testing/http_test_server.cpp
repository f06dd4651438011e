/*
 * Serves scripted HTTP/1.1 answers on a loopback port, using only blocking socket calls.
 * accept_loop() starts a thread per connection, and serve() loops there over its requests: read
 * one, pick its reply, open the body, plan status and headers, wait while the path is held, then
 * send head and body. Routes, counters, recorded requests and the list of open sockets are shared
 * between those threads and the test, and mutex_ guards them. One condition variable wakes held,
 * paced and stalled answers. stop() must wake all of these before it joins the threads.
 */
#include "testing/http_test_server.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>
#include <cerrno>
#include <charconv>
#include <istream>

#include "platform/text/text.hpp"

namespace kzo::testing {

namespace {

// Upper bound for one read and write of the body, so a large file is sent without being loaded
// whole.
constexpr std::size_t kSendPiece = 64 * 1024;

// A status not listed gets the phrase "Status", so the 500 made by readable_source() goes out as
// "500 Status".
std::string reason(std::uint16_t status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 421:
            return "Misdirected Request";
        case 429:
            return "Too Many Requests";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// The first header with a matching name wins, and its value is returned exactly as the test wrote
// it.
std::optional<std::string> reply_header(const TestReply& reply, std::string_view name) {
    for (const auto& [key, value] : reply.headers)
        if (platform::equal_ignoring_ascii_case(key, name)) return value;
    return std::nullopt;
}

// Accepts the text only when all of it is a decimal number: "12" gives 12, while "", "-1", " 1",
// "12a" and a value too large for std::size_t give nullopt.
std::optional<std::size_t> number(std::string_view text) {
    std::size_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return n;
}

// If-Range holds an entity tag (compared strongly: a weak one never matches) or a date (compared with
// Last-Modified as written).
bool if_range_matches(std::string_view value, const TestReply& reply) {
    if (value.starts_with("W/")) return false;
    if (value.starts_with("\"")) {
        const auto etag = reply_header(reply, "ETag");
        return etag && !etag->starts_with("W/") && *etag == value;
    }
    // Anything without a leading quote is taken as a date. It is compared as text, so the same
    // moment written differently does not match.
    const auto modified = reply_header(reply, "Last-Modified");
    return modified && *modified == value;
}

// Both ends are inclusive, as in the Range header, so the length is last - first + 1. An empty
// range cannot be expressed.
struct ByteRange {
    std::size_t first = 0;
    std::size_t last = 0;
};

// nullopt: not satisfiable (416). A single range "a-b", "a-" or "-n".
std::optional<ByteRange> parse_range(std::string_view spec, std::size_t size) {
    // The first dash decides the form: at the start it means a suffix, elsewhere it separates the
    // two ends. An empty body has no last byte, so size 0 is refused before size - 1 could wrap
    // around.
    const auto dash = spec.find('-');
    if (dash == std::string_view::npos || size == 0) return std::nullopt;
    if (dash == 0) {
        const auto suffix = number(spec.substr(1));
        if (!suffix || *suffix == 0) return std::nullopt;
        // With size 10, "-3" gives 7 to 9. "-50" is clamped to the whole body, 0 to 9, which also
        // keeps the subtraction from wrapping.
        return ByteRange{size - std::min(*suffix, size), size - 1};
    }
    const auto first = number(spec.substr(0, dash));
    // An open end stands for the last byte: with size 10, "4-" gives 4 to 9.
    auto last =
        dash + 1 == spec.size() ? std::optional<std::size_t>(size - 1) : number(spec.substr(dash + 1));
    // Only a first byte beyond the end makes the range unsatisfiable. A last byte beyond it is
    // clamped below, so "4-99" of 10 bytes gives 4 to 9.
    if (!first || !last || *first > *last || *first >= size) return std::nullopt;
    return ByteRange{*first, std::min(*last, size - 1)};
}

// The checksum the gzip trailer requires, taken a byte at a time through a table of 256
// remainders. The table is built on the first call, and static initialisation makes that sound
// when several connection threads arrive at once.
std::uint32_t crc32(std::string_view data) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : data) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Writes the lowest `bytes` bytes of the value, least significant first, as gzip and deflate want
// them: 0x1234 with 2 bytes gives 34 12.
void append_le(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// A gzip member whose deflate stream is made of stored blocks: any inflater reads it, and the test
// libraries need no compressor of their own.
std::string gzip_encode(std::string_view data) {
    // The length is passed explicitly because the header contains zero bytes; without it the
    // string would end at the first of them.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    std::size_t pos = 0;
    // The body is tested after the block, so empty data still produces one final block, which a
    // deflate stream needs. A stored block's length field has 16 bits, hence 65535: 70000 bytes
    // become blocks of 65535 and 4465.
    do {
        const std::size_t n = std::min<std::size_t>(data.size() - pos, 65535);
        const bool final = pos + n == data.size();
        // The lowest bit marks the last block and the two zero bits after it mean "stored". The
        // rest of the byte is padding, since a stored block's length starts on a byte boundary;
        // each block therefore starts on one too.
        out.push_back(final ? '\x01' : '\x00');
        append_le(out, static_cast<std::uint32_t>(n), 2);
        // The format repeats the length as its one's complement, which inflaters check.
        append_le(out, static_cast<std::uint32_t>(~n & 0xFFFFu), 2);
        out.append(data.substr(pos, n));
        pos += n;
    } while (pos < data.size());
    append_le(out, crc32(data), 4);
    // The trailer holds the uncompressed size modulo 2^32. For "hello" the result is 10 header, 5
    // block header, 5 data and 8 trailer bytes, 28 in all.
    append_le(out, static_cast<std::uint32_t>(data.size() & 0xFFFFFFFFu), 4);
    return out;
}

// The bytes of an answer: a string, or a file read at the offsets being sent.
class BodySource {
  public:
    // Opens the body and fixes its size, which the planned headers are based on. On an early
    // return the destructor of `source` closes whatever was opened.
    static std::expected<BodySource, std::string> of(const TestReply& reply) {
        BodySource source;
        if (!reply.file) {
            source.memory_ = reply.body;
        } else {
            source.fd_ = ::open(reply.file->c_str(), O_RDONLY | O_CLOEXEC);
            if (source.fd_ < 0) return std::unexpected("cannot open " + reply.file->string());
            // Seeking to the end moves the file position, but read() uses pread with explicit
            // offsets, so there is no need to seek back.
            const off_t end = ::lseek(source.fd_, 0, SEEK_END);
            if (end < 0) return std::unexpected("cannot size " + reply.file->string());
            source.size_ = static_cast<std::size_t>(end);
        }
        // The raw bytes are read first and the result is a memory source, so size() and all
        // offsets from here on refer to the encoded bytes. The file's descriptor is closed on
        // return.
        if (reply.gzip) {
            std::string whole;
            if (!source.read(0, source.size(), whole))
                return std::unexpected(std::string("cannot read the body"));
            BodySource encoded;
            encoded.memory_ = gzip_encode(whole);
            return encoded;
        }
        return source;
    }
    // The source moved from is left with -1, so the descriptor is closed exactly once.
    BodySource(BodySource&& other) noexcept
        : memory_(std::move(other.memory_)), fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
    // Swapping hands the old descriptor to `other`, whose destructor closes it.
    BodySource& operator=(BodySource&& other) noexcept {
        std::swap(memory_, other.memory_);
        std::swap(fd_, other.fd_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~BodySource() {
        if (fd_ >= 0) ::close(fd_);
    }

    // An open descriptor is what marks a file source; size_ has no meaning for a memory one.
    std::size_t size() const { return fd_ >= 0 ? size_ : memory_.size(); }

    // Replaces `out` with the bytes [offset, offset + length).
    bool read(std::size_t offset, std::size_t length, std::string& out) const {
        if (fd_ < 0) {
            out.assign(memory_, offset, length);
            return true;
        }
        // pread may return less than asked, so the loop continues until the whole piece is there.
        out.resize(length);
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n =
                ::pread(fd_, out.data() + done, length - done, static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) continue;
            // Zero means the file ended early, for instance because it shrank after it was sized.
            // That counts as a failure, since the announced length can no longer be met.
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

  private:
    BodySource() = default;
    std::string memory_;
    int fd_ = -1;
    std::size_t size_ = 0;
};

}  // namespace

std::optional<std::string> head_header(std::string_view head, std::string_view name) {
    // Starting at the first line break skips the request line. `pos` sits on the break before the
    // line being examined, and the blank line at the end of the head has no colon, so it falls
    // through and ends the loop. With repeated headers the first one wins.
    std::size_t pos = head.find("\r\n");
    while (pos != std::string_view::npos && pos + 2 < head.size()) {
        const std::size_t end = head.find("\r\n", pos + 2);
        const std::string_view line =
            head.substr(pos + 2, end == std::string_view::npos ? head.npos : end - pos - 2);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos &&
            platform::equal_ignoring_ascii_case(line.substr(0, colon), name)) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            return std::string(value);
        }
        pos = end;
    }
    return std::nullopt;
}

HttpTestServer::HttpTestServer() : acceptor_(io_) {}

// Port 0 lets the system choose a free port, so servers in parallel tests do not collide. The
// accept thread starts last, when port_ is already set.
std::expected<std::unique_ptr<HttpTestServer>, std::string> HttpTestServer::start() {
    std::unique_ptr<HttpTestServer> server(new HttpTestServer());
    std::error_code ec;
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    server->acceptor_.open(endpoint.protocol(), ec);
    if (!ec) server->acceptor_.bind(endpoint, ec);
    if (!ec) server->acceptor_.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::unexpected("cannot listen on loopback: " + ec.message());
    server->port_ = server->acceptor_.local_endpoint().port();
    // The raw pointer stays valid because the object lives on the heap and its destructor joins
    // this thread.
    server->acceptor_thread_ = std::thread([s = server.get()] { s->accept_loop(); });
    return server;
}

HttpTestServer::~HttpTestServer() {
    stop();
}

void HttpTestServer::stop() {
    {
        // The lock is given up before the joins below: connection threads need it to finish, and
        // holding it would deadlock.
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        stopping_ = true;
        // Wakes threads blocked reading or writing; each closes its own socket.
        for (const int fd : open_sockets_) ::shutdown(fd, SHUT_RDWR);
    }
    stopping_changed_.notify_all();
    // Shutting the listening socket down wakes the blocking accept; a connection of our own does too,
    // should the first not.
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    std::error_code ec;
    asio::ip::tcp::socket waker(io_);
    waker.connect({asio::ip::make_address("127.0.0.1"), port_}, ec);
    // The accept thread has to be joined first, because it appends to connections_. After that the
    // vector no longer grows and can be walked without the lock. joinable() is false when start()
    // failed before creating the thread.
    if (acceptor_thread_.joinable()) acceptor_thread_.join();
    for (auto& t : connections_) {
        if (t.joinable()) t.join();
    }
    acceptor_.close(ec);
}

void HttpTestServer::route(std::string path, TestReply reply) {
    route_sequence(std::move(path), {std::move(reply)});
}

// Replaces earlier replies for the path but leaves its hit count alone: a sequence set after two
// requests begins with its third reply, or its last if it is shorter.
void HttpTestServer::route_sequence(std::string path, std::vector<TestReply> replies) {
    std::lock_guard lock(mutex_);
    routes_[std::move(path)] = std::move(replies);
}

// Kept apart from routes_ and looked up before it, so the change applies even to a path with no
// route. With n = 0 it applies from the first request.
void HttpTestServer::route_change_after(std::string path, std::size_t n, TestReply reply) {
    std::lock_guard lock(mutex_);
    paths_[std::move(path)].change.emplace(n, std::move(reply));
}

void HttpTestServer::route_redirect_chain(std::string path, std::size_t n, TestReply final_reply,
                                          std::uint16_t status) {
    // Names the i-th stop of the chain. For "/a" and n = 2, "/a" redirects to "/a/1", that to
    // "/a/2", and "/a/2" gets the final reply.
    auto hop = [&](std::size_t i) { return i == 0 ? path : path + "/" + std::to_string(i); };
    for (std::size_t i = 0; i < n; ++i) {
        TestReply redirect;
        redirect.status = status;
        redirect.headers = {{"Location", hop(i + 1)}};
        route(hop(i), std::move(redirect));
    }
    route(hop(n), std::move(final_reply));
}

// Nothing is put between port and path, so the path must bring its leading slash.
std::string HttpTestServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Uses find rather than operator[], so asking about a path never requested does not create an
// entry.
std::size_t HttpTestServer::hits(std::string_view path) const {
    std::lock_guard lock(mutex_);
    const auto it = paths_.find(path);
    return it == paths_.end() ? 0 : it->second.hits;
}

// Returns a copy made under the lock, as connection threads may append at any moment.
std::vector<std::string> HttpTestServer::request_heads() const {
    std::lock_guard lock(mutex_);
    return heads_;
}

std::vector<SeenRequest> HttpTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::optional<std::string>> HttpTestServer::request_ranges(std::string_view path) const {
    std::lock_guard lock(mutex_);
    std::vector<std::optional<std::string>> out;
    for (const auto& r : requests_)
        if (r.path == path) out.push_back(r.range);
    return out;
}

std::size_t HttpTestServer::connections(std::string_view path) const {
    std::lock_guard lock(mutex_);
    const auto it = paths_.find(path);
    return it == paths_.end() ? 0 : it->second.connections.size();
}

std::size_t HttpTestServer::peak_concurrency(std::string_view path) const {
    std::lock_guard lock(mutex_);
    const auto it = paths_.find(path);
    return it == paths_.end() ? 0 : it->second.peak;
}

// Paths are kept in a set, so one release() undoes any number of hold() calls.
void HttpTestServer::hold(std::string path) {
    std::lock_guard lock(mutex_);
    held_.insert(std::move(path));
}

void HttpTestServer::release(std::string_view path) {
    {
        std::lock_guard lock(mutex_);
        if (auto it = held_.find(path); it != held_.end()) held_.erase(it);
    }
    // Paced and stalled answers wait on the same condition variable, so every waiter is woken and
    // checks its own condition again.
    stopping_changed_.notify_all();
}

bool HttpTestServer::wait_until_stopping_or(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    // The timed wait returns the predicate's value: false when the time passed normally, which
    // becomes true here.
    return !stopping_changed_.wait_until(lock, until, [this] { return stopping_; });
}

TestReply reply(std::string body) {
    return reply(200, std::move(body));
}

TestReply reply(std::uint16_t status, std::string body,
                std::vector<std::pair<std::string, std::string>> headers) {
    return reply_with(status, std::move(headers), std::move(body));
}

TestReply reply_with(std::uint16_t status, std::vector<std::pair<std::string, std::string>> headers,
                     std::string body) {
    TestReply r;
    r.status = status;
    r.headers = std::move(headers);
    r.body = std::move(body);
    return r;
}

TestReply html_page(std::string html) {
    TestReply reply;
    reply.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    reply.body = std::move(html);
    return reply;
}

// refresh_page("/f") yields content="0; url=/f". The delay is text and both values are inserted as
// given, without HTML escaping.
std::string refresh_page(std::string_view target, std::string_view seconds) {
    return "<!DOCTYPE html><html><head><meta http-equiv=\"refresh\" content=\"" + std::string(seconds) +
           "; url=" + std::string(target) +
           "\"><title>Moving</title></head><body>Your file is on its way.</body></html>";
}

std::string form_page(std::string_view action,
                      const std::vector<std::pair<std::string, std::string>>& hidden) {
    std::string page =
        "<!DOCTYPE html><html><body><form method=\"post\" action=\"" + std::string(action) + "\">";
    for (const auto& [name, value] : hidden) {
        page += "<input type=\"hidden\" name=\"" + name + "\" value=\"" + value + "\">";
    }
    return page + "<button type=\"submit\">Download anyway</button></form></body></html>";
}

void HttpTestServer::accept_loop() {
    for (;;) {
        asio::ip::tcp::socket socket(io_);
        std::error_code ec;
        acceptor_.accept(socket, ec);
        // Taken before looking at stopping_, under the same lock stop() uses. A new connection is
        // thus either listed in time to be shut down by stop() or dropped here, as the connection
        // stop() makes to wake this thread is.
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        if (ec) continue;
        // The handle must be read before the socket is moved into the thread's lambda.
        open_sockets_.insert(socket.native_handle());
        const std::size_t id = ++accepted_;
        connections_.emplace_back([this, id, s = std::move(socket)]() mutable { serve(std::move(s), id); });
    }
}

namespace {

struct ReadRequest {
    std::string head;
    SeenRequest seen;
    bool keep_alive = true;
};

// The next request on the connection, its body read (and kept for the test) so that the request after it
// starts where it should; none when the peer went or reading failed.
std::optional<ReadRequest> read_request(asio::ip::tcp::socket& socket, asio::streambuf& buffer,
                                        std::size_t connection, std::error_code& ec) {
    // The returned size includes the blank line, but the buffer may already hold more: the start
    // of the body or of the next request. Only the head is consumed below.
    const std::size_t head_size = asio::read_until(socket, buffer, "\r\n\r\n", ec);
    if (ec) return std::nullopt;
    std::string head(asio::buffers_begin(buffer.data()),
                     asio::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(head_size));
    buffer.consume(head_size);

    const std::string request_line = head.substr(0, head.find("\r\n"));
    const auto sp1 = request_line.find(' ');
    const auto sp2 = sp1 == std::string::npos ? std::string::npos : request_line.find(' ', sp1 + 1);
    const std::string method = request_line.substr(0, sp1);
    const std::string target =
        sp1 == std::string::npos
            ? std::string()
            : request_line.substr(sp1 + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp1 - 1);
    const std::string version = sp2 == std::string::npos ? std::string() : request_line.substr(sp2 + 1);
    // Routing and counting go by the path without its query: "/f?x=1" counts as "/f", while
    // `target` keeps the full text.
    const std::string path = target.substr(0, target.find('?'));

    std::string request_body;
    if (const auto length = head_header(head, "Content-Length")) {
        // A length that is not a plain number is treated as no body.
        const std::size_t n = number(*length).value_or(0);
        // Reads only what is missing: for a length of 10 with 4 bytes already buffered, 6 more.
        if (buffer.size() < n) asio::read(socket, buffer, asio::transfer_exactly(n - buffer.size()), ec);
        if (ec) return std::nullopt;
        request_body.assign(asio::buffers_begin(buffer.data()),
                            asio::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(n));
        buffer.consume(n);
    }
    const std::string connection_header =
        platform::to_ascii_lower(head_header(head, "Connection").value_or(""));
    // HTTP/1.1 connections persist unless the client says "close"; for other versions the client
    // has to ask for "keep-alive".
    const bool keep_alive = version == "HTTP/1.1" ? connection_header.find("close") == std::string::npos
                                                  : connection_header.find("keep-alive") != std::string::npos;
    SeenRequest seen{method,
                     path,
                     head_header(head, "Range"),
                     head_header(head, "If-Range"),
                     connection,
                     std::move(request_body),
                     target};
    return ReadRequest{std::move(head), std::move(seen), keep_alive};
}

// Announces "Connection: close" because serve() ends the connection after sending it.
std::string busy_reply(const TestReply& reply) {
    const std::string body = "busy\n";
    return "HTTP/1.1 " + std::to_string(reply.over_limit_status) + " " + reason(reply.over_limit_status) +
           "\r\nRetry-After: 1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// The reply's body; a body that cannot be read turns the reply into a 500 that says why.
BodySource readable_source(TestReply& reply) {
    auto source = BodySource::of(reply);
    if (source) return std::move(*source);
    reply.status = 500;
    reply.headers.clear();
    reply.body = source.error() + "\n";
    reply.file.reset();
    reply.gzip = false;
    // With no file and no gzip, of() takes the plain memory path, which cannot fail, so the result
    // can be dereferenced.
    return std::move(*BodySource::of(reply));
}

// What is sent back: the status and headers, and which bytes of the body.
struct ReplyPlan {
    std::uint16_t status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::size_t first = 0;
    std::size_t length = 0;
    bool chunked = false;
};

// A range the reply honours narrows the body to it (206, its Content-Range as wrong as the reply asks), or
// to nothing when it cannot be met (416).
void apply_range(const TestReply& reply, const SeenRequest& seen, std::size_t size, ReplyPlan& plan) {
    // When one of these conditions fails, the plan keeps the whole body and the reply's own
    // status, as for a changed file under If-Range.
    const bool range_applies = reply.ranges && seen.range && seen.range->starts_with("bytes=") &&
                               (!seen.if_range || if_range_matches(*seen.if_range, reply));
    if (!range_applies) return;
    const auto range = parse_range(std::string_view(*seen.range).substr(6), size);
    if (!range) {
        plan.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        plan.length = 0;
        plan.status = 416;
        return;
    }
    plan.first = range->first;
    std::size_t last = range->last;
    std::size_t total = size;
    // For "bytes=10-19" of 100, ShiftedStart sends 11 to 20 as "bytes 11-20/100", and OtherTotal
    // sends the right bytes as "bytes 10-19/101". The clamps keep a shifted range inside the body,
    // so one that covers only the last byte stays where it is.
    if (reply.wrong_content_range == WrongRange::ShiftedStart) {
        plan.first = std::min(plan.first + 1, size - 1);
        last = std::max(std::min(last + 1, size - 1), plan.first);
    } else if (reply.wrong_content_range == WrongRange::OtherTotal) {
        total = size + 1;
    }
    plan.length = last - plan.first + 1;
    plan.headers.emplace_back("Content-Range", "bytes " + std::to_string(plan.first) + "-" +
                                                   std::to_string(last) + "/" + std::to_string(total));
    plan.status = 206;
}

ReplyPlan plan_reply(const TestReply& reply, const SeenRequest& seen, std::size_t size, bool keep_alive) {
    ReplyPlan plan;
    plan.status = reply.status;
    plan.headers = reply.headers;
    plan.length = size;
    // `accept_ranges` can contradict `ranges`, so a reply can advertise support it lacks or hide
    // support it has.
    if (reply.accept_ranges.value_or(reply.ranges)) plan.headers.emplace_back("Accept-Ranges", "bytes");
    // Has to run before Content-Length is written, as it narrows plan.length.
    apply_range(reply, seen, size, plan);
    if (reply.gzip) plan.headers.emplace_back("Content-Encoding", "gzip");
    // A HEAD answer carries no body to chunk, so it announces Content-Length even for a chunked
    // reply.
    plan.chunked = reply.chunked && seen.method != "HEAD";
    if (plan.chunked) {
        plan.headers.emplace_back("Transfer-Encoding", "chunked");
    } else {
        plan.headers.emplace_back("Content-Length", std::to_string(plan.length));
    }
    if (!keep_alive) plan.headers.emplace_back("Connection", "close");
    return plan;
}

std::string head_text(const ReplyPlan& plan) {
    std::string out = "HTTP/1.1 " + std::to_string(plan.status) + " " + reason(plan.status) + "\r\n";
    for (const auto& [name, value] : plan.headers) out += name + ": " + value + "\r\n";
    return out + "\r\n";
}

}  // namespace

// Lives for one pass of the loop in serve(). The reply is a copy, so changing routes meanwhile
// does not affect an answer already under way.
struct HttpTestServer::Exchange {
    SeenRequest seen;
    TestReply reply;
    std::size_t ordinal = 0;  // of the connection among those that asked for the path
    std::optional<BodySource> source;
    ReplyPlan plan;
};

// Runs under a single lock, so hit number, connection ordinal and active count belong together.
// Returning true has raised `active`, and serve() must lower it again; returning false has not,
// though the request is still recorded and counted as a hit.
bool HttpTestServer::pick_reply(const std::string& head, Exchange& x) {
    x.reply.status = 404;
    x.reply.body = "not found\n";
    std::lock_guard lock(mutex_);
    heads_.push_back(head);
    requests_.push_back(x.seen);
    PathState& state = paths_[x.seen.path];
    // `n` is the number of earlier requests. After route_change_after(path, 3, ...) the requests
    // with n = 0, 1 and 2 get the route's reply and the fourth, n = 3, gets the change.
    const std::size_t n = state.hits++;
    if (state.change && n >= state.change->first) {
        x.reply = state.change->second;
    } else if (const auto it = routes_.find(x.seen.path); it != routes_.end() && !it->second.empty()) {
        x.reply = it->second[std::min(n, it->second.size() - 1)];
    }
    auto known = std::find(state.connections.begin(), state.connections.end(), x.seen.connection);
    if (known == state.connections.end()) known = state.connections.insert(known, x.seen.connection);
    // Positions are counted from 1 to match SlowConnection::connection.
    x.ordinal = static_cast<std::size_t>(known - state.connections.begin()) + 1;
    if (x.reply.max_concurrent && state.active >= *x.reply.max_concurrent) return false;
    state.peak = std::max(state.peak, ++state.active);
    return true;
}

bool HttpTestServer::send_body(asio::ip::tcp::socket& socket, const Exchange& x, std::error_code& ec) {
    const TestReply& reply = x.reply;
    std::size_t send = x.plan.length;
    // These limits count body bytes, not chunk framing. With 1000 bytes planned and drop_after
    // 300, 300 are sent and the false result makes serve() close the connection; a limit of 1000
    // or more cuts nothing.
    if (reply.drop_after) send = std::min(send, *reply.drop_after);
    if (reply.stall_after) send = std::min(send, *reply.stall_after);
    bool cut = send < x.plan.length;
    std::optional<std::size_t> rate = reply.throttle_bytes_per_sec;
    if (reply.slow_connection && reply.slow_connection->connection == x.ordinal)
        rate = reply.slow_connection->bytes_per_sec;
    // A paced body goes out in pieces worth a twentieth of a second, 51 bytes at 1024 per second,
    // so the flow is smooth. The lower bound of 1 keeps the loop advancing at rates below 20.
    const std::size_t piece = rate ? std::clamp<std::size_t>(*rate / 20, 1, kSendPiece) : kSendPiece;
    const auto started = std::chrono::steady_clock::now();
    std::string bytes;
    std::size_t sent = 0;
    while (sent < send && !ec) {
        const std::size_t n = std::min(piece, send - sent);
        if (!x.source->read(x.plan.first + sent, n, bytes)) {
            cut = true;
            break;
        }
        if (x.plan.chunked) {
            // Each piece becomes one chunk, its size in hexadecimal: 51 bytes are preceded by
            // "33". Twenty characters are ample for a 64-bit size.
            std::array<char, 20> hex{};
            const auto end = std::to_chars(hex.data(), hex.data() + hex.size(), n, 16).ptr;
            bytes.insert(0, std::string(hex.data(), end) + "\r\n");
            bytes += "\r\n";
        }
        asio::write(socket, asio::buffer(bytes), ec);
        sent += n;
        if (rate && sent < send) {
            // Due times are measured from the start and the total sent, so delays in single waits
            // or writes do not add up. At 1024 bytes per second, 512 bytes are due after half a
            // second.
            const auto due =
                started +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(static_cast<double>(sent) / static_cast<double>(*rate)));
            if (!wait_until_stopping_or(due)) {
                cut = true;
                break;
            }
        }
    }
    // The closing chunk is left out of a cut body, so the client can tell that it is incomplete.
    if (x.plan.chunked && !cut && !ec) asio::write(socket, asio::buffer(std::string_view("0\r\n\r\n")), ec);
    // Holds the connection open in silence until stop() is called, then reports a cut so that
    // serve() does not read another request.
    if (reply.stall_after && !ec) {
        std::unique_lock lock(mutex_);
        stopping_changed_.wait(lock, [this] { return stopping_; });
        cut = true;
    }
    return !cut;
}

void HttpTestServer::serve(asio::ip::tcp::socket socket, std::size_t connection) {
    std::error_code ec;
    // Outlives the single request because a read may already have taken in part of the next one.
    asio::streambuf buffer;
    for (bool keep_alive = true; keep_alive;) {
        auto request = read_request(socket, buffer, connection, ec);
        if (!request) break;
        keep_alive = request->keep_alive;
        Exchange x;
        x.seen = std::move(request->seen);
        if (!pick_reply(request->head, x)) {
            asio::write(socket, asio::buffer(busy_reply(x.reply)), ec);
            break;
        }
        // Opened before planning, since the plan needs the size and a failure here rewrites the
        // reply to a 500.
        x.source.emplace(readable_source(x.reply));
        x.plan = plan_reply(x.reply, x.seen, x.source->size(), keep_alive);
        {
            // Waiting comes after pick_reply(), so a held request already shows in hits() and
            // takes up one of the path's concurrent places.
            std::unique_lock lock(mutex_);
            stopping_changed_.wait(lock, [&] { return stopping_ || !held_.contains(x.seen.path); });
        }
        if (x.reply.head_delay) std::this_thread::sleep_for(*x.reply.head_delay);
        asio::write(socket, asio::buffer(head_text(x.plan)), ec);
        bool cut = false;
        if (!ec && x.seen.method != "HEAD") cut = !send_body(socket, x, ec);
        {
            // Reached after failed writes and cut bodies too, so each successful pick_reply() is
            // balanced and the path's limit does not fill up with finished answers.
            std::lock_guard lock(mutex_);
            --paths_[x.seen.path].active;
        }
        if (ec || cut) break;
    }
    {
        // Off the list before the descriptor is closed, so stop() never shuts down a reused number.
        std::lock_guard lock(mutex_);
        open_sockets_.erase(socket.native_handle());
    }
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    socket.close(ec);
}

}  // namespace kzo::testing
