// Account facts and the device, PIN and device-code sign-ins against our fake of the services, with the
// polls paced on a FakeClock.

#include <gtest/gtest.h>

#include "debrid/lib/facts.hpp"
#include "debrid/lib/signin.hpp"
#include "debrid/lib/tests/service_fixture.hpp"
#include "engine/failure/records.hpp"

namespace kzo::debrid {
namespace {

using namespace test;
using Kind = engine::ServiceFaultKind;

// The text without the direction isolates around its filled-in parts.
std::string plain(std::string text) {
    // A mark takes several bytes in UTF-8, so it is searched for and erased as a whole string. The
    // next search starts at the same index, because the erase has moved the rest of the text down
    // to it.
    for (std::string_view mark : {"\u2066", "\u2067", "\u2068", "\u2069"})
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.erase(at, mark.size());
    return text;
}

// The fake clock's wall time: 2024-01-01 00:00:00 UTC.
constexpr std::int64_t kNow = 1704067200;

// Asks a service for its account facts on the test's own thread and turns the answer into one line
// of text that a table can hold.
class Facts : public ServiceFixture {
  protected:
    std::expected<AccountFacts, DebridError> facts(ServiceKind service, Credential credential) {
        // The lambda copies this local, so the coroutine is given a shared_ptr that doesn't depend
        // on the fixture's member.
        auto c = client;
        return loop.run([c, service, credential] { return fetch_account_info(credential, service, c); });
    }
    // Success gives "name | premium line" and failure gives "failed: " with the error text, so
    // good and bad answers fit the same expected column.
    std::string line(ServiceKind service, Credential credential) {
        auto got = facts(service, std::move(credential));
        if (!got) return "failed: " + plain(debrid_error_text(service, got.error()));
        return got->name + " | " + describe_premium(*got);
    }
};

// Pins how each service's answer becomes a name and a premium line, with the odd answers beside
// the usual ones: a missing field, a wrong type, a null or a date that can't be read.
TEST_F(Facts, EachServiceItsNameAndPremiumLine) {
    struct Case {
        ServiceKind service;
        std::string path;
        std::string body;
        std::string expected;
    };
    // Three days and five seconds, 259205 s, past the fake wall time. Days are rounded down, so
    // this reads as "3 days left".
    const std::string in_three_days = std::to_string(kNow + 3 * 86400 + 5);
    // Real-Debrid gives seconds left: 3600 is 0 days and 259205 is 3, while "Premium" with a
    // capital counts as free. For AllDebrid isPremium decides, and an end of 0 only drops the day
    // count. Premiumize tolerates a customer_id of the wrong type, leaving the name empty, but a
    // premium_until of 1.5 spoils the whole answer. TorBox needs both a plan other than 0 and a
    // readable date. Mega-Debrid's answer to a plain token says nothing of premium, which is told
    // apart from a free account.
    const std::vector<Case> cases = {
        {ServiceKind::RealDebrid, "/realdebrid/rest/1.0/user",
         R"({"username":"ann","premium":3600,"type":"premium"})", "ann | premium, 0 days left"},
        {ServiceKind::RealDebrid, "/realdebrid/rest/1.0/user",
         R"({"username":"ann","premium":259205,"type":"premium"})", "ann | premium, 3 days left"},
        {ServiceKind::RealDebrid, "/realdebrid/rest/1.0/user",
         R"({"username":"ann","premium":0,"type":"premium"})", "ann | free account: links need premium"},
        {ServiceKind::RealDebrid, "/realdebrid/rest/1.0/user",
         R"({"username":"ann","premium":5000,"type":"Premium"})", "ann | free account: links need premium"},
        {ServiceKind::RealDebrid, "/realdebrid/rest/1.0/user", R"({"username":"ann"})",
         "failed: Real-Debrid: an answer KZO can't read"},
        {ServiceKind::AllDebrid, "/alldebrid/v4/user",
         R"({"status":"success","data":{"user":{"username":"bo","isPremium":true,"premiumUntil":0}}})",
         "bo | premium"},
        {ServiceKind::AllDebrid, "/alldebrid/v4/user",
         R"({"status":"success","data":{"user":{"username":"bo","isPremium":false,"premiumUntil":)" +
             in_three_days + "}}}",
         "bo | free account: links need premium"},
        {ServiceKind::AllDebrid, "/alldebrid/v4/user",
         R"({"status":"success","data":{"user":{"username":"bo","isPremium":true,"premiumUntil":)" +
             in_three_days + "}}}",
         "bo | premium, 3 days left"},
        {ServiceKind::Premiumize, "/premiumize/api/account/info",
         R"({"status":"success","customer_id":1234,"premium_until":null})",
         "1234 | free account: links need premium"},
        {ServiceKind::Premiumize, "/premiumize/api/account/info",
         R"({"status":"success","customer_id":true,"premium_until":)" + in_three_days + "}",
         " | premium, 3 days left"},
        {ServiceKind::Premiumize, "/premiumize/api/account/info",
         R"({"status":"success","premium_until":1.5})", "failed: Premiumize: an answer KZO can't read"},
        {ServiceKind::TorBox, "/torbox/v1/api/user/me",
         R"({"success":true,"data":{"email":"c@x.org","plan":0,"premium_expires_at":"2025-01-01T00:00:00Z"}})",
         "c@x.org | free account: links need premium"},
        {ServiceKind::TorBox, "/torbox/v1/api/user/me",
         R"({"success":true,"data":{"email":"c@x.org","plan":2,"premium_expires_at":"2024-01-04T00:00:05Z"}})",
         "c@x.org | premium, 3 days left"},
        {ServiceKind::TorBox, "/torbox/v1/api/user/me",
         R"({"success":true,"data":{"email":"c@x.org","plan":2,"premium_expires_at":"next year"}})",
         "c@x.org | free account: links need premium"},
        {ServiceKind::MegaDebrid, "/megadebrid/api.php",
         R"({"response_code":"ok","response_text":"","history":[]})",
         " | the service doesn't say whether it is premium"},
        {ServiceKind::MegaDebrid, "/megadebrid/api.php", R"({"response_code":"UNKNOWN_USER"})",
         "failed: Mega-Debrid: sign in again (Options → Accounts)"},
    };
    for (const Case& c : cases) {
        // Several cases share a path, so each turn routes it anew with its own body; the body is
        // also the failure message, since the path alone wouldn't tell the cases apart.
        server->route(c.path, reply(200, c.body));
        EXPECT_EQ(line(c.service, TokenCredential{"k"}), c.expected) << c.body;
    }
}

// With a login the sign-in answer itself carries the facts, so one request is enough. The email is
// empty, so the name falls back to the login's user, and an end 86400 s ahead gives 1 day.
TEST_F(Facts, MegaDebridLoginShowsTheLoginNameWithoutAnEmail) {
    server->route("/megadebrid/api.php",
                  reply(200, R"({"response_code":"ok","token":"t","email":"","vip_end":)" +
                                 std::to_string(kNow + 86400) + "}"));
    EXPECT_EQ(line(ServiceKind::MegaDebrid, LoginCredential{"me", "pw"}), "me | premium, 1 days left");
    EXPECT_EQ(server->hits("/megadebrid/api.php"), 1u);
}

// The service refuses every access token here, which shows that the renewal has a limit: the flow
// must give up with a SignIn fault and not renew again and again.
TEST_F(Facts, ARefusedOauthTokenIsRenewedOnceAPlainOneNever) {
    server->route("/realdebrid/oauth/v2/token",
                  reply(200, R"({"access_token":"a","expires_in":3600,"refresh_token":"r"})"));
    server->route("/realdebrid/rest/1.0/user", reply(401, R"({"error":"bad_token","error_code":8})"));
    EXPECT_TRUE(facts(ServiceKind::RealDebrid, OauthCredential{"id", "s", "r"}).error().is(Kind::SignIn));
    // Token, user (401), renewed token, user (401): two requests to each path.
    EXPECT_EQ(server->hits("/realdebrid/rest/1.0/user"), 2u);
    EXPECT_EQ(server->hits("/realdebrid/oauth/v2/token"), 2u);
    EXPECT_TRUE(facts(ServiceKind::RealDebrid, TokenCredential{"k"}).error().is(Kind::SignIn));
    // The counts run on from above, so 3 means that the plain token made a single request: it has
    // no refresh token to renew with.
    EXPECT_EQ(server->hits("/realdebrid/rest/1.0/user"), 3u);
}

// The service is paused for unlocks first. Nothing moves the clock in this test, so the answer can
// come only if the question doesn't wait for that pause. The body also lacks isPremium, which
// reads as a free account.
TEST_F(Facts, TheQuestionHasBudgetsOfItsOwn) {
    client->pause_service(ServiceKind::AllDebrid, engine::ServiceFault{Kind::TooManyRequests, {}, 600});
    server->route("/alldebrid/v4/user",
                  reply(200, R"({"status":"success","data":{"user":{"username":"bo"}}})"));
    EXPECT_EQ(line(ServiceKind::AllDebrid, TokenCredential{"k"}), "bo | free account: links need premium");
}

// Compares the exact text, so a change in key order or spacing fails, then parses it back to an
// equal credential. The quote inside the first token checks the escaping in both directions.
TEST(CredentialText, CompactWithItsKindFirstAndReadBack) {
    const std::vector<std::pair<Credential, std::string>> table = {
        {TokenCredential{"t\"1"}, R"({"kind":"token","token":"t\"1"})"},
        {OauthCredential{"i", "s", "r"},
         R"({"kind":"oauth","client_id":"i","client_secret":"s","refresh_token":"r"})"},
        {LoginCredential{"u", "p w"}, R"({"kind":"login","user":"u","password":"p w"})"},
    };
    for (const auto& [credential, text] : table) {
        EXPECT_EQ(credential_to_text(credential), text);
        EXPECT_EQ(parse_credential(text), credential);
    }
}

// Runs a whole device sign-in on another thread and records what it shows and which addresses it
// wants opened, while the test's thread moves the clock. The mutex guards both records, as the two
// threads share them.
class SignIn : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        client = build_debrid_client(endpoints_below(server->url("")), engine::DownloadOptions{}, clock,
                                     sleeps.sleeper());
        // The slot holds just the current state, so each repaint copies it into a list and the
        // test can check the whole sequence. The callback holds `this`: a test has to let its
        // sign-in finish before the fixture goes away.
        slot->repaint = [this] {
            std::lock_guard lock(mutex);
            states.push_back(slot->state);  // under the slot's lock: the job posts while holding none
        };
    }
    std::future<SignInResult> start(ServiceKind service) {
        // Addresses to open are only noted down, so no browser starts during a test.
        SignInJob job{service, client, slot, stop, [this](const std::string& address) {
                          std::lock_guard lock(mutex);
                          opened.push_back(address);
                      }};
        // The job gets a copy of the token, and cancelling the fixture's own token later still
        // reaches it.
        job.cancel = cancel;
        // The job is copied into the thread's lambda and again into the one that makes the
        // coroutine. That inner lambda stays alive inside run() until the coroutine is done.
        return std::async(std::launch::async,
                          [this, job] { return loop.run([job] { return sign_in_device(job); }); });
    }
    std::vector<SignInState> posted() {
        std::lock_guard lock(mutex);
        return states;
    }

    std::shared_ptr<SignInSlot> slot = std::make_shared<SignInSlot>();
    std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
    platform::CancelToken cancel;
    std::mutex mutex;
    std::vector<SignInState> states;
    std::vector<std::string> opened;
};

