// How a window names the debrid account that would unlock an address, from the run's real accounts and the
// host lists our fake of the services hands out: the service and the account's user name, the service
// alone for an account without one, nothing for a host no account serves, an ftp address, or debrid off.

#include <gtest/gtest.h>

#include "app/core/debrid/debrid_run.hpp"
#include "app/core/intake/handoffs/file_info_links.hpp"
#include "debrid/lib/tests/fake_time.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::app {
namespace {

using kzo::testing::reply;

// The debrid port as far as the look-up goes: the run's accounts.
class RunServices final : public DebridPort {
  public:
    explicit RunServices(DebridRun& run) : run_(run) {}
    std::optional<DebridAccountFound> debrid_account_for(const model::Settings& settings,
                                                         const net::Url& address) override {
        return run_.account_for(settings, address);
    }

  private:
    DebridRun& run_;
};

model::DebridAccount account(std::uint64_t id, model::DebridService service, std::string user) {
    model::DebridAccount a;
    a.id = id;
    a.service = service;
    a.user = std::move(user);
    a.secret = R"({"kind":"token","token":"k)" + std::to_string(id) + R"("})";
    return a;
}

class DebridLabelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = testing::HttpTestServer::start();
        ASSERT_TRUE(started) << started.error();
        server = std::move(*started);
        server->route("/realdebrid/rest/1.0/hosts/domains", reply(200, R"(["rapid.example"])"));
        server->route("/alldebrid/v4/hosts/domains",
                      reply(200, R"({"status":"success","data":{"hosts":["other.example"]}})"));
        run = std::make_unique<DebridRun>(runtime, debrid::endpoints_below(server->url("")), clock,
                                          sleeps.sleeper());
        settings.debrid_on = true;
        settings.debrid_accounts = {account(1, model::DebridService::RealDebrid, "work"),
                                    account(2, model::DebridService::AllDebrid, "")};
        run->refresh(settings, std::make_shared<const engine::NetworkOptions>());
        // The host lists are in once a start's look-up has waited for them.
        (void)run->find_unlocker(settings, *net::Url::parse("https://rapid.example/"));
    }
    std::optional<std::string> label(std::string_view address) {
        RunServices services(*run);
        return debrid_label_for_link(settings, services, address);
    }

    std::shared_ptr<platform::Runtime> runtime = std::make_shared<platform::Runtime>("debrid-label-test", 1);
    platform::FakeClock clock;
    debrid::test::FakeSleeps sleeps{clock};
    std::unique_ptr<testing::HttpTestServer> server;
    std::unique_ptr<DebridRun> run;
    model::Settings settings;
};

TEST_F(DebridLabelTest, TheMatchedAccountIsNamedByItsServiceAndUser) {
    struct Case {
        const char* address;
        std::optional<std::string> label;
    } cases[] = {
        {"https://rapid.example/f/1", "Real-Debrid (\u2066work\u2069)"},
        {"http://www.rapid.example/f/1", "Real-Debrid (\u2066work\u2069)"},
        {"https://other.example/x", "AllDebrid"},  // its account has no user name
        {"https://nobody.example/x", std::nullopt},
        {"ftp://rapid.example/f/1", std::nullopt},  // only web addresses go through a service
        {"not an address", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(label(c.address), c.label) << c.address;
}

TEST_F(DebridLabelTest, DebridOffOrAGoneAccountNamesNone) {
    settings.debrid_on = false;
    EXPECT_EQ(label("https://rapid.example/f/1"), std::nullopt);
    settings.debrid_on = true;
    // An account the run still serves but the settings no longer list goes by its service alone.
    settings.debrid_accounts.erase(settings.debrid_accounts.begin());
    EXPECT_EQ(label("https://rapid.example/f/1"), "Real-Debrid");
}

TEST_F(DebridLabelTest, AUserNameWithDirectionMarksStaysInsideItsIsolate) {
    settings.debrid_accounts[0].user = "\u202Ework";  // an override left open
    run->refresh(settings, std::make_shared<const engine::NetworkOptions>());
    EXPECT_EQ(label("https://rapid.example/f/1"), "Real-Debrid (\u2066\u202Ework\u202C\u2069)");
}

}  // namespace
}  // namespace kzo::app
