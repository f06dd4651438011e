// The options window's account checks through their runner, and the removal of a link from TorBox's list,
// against our fakes of the services.

#include <gtest/gtest.h>

#include "app/core/debrid/debrid_jobs.hpp"
#include "debrid/lib/hosts.hpp"
#include "debrid/lib/tests/fake_services_client.hpp"
#include "debrid/lib/tests/fake_time.hpp"
#include "debrid/lib/tests/run.hpp"
#include "debrid/lib/unlock.hpp"
#include "i18n/active_language.hpp"
#include "platform/runtime/log.hpp"
#include "testing/fake_debrid/fake_debrid.hpp"
#include "testing/http_test_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

using kzo::testing::FakeAnswer;
using kzo::testing::reply;

// The removal to its end.
bool remove(debrid::test::Loop& loop, const net::Url& link, const debrid::DebridAccounts& accounts) {
    // The result is true once the removal has ended, whatever came of it: a refused delete ends
    // the same way. The tests therefore read the outcome from the fake's requests and from the
    // log. The link and the accounts are captured as copies, held by the lambda object itself.
    return loop.run([link, accounts]() -> asio::awaitable<bool> {
        auto removing = remove_from_service_list(link, accounts);
        // An asio awaitable can be moved but not copied, so a named one has to be moved into
        // co_await.
        co_await std::move(removing);
        co_return true;
    });
}

// The checks run through a real client against a local HTTP server, and their outcome is read from
// the slot. The tests read the slot right after run_sign_in_job, without polling, so they rely on
// that call lasting until the check has ended.
class DebridJobs : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = testing::HttpTestServer::start();
        // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a null
        // server.
        ASSERT_TRUE(started) << started.error();
        server = std::move(*started);
        // The endpoints are made from the server's URL, so the server has to be running before the
        // client is built.
        client = debrid::build_debrid_client(debrid::endpoints_below(server->url("")),
                                             engine::DownloadOptions{}, clock, sleeps.sleeper());
        slot->repaint = [this] { ++repaints; };
    }

    // Declared before the sleeps, which keep to this clock, and so destroyed after them.
    platform::FakeClock clock;
    debrid::test::FakeSleeps sleeps{clock};
    // Before the client: the client's connections belong to this loop's runtime and must go first.
    debrid::test::Loop loop;
    std::unique_ptr<testing::HttpTestServer> server;
    std::shared_ptr<debrid::DebridClient> client;
    // Shared, because each check's lambda holds the slot too, next to the fixture.
    std::shared_ptr<debrid::SignInSlot> slot = std::make_shared<debrid::SignInSlot>();
    std::atomic<int> repaints{0};
};

TEST_F(DebridJobs, APastedKeyIsCheckedAndKeptWithoutItsBlanks) {
    server->route("/alldebrid/v4/user",
                  reply(200, R"({"status":"success","data":{"user":{"username":"bo","isPremium":true}}})"));
    // The lambda gets its own shared pointers through these locals, so it doesn't depend on the
    // fixture's members.
    auto c = client;
    auto s = slot;
    run_sign_in_job(slot,
                    [c, s] { return check_api_key(" \tkey-1\n", debrid::ServiceKind::AllDebrid, c, s); });
    // Kept in a local because get_if returns a pointer into the variant it is given.
    auto state = slot->current();
    const auto* signed_in = std::get_if<debrid::SignedIn>(&state);
    ASSERT_TRUE(signed_in);
    EXPECT_EQ(signed_in->user, "bo");
    // The first value comes from isPremium in the answer; the second stays empty, as the answer
    // has nothing more about the account.
    EXPECT_EQ(signed_in->standing, (model::AccountStanding{true, std::nullopt}));
    // The credential is the JSON text that an account's secret holds. Space, tab and line feed
    // around the pasted key are gone here and in the Authorization header below, so the key
    // checked is the key kept.
    EXPECT_EQ(signed_in->credential, R"({"kind":"token","token":"key-1"})");
    EXPECT_EQ(testing::head_header(server->request_heads().at(0), "Authorization"), "Bearer key-1");
    EXPECT_EQ(repaints.load(), 2);  // CheckingAccount, then the outcome
}

