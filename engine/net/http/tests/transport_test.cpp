#include "engine/net/http/transport.hpp"
#include "platform/files/io_error.hpp"

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <fstream>
#include <functional>
#include <optional>

#include "engine/net/http/request.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/read_until.hpp"

namespace kzo::net {
namespace {

using namespace std::chrono_literals;

template <class T>
T run(platform::Runtime& rt, asio::awaitable<T> task) {
    auto outcome = rt.run_on_this_thread(std::move(task));
    if (!outcome) {
        ADD_FAILURE() << platform::describe_exception(outcome.error());
        std::abort();
    }
    return std::move(*outcome);
}

platform::RuntimeOptions one_thread() {
    platform::RuntimeOptions options;
    options.threads = 0;
    return options;
}

std::string pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return text;
}

void put(const std::filesystem::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
}

struct Fetched {
    std::expected<TransportAnswer, TransportError> answer;
    std::string body;
    std::size_t largest_piece = 0;
};

asio::awaitable<Fetched> fetch(Transport& transport, TransportRequest request,
                               std::chrono::milliseconds pause_before_reading = 0ms) {
    Fetched out;
    auto exchange = co_await transport.open(std::move(request));
    if (!exchange) {
        out.answer = std::unexpected(exchange.error());
        co_return out;
    }
    out.answer = (*exchange)->answer();
    if (pause_before_reading.count() > 0) co_await platform::sleep_for(pause_before_reading);
    for (;;) {
        auto piece = co_await (*exchange)->read();
        if (!piece) {
            out.answer = std::unexpected(piece.error());
            co_return out;
        }
        if (piece->empty()) break;
        out.largest_piece = std::max(out.largest_piece, piece->size());
        out.body += *piece;
        if (pause_before_reading.count() > 0) co_await platform::sleep_for(1ms);
    }
    co_return out;
}

class TransportNginx : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        testing::NginxOptions options;
        options.extra_locations =
            "location = /moved { return 302 /small.txt; }\n"
            "location /zipped/ { gzip on; gzip_types text/plain; gzip_min_length 1; }\n";
        auto server = testing::NginxServer::start(options);
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
        put(server_->root() / "small.txt", "hello\n");
        std::filesystem::create_directories(server_->root() / "zipped");
        put(server_->root() / "zipped" / "text.txt", pattern(100000));
        put(server_->root() / "big.bin", pattern(3 << 20));
    }

    TransportRequest get(std::string_view path) {
        TransportRequest request;
        request.address = server_->url(path);
        return request;
    }

    std::optional<testing::NginxServer> server_;
    platform::Runtime rt_{one_thread()};
};

TEST_F(TransportNginx, GetsAFileOverPlainHttp) {
    Transport transport(rt_.executor());
    const Fetched got = run(rt_, fetch(transport, get("/small.txt")));
    ASSERT_TRUE(got.answer) << fmt_transport_error(got.answer.error());
    EXPECT_EQ(got.answer->status, 200);
    EXPECT_EQ(got.answer->version, HttpVersion::Http1);
    EXPECT_EQ(got.answer->content_length, 6u);
    EXPECT_EQ(header_value(got.answer->headers, "content-length"), "6");
    EXPECT_EQ(got.body, "hello\n");
}

TEST_F(TransportNginx, ErrorStatusesAndRedirectsAreAnswersNotFollowed) {
    Transport transport(rt_.executor());
    const Fetched missing = run(rt_, fetch(transport, get("/nothing-here")));
    ASSERT_TRUE(missing.answer);
    EXPECT_EQ(missing.answer->status, 404);
    const Fetched moved = run(rt_, fetch(transport, get("/moved")));
    ASSERT_TRUE(moved.answer);
    EXPECT_EQ(moved.answer->status, 302);
    EXPECT_EQ(header_value(moved.answer->headers, "Location"), server_->url("/small.txt"));
}

