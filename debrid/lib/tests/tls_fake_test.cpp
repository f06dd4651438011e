// Every service's unlock over TLS against the fake services, trusted through our own test authority: what
// went where (agent, credential, order), and a connection cut mid-answer.

#include <gtest/gtest.h>

#include "debrid/lib/tests/fake_services_client.hpp"
#include "debrid/lib/tests/fake_time.hpp"
#include "debrid/lib/tests/run.hpp"
#include "debrid/lib/unlock.hpp"
#include "engine/failure/records.hpp"
#include "platform/runtime/log.hpp"
#include "testing/fake_debrid/fake_debrid.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::debrid {
namespace {

using testing::FakeAnswer;
using Kind = engine::ServiceFaultKind;

// The dereference relies on the literal being a valid address. Both tests of a successful unlock
// and those of faults pass this same link, so outcomes differ only by service, credential and
// scripted answer.
const net::Url kLink = *net::Url::parse("https://rapid.example/f/1");

// Drops the progress lines an unlock reports, as these tests look only at the outcome, the
// requests and the log.
class NoReports final : public engine::UnlockStatus {
  public:
    void report(std::string, std::optional<float>) override {}
};

class TlsFake : public ::testing::Test {
  protected:
    // The fake must be running before the client is built, because the client is made from it. The
    // assertion leaves SetUp on a failed start, so `*started` is read only when it holds a fake.
    void SetUp() override {
        auto started = testing::FakeDebrid::start(dir.path());
        ASSERT_TRUE(started) << started.error();
        fake = std::move(*started);
        client = test::fake_services_client(*fake, clock, sleeps);
    }
    // Builds a new account and unlocker for each call, so no login token is carried from one call
    // to the next: a Mega-Debrid unlock here begins with its login. It reads `client` at the time
    // of the call, which lets a test swap the client between two unlocks.
    engine::UnlockOutcome unlock(ServiceKind service, Credential credential) {
        auto account =
            std::make_shared<ServiceAccount>(AccountConfig{std::move(credential), 1, service}, client);
        auto unlocker = std::make_shared<AccountUnlocker>(account);
        return loop.run([unlocker] { return unlocker->unlock(kLink, std::make_shared<NoReports>(), {}); });
    }

