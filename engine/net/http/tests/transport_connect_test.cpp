// What the transport tells about an exchange's connection: the connect time of a new one (none for a
// reused one) and the address it went to.

#include <gtest/gtest.h>

#include "engine/net/http/transport.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::net {
namespace {

using kzo::testing::reply;

// Runs a list of requests through one transport and notes, for each, the connect time, the peer
// address, the body and any failure to open. Because the requests share the transport and follow
// one another, a later one can reuse an earlier one's connection, and that is what the tests look
// at. Each call makes its own runtime and transport, so no connection is carried over from one
// call to the next. The results keep the order of the requests.
struct Seen {
    std::optional<std::chrono::steady_clock::duration> connect_time;
    std::optional<asio::ip::address> peer;
    std::string body;
    std::string failure;
};

// Runs the requests one after the other on one transport, each body read to its end first.
std::vector<Seen> exchanges(std::vector<TransportRequest> requests) {
    // With no threads of its own the runtime does its work inside run_on_this_thread below, so the
    // call returns when the task has ended.
    platform::RuntimeOptions options;
    options.threads = 0;
    platform::Runtime rt(options);
    Transport transport(rt.executor());
    // The lambda captures nothing and gets its inputs as parameters: those live in the coroutine's
    // frame, while captures would go away with the temporary lambda before the task runs.
    auto task = [](Transport& t, std::vector<TransportRequest> all) -> asio::awaitable<std::vector<Seen>> {
        std::vector<Seen> out;
        for (auto& request : all) {
            Seen seen;
            auto exchange = co_await t.open(std::move(request));
            if (!exchange) {
                seen.failure = fmt_transport_error(exchange.error());
            } else {
                seen.connect_time = (*exchange)->answer().connect_time;
                seen.peer = (*exchange)->answer().peer;
                // The limit is 1 MiB, far above the few bytes served here. A read error does not
                // set failure, it leaves the body empty, so tests compare the body as well.
                auto body = co_await (*exchange)->read_all(1 << 20);
                if (body) seen.body = *body;
            }
            out.push_back(std::move(seen));
        }
        co_return out;
    }(transport, std::move(requests));
    auto outcome = rt.run_on_this_thread(std::move(task));
    if (!outcome) {
        ADD_FAILURE() << platform::describe_exception(outcome.error());
        // An empty list makes the callers' size checks stop the test before they index into it.
        return {};
    }
    return std::move(*outcome);
}

class TransportConnect : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
        server_->route("/a", reply("first"));
        server_->route("/b", reply("second"));
    }
    TransportRequest get(std::string address) const {
        TransportRequest r;
        r.address = std::move(address);
        return r;
    }
    std::unique_ptr<testing::HttpTestServer> server_;
};

TEST_F(TransportConnect, ANewConnectionIsTimedAndAReusedOneIsNot) {
    const auto seen = exchanges({get(server_->url("/a")), get(server_->url("/b"))});
    ASSERT_EQ(seen.size(), 2U);
    ASSERT_EQ(seen[0].failure, "");
    ASSERT_EQ(seen[1].failure, "");
    EXPECT_EQ(seen[0].body, "first");
    EXPECT_EQ(seen[1].body, "second");
    ASSERT_TRUE(seen[0].connect_time);
    // A connect time of zero would mean that nothing was measured; the upper bound catches a value
    // in the wrong unit or from the wrong starting point.
    EXPECT_GT(seen[0].connect_time->count(), 0);
    EXPECT_LT(*seen[0].connect_time, std::chrono::seconds(30));
    // The second exchange went over the first one's connection: nothing to time.
    EXPECT_EQ(server_->connections("/b"), 1U);
    EXPECT_EQ(server_->requests().back().connection, server_->requests().front().connection);
    EXPECT_FALSE(seen[1].connect_time);
    const auto loopback = asio::ip::make_address("127.0.0.1");
    // Compares an optional with an address, so a missing peer fails too. The reused connection
    // must still name its peer although it has no connect time.
    EXPECT_EQ(seen[0].peer, loopback);
    EXPECT_EQ(seen[1].peer, loopback);
}

TEST_F(TransportConnect, APinnedNameGivesThePinnedPeer) {
    TransportRequest request = get("http://files.test:" + std::to_string(server_->port()) + "/a");
    // The entry reads name, port, address. The name needs no lookup, and the peer must be the
    // address given here.
    request.pinned_addresses = {"files.test:" + std::to_string(server_->port()) + ":127.0.0.1"};
    const auto seen = exchanges({std::move(request)});
    ASSERT_EQ(seen.size(), 1U);
    ASSERT_EQ(seen[0].failure, "");
    EXPECT_EQ(seen[0].body, "first");
    EXPECT_TRUE(seen[0].connect_time);
    EXPECT_EQ(seen[0].peer, asio::ip::make_address("127.0.0.1"));
}

TEST_F(TransportConnect, AConnectionToAnotherServerIsTimedAgain) {
    auto other = testing::HttpTestServer::start();
    ASSERT_TRUE(other) << other.error();
    (*other)->route("/c", reply("third"));
    // The third request returns to the first server. It has no connect time, so the first
    // connection must have outlived the exchange with the other server.
    const auto seen = exchanges({get(server_->url("/a")), get((*other)->url("/c")), get(server_->url("/b"))});
    ASSERT_EQ(seen.size(), 3U);
    EXPECT_TRUE(seen[0].connect_time);
    EXPECT_TRUE(seen[1].connect_time);
    EXPECT_EQ(seen[1].body, "third");
    EXPECT_FALSE(seen[2].connect_time);
}

TEST_F(TransportConnect, TheFamilyChoiceLeavesTheOtherFamilysAddressesOut) {
    // The server listens on 127.0.0.1 only, so an exchange kept to IPv6 finds nobody.
    struct Case {
        IpChoice family;
        bool answers;
    };
    for (const Case c : {Case{IpChoice::Any, true}, Case{IpChoice::V4, true}, Case{IpChoice::V6, false}}) {
        SCOPED_TRACE(static_cast<int>(c.family));
        TransportRequest request = get("http://dual.test:" + std::to_string(server_->port()) + "/a");
        request.pinned_addresses = {"dual.test:" + std::to_string(server_->port()) + ":[::1],127.0.0.1"};
        request.ip_family = c.family;
        request.connect_timeout = std::chrono::milliseconds(5000);
        const auto seen = exchanges({std::move(request)});
        ASSERT_EQ(seen.size(), 1U);
        if (c.answers) {
            ASSERT_EQ(seen[0].failure, "");
            EXPECT_EQ(seen[0].peer, asio::ip::make_address("127.0.0.1"));
        } else {
            // Any wording will do, since how the attempt on ::1 fails depends on the system.
            EXPECT_NE(seen[0].failure, "");
        }
    }
}

}  // namespace
}  // namespace kzo::net