TEST_F(TransportNginx, DecodesGzipUnlessToldNotTo) {
    Transport transport(rt_.executor());
    const Fetched decoded = run(rt_, fetch(transport, get("/zipped/text.txt")));
    ASSERT_TRUE(decoded.answer);
    EXPECT_EQ(header_value(decoded.answer->headers, "Content-Encoding"), "gzip");
    EXPECT_EQ(decoded.body, pattern(100000));
    TransportRequest raw = get("/zipped/text.txt");
    raw.decode_content = false;
    const Fetched plain = run(rt_, fetch(transport, raw));
    ASSERT_TRUE(plain.answer);
    EXPECT_EQ(header_value(plain.answer->headers, "Content-Encoding"), std::nullopt);
    EXPECT_EQ(plain.body, pattern(100000));
}

TEST_F(TransportNginx, ASlowReaderHoldsBackTheBodyWithoutLosingBytes) {
    Transport transport(rt_.executor());
    // While the reader sleeps the whole file would arrive; the exchange must stop at its buffer.
    const Fetched got = run(rt_, fetch(transport, get("/big.bin"), 100ms));
    ASSERT_TRUE(got.answer) << fmt_transport_error(got.answer.error());
    EXPECT_LE(got.largest_piece, kExchangeBufferBytes);
    EXPECT_EQ(got.body.size(), std::size_t{3} << 20);
    EXPECT_TRUE(got.body == pattern(3 << 20));
}

// How a sink treats what it is given: the bytes it takes and the ones reads give must make the body, in
// order.
struct SinkCase {
    const char* name;
    // seen: bytes the sink took before; at: where in the body the offered bytes start
    std::function<std::size_t(std::size_t seen, std::size_t offered, std::size_t at)> take;
};

// The sink and the reads together give every byte once and in order.
TEST_F(TransportNginx, ASinkTakesTheBodyAsItComesAndReadsGiveTheRestInOrder) {
    constexpr std::size_t kSize = std::size_t{3} << 20;
    static constexpr std::size_t kCut = (std::size_t{1} << 20) + 1001;
    const SinkCase cases[] = {
        {"takes all", [](std::size_t, std::size_t offered, std::size_t) { return offered; }},
        {"takes none", [](std::size_t, std::size_t, std::size_t) { return std::size_t{0}; }},
        // A segment that ends inside a piece: the rest goes to the reader, then nothing more.
        {"stops at a cut", [](std::size_t seen, std::size_t offered,
                              std::size_t) { return std::min(offered, kCut - std::min(seen, kCut)); }},
        // A disk that is sometimes behind: every other piece is left to the reader. Bytes it left may be
        // offered again with the next ones while no read waits: it leaves them again, so they reach the
        // reader.
        {"takes every other",
         [](std::size_t, std::size_t offered, std::size_t at) {
             static int calls = 0;
             static std::optional<std::size_t> left_at;
             if (left_at == at) return std::size_t{0};
             if (++calls % 2 == 0) return offered;
             left_at = at;
             return std::size_t{0};
         }},
    };
    for (const SinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        Transport transport(rt_.executor());
        struct Seen {
            std::string all;
            std::size_t sink_bytes = 0;
            std::size_t over_a_slice = 0;  // calls with more than libcurl's buffer
        };
        auto task = [&](TransportRequest request) -> asio::awaitable<Seen> {
            Seen seen;
            auto exchange = co_await transport.open(std::move(request));
            if (!exchange) co_return seen;
            (*exchange)->set_sink([&](std::string_view bytes) {
                const std::size_t took = c.take(seen.sink_bytes, bytes.size(), seen.all.size());
                seen.all.append(bytes.substr(0, took));
                seen.sink_bytes += took;
                if (took > std::size_t{64} * 1024) ++seen.over_a_slice;
                return took;
            });
            for (;;) {
                auto piece = co_await (*exchange)->read();
                if (!piece || piece->empty()) break;
                seen.all += *piece;
            }
            co_return seen;
        };
        const Seen seen = run(rt_, task(get("/big.bin")));
        EXPECT_EQ(seen.all.size(), kSize);
        EXPECT_TRUE(seen.all == pattern(kSize));
        if (std::string_view(c.name) == "takes all") {
            EXPECT_EQ(seen.sink_bytes, kSize);
            // libcurl's slices, none larger than its buffer, but for what came before the sink was set.
            EXPECT_LE(seen.over_a_slice, 1u);
        }
        if (std::string_view(c.name) == "stops at a cut") {
            EXPECT_EQ(seen.sink_bytes, kCut);
        }
        if (std::string_view(c.name) == "takes every other") {
            EXPECT_GT(seen.sink_bytes, 0u);
            EXPECT_LT(seen.sink_bytes, kSize);
        }
    }
}

