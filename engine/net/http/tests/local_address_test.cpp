// Outside-only requests: which addresses count as local, and that the transport refuses every connection to
// one, whether the address is written, looked up or hidden behind a proxy.

#include "engine/net/addresses/local_address.hpp"

#include <gtest/gtest.h>

#include "engine/net/http/transport.hpp"
#include "engine/net/transport_error.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::net {
namespace {

struct AddressCase {
    const char* address;
    bool local;
};

TEST(LocalAddress, TheTablesSayWhatIsLocal) {
    for (AddressCase c : {
             AddressCase{"127.0.0.1", true},
             {"10.1.2.3", true},
             {"100.64.0.1", true},
             {"172.31.255.255", true},
             {"172.32.0.1", false},
             {"192.0.0.8", true},
             {"192.0.2.1", false},
             {"198.19.0.1", true},
             {"255.255.255.255", true},
             {"203.0.113.5", false},
             {"::", true},
             {"::1", true},
             {"[::1]", true},
             {"::ffff:192.168.0.1", true},
             {"::ffff:203.0.113.5", false},
             {"64:ff9b::a00:1", true},
             {"64:ff9b::cb00:7105", false},
             {"64:ff9b:1::cb00:7105", true},
             {"2002:c0a8:0101::1", true},
             {"2002:cb00:7105::1", false},
             {"fec0::1", true},
             {"fe80::1", true},
             {"fd00::1", true},
             {"ff02::1", true},
             {"2001:db8::1", false},
             {"not an address", false},
         }) {
        EXPECT_EQ(is_local_address_text(c.address), c.local) << c.address;
    }
}

TEST(LocalAddress, HostNames) {
    // Names are judged by their text. A single label such as nas is local, as are names under .lan
    // and .home.arpa, with or without a final dot. Brackets around something unreadable count as
    // local, the cautious answer, unlike in the address check above.
    for (AddressCase c : {
             AddressCase{"localhost", true},
             {"nas", true},
             {"printer.lan", true},
             {"router.home.arpa.", true},
             {"files.example.com", false},
             {"[::1]", true},
             {"[2001:db8::1]", false},
             {"[garbage]", true},
             {"192.168.1.10", true},
             {"203.0.113.5", false},
         }) {
        EXPECT_EQ(is_local_network_host(c.address), c.local) << c.address;
    }
}

// The failure of one request (empty text when it was answered), and whether another attempt would be made.
struct Failure {
    std::string text;
    bool retryable = false;
    // Kept beside the text so that a test can word the same failure in another language. It is
    // empty when the request was answered or an exception escaped.
    std::optional<TransportError> error = std::nullopt;
};

// Each call has its own runtime and transport, so no connection or state is carried from one
// request to the next. With no threads of its own, the runtime does its work on the calling
// thread.
Failure failure_of(TransportRequest request) {
    platform::RuntimeOptions options;
    options.threads = 0;
    platform::Runtime rt(options);
    Transport transport(rt.executor());
    auto task = [](Transport& t, TransportRequest r) -> asio::awaitable<Failure> {
        auto exchange = co_await t.open(std::move(r));
        if (!exchange)
            co_return Failure{fmt_transport_error(exchange.error()), is_retryable(exchange.error()),
                              exchange.error()};
        // Reads up to 1 MiB to bring the exchange to its end. The result is not looked at: only a
        // failure to open is reported.
        co_await (*exchange)->read_all(1 << 20);
        co_return Failure{};
    }(transport, std::move(request));
    auto outcome = rt.run_on_this_thread(std::move(task));
    // An exception becomes text too, so a test that expects an empty text fails and shows the
    // cause.
    if (!outcome) return Failure{"crashed: " + platform::describe_exception(outcome.error())};
    return *outcome;
}

// A refusal names its reason and is final: the same address comes back on every attempt.
void expect_refused(const Failure& failure, std::string_view what = "") {
    EXPECT_NE(failure.text.find(kLocalAddressRefused), std::string::npos) << what << ": " << failure.text;
    EXPECT_FALSE(failure.retryable) << what;
}

// Gives each test a loopback server that records what reaches it. That record is what tells a
// refusal made before sending from a request that went out and failed.
class OutsideOnly : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = testing::HttpTestServer::start();
        // A fatal failure here keeps the test body from running, so the tests can use server_
        // without checking it.
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
        testing::TestReply reply;
        reply.body = "served";
        server_->route("/f", reply);
    }
    TransportRequest request(std::string address, bool outside_only) const {
        TransportRequest r;
        r.address = std::move(address);
        r.outside_only = outside_only;
        return r;
    }
    std::unique_ptr<testing::HttpTestServer> server_;
};