// Follows the full Real-Debrid path: device code, polls for a client id and secret, token, then
// the account. The service sends an interval of 0, yet the flow still has to sleep before each
// poll, or wait_then_advance() would find no sleeper.
TEST_F(SignIn, RealDebridDeviceGrantPollsEverySecondUntilAllowed) {
    server->route("/realdebrid/oauth/v2/device/code",
                  reply(200, R"({"device_code":"DEV","user_code":"ABCD","interval":0,"expires_in":600,)"
                             R"("verification_url":"https://real-debrid.com/device"})"));
    const auto pending = reply(403, R"({"error":"authorization_pending","error_code":99})");
    // A refusal that says "pending" and a 200 whose body isn't JSON both mean one more wait;
    // neither ends the sign-in.
    server->route_sequence(
        "/realdebrid/oauth/v2/device/credentials",
        {pending, reply(200, "not json"), reply(200, R"({"client_id":"CID","client_secret":"CS"})")});
    server->route("/realdebrid/oauth/v2/token",
                  reply(200, R"({"access_token":"acc","expires_in":3600,"refresh_token":"REF"})"));
    server->route("/realdebrid/rest/1.0/user", reply(200, R"({"username":"ann","premium":0,"type":"free"})"));
    auto signing = start(ServiceKind::RealDebrid);
    // i is the number of polls already made. It starts at 0 because the flow sleeps before its
    // first look, so three steps of 1 s bring the three answers in turn.
    for (std::size_t i = 0; i < 3; ++i) wait_then_advance("/realdebrid/oauth/v2/device/credentials", i, 1s);
    auto result = signing.get();
    ASSERT_TRUE(result) << engine::run_error_log_text(result.error());
    EXPECT_EQ(result->user, "ann");
    EXPECT_EQ(model::account_standing_text(result->standing), "free account: links need premium");
    // The credential keeps the client id and secret from the last poll and the refresh token; the
    // access token "acc" isn't part of it.
    EXPECT_EQ(result->credential,
              R"({"kind":"oauth","client_id":"CID","client_secret":"CS","refresh_token":"REF"})");
    auto states_seen = posted();
    // The polls in between post nothing: the code is shown once, then comes the account check.
    ASSERT_EQ(states_seen.size(), 2u);
    const auto* shown = std::get_if<CodeShown>(&states_seen[0]);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->code, "ABCD");
    // The clock has moved 3 s since the code arrived, so taking them off gives the moment from
    // which the 600 s count.
    EXPECT_EQ(shown->deadline, clock.steady_now() - 3s + 600s);
    EXPECT_TRUE(std::holds_alternative<CheckingAccount>(states_seen[1]));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://real-debrid.com/device"}));
    // Requests in order: 0 asks for the code, 1 to 3 are the polls, 4 fetches the token.
    auto seen = server->requests();
    EXPECT_EQ(seen.at(0).target,
              "/realdebrid/oauth/v2/device/code?client_id=X245A4XAIBGVM&new_credentials=yes");
    EXPECT_EQ(seen.at(1).target, "/realdebrid/oauth/v2/device/credentials?client_id=X245A4XAIBGVM&code=DEV");
    EXPECT_EQ(seen.at(4).body,
              "client_id=CID&client_secret=CS&code=DEV&grant_type=http%3A%2F%2Foauth.net%2Fgrant_type%"
              "2Fdevice%2F1.0");
}

TEST_F(SignIn, AllDebridPinWaitsForAnActivatedKey) {
    server->route("/alldebrid/v4.1/pin/get",
                  reply(200, R"({"status":"success","data":{"pin":"P1","check":"C1","expires_in":600,)"
                             R"("user_url":"https://alldebrid.com/pin/?pin=P1"}})"));
    // The first answer is activated but has an empty key, the second has a key but isn't
    // activated. Both conditions must hold, so only the third ends the polling, and KEY rather
    // than K is kept.
    server->route_sequence("/alldebrid/v4/pin/check",
                           {reply(200, R"({"status":"success","data":{"activated":true,"apikey":""}})"),
                            reply(200, R"({"status":"success","data":{"activated":false,"apikey":"K"}})"),
                            reply(200, R"({"status":"success","data":{"activated":true,"apikey":"KEY"}})")});
    server->route("/alldebrid/v4/user",
                  reply(200, R"({"status":"success","data":{"user":{"username":"bo"}}})"));
    auto signing = start(ServiceKind::AllDebrid);
    // This answer names no interval, so the test moves on by 5 s for each poll: 15 s in all, well
    // inside the 600 s the PIN lasts.
    for (std::size_t i = 0; i < 3; ++i) wait_then_advance("/alldebrid/v4/pin/check", i, 5s);
    auto result = signing.get();
    ASSERT_TRUE(result) << engine::run_error_log_text(result.error());
    EXPECT_EQ(result->credential, R"({"kind":"token","token":"KEY"})");
    EXPECT_EQ(server->requests().at(1).body, "check=C1&pin=P1");
}

TEST_F(SignIn, TorBoxDeviceCodeAtLeastEveryFiveSeconds) {
    server->route(
        "/torbox/v1/api/user/auth/device/start",
        reply(200,
              R"({"success":true,"data":{"device_code":"D","code":"XY12","interval":3,)"
              R"("verification_url":"https://tor.torbox.app/link","expires_at":"2024-01-01T00:02:00Z"}})"));
    // TorBox reports a code nobody has entered yet as a 400 with DEVICE_CODE_NOT_USED. That counts
    // as waiting, not as a failure, so a second poll follows.
    server->route_sequence("/torbox/v1/api/user/auth/device/token",
                           {reply(400, R"({"success":false,"error":"DEVICE_CODE_NOT_USED"})"),
                            reply(200, R"({"success":true,"data":{"access_token":"TBT"}})")});
    server->route("/torbox/v1/api/user/me", reply(200, R"({"success":true,"data":{"email":"c@x.org"}})"));
    auto signing = start(ServiceKind::TorBox);
    for (std::size_t i = 0; i < 2; ++i) wait_then_advance("/torbox/v1/api/user/auth/device/token", i, 5s);
    auto result = signing.get();
    ASSERT_TRUE(result) << engine::run_error_log_text(result.error());
    EXPECT_EQ(result->credential, R"({"kind":"token","token":"TBT"})");
    EXPECT_EQ(server->requests().at(0).target,
              "/torbox/v1/api/user/auth/device/start?app=KivoDownloadManager");
    EXPECT_EQ(server->requests().at(1).body, R"({"device_code":"D"})");
    const auto states_seen = posted();
    const auto* shown = std::get_if<CodeShown>(&states_seen.at(0));
    ASSERT_TRUE(shown);
    // Two steps of 5 s have passed, so steady_now() - 10s is when the code came. The service gives
    // its expiry as wall time, and the deadline carries the remaining 120 s over to the steady
    // clock.
    EXPECT_EQ(shown->deadline, clock.steady_now() - 10s + 120s);  // expires_at two minutes on
}

// Each case stops at a different point, and each must end with an error text for the user. An
// empty poll_path marks a sign-in that has to end before its first poll.
TEST_F(SignIn, EndsWithoutAnAccount) {
    struct Case {
        ServiceKind service;
        std::string start_path, start_body, poll_path;
        testing::TestReply poll;
        std::string expected;
    };
    // Left open after expires_in, so that each case adds its own lifetime and address.
    const std::string rd_code = R"({"device_code":"D","user_code":"U","interval":1,"expires_in":)";
    // A lifetime of 0 has run out before any poll. The address to open must use https, without a
    // port such as 8443, on the service's own domain; otherwise the answer counts as no proper
    // response. The www address passes, so that case gets as far as a poll and ends on its 429.
    // For TorBox ITEM_NOT_FOUND means an expired code, unlike DEVICE_CODE_NOT_USED. Premiumize has
    // no device sign-in here and is refused at once.
    const std::vector<Case> cases = {
        {ServiceKind::RealDebrid,
         "/realdebrid/oauth/v2/device/code",
         rd_code + R"(0,"verification_url":"https://real-debrid.com/d"})",
         "",
         {},
         "the code expired: sign in again"},
        {ServiceKind::RealDebrid,
         "/realdebrid/oauth/v2/device/code",
         rd_code + R"(60,"verification_url":"http://real-debrid.com/d"})",
         "",
         {},
         "Real-Debrid is not responding; try again later"},
        {ServiceKind::RealDebrid,
         "/realdebrid/oauth/v2/device/code",
         rd_code + R"(60,"verification_url":"https://real-debrid.com:8443/d"})",
         "",
         {},
         "Real-Debrid is not responding; try again later"},
        {ServiceKind::RealDebrid,
         "/realdebrid/oauth/v2/device/code",
         rd_code + R"(60,"verification_url":"https://evil.example/d"})",
         "",
         {},
         "Real-Debrid is not responding; try again later"},
        {ServiceKind::RealDebrid, "/realdebrid/oauth/v2/device/code",
         rd_code + R"(60,"verification_url":"https://www.real-debrid.com/d"})",
         "/realdebrid/oauth/v2/device/credentials", reply(429, "{}"),
         "Real-Debrid is not responding; try again later"},
        {ServiceKind::AllDebrid,
         "/alldebrid/v4.1/pin/get",
         R"({"status":"success","data":null})",
         "",
         {},
         "AllDebrid is not responding; try again later"},
        {ServiceKind::TorBox, "/torbox/v1/api/user/auth/device/start",
         R"({"success":true,"data":{"device_code":"D","code":"C","verification_url":"https://torbox.app/l"}})",
         "/torbox/v1/api/user/auth/device/token", reply(400, R"({"success":false,"error":"ITEM_NOT_FOUND"})"),
         "TorBox: the code expired: sign in again"},
        {ServiceKind::Premiumize, "", "", "", {}, "Premiumize: Premiumize signs in with its API key"},
    };
    for (const Case& c : cases) {
        // Gives each case a new server and client, so that hits and requests() count from zero.
        // The clock and the recorded states carry on from the case before.
        SetUp();
        if (!c.start_path.empty()) server->route(c.start_path, reply(200, c.start_body));
        if (!c.poll_path.empty()) server->route(c.poll_path, c.poll);
        auto signing = start(c.service);
        // One step of 5 s is enough to reach the first poll, also for the case whose interval is 1
        // s.
        if (!c.poll_path.empty()) wait_then_advance(c.poll_path, 0, 5s);
        auto result = signing.get();
        ASSERT_FALSE(result) << c.start_body;
        // The error is itself optional: a value is something to tell the user, while an empty one
        // is the quiet end that the stop flag and the cancel token give.
        ASSERT_TRUE(result.error()) << c.start_body;
        EXPECT_EQ(plain(engine::run_error_text(*result.error())), c.expected) << c.start_body;
        if (c.poll_path.empty()) {
            // At most the request for the code went out; for Premiumize there is none.
            EXPECT_LE(server->requests().size(), 1u) << c.start_body;
        }
    }
}

TEST_F(SignIn, TheStopFlagEndsItQuietlyAfterThePollInFlight) {
    server->route("/alldebrid/v4.1/pin/get",
                  reply(200, R"({"status":"success","data":{"pin":"P","check":"C","expires_in":600,)"
                             R"("user_url":"https://alldebrid.com/pin"}})"));
    server->route("/alldebrid/v4/pin/check",
                  reply(200, R"({"status":"success","data":{"activated":false}})"));
    auto signing = start(ServiceKind::AllDebrid);
    // Waiting for the sleeper makes sure that the code is already shown and that the flag is set
    // during the wait before the first poll.
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    stop->store(true);
    // Lets the sleep end. The poll still goes out although the flag is set, and the flow stops
    // after it, hence one hit below.
    clock.advance(5s);
    auto result = signing.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::nullopt);
    EXPECT_EQ(server->hits("/alldebrid/v4/pin/check"), 1u);
    EXPECT_EQ(posted().size(), 1u);  // CodeShown only
}

// The window let go of the sign-in: the wait between two looks ends without the clock moving on, and no
// look follows.
TEST_F(SignIn, ACancelledTokenEndsTheWaitAtOnceWithoutAnotherLook) {
    server->route("/alldebrid/v4.1/pin/get",
                  reply(200, R"({"status":"success","data":{"pin":"P","check":"C","expires_in":600,)"
                             R"("user_url":"https://alldebrid.com/pin"}})"));
    server->route("/alldebrid/v4/pin/check",
                  reply(200, R"({"status":"success","data":{"activated":false}})"));
    auto signing = start(ServiceKind::AllDebrid);
    // The flow must be asleep first, so that the token is cancelled in the middle of a wait and
    // not before it.
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    cancel.cancel();
    // The clock stands still, so this returns only because the token broke off the sleep; if it
    // didn't, the test would hang here.
    auto result = signing.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), std::nullopt);
    // Zero polls, where the stop flag in the test above still lets one through.
    EXPECT_EQ(server->hits("/alldebrid/v4/pin/check"), 0u);
    EXPECT_EQ(posted().size(), 1u);  // CodeShown only
}

}  // namespace
}  // namespace kzo::debrid