// A disk that is behind: the sink leaves every piece to the reader, which takes a while to write each. While
// it does, the rest of the body waits in the socket, not in the exchange, and still arrives whole.
TEST_F(TransportNginx, WhileTheReaderWritesAPieceTheSinkLeftNothingMoreIsHeld) {
    constexpr std::size_t kSize = std::size_t{3} << 20;
    Transport transport(rt_.executor());
    struct Seen {
        std::string all;
        std::size_t pieces = 0;
        std::size_t most_held = 0;  // while the reader was away
    };
    auto task = [&]() -> asio::awaitable<Seen> {
        Seen seen;
        auto exchange = co_await transport.open(get("/big.bin"));
        if (!exchange) co_return seen;
        (*exchange)->set_sink([](std::string_view) { return std::size_t{0}; });
        for (;;) {
            auto piece = co_await (*exchange)->read();
            if (!piece || piece->empty()) break;
            ++seen.pieces;
            seen.all += *piece;
            co_await platform::sleep_for(10ms);
            seen.most_held = std::max(seen.most_held, (*exchange)->held());
        }
        co_return seen;
    };
    const Seen seen = run(rt_, task());
    EXPECT_EQ(seen.all.size(), kSize);
    EXPECT_TRUE(seen.all == pattern(kSize));
    EXPECT_GT(seen.pieces, 4u);  // the reader was away many times
    EXPECT_EQ(seen.most_held, 0u);
}

// An answer opened long before its reader comes holds only what its request allows meanwhile; the reader
// then gets the whole body in order.
TEST_F(TransportNginx, WhatIsHeldBeforeTheFirstReadFollowsTheRequest) {
    constexpr std::size_t kSize = std::size_t{3} << 20;
    for (const std::size_t held : {std::size_t{0}, std::size_t{64} * 1024}) {
        SCOPED_TRACE(held);
        Transport transport(rt_.executor());
        struct Seen {
            std::string all;
            std::size_t first = 0;
        };
        auto task = [&]() -> asio::awaitable<Seen> {
            Seen seen;
            TransportRequest request = get("/big.bin");
            request.held_before_reading = held;
            auto exchange = co_await transport.open(std::move(request));
            if (!exchange) co_return seen;
            co_await platform::sleep_for(300ms);
            for (;;) {
                auto piece = co_await (*exchange)->read();
                if (!piece || piece->empty()) break;
                if (seen.all.empty()) seen.first = piece->size();
                seen.all += *piece;
            }
            co_return seen;
        };
        const Seen seen = run(rt_, task());
        EXPECT_TRUE(seen.all == pattern(kSize));
        if (held > 0)
            EXPECT_LE(seen.first, held);
        else
            EXPECT_GT(seen.first, std::size_t{64} * 1024);
    }
}

// A download lowers what its open first answer holds once it knows the file is small: from then on a reader
// that falls behind gets pieces of at most the new amount, and the body whole, read 16 KiB at a time.
TEST_F(TransportNginx, AnOpenExchangeHoldsWhatItIsLaterToldTo) {
    constexpr std::size_t kHeld = 32 * 1024;
    Transport transport(rt_.executor());
    struct Seen {
        std::string all;
        std::size_t largest = 0;
    };
    auto task = [&]() -> asio::awaitable<Seen> {
        Seen seen;
        TransportRequest request = get("/big.bin");
        request.receive_bytes = 16 * 1024;
        auto exchange = co_await transport.open(std::move(request));
        if (!exchange) co_return seen;
        (*exchange)->set_held_bytes(kHeld);
        for (;;) {
            auto piece = co_await (*exchange)->read();
            if (!piece || piece->empty()) break;
            // What arrived before the change is read as it came.
            if (!seen.all.empty()) seen.largest = std::max(seen.largest, piece->size());
            seen.all += *piece;
            // Behind: the loop runs on while the exchange fills up to what it may hold.
            for (int turn = 0; turn < 20000 && (*exchange)->held() < kHeld / 2; ++turn)
                co_await asio::post(rt_.executor(), asio::use_awaitable);
        }
        co_return seen;
    };
    const Seen seen = run(rt_, task());
    EXPECT_TRUE(seen.all == pattern(std::size_t{3} << 20));
    EXPECT_LE(seen.largest, kHeld);
    EXPECT_GT(seen.largest, kHeld / 2);
}