TEST_F(OutsideOnly, ALoopbackServerIsReachedOnlyWithoutTheMark) {
    // The unmarked request goes first to show that the server can be reached, which leaves the
    // mark as the only reason for the refusal below.
    EXPECT_EQ(failure_of(request(server_->url("/f"), false)).text, "");
    EXPECT_EQ(server_->hits("/f"), 1u);
    expect_refused(failure_of(request(server_->url("/f"), true)));
    EXPECT_EQ(server_->hits("/f"), 1u);
    // Counts requests to any path, so nothing else reached the server either.
    EXPECT_EQ(server_->requests().size(), 1u);
}

// The refusal is the program's own reason: where it is shown, it follows the interface language.
TEST_F(OutsideOnly, TheRefusalIsShownInTheLanguageOfTheWindow) {
    for (bool proxied : {false, true}) {
        auto r = request(server_->url("/f"), true);
        if (proxied) r.proxy = "http://127.0.0.1:" + std::to_string(server_->port());
        const Failure failure = failure_of(r);
        expect_refused(failure);
        ASSERT_TRUE(failure.error);
        i18n::apply_language_choice("de");
        // The error was made before the language changed, so its wording must be chosen when it is
        // shown.
        EXPECT_EQ(transport_error_text(*failure.error),
                  "keine Verbindung zum Server möglich (die Adresse liegt auf diesem Computer oder in seinem "
                  "lokalen Netzwerk)")
            << proxied;
        // Switched back before the comparison with the English text, and so that later rounds and
        // tests do not run in German.
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(i18n::strip_isolates(transport_error_text(*failure.error)), failure.text);
    }
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(OutsideOnly, ANameThatLeadsToThisComputerIsRefused) {
    // The name of an outside site whose look-up answers 127.0.0.1.
    auto r = request("http://files.example.com:" + std::to_string(server_->port()) + "/f", true);
    // The entry reads host:port:address and stands in for a real look-up. The name itself looks
    // like an outside one, so only the address it leads to can cause the refusal.
    r.pinned_addresses = {"files.example.com:" + std::to_string(server_->port()) + ":127.0.0.1"};
    expect_refused(failure_of(r));
    EXPECT_TRUE(server_->requests().empty());
    r.outside_only = false;
    // The same pin without the mark is served, which shows that the pinned address does lead to
    // the test server.
    EXPECT_EQ(failure_of(r).text, "");
}

TEST_F(OutsideOnly, BehindAProxyTheTargetIsCheckedHere) {
    // The test server stands in for the proxy: it would see the request if it were sent.
    for (const char* target : {"http://127.0.0.1:9/f", "http://localhost:9/f", "http://[::1]:9/f",
                               "http://nas/f", "http://192.168.1.1/f"}) {
        auto r = request(target, true);
        r.proxy = "http://127.0.0.1:" + std::to_string(server_->port());
        // Through a proxy this side never connects to the target, so the target in the link has to
        // be checked before anything is sent.
        expect_refused(failure_of(r), target);
    }
    EXPECT_TRUE(server_->requests().empty());
    // The proxy's own loopback address is the user's choice, not the link's.
    auto r = request("http://203.0.113.5/f", true);
    r.proxy = "http://127.0.0.1:" + std::to_string(server_->port());
    // The result is ignored on purpose. What counts is that the request reached the proxy, which
    // the single recorded request shows.
    failure_of(r);
    EXPECT_EQ(server_->requests().size(), 1u);
}

}  // namespace
}  // namespace kzo::net
