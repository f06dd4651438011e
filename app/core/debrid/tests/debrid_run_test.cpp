// The run's debrid accounts from the settings against our fake of the services: which starts get an
// unlocker, rebuilding on a change, and a failed host list asked for again after ten minutes.

#include <gtest/gtest.h>

#include "app/core/debrid/debrid_run.hpp"
#include "debrid/lib/tests/fake_time.hpp"
#include "testing/eventually.hpp"
#include "testing/fake_debrid/fake_debrid.hpp"
#include "testing/http_test_server.hpp"
#include "testing/shell_output.hpp"
#include "testing/temp_dir.hpp"
#include "testing/tinyproxy_server.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

using kzo::testing::reply;

// The secret is the stored text and is not checked here, so a test can pass one that can't be read
// as a credential.
model::DebridAccount account(std::uint64_t id, model::DebridService service, std::string secret,
                             bool enabled = true) {
    model::DebridAccount a;
    a.id = id;
    a.service = service;
    a.enabled = enabled;
    a.secret = std::move(secret);
    return a;
}

// Each test sets its routes and accounts first and then calls refresh, which hands them to the
// run. SetUp makes no refresh, because the host lists would be asked for before their routes
// exist.
class DebridRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = testing::HttpTestServer::start();
        ASSERT_TRUE(started) << started.error();
        server = std::move(*started);
        run = std::make_unique<DebridRun>(runtime, debrid::endpoints_below(server->url("")), clock,
                                          sleeps.sleeper());
        settings.debrid_on = true;
    }
    // Does what a start does: asks for an unlocker and names its service, or "none" for a null
    // one. The address must parse, as the result is dereferenced unchecked.
    std::string service_of(std::string_view address) {
        auto unlocker = run->find_unlocker(settings, *net::Url::parse(address));
        return unlocker ? unlocker->service_name() : "none";
    }

    // Declared before the run, like the clock and the sleeps, so that all three outlive it.
    std::shared_ptr<platform::Runtime> runtime = std::make_shared<platform::Runtime>("debrid-run-test", 1);
    platform::FakeClock clock;
    debrid::test::FakeSleeps sleeps{clock};
    std::unique_ptr<testing::HttpTestServer> server;
    std::unique_ptr<DebridRun> run;
    model::Settings settings;
};

TEST_F(DebridRunTest, AStartGetsTheAccountThatServesItsHost) {
    server->route("/realdebrid/rest/1.0/hosts/domains", reply(200, R"(["rapid.example","Big.Example"])"));
    server->route("/alldebrid/v4/hosts/domains",
                  reply(200, R"({"status":"success","data":{"hosts":["other.example"]}})"));
    // Accounts 1 and 2 can serve. Account 3 is switched off and the secret of account 4 is
    // unreadable; neither may keep the other two from working.
    settings.debrid_accounts = {
        account(1, model::DebridService::RealDebrid, R"({"kind":"token","token":"k1"})"),
        account(2, model::DebridService::AllDebrid, R"({"kind":"token","token":"k2"})"),
        account(3, model::DebridService::AllDebrid, R"({"kind":"token","token":"k3"})", false),
        account(4, model::DebridService::TorBox, "not a credential"),
    };
    run->refresh(settings, std::make_shared<const engine::NetworkOptions>());
    EXPECT_EQ(service_of("https://rapid.example/f/1"), "Real-Debrid");
    EXPECT_EQ(service_of("https://www.big.example/f/1"), "Real-Debrid");
    EXPECT_EQ(service_of("https://other.example/x"), "AllDebrid");
    EXPECT_EQ(service_of("https://nobody.example/x"), "none");
    // No refresh follows, so the switch has to be read from the settings handed to the look-up,
    // not from what the run last took over.
    settings.debrid_on = false;
    EXPECT_EQ(service_of("https://rapid.example/f/1"), "none");
    settings.debrid_on = true;
    // The same accounts again: nothing is fetched anew.
    run->refresh(settings, std::make_shared<const engine::NetworkOptions>());
    // A second fetch would show as 2 hits. Equal settings and an equal connection keep the
    // accounts and host lists already there.
    EXPECT_EQ(server->hits("/realdebrid/rest/1.0/hosts/domains"), 1u);
    // Removes account 4 and then account 1, which leaves 2 and 3. The Real-Debrid host must lose
    // its unlocker while AllDebrid keeps serving its own.
    settings.debrid_accounts.pop_back();
    settings.debrid_accounts.erase(settings.debrid_accounts.begin());
    run->refresh(settings, std::make_shared<const engine::NetworkOptions>());
    EXPECT_EQ(service_of("https://rapid.example/f/1"), "none");
    EXPECT_EQ(service_of("https://other.example/x"), "AllDebrid");
}

