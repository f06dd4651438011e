// The options window's account checks through their runner, and the removal of a link from TorBox's list,
// against our fake of the services.

#include <gtest/gtest.h>

#include "app/core/debrid/debrid_jobs.hpp"
#include "debrid/lib/hosts.hpp"
#include "debrid/lib/tests/fake_time.hpp"
#include "debrid/lib/tests/run.hpp"
#include "debrid/lib/unlock.hpp"
#include "platform/log.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

using kzo::testing::reply;

// The removal to its end.
bool remove(debrid::test::Loop& loop, const net::Url& link, const debrid::DebridAccounts& accounts) {
    return loop.run([link, accounts]() -> asio::awaitable<bool> {
        auto removing = remove_from_service_list(link, accounts);
        co_await std::move(removing);
        co_return true;
    });
}

class NoReports final : public engine::UnlockStatus {
  public:
    void report(std::string, std::optional<float>) override {}
};

class DebridJobs : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = testing::HttpTestServer::start();
        ASSERT_TRUE(started) << started.error();
        server = std::move(*started);
        client = debrid::build_debrid_client(debrid::endpoints_below(server->url("")),
                                             engine::DownloadOptions{}, clock, sleeps.sleeper());
        slot->repaint = [this] { ++repaints; };
    }

    platform::FakeClock clock;
    debrid::test::FakeSleeps sleeps{clock};
    // Before the client: the client's connections belong to this loop's runtime and must go first.
    debrid::test::Loop loop;
    std::unique_ptr<testing::HttpTestServer> server;
    std::shared_ptr<debrid::DebridClient> client;
    std::shared_ptr<debrid::SignInSlot> slot = std::make_shared<debrid::SignInSlot>();
    std::atomic<int> repaints{0};
};

TEST_F(DebridJobs, APastedKeyIsCheckedAndKeptWithoutItsBlanks) {
    server->route("/alldebrid/v4/user",
                  reply(200, R"({"status":"success","data":{"user":{"username":"bo","isPremium":true}}})"));
    auto c = client;
    auto s = slot;
    run_sign_in_job(slot,
                    [c, s] { return check_api_key(" \tkey-1\n", debrid::ServiceKind::AllDebrid, c, s); });
    auto state = slot->current();
    const auto* signed_in = std::get_if<debrid::SignedIn>(&state);
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->user, "bo");
    EXPECT_EQ(signed_in->account_line, "premium");
    EXPECT_EQ(signed_in->credential, R"({"kind":"token","token":"key-1"})");
    EXPECT_EQ(testing::head_header(server->request_heads().at(0), "Authorization"), "Bearer key-1");
    EXPECT_EQ(repaints.load(), 2);  // CheckingAccount, then the outcome
}

TEST_F(DebridJobs, AWrongPasswordEndsWithTheServicesSignInText) {
    server->route("/megadebrid/api.php",
                  reply(200, R"({"response_code":"UNKNOWN_USER","response_text":"no"})"));
    auto c = client;
    auto s = slot;
    run_sign_in_job(slot, [c, s] { return check_login("me", "bad", debrid::ServiceKind::MegaDebrid, c, s); });
    auto state = slot->current();
    const auto* failed = std::get_if<debrid::SignInFailed>(&state);
    ASSERT_TRUE(failed);
    EXPECT_NE(failed->message.find("Mega-Debrid"), std::string::npos) << failed->message;
    EXPECT_EQ(failed->message.find("bad"), std::string::npos) << failed->message;
}

TEST_F(DebridJobs, AStoppedSignInLeavesTheSlotIdle) {
    run_sign_in_job(
        slot, []() -> asio::awaitable<debrid::SignInResult> { co_return std::unexpected(std::string()); });
    EXPECT_TRUE(std::holds_alternative<debrid::SignInIdle>(slot->current()));
}

TEST_F(DebridJobs, OnlyTheWebDownloadsThisRunMadeLeaveTorBoxsList) {
    server->route("/torbox/v1/api/webdl/hosters",
                  reply(200, R"({"success":true,"data":[{"domains":["rapid.example"]}]})"));
    server->route("/torbox/v1/api/webdl/createwebdownload",
                  reply(200, R"({"success":true,"data":{"webdownload_id":77}})"));
    server->route("/torbox/v1/api/webdl/mylist",
                  reply(200, R"({"success":true,"data":{"download_finished":true,"download_present":true,)"
                             R"("files":[{"id":1}]}})"));
    server->route("/torbox/v1/api/webdl/requestdl",
                  reply(200, R"({"success":true,"data":"https://dl.example/x"})"));
    server->route("/torbox/v1/api/webdl/controlwebdownload", reply(200, R"({"success":true,"data":null})"));
    debrid::DebridAccounts accounts;
    debrid::set_debrid_accounts(accounts, {{debrid::TokenCredential{"tb"}, 3, debrid::ServiceKind::TorBox}},
                                client);
    ASSERT_FALSE(loop.run([accounts] { return debrid::fetch_hosters(accounts); }));
    const net::Url link = *net::Url::parse("https://rapid.example/f/1");
    const net::Url other = *net::Url::parse("https://rapid.example/f/2");
    // Nothing made for these yet: nothing is sent.
    remove(loop, link, accounts);
    EXPECT_EQ(server->hits("/torbox/v1/api/webdl/controlwebdownload"), 0u);
    auto unlocker = debrid::find_unlocker(accounts, link);
    ASSERT_TRUE(unlocker);
    auto outcome =
        loop.run([unlocker, link] { return unlocker->unlock(link, std::make_shared<NoReports>(), {}); });
    ASSERT_TRUE(std::holds_alternative<engine::UnlockedLink>(outcome));
    remove(loop, other, accounts);
    EXPECT_EQ(server->hits("/torbox/v1/api/webdl/controlwebdownload"), 0u);
    remove(loop, link, accounts);
    ASSERT_EQ(server->hits("/torbox/v1/api/webdl/controlwebdownload"), 1u);
    EXPECT_EQ(server->requests().back().body, R"({"webdl_id":77,"operation":"delete"})");
    remove(loop, link, accounts);
    EXPECT_EQ(server->hits("/torbox/v1/api/webdl/controlwebdownload"), 1u);
}

TEST_F(DebridJobs, AFailedRemovalIsOneWarning) {
    server->route("/torbox/v1/api/webdl/controlwebdownload",
                  reply(200, R"({"success":false,"error":"NO_AUTH"})"));
    debrid::DebridAccounts accounts;
    debrid::set_debrid_accounts(
        accounts, {{debrid::TokenCredential{"tb-secret"}, 3, debrid::ServiceKind::TorBox}}, client);
    {
        std::unique_lock lock(accounts.hosts->mutex);
        accounts.hosts->by_account[3] = {"rapid.example"};
    }
    const net::Url link = *net::Url::parse("https://rapid.example/f/1");
    debrid::account_by_id(accounts, 3)->remember_web_download(link.serialize(), 5);
    log::Capture capture;
    remove(loop, link, accounts);
    const std::string text = capture.text();
    EXPECT_NE(text.find("debrid: the link stays in the service's list: Service("), std::string::npos) << text;
    EXPECT_EQ(text.find("tb-secret"), std::string::npos) << text;
}

}  // namespace
}  // namespace kzo::app