// A download's connection takes no more memory for its held body than it may hold: a piece is never grown
// past it by doubling (which ended near twice that, with a copy at each step).
TEST_F(TransportNginx, AHeldBodyTakesNoMoreMemoryThanItMayHold) {
    constexpr std::size_t kHeld = 200 * 1024;
    Transport transport(rt_.executor());
    struct Seen {
        std::string all;
        std::size_t largest = 0;
        std::size_t most_reserved = 0;
    };
    auto task = [&]() -> asio::awaitable<Seen> {
        Seen seen;
        TransportRequest request = get("/big.bin");
        request.held_bytes = kHeld;
        auto exchange = co_await transport.open(std::move(request));
        if (!exchange) co_return seen;
        for (;;) {
            auto piece = co_await (*exchange)->read();
            if (!piece || piece->empty()) break;
            seen.largest = std::max(seen.largest, piece->size());
            seen.most_reserved = std::max(seen.most_reserved, piece->capacity());
            seen.all += *piece;
            for (int turn = 0; turn < 20000 && (*exchange)->held() < kHeld / 2; ++turn)
                co_await asio::post(rt_.executor(), asio::use_awaitable);
        }
        co_return seen;
    };
    const Seen seen = run(rt_, task());
    EXPECT_TRUE(seen.all == pattern(std::size_t{3} << 20));
    EXPECT_GT(seen.largest, kHeld / 2);  // the reader was behind
    EXPECT_LE(seen.most_reserved, kHeld);
}

TEST_F(TransportNginx, BodiesThatKeepComingLetWhatWaitsOnTheThreadRunInBetween) {
    // While nginx keeps the sockets full, libcurl would go on reading one of them for many megabytes in one
    // call: the other connections, and the download's own work on the same thread, must get their turn
    // well before that.
    constexpr std::size_t kSize = std::size_t{16} << 20;
    constexpr int kConnections = 4;
    put(server_->root() / "long.bin", pattern(kSize));
    Transport transport(rt_.executor());
    std::size_t sink_bytes = 0;
    std::size_t read_bytes = 0;
    int reading_left = kConnections;
    auto reading = [&]() -> asio::awaitable<void> {
        auto exchange = co_await transport.open(get("/long.bin"));
        if (exchange) {
            (*exchange)->set_sink([&](std::string_view bytes) {
                // As long as writing a piece takes: meanwhile the other sockets fill up.
                const auto until = std::chrono::steady_clock::now() + 300us;
                while (std::chrono::steady_clock::now() < until) {
                }
                sink_bytes += bytes.size();
                return bytes.size();
            });
            for (;;) {
                auto piece = co_await (*exchange)->read();
                if (!piece || piece->empty()) break;
                read_bytes += piece->size();
            }
        }
        --reading_left;
    };
    std::size_t largest_gap = 0;  // bytes taken between two turns of the waiting task
    auto waiting = [&]() -> asio::awaitable<void> {
        std::size_t at_last = 0;
        while (reading_left > 0) {
            largest_gap = std::max(largest_gap, sink_bytes - at_last);
            at_last = sink_bytes;
            co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        }
    };
    auto task = [&]() -> asio::awaitable<bool> {
        using namespace asio::experimental::awaitable_operators;
        co_await ((reading() && reading()) && (reading() && reading()) && waiting());
        co_return true;
    };
    EXPECT_TRUE(run(rt_, task()));
    EXPECT_EQ(sink_bytes + read_bytes, kSize * kConnections);
    // Each body takes its share of a turn (a megabyte and a piece), at most twice between two turns of the
    // waiting task; without shares one body alone would take all of its 16 MiB at once.
    EXPECT_LE(largest_gap, std::size_t{12} << 20);
}