    // The declaration order matters, since members are destroyed in reverse: the client goes
    // first, before the clock, sleeps and fake it was built with, and the directory outlives the
    // fake started in it. `sleeps` also needs `clock` constructed before it.
    testing::TempDir dir{"fake-debrid"};
    std::unique_ptr<testing::FakeDebrid> fake;
    test::Loop loop;
    platform::FakeClock clock;
    test::FakeSleeps sleeps{clock};
    std::shared_ptr<DebridClient> client;
};

TEST_F(TlsFake, EachServiceUnlocksOverTls) {
    fake->answer("/realdebrid/rest/1.0/unrestrict/link", {200, R"({"download":"https://dl.example/rd"})"});
    fake->answer("/alldebrid/v4/link/unlock",
                 {200, R"({"status":"success","data":{"link":"https://dl.example/ad"}})"});
    fake->answer("/premiumize/api/transfer/directdl",
                 {200, R"({"status":"success","content":[{"path":"p","link":"https://dl.example/pm"}]})"});
    fake->answer("/torbox/v1/api/webdl/createwebdownload",
                 {200, R"({"success":true,"data":{"webdownload_id":9}})"});
    // The item is finished and present in the first answer, so TorBox needs one state request and
    // no wait before it asks for the link.
    fake->answer("/torbox/v1/api/webdl/mylist",
                 {200, R"({"success":true,"data":[{"id":9,"download_finished":true,"download_present":true,)"
                       R"("files":[{"id":1,"short_name":"tb.bin"}]}]})"});
    fake->answer("/torbox/v1/api/webdl/requestdl",
                 {200, R"({"success":true,"data":"https://dl.example/tb"})"});
    // Mega-Debrid logs in and asks for links on the same path, so its two answers are scripted in
    // the order of the requests: first the token, then the link.
    fake->script("/megadebrid/api.php",
                 {{200, R"({"response_code":"ok","token":"mdt"})"},
                  {200, R"({"response_code":"ok","debridLink":"https://dl.example/md"})"}});
    // The row order is part of the test: the expected request order and the indexes into `seen`
    // further down follow it.
    const std::vector<std::tuple<ServiceKind, Credential, std::string>> table = {
        {ServiceKind::RealDebrid, TokenCredential{"rd-key"}, "https://dl.example/rd"},
        {ServiceKind::AllDebrid, TokenCredential{"ad-key"}, "https://dl.example/ad"},
        {ServiceKind::Premiumize, TokenCredential{"pm-key"}, "https://dl.example/pm"},
        {ServiceKind::TorBox, TokenCredential{"tb-key"}, "https://dl.example/tb"},
        {ServiceKind::MegaDebrid, LoginCredential{"u", "pw"}, "https://dl.example/md"},
    };
    for (const auto& [service, credential, address] : table) {
        auto outcome = unlock(service, credential);
        const auto* link = std::get_if<engine::UnlockedLink>(&outcome);
        // Ends the test on a fault, because the next line dereferences `link`.
        ASSERT_TRUE(link) << variant_name(service);
        EXPECT_EQ(link->address.serialize(), address);
    }
    auto seen = fake->requests();
    std::vector<std::string> order;
    for (const auto& r : seen) {
        order.push_back(r.method + " " + r.path);
        EXPECT_EQ(r.header("User-Agent"), "KivoDownloadManager/1.0.1") << r.path;
    }
    // `path` leaves out the query, which is why the TorBox lines show none. TorBox takes places 3
    // to 5 (create, state, link) and Mega-Debrid 6 and 7 (login, link).
    EXPECT_EQ(order,
              (std::vector<std::string>{
                  "POST /realdebrid/rest/1.0/unrestrict/link", "POST /alldebrid/v4/link/unlock",
                  "POST /premiumize/api/transfer/directdl", "POST /torbox/v1/api/webdl/createwebdownload",
                  "GET /torbox/v1/api/webdl/mylist", "GET /torbox/v1/api/webdl/requestdl",
                  "POST /megadebrid/api.php", "POST /megadebrid/api.php"}));
    EXPECT_EQ(seen[0].header("Authorization"), "Bearer rd-key");
    EXPECT_EQ(seen[1].header("Authorization"), "Bearer ad-key");
    EXPECT_EQ(seen[2].header("Authorization"), "Bearer pm-key");
    EXPECT_EQ(seen[4].header("Authorization"), "Bearer tb-key");
    // The TorBox link request carries its key in the query and not in a header, so the check moves
    // from the headers to `target`, which includes the query.
    EXPECT_FALSE(seen[5].header("Authorization"));
    EXPECT_NE(seen[5].target.find("token=tb-key"), std::string::npos);
    EXPECT_EQ(seen[6].body, "login=u&password=pw");
    // "token=mdt&" is ten characters long; the ampersand shows that the token ends there and is
    // exactly the one the login answer gave.
    EXPECT_EQ(seen[7].body.substr(0, 10), "token=mdt&");
    EXPECT_FALSE(seen[7].header("Authorization"));
}

TEST_F(TlsFake, ACutAnswerOrAnUntrustedServerIsServiceDown) {
    // The last `true` cuts the connection. Status and body would otherwise make a good answer, so
    // the cut alone turns this unlock into a fault.
    fake->answer("/realdebrid/rest/1.0/unrestrict/link",
                 {200, R"({"download":"https://dl.example/rd"})", {}, std::nullopt, true});
    EXPECT_EQ(std::get<engine::ServiceFault>(unlock(ServiceKind::RealDebrid, TokenCredential{"k"})).kind,
              Kind::ServiceDown);
    // This client is built with default download options, without the test authority, so it has no
    // reason to accept the fake's certificate.
    client = build_debrid_client(endpoints_below(fake->base()), engine::DownloadOptions{}, clock,
                                 sleeps.sleeper());
    // The answer is whole again, so the fault that follows comes from the refused connection and
    // not from the earlier cut.
    fake->answer("/realdebrid/rest/1.0/unrestrict/link", {200, R"({"download":"https://dl.example/rd"})"});
    EXPECT_EQ(std::get<engine::ServiceFault>(unlock(ServiceKind::RealDebrid, TokenCredential{"k"})).kind,
              Kind::ServiceDown);
}

TEST_F(TlsFake, NoSecretReachesALogOrAFaultText) {
    fake->answer("/torbox/v1/api/webdl/createwebdownload",
                 {200, R"({"success":true,"data":{"webdownload_id":9}})"});
    fake->answer("/torbox/v1/api/webdl/mylist",
                 {200, R"({"success":true,"data":{"download_finished":true,"download_present":true,)"
                       R"("files":[{"id":1}]}})"});
    // TorBox gets through its first two requests and fails on this one, the request with the key
    // in its address, where a log line could most easily show it.
    fake->answer("/torbox/v1/api/webdl/requestdl", {200, "{}", {}, std::nullopt, true});
    fake->answer("/megadebrid/api.php", {200, R"({"response_code":"ok"})", {}, std::nullopt, true});
    // Must exist before the unlocks, so that it catches what they log.
    log::Capture capture;
    auto torbox = unlock(ServiceKind::TorBox, TokenCredential{"tb-secret-1"});
    auto mega = unlock(ServiceKind::MegaDebrid, LoginCredential{"user", "pw-secret-2"});
    EXPECT_EQ(std::get<engine::ServiceFault>(torbox).kind, Kind::ServiceDown);
    EXPECT_EQ(std::get<engine::ServiceFault>(mega).kind, Kind::ServiceDown);
    const std::string logged = capture.text();
    // Without this check the searches for the secrets below would also pass on an empty log.
    EXPECT_NE(logged.find("token=***"), std::string::npos) << logged;  // the failed link request was logged
    for (const std::string secret : {"tb-secret-1", "pw-secret-2"}) {
        EXPECT_EQ(logged.find(secret), std::string::npos) << logged;
        EXPECT_EQ(std::get<engine::ServiceFault>(torbox).text.find(secret), std::string::npos);
    }
}

}  // namespace
}  // namespace kzo::debrid