// Checked while English is active, the refusal is kept as what it is: shown in the language of the moment it
// is read, logged in English; the password is in neither.
TEST_F(DebridJobs, AWrongPasswordEndsWithTheServicesSignInTextInTheLanguageItIsShownIn) {
    // The refusal comes with HTTP status 200: the check has to find it in response_code, not in
    // the status.
    server->route("/megadebrid/api.php",
                  reply(200, R"({"response_code":"UNKNOWN_USER","response_text":"no"})"));
    auto c = client;
    auto s = slot;
    run_sign_in_job(slot, [c, s] { return check_login("me", "bad", debrid::ServiceKind::MegaDebrid, c, s); });
    auto state = slot->current();
    const auto* failed = std::get_if<debrid::SignInFailed>(&state);
    ASSERT_TRUE(failed);
    // The language changes after the check has ended, so German text can only come from turning
    // the kept error into words at this point.
    i18n::apply_language_choice("de");
    const std::string shown = engine::run_error_text(failed->error);
    const std::string logged = engine::run_error_log_text(failed->error);
    // The active language belongs to the whole process. It goes back to English before the
    // expectations, so that the last one reads the same error in English and later tests don't run
    // in German.
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(shown, "Mega-Debrid: Bitte erneut anmelden (Optionen → Konten)");
    EXPECT_EQ(logged, "Mega-Debrid: sign in again");
    EXPECT_EQ(engine::run_error_text(failed->error), "Mega-Debrid: sign in again (Options → Accounts)");
}

// The error inside a SignInResult is itself optional. An empty one means the check was stopped,
// which is no failure to show: the slot ends idle and not as SignInFailed.
TEST_F(DebridJobs, AStoppedSignInLeavesTheSlotIdle) {
    run_sign_in_job(
        slot, []() -> asio::awaitable<debrid::SignInResult> { co_return std::unexpected(std::nullopt); });
    EXPECT_TRUE(std::holds_alternative<debrid::SignInIdle>(slot->current()));
}

// The removal against our TLS fake of the services, with a TorBox account that serves rapid.example.
class TorBoxRemoval : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = testing::FakeDebrid::start(dir.path());
        ASSERT_TRUE(started) << started.error();
        fake = std::move(*started);
        // The account's id, 3, is the key its host list goes under below; the two have to agree
        // for the link to find its account.
        debrid::set_debrid_accounts(accounts,
                                    {{debrid::TokenCredential{"tb-secret"}, 3, debrid::ServiceKind::TorBox}},
                                    debrid::test::fake_services_client(*fake, clock, sleeps));
        // The host list is put in by hand, under the mutex that guards it, so the tests need no
        // answer for a host list request.
        std::unique_lock lock(accounts.hosts->mutex);
        accounts.hosts->by_account[3] = {"rapid.example"};
    }
    // Takes the raw JSON of the data member, so a test can also pass something that is no list.
    void list(std::string entries) {
        fake->answer(std::string(kMylist), {200, R"({"success":true,"data":)" + entries + "}"});
    }
    // Gives the bodies in the order the fake recorded them, which lets a test check the order of
    // the deletes.
    std::vector<std::string> deleted() const {
        std::vector<std::string> bodies;
        for (const auto& request : fake->requests())
            if (request.path == kControl) bodies.push_back(request.body);
        return bodies;
    }

    static constexpr std::string_view kMylist = "/torbox/v1/api/webdl/mylist";
    static constexpr std::string_view kControl = "/torbox/v1/api/webdl/controlwebdownload";
    testing::TempDir dir{"torbox-removal"};
    std::unique_ptr<testing::FakeDebrid> fake;
    // Declared before the accounts, whose client has to go before the loop its connections run on.
    debrid::test::Loop loop;
    platform::FakeClock clock;
    debrid::test::FakeSleeps sleeps{clock};
    debrid::DebridAccounts accounts;
    const net::Url link = *net::Url::parse("https://rapid.example/f/1");
};

