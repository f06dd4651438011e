#include "ipc/server.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>

#include "ipc/client.hpp"
#include "ipc/endpoint.hpp"
#include "ipc/tests/ipc_test_support.hpp"
#include "testing/eventually.hpp"
#include "testing/held_connections.hpp"
#include "testing/temp_dir.hpp"

using namespace std::chrono_literals;
using namespace kzo;
using namespace kzo::ipc;
using namespace kzo::ipc::test;
using Clock = std::chrono::steady_clock;

namespace {

// Threads of this process that serve a connection.
int connection_threads() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "comm");
        std::string name;
        std::getline(in, name);
        if (name == "kzo-ipc-conn") ++count;
    }
    return count;
}

std::string read_whole(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A listener with a consumer thread that answers queries with a fixed text (or not at all).
class ServerTest : public ::testing::Test {
  protected:
    void start(std::optional<std::string> query_answer = "answer") {
        auto [tx, rx] = platform::make_channel<IpcItem>();
        rx_ = std::move(rx);
        answer_ = std::move(query_answer);
        auto l =
            IpcListener::start(std::move(tx), [this] { wakes_.fetch_add(1); }, {dir_.path() / "ipc.json"});
        ASSERT_TRUE(l) << l.error().text;
        listener_ = std::move(*l);
        consumer_ = std::thread([this] {
            while (!stop_.load()) {
                auto [status, item] = rx_.recv_for(20ms);
                if (!item) continue;
                if (item->reply) {
                    std::lock_guard lock(mutex_);
                    if (answer_)
                        item->reply->send(*answer_);
                    else if (keep_unanswered_)
                        held_.push_back(std::move(*item));
                } else {
                    std::lock_guard lock(mutex_);
                    handed_.push_back(item->request);
                }
            }
        });
    }

    void TearDown() override {
        if (listener_) listener_->stop();
        stop_ = true;
        if (consumer_.joinable()) consumer_.join();
    }

    std::string line(const std::string& members) const {
        return "{\"token\":\"" + listener_->token() + "\"" + (members.empty() ? "" : "," + members) + "}\n";
    }

    std::vector<IpcRequest> handed(std::size_t at_least, std::chrono::milliseconds limit = 3s) {
        kzo::testing::eventually(
            [&] {
                std::lock_guard lock(mutex_);
                return handed_.size() >= at_least;
            },
            limit);
        std::lock_guard lock(mutex_);
        return handed_;
    }

    std::uint16_t port() const { return listener_->port(); }

    kzo::testing::TempDir dir_;
    std::unique_ptr<IpcListener> listener_;
    platform::Receiver<IpcItem> rx_;
    std::optional<std::string> answer_;
    std::thread consumer_;
    std::atomic<bool> stop_{false};
    std::atomic<int> wakes_{0};
    std::mutex mutex_;
    std::vector<IpcRequest> handed_;
    bool keep_unanswered_ = true;
    std::vector<IpcItem> held_;
};

TEST_F(ServerTest, PublishesEndpointFileThatReadsBack) {
    start();
    auto path = dir_.path() / "ipc.json";
    auto endpoint = deserialize_endpoint(read_whole(path));
    ASSERT_TRUE(endpoint) << endpoint.error();
    EXPECT_EQ(endpoint->port, port());
    EXPECT_EQ(endpoint->token, listener_->token());
    EXPECT_EQ(endpoint->pid, static_cast<std::uint32_t>(::getpid()));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ServerTest, HandOverAnsweredOkAndDelivered) {
    start();
    auto r = exchange(port(), line(R"("url":"https://example.test/a.zip","later":true)"));
    EXPECT_EQ(r.bytes, "ok\n");
    EXPECT_TRUE(r.closed);
    auto got = handed(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].url, "https://example.test/a.zip");
    EXPECT_TRUE(got[0].later);
    EXPECT_GE(wakes_.load(), 1);
}

TEST_F(ServerTest, QueryGetsConsumersAnswer) {
    start("{\"downloads\":[]}");
    EXPECT_EQ(exchange(port(), line(R"("query":"list")")).bytes, "{\"downloads\":[]}\n");
}

TEST_F(ServerTest, QueryWithoutAnswerTimesOutAndIsMarkedExpired) {
    start(std::nullopt);
    auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(port(), line(R"("query":"list")")).bytes, "timeout\n");
    EXPECT_GE(std::chrono::steady_clock::now() - begun, 1900ms);
    std::lock_guard lock(mutex_);
    ASSERT_EQ(held_.size(), 1u);
    // Drained late, the consumer can tell it must not act on it any more.
    EXPECT_TRUE(held_[0].expired());
    EXPECT_FALSE(held_[0].reply->send("too late"));
}

TEST_F(ServerTest, QueryWhoseReplyIsDroppedTimesOutAtOnce) {
    keep_unanswered_ = false;
    start(std::nullopt);
    auto begun = std::chrono::steady_clock::now();
    EXPECT_EQ(exchange(port(), line(R"("query":"list")")).bytes, "timeout\n");
    EXPECT_LT(std::chrono::steady_clock::now() - begun, 1500ms);
}

TEST(ServerGone, ConsumerGoneAnswersGone) {
    kzo::testing::TempDir dir;
    auto [tx, rx] = platform::make_channel<IpcItem>();
    auto l = IpcListener::start(std::move(tx), nullptr, {dir.path() / "ipc.json"});
    ASSERT_TRUE(l);
    rx.close();
    std::string token = (*l)->token();
    EXPECT_EQ(exchange((*l)->port(), "{\"token\":\"" + token + "\"}\n").bytes, "gone\n");
    EXPECT_EQ(exchange((*l)->port(), "{\"token\":\"" + token + "\",\"query\":\"list\"}\n").bytes, "gone\n");
}

TEST_F(ServerTest, RefusalsAndSilentEnds) {
    start();
    std::string token = listener_->token();
    std::string wrong_digit = token;
    wrong_digit[10] = wrong_digit[10] == 'a' ? 'b' : 'a';
    struct Case {
        const char* what;
        std::string bytes;
        bool close_write;
        std::string expect;
    };
    const Case cases[] = {
        {"token with one wrong digit", "{\"token\":\"" + wrong_digit + "\"}\n", false, "denied\n"},
        {"token of another length", "{\"token\":\"" + token + "0\"}\n", false, "denied\n"},
        {"no token", "{\"url\":\"x\"}\n", false, "denied\n"},
        {"an array", "[\"" + token + "\"]\n", false, "denied\n"},
        {"malformed json", "{\"token\":\n", false, "denied\n"},
        {"nothing, then closed", "", true, "denied\n"},
        {"http request", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", false, ""},
        {"json ending in an HTTP word", "{\"token\":\"" + token + "\",\"x\":\"a HTTP/1.0\"} HTTP/1.0\n",
         false, ""},
        {"not utf-8", "{\"token\":\"\xff\"}\n", false, ""},
        {"not utf-8 with the token", line("\"url\":\"x\xc3\""), false, ""},
    };
    for (const auto& c : cases) {
        auto r = exchange(port(), c.bytes, c.close_write);
        EXPECT_EQ(r.bytes, c.expect) << c.what;
        EXPECT_TRUE(r.closed) << c.what;
    }
    // Still serving after all of that.
    EXPECT_EQ(exchange(port(), line("")).bytes, "ok\n");
}

TEST_F(ServerTest, CarriageReturnsBeforeLineFeedAreRemoved) {
    start();
    EXPECT_EQ(exchange(port(), "{\"token\":\"" + listener_->token() + "\"}\r\n").bytes, "ok\n");
    EXPECT_EQ(exchange(port(), "{\"token\":\"" + listener_->token() + "\"}\r\r\r\n").bytes, "ok\n");
}

// A peer that sends nothing and one that sends half a line, both connected at once, are both closed without
// an answer about 3 s after their connect: the silent one no later than the other.
TEST_F(ServerTest, SilentClientIsClosedAfterAboutThreeSeconds) {
    start();
    const auto begun = Clock::now();
    const int silent = connect_to(port());
    const int partial = connect_to(port());
    ASSERT_GE(silent, 0);
    ASSERT_GE(partial, 0);
    send_bytes(partial, "{\"tok");
    std::map<int, Clock::time_point> closed;
    std::map<int, std::string> bytes;
    while (closed.size() < 2 && Clock::now() - begun < 10s) {
        std::vector<pollfd> open;
        for (int fd : {silent, partial})
            if (!closed.contains(fd)) open.push_back(pollfd{fd, POLLIN, 0});
        if (::poll(open.data(), open.size(), 100) <= 0) continue;
        for (const pollfd& p : open) {
            if (p.revents == 0) continue;
            char buf[64];
            const ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
            if (n <= 0)
                closed[p.fd] = Clock::now();
            else
                bytes[p.fd].append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(silent);
    ::close(partial);
    ASSERT_EQ(closed.size(), 2u) << "both are closed";
    EXPECT_TRUE(bytes.empty()) << "neither gets an answer";
    EXPECT_GE(closed[silent] - begun, 2900ms);
    EXPECT_LT(closed[silent] - closed[partial], 500ms) << "the silent peer waited its own extra second";
}

TEST_F(ServerTest, LineAtLimitIsReadAndOneByteMoreIsTooLarge) {
    start();
    std::string head = "{\"token\":\"" + listener_->token() + "\",\"pad\":\"";
    std::string tail = "\"}";
    std::string exact = head + std::string(kMaxLineBytes - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(exact.size(), kMaxLineBytes);
    EXPECT_EQ(exchange(port(), exact + "\n").bytes, "ok\n");
    std::string over = head + std::string(kMaxLineBytes + 1 - head.size() - tail.size(), 'x') + tail;
    auto r = exchange(port(), over + "\n");
    EXPECT_EQ(r.bytes, "too-large\n");
    // A sender that keeps going without a line feed is cut off too.
    EXPECT_EQ(exchange(port(), std::string(kMaxLineBytes + 100000, 'y')).bytes, "too-large\n");
}

TEST_F(ServerTest, NinthRequestWhileEightAreServedIsBusyAndServiceResumes) {
    // The consumer holds every query, so eight of them keep their places until they time out.
    start(std::nullopt);
    std::vector<int> held;
    for (std::size_t i = 0; i < kMaxConnections; ++i) {
        int fd = connect_to(port());
        ASSERT_GE(fd, 0);
        send_bytes(fd, line(R"("query":"list")"));
        held.push_back(fd);
    }
    ASSERT_TRUE(kzo::testing::eventually([&] {
        std::lock_guard lock(mutex_);
        return held_.size() == kMaxConnections;
    }));
    EXPECT_EQ(exchange(port(), line("")).bytes, "busy\n");
    for (int fd : held) {
        EXPECT_EQ(read_until_close(fd).bytes, "timeout\n");
        ::close(fd);
    }
    // The places come back as the connection threads end.
    EXPECT_TRUE(
        kzo::testing::eventually([&] { return exchange(port(), line("")).bytes == "ok\n"; }, 5s, 20ms));
}

// Silent and slow connections, far more than the places and the waiting room, reopened as they are closed.
TEST_F(ServerTest, IdleAndSlowConnectionsTakeNoPlaceFromGoodQueries) {
    start();
    const std::size_t before = kzo::testing::open_descriptors(::getpid());
    kzo::testing::HeldConnections bad({.port = port(),
                                       .idle = 4 * kMaxWaiting,
                                       .slow = 4 * kMaxWaiting,
                                       .slow_start = "{\"token\":\"",
                                       .slow_rest = "a",
                                       .step = 20ms});
    // The queries are asked while the bad peers fill the waiting room (their thread opens them).
    ASSERT_TRUE(kzo::testing::eventually(
        [&] { return bad.open() >= kMaxWaiting || bad.closed_by_server() > 0; }, 20s))
        << bad.open() << " of ours open";
    std::size_t most = 0;
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(exchange(port(), line(R"("query":"list")"), false, 2s).bytes, "answer\n") << i;
        most = std::max(most, bad.descriptors_beside_ours());
    }
    // The listener closes the peers beyond its room; on a loaded machine that may come after the queries.
    EXPECT_TRUE(kzo::testing::eventually([&] { return bad.closed_by_server() > 0; }, 20s));
    // The listener's own descriptors: the waiting room and the places, never one per peer connection.
    EXPECT_LE(most, before + kMaxWaiting + kMaxConnections + 2);
}

// One peer opening connection after connection as fast as it can keeps no other peer out.
TEST_F(ServerTest, AFloodOfConnectionsFromOnePeerKeepsOthersServed) {
    start();
    const std::uint16_t at = port();
    pid_t child = ::fork();
    if (child == 0) {
        // Only system calls here: the flood opens and drops connections until the parent kills it.
        int fds[256];
        for (int& fd : fds) fd = -1;
        for (unsigned n = 0;; ++n) {
            int& fd = fds[n % 256];
            if (fd >= 0) ::close(fd);
            fd = connect_to(at);
        }
    }
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(exchange(port(), line(R"("query":"list")"), false, 2s).bytes, "answer\n") << i;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST_F(ServerTest, RepeatedIdIsHandedOverOnce) {
    start();
    EXPECT_EQ(exchange(port(), line(R"("id":"abc-123","url":"u1")")).bytes, "ok\n");
    EXPECT_EQ(exchange(port(), line(R"("id":"abc-123","url":"u1")")).bytes, "ok\n");
    // Ids that do not count are handed over every time.
    std::string long_id(65, 'a');
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(exchange(port(), line("\"id\":\"" + long_id + "\",\"url\":\"u2\"")).bytes, "ok\n");
        EXPECT_EQ(exchange(port(), line(R"("id":"has_underscore","url":"u3")")).bytes, "ok\n");
    }
    auto got = handed(5);
    std::this_thread::sleep_for(100ms);
    got = handed(5);
    std::map<std::string, int> counts;
    for (const auto& r : got) counts[r.url.value_or("")]++;
    EXPECT_EQ(counts["u1"], 1);
    EXPECT_EQ(counts["u2"], 2);
    EXPECT_EQ(counts["u3"], 2);
}

// The browser keeps what the program did not take, so the browser host's hand-off waits for its outcome.
TEST_F(ServerTest, ABrowserHostsHandOffIsAnsweredWithItsOutcome) {
    const std::string refusal = R"({"error":"no such queue","code":"unknown-queue"})";
    start(refusal);
    const std::string handoff = line(R"("id":"hand-1","url":"u1","client":"browser")");
    EXPECT_EQ(exchange(port(), handoff).bytes, refusal + "\n");
    // Not taken, so the same id is looked at anew.
    {
        std::lock_guard lock(mutex_);
        answer_ = R"({"id":7,"pending":false})";
    }
    EXPECT_EQ(exchange(port(), handoff).bytes, "{\"id\":7,\"pending\":false}\n");
    // Taken: a repeat is not acted on again.
    EXPECT_EQ(exchange(port(), handoff).bytes, "ok\n");
    EXPECT_TRUE(handed(0).empty());
}

// Ends the connection with a reset, as a caller that gives up does.
void abort_connection(int fd) {
    const linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
}

// A caller that gave up by itself (its program was held up) has been told an error by its own side: a
// request whose connection was reset while it waited for the answer is not carried out.
TEST_F(ServerTest, ARequestWhoseCallerClosedItsConnectionIsNotCarriedOut) {
    start(std::nullopt);
    struct Case {
        const char* what;
        std::string members;
    };
    const Case cases[] = {
        {"a console's add", R"("url":"u1","client":"console")"},
        {"a browser host's hand-off", R"("id":"hand-3","url":"u2","client":"browser")"},
        {"a query", R"("query":"list")"},
    };
    std::size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int fd = connect_to(port());
        ASSERT_GE(fd, 0);
        send_bytes(fd, line(c.members));
        ++n;
        ASSERT_TRUE(kzo::testing::eventually([&] {
            std::lock_guard lock(mutex_);
            return held_.size() == n;
        }));
        abort_connection(fd);
        std::lock_guard lock(mutex_);
        IpcItem& item = held_.back();
        EXPECT_TRUE(kzo::testing::eventually([&] { return !item.reply->receiver_alive(); }));
        EXPECT_LT(Clock::now(), item.deadline) << "seen before its deadline";
        EXPECT_TRUE(item.expired());
        EXPECT_FALSE(item.reply->send("late"));
    }
}

// The console gives up on an add the program holds too long: its reset tells the listener nobody waits.
TEST_F(ServerTest, TheConsoleGivingUpLeavesItsAddNotCarriedOut) {
    start(std::nullopt);
    IpcRequest add;
    add.url = "http://127.0.0.1/late.bin";
    add.client = kConsoleClient;
    auto r = send_ipc_request(add, std::nullopt, ClientOptions{dir_.path() / "ipc.json", 1});
    ASSERT_FALSE(r);
    std::lock_guard lock(mutex_);
    ASSERT_EQ(held_.size(), 1u);
    IpcItem& item = held_.back();
    EXPECT_TRUE(kzo::testing::eventually([&] { return !item.reply->receiver_alive(); }));
    EXPECT_LT(Clock::now(), item.deadline) << "seen before its deadline";
}

// A caller that stops sending after its line (or instead of its line feed) still reads: it is served.
TEST_F(ServerTest, ARequestWhoseCallerStoppedSendingIsCarriedOutAndAnswered) {
    start("listed");
    std::string no_lf = line(R"("url":"http://127.0.0.1/nolf.bin")");
    no_lf.pop_back();
    struct Case {
        const char* what;
        std::string bytes;
        const char* answer;
        const char* handed_url;  // none for a query
    };
    const Case cases[] = {
        {"a hand-off", line(R"("url":"http://127.0.0.1/half.bin","later":true)"), "ok\n",
         "http://127.0.0.1/half.bin"},
        {"a query", line(R"("query":"list")"), "listed\n", nullptr},
        {"a line without its line feed", no_lf, "ok\n", "http://127.0.0.1/nolf.bin"},
    };
    std::size_t hand_offs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Corked, the line and the end of the stream leave in one segment.
        int fd = connect_to(port());
        ASSERT_GE(fd, 0);
        const int on = 1;
        ASSERT_EQ(::setsockopt(fd, IPPROTO_TCP, TCP_CORK, &on, sizeof on), 0);
        send_bytes(fd, c.bytes);
        ::shutdown(fd, SHUT_WR);
        EXPECT_EQ(read_until_close(fd).bytes, c.answer);
        ::close(fd);
        if (!c.handed_url) continue;
        auto got = handed(++hand_offs);
        ASSERT_EQ(got.size(), hand_offs);
        EXPECT_EQ(got.back().url, c.handed_url);
    }
}

// A stop does not wait out a hand-off the consumer never answers, and no connection thread outlives it.
TEST_F(ServerTest, StopEndsWaitingConnectionsAndJoinsTheirThreads) {
    start(std::nullopt);
    int handoff = connect_to(port());
    ASSERT_GE(handoff, 0);
    send_bytes(handoff, line(R"("id":"hand-2","url":"u1","client":"browser")"));
    int silent = connect_to(port());
    ASSERT_GE(silent, 0);
    send_bytes(silent, line(R"("query":"list")"));
    ASSERT_TRUE(kzo::testing::eventually([&] {
        std::lock_guard lock(mutex_);
        return held_.size() == 2;
    }));
    Clock::time_point handoff_deadline;
    {
        std::lock_guard lock(mutex_);
        for (const auto& item : held_)
            if (item.request.client == kBrowserClient) handoff_deadline = item.deadline;
    }
    EXPECT_EQ(connection_threads(), 2);
    listener_->stop();
    EXPECT_LT(Clock::now(), handoff_deadline);
    EXPECT_EQ(connection_threads(), 0);
    EXPECT_TRUE(read_until_close(handoff, 2s).closed);
    EXPECT_TRUE(read_until_close(silent, 2s).closed);
    ::close(handoff);
    ::close(silent);
}

TEST_F(ServerTest, ConnectionFrom127_0_0_2IsServed) {
    start();
    int fd = connect_to(port(), "127.0.0.2");
    if (fd < 0) GTEST_SKIP() << "cannot bind a socket to 127.0.0.2 here";
    send_bytes(fd, line(""));
    EXPECT_EQ(read_until_close(fd).bytes, "ok\n");
    ::close(fd);
}

TEST(LoopbackPeer, OnlyLoopbackAddressesCount) {
    auto v4 = [](const char* a) {
        sockaddr_storage ss{};
        auto* in = reinterpret_cast<sockaddr_in*>(&ss);
        in->sin_family = AF_INET;
        inet_pton(AF_INET, a, &in->sin_addr);
        return is_loopback_peer(&ss);
    };
    auto v6 = [](const char* a) {
        sockaddr_storage ss{};
        auto* in = reinterpret_cast<sockaddr_in6*>(&ss);
        in->sin6_family = AF_INET6;
        inet_pton(AF_INET6, a, &in->sin6_addr);
        return is_loopback_peer(&ss);
    };
    EXPECT_TRUE(v4("127.0.0.1"));
    EXPECT_TRUE(v4("127.255.0.9"));
    EXPECT_FALSE(v4("10.0.0.1"));
    EXPECT_FALSE(v4("128.0.0.1"));
    EXPECT_TRUE(v6("::1"));
    EXPECT_FALSE(v6("::2"));
    EXPECT_FALSE(v6("::ffff:10.0.0.1"));
}

}  // namespace