// The accounts reach the services the way the connection record in force says: a proxy it holds that the
// stored settings do not name (one given for this run) carries their requests, and a new record's way
// makes a new client.
TEST_F(DebridRunTest, TheAccountsGoTheWayOfTheConnectionRecord) {
    if (!testing::TinyproxyServer::installed()) GTEST_SKIP() << "tinyproxy is not installed";
    auto proxy = testing::TinyproxyServer::start();
    ASSERT_TRUE(proxy) << proxy.error();
    server->route("/realdebrid/rest/1.0/hosts/domains", reply(200, R"(["rapid.example"])"));
    settings.debrid_accounts = {
        account(1, model::DebridService::RealDebrid, R"({"kind":"token","token":"k"})")};
    // Counts how often the path appears in the proxy's log, reading the log anew at each call. The
    // search goes on one character after each find, so it moves forward and ends.
    const auto proxied_lists = [&] {
        const std::string log = proxy->log();
        std::size_t n = 0;
        for (std::size_t at = log.find("/hosts/domains"); at != std::string::npos;
             at = log.find("/hosts/domains", at + 1))
            ++n;
        return n;
    };
    engine::NetworkOptions network;
    network.proxy = net::ManualProxy{proxy->address(), std::nullopt, "", true, true};
    // The record is a copy of `network`, so changing the local below leaves the one already handed
    // over as it was.
    run->refresh(settings, std::make_shared<const engine::NetworkOptions>(network));
    // This look-up also waits for the host list, so the proxy has carried the request by the time
    // its log is read.
    EXPECT_EQ(service_of("https://rapid.example/f"), "Real-Debrid");
    EXPECT_EQ(proxied_lists(), 1u);
    network.proxy = net::NoProxy{};
    run->refresh(settings, std::make_shared<const engine::NetworkOptions>(network));
    EXPECT_EQ(service_of("https://rapid.example/f"), "Real-Debrid");
    // Two fetches in all, one through the proxy and one direct. The accounts are the same, so only
    // the changed proxy can have caused the second, and the proxy's own count stays at 1.
    EXPECT_EQ(server->hits("/realdebrid/rest/1.0/hosts/domains"), 2u);
    EXPECT_EQ(proxied_lists(), 1u);
}

TEST_F(DebridRunTest, AFailedHostListIsAskedForAgainAfterTenMinutes) {
    server->route_sequence("/realdebrid/rest/1.0/hosts/domains",
                           {reply(503, ""), reply(200, R"(["rapid.example"])")});
    settings.debrid_accounts = {
        account(1, model::DebridService::RealDebrid, R"({"kind":"token","token":"k"})")};
    run->refresh(settings, std::make_shared<const engine::NetworkOptions>());
    // A failed fetch counts as done too; the 503 brings the count to 1 without giving any hosts.
    ASSERT_TRUE(testing::eventually([&] { return run->fetches_done() == 1; }));
    EXPECT_EQ(service_of("https://rapid.example/f"), "none");
    // The retry has to be waiting on the fake clock before the time moves. Were the clock advanced
    // earlier, the wait would begin at the later time and the 600 seconds below would not end it.
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    // 599 seconds is one short of the ten minutes; the single second added below makes 600 and
    // lets the retry go.
    clock.advance(599s);
    // A real pause, so that a retry sent too early would have time to reach the server and be
    // counted.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(server->hits("/realdebrid/rest/1.0/hosts/domains"), 1u);
    clock.advance(1s);
    ASSERT_TRUE(testing::eventually([&] { return run->fetches_done() == 2; }));
    EXPECT_EQ(service_of("https://rapid.example/f"), "Real-Debrid");
}