// Entries 11, 13 and 16 match: scheme and host compare without regard to case. Entry 12 differs by
// its query, 14 has an unreadable address and 15 has none; these are passed over without ending
// the run.
TEST_F(TorBoxRemoval, EveryEntryOfTheListWithTheLinksAddressIsDeletedInOrder) {
    list(R"([{"id":11,"original_url":"https://rapid.example/f/1"},)"
         R"({"id":12,"original_url":"https://rapid.example/f/1?x=1"},)"
         R"({"id":13,"original_url":"HTTPS://Rapid.Example/f/1"},)"
         R"({"id":14,"original_url":"not an address"},{"id":15},)"
         R"({"id":16,"original_url":"https://rapid.example/f/1"}])");
    fake->answer(std::string(kControl), {200, R"({"success":true,"data":null})"});
    log::Capture capture;
    remove(loop, link, accounts);
    EXPECT_EQ(deleted(), (std::vector<std::string>{R"({"webdl_id":11,"operation":"delete"})",
                                                   R"({"webdl_id":13,"operation":"delete"})",
                                                   R"({"webdl_id":16,"operation":"delete"})"}));
    const auto seen = fake->requests();
    ASSERT_FALSE(seen.empty());
    // The query asks the service for a fresh list, so that an entry added shortly before is not
    // missed.
    EXPECT_EQ(seen.front().target, std::string(kMylist) + "?bypass_cache=true");
    for (const auto& request : seen) EXPECT_EQ(request.header("authorization"), "Bearer tb-secret");
    EXPECT_EQ(capture.text().find("stays in the service's list"), std::string::npos) << capture.text();
}

TEST_F(TorBoxRemoval, LinksOfOtherServicesOrHostsSendNothing) {
    list(R"([{"id":11,"original_url":"https://other.example/f/1"}])");
    remove(loop, *net::Url::parse("https://other.example/f/1"), accounts);
    remove(loop, link, accounts);  // listed under another address only
    // One hit for two calls: the first link's host is served by no account, so not even the list
    // is asked for.
    EXPECT_EQ(fake->hits(kMylist), 1u);
    EXPECT_TRUE(deleted().empty());
}

// Both entries match the link, so a run that went on after the first refusal would send two
// deletes. The other two rows fail while the list is read, before any delete goes out.
TEST_F(TorBoxRemoval, AFailureIsOneWarningAndStopsTheDeletes) {
    struct Case {
        const char* what;
        std::string entries;
        FakeAnswer control;
        std::string logged;
        std::size_t deletes;
    };
    const std::string two = R"([{"id":1,"original_url":"https://rapid.example/f/1"},)"
                            R"({"id":2,"original_url":"https://rapid.example/f/1"}])";
    const std::vector<Case> table = {
        {"refused delete", two, {200, R"({"success":false,"error":"NO_AUTH"})"}, "", 1},
        {"list not a list", R"({"id":1})", {200, "{}"}, "an answer KZO can't read", 0},
        {"unreadable entry", R"([{"id":"one"}])", {200, "{}"}, "an answer KZO can't read", 0},
    };
    for (const Case& c : table) {
        // The fake keeps the requests of earlier rows, so each row counts only what it adds.
        const std::size_t before = deleted().size();
        list(c.entries);
        fake->answer(std::string(kControl), c.control);
        log::Capture capture;
        remove(loop, link, accounts);
        const std::string text = capture.text();
        EXPECT_NE(text.find("debrid: the link stays in the service's list: Service("), std::string::npos)
            << c.what << ": " << text;
        EXPECT_NE(text.find(c.logged), std::string::npos) << c.what << ": " << text;
        // The account's key must not reach the log, not even as part of a failed request's
        // description.
        EXPECT_EQ(text.find("tb-secret"), std::string::npos) << c.what;
        EXPECT_EQ(deleted().size() - before, c.deletes) << c.what;
    }
}

}  // namespace
}  // namespace kzo::app