TEST(TransportSink, BytesBeforeAStallReachTheSinkWithoutWaitingForMore) {
    // A body that stops after a few bytes: nothing holds them back to wait for more.
    auto server = testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    testing::TestReply reply;
    reply.body = pattern(100000);
    // 20000 bytes with the head, 20000 more 50 ms later (when the sink is set), then nothing.
    reply.throttle_bytes_per_sec = 400000;
    reply.stall_after = 40000;
    (*server)->route("/stalls", reply);
    platform::Runtime rt(one_thread());
    Transport transport(rt.executor());
    auto task = [&]() -> asio::awaitable<std::string> {
        TransportRequest request;
        request.address = (*server)->url("/stalls");
        auto exchange = co_await transport.open(std::move(request));
        if (!exchange) co_return "not opened";
        std::string taken;
        (*exchange)->set_sink([&](std::string_view bytes) {
            taken.append(bytes);
            return bytes.size();
        });
        // The reader waits for bytes while the sink takes them; it gives up after a generous while.
        auto reading = [&]() -> asio::awaitable<void> { co_await (*exchange)->read(); };
        auto watching = [&]() -> asio::awaitable<void> {
            for (int i = 0; i < 500 && taken.size() < 40000; ++i) co_await platform::sleep_for(10ms);
        };
        using namespace asio::experimental::awaitable_operators;
        co_await (reading() || watching());
        co_return taken;
    };
    const std::string taken = run(rt, task());
    EXPECT_EQ(taken.size(), 40000u);
    EXPECT_TRUE(taken == pattern(100000).substr(0, 40000));
}

TEST_F(TransportNginx, SeveralExchangesAtOnceOnOneThread) {
    Transport transport(rt_.executor());
    auto both = [](Transport& t, TransportRequest a,
                   TransportRequest b) -> asio::awaitable<std::pair<Fetched, Fetched>> {
        auto ea = co_await t.open(std::move(a));
        auto eb = co_await t.open(std::move(b));
        if (!ea || !eb) co_return std::pair<Fetched, Fetched>{};
        Fetched fa, fb;
        auto ra = co_await (*ea)->read_all(8 << 20);
        auto rb = co_await (*eb)->read_all(8 << 20);
        if (ra) fa.body = *ra;
        if (rb) fb.body = *rb;
        co_return std::pair{fa, fb};
    };
    auto task = both(transport, get("/big.bin"), get("/small.txt"));
    const auto [a, b] = run(rt_, std::move(task));
    EXPECT_EQ(a.body.size(), std::size_t{3} << 20);
    EXPECT_EQ(b.body, "hello\n");
}

TEST_F(TransportNginx, GoesThroughTheChosenHttpProxy) {
    // A second nginx stands in for an HTTP proxy: it takes the request in proxy form (the absolute address
    // in the request line) and answers from its own files, so the body tells which way the request went.
    auto proxy = testing::NginxServer::start();
    ASSERT_TRUE(proxy) << proxy.error();
    put(proxy->root() / "small.txt", "from the proxy\n");

    const auto route = read_proxy_address(proxy->base_url());
    ASSERT_TRUE(route) << route.error();
    Transport transport(rt_.executor());
    TransportRequest through = get("/small.txt");
    set_proxy_route(through, *route);
    const Fetched proxied = run(rt_, fetch(transport, through));
    ASSERT_TRUE(proxied.answer) << fmt_transport_error(proxied.answer.error());
    EXPECT_EQ(proxied.body, "from the proxy\n");
    const std::string line = "GET http://127.0.0.1:" + std::to_string(server_->port()) + "/small.txt";
    const std::string log =
        testing::read_until([&] { return proxy->access_log(); },
                            [&](const std::string& text) { return text.find(line) != std::string::npos; });
    EXPECT_NE(log.find(line), std::string::npos) << log;

    TransportRequest direct = get("/small.txt");
    set_proxy_route(direct, std::nullopt);
    EXPECT_EQ(run(rt_, fetch(transport, direct)).body, "hello\n");
}