// The services' certificate is refused until the user allows it: the accounts get a client that knows the
// allowance at once, so their host lists arrive and a start goes through the account, with no restart.
TEST(DebridRunRoute, ACertificateAllowedLaterReachesTheAccountsRequests) {
    testing::TempDir dir{"debrid-run-cert"};
    auto started = testing::FakeDebrid::start(dir.path());
    ASSERT_TRUE(started) << started.error();
    auto fake = std::move(*started);
    fake->answer("/realdebrid/rest/1.0/hosts/domains", {200, R"(["rapid.example"])"});
    // The certificate's fingerprint is the SHA-256 of its DER form. sha256sum prints 64 hex digits
    // and then a file name, which head cuts off.
    const std::string sha256 =
        kzo::testing::shell_output("openssl x509 -in '" + (dir.path() / "leaf.pem").string() +
                                   "' -outform der | sha256sum | head -c 64");
    ASSERT_EQ(sha256.size(), 64u);
    // An allowance names host, port, fingerprint and kind of problem, so the fake's actual port is
    // needed.
    const std::uint16_t port = net::Url::parse(fake->base())->port();

    auto runtime = std::make_shared<platform::Runtime>("debrid-cert-test", 1);
    platform::FakeClock clock;
    debrid::test::FakeSleeps sleeps{clock};
    DebridRun run(runtime, debrid::endpoints_below(fake->base()), clock, sleeps.sleeper());
    model::Settings settings;
    settings.debrid_on = true;
    settings.debrid_accounts = {
        account(1, model::DebridService::RealDebrid, R"({"kind":"token","token":"k"})")};
    auto service_of = [&](std::string_view address) {
        auto unlocker = run.find_unlocker(settings, *net::Url::parse(address));
        return unlocker ? unlocker->service_name() : std::string("none");
    };
    engine::NetworkOptions network;
    run.refresh(settings, std::make_shared<const engine::NetworkOptions>(network));
    // The fetch is done but the fake has no hit: the connection is refused during the TLS
    // handshake, before a request with the account's key is sent.
    ASSERT_TRUE(testing::eventually([&] { return run.fetches_done() == 1; }));
    EXPECT_EQ(service_of("https://rapid.example/f"), "none");
    EXPECT_EQ(fake->hits("/realdebrid/rest/1.0/hosts/domains"), 0u);

    network.allowed_certs = {net::AllowedCert{"127.0.0.1", port, sha256, net::CertProblem::Untrusted}};
    // The clock has not moved, so the retry after ten minutes can't be what brings the list. The
    // changed connection record alone has to cause the new fetch.
    run.refresh(settings, std::make_shared<const engine::NetworkOptions>(network));
    EXPECT_EQ(service_of("https://rapid.example/f"), "Real-Debrid");
    EXPECT_EQ(fake->hits("/realdebrid/rest/1.0/hosts/domains"), 1u);
}

// The fingerprint stands for everything that calls for rebuilt accounts. Each check changes one
// thing against the same base: the credential, the account's id, then the CA file.
TEST(DebridFingerprint, ChangesWithTheAccountsAndTheConnection) {
    std::vector<debrid::AccountConfig> configs = {
        {debrid::TokenCredential{"a"}, 1, debrid::ServiceKind::TorBox}};
    engine::DownloadOptions options;
    const std::uint64_t base = debrid_fingerprint(configs, options);
    EXPECT_EQ(debrid_fingerprint(configs, options), base);
    auto other = configs;
    other[0].credential = debrid::TokenCredential{"b"};
    EXPECT_NE(debrid_fingerprint(other, options), base);
    // Starts from the unchanged configs again, so that the id is the only difference.
    other = configs;
    other[0].id = 2;
    EXPECT_NE(debrid_fingerprint(other, options), base);
    auto with_ca = options;
    with_ca.connection.ca_file = "/tmp/ca.pem";
    EXPECT_NE(debrid_fingerprint(configs, with_ca), base);
}

}  // namespace
}  // namespace kzo::app