TEST(Transport, ARefusedConnectionIsAConnectFailureWorthRetrying) {
    std::uint16_t port = 0;
    {
        asio::io_context io;
        asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
        port = probe.local_endpoint().port();
    }  // closed again: nothing listens there now
    platform::Runtime rt(one_thread());
    Transport transport(rt.executor());
    TransportRequest request;
    request.address = "http://127.0.0.1:" + std::to_string(port) + "/x";
    const Fetched got = run(rt, fetch(transport, request));
    ASSERT_FALSE(got.answer);
    const auto* http = got.answer.error().get<fail::Http>();
    ASSERT_NE(http, nullptr) << fmt_transport_error(got.answer.error());
    EXPECT_EQ(http->error->error_class, HttpErrorClass::Connect);
    EXPECT_TRUE(is_retryable(got.answer.error()));
    EXPECT_EQ(fmt_transport_error(got.answer.error()), "cannot connect to the server (Connection refused)");
}

TEST(Transport, AServerThatNeverAnswersTimesOut) {
    platform::Runtime rt(one_thread());
    asio::ip::tcp::acceptor listener(rt.context(), {asio::ip::make_address("127.0.0.1"), 0});
    asio::ip::tcp::socket held(rt.context());
    listener.async_accept(held, [](std::error_code) {});
    Transport transport(rt.executor());
    TransportRequest request;
    request.address = "http://127.0.0.1:" + std::to_string(listener.local_endpoint().port()) + "/x";
    request.stall_timeout = 1s;
    const Fetched got = run(rt, fetch(transport, request));
    ASSERT_FALSE(got.answer);
    const auto* http = got.answer.error().get<fail::Http>();
    ASSERT_NE(http, nullptr) << fmt_transport_error(got.answer.error());
    EXPECT_EQ(http->error->error_class, HttpErrorClass::TimedOut);
}

TEST(Transport, ConnectErrorTellsTheTrustStoreTheCertificateAndTheRest) {
    CertInfo leaf;
    leaf.host = "127.0.0.1";
    leaf.port = 8443;
    leaf.sha256 = std::string(64, 'a');
    leaf.problem = CertProblem::Other;  // the refusal's own problem is what counts
    struct Case {
        std::string name;
        ClientFailure failure;
        TransportError expected;
    };
    const std::vector<Case> cases = {
        {"no trust store on this system",
         {CURLE_SSL_CACERT_BADFILE, "error setting certificate file", 0, 0, 0, {}},
         fail::NoCertificates{}},
        {"an expired certificate",
         {CURLE_PEER_FAILED_VERIFICATION, "", 0, 0, X509_V_ERR_CERT_HAS_EXPIRED, leaf},
         fail::Certificate{CertRefusal{CertProblem::Expired,
                                       [&] {
                                           CertInfo info = leaf;
                                           info.problem = CertProblem::Expired;
                                           return info;
                                       }()}}},
        {"a name mismatch without the leaf",
         {CURLE_PEER_FAILED_VERIFICATION, "", 0, 0, X509_V_ERR_HOSTNAME_MISMATCH, {}},
         fail::Certificate{CertRefusal{CertProblem::WrongName, std::nullopt}}},
        {"a proxy refusing the tunnel",
         {CURLE_RECV_ERROR, "CONNECT tunnel failed, response 407", 0, 407, 0, {}},
         fail::Status{407}},
        {"a refused connection keeps the client's causes",
         {CURLE_COULDNT_CONNECT, "Failed to connect to 127.0.0.1 port 9", ECONNREFUSED, 0, 0, {}},
         http_failure(
             HttpError{HttpErrorClass::Connect,
                       {curl_easy_strerror(CURLE_COULDNT_CONNECT), "Failed to connect to 127.0.0.1 port 9",
                        platform::os_error_text(ECONNREFUSED)}})},
        {"a cut body without a message",
         {CURLE_PARTIAL_FILE, "", 0, 0, 0, {}},
         http_failure(HttpError{HttpErrorClass::Body, {curl_easy_strerror(CURLE_PARTIAL_FILE)}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(connect_error(c.failure), c.expected)
            << c.name << ": " << fmt_transport_error(connect_error(c.failure));
    }
}

}  // namespace
}  // namespace kzo::net
