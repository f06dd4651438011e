// Unlocking through a Real-Debrid account against our fake of its API on loopback: the request it sends,
// the busy answers it waits out, its refusals, the token renewal and cancellation.

#include <gtest/gtest.h>

#include <asio/experimental/awaitable_operators.hpp>

#include "debrid/lib/tests/service_fixture.hpp"
#include "debrid/lib/tokens.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/failure/records.hpp"
#include "engine/request/link_source.hpp"
#include "platform/runtime/log.hpp"
#include "testing/in_language.hpp"

namespace kzo::debrid {
namespace {

using namespace std::chrono_literals;

using kzo::testing::reply;
using Kind = engine::ServiceFaultKind;

constexpr std::string_view kUnrestrict = "/realdebrid/rest/1.0/unrestrict/link";
constexpr std::string_view kToken = "/realdebrid/oauth/v2/token";
const net::Url kLink = *net::Url::parse("https://rapid.example/file/abc?x=1");

// Collects the lines an unlock reports. The unlock reports while the test thread reads, hence the
// lock and the copy that all() returns. The progress value is ignored.
class Reports final : public engine::UnlockStatus {
  public:
    void report(std::string text, std::optional<float>) override {
        std::lock_guard lock(mutex);
        texts.push_back(std::move(text));
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return texts;
    }
    std::mutex mutex;
    std::vector<std::string> texts;
};

class RealDebridUnlock : public test::ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it has to be checked
        // here before the fixture is used.
        if (HasFatalFailure()) return;
        use(TokenCredential{"tok-123"});
    }
    void use(Credential credential) { ServiceFixture::use(ServiceKind::RealDebrid, std::move(credential)); }
    // Both arguments go into the JSON as they are. The extra text follows the last field and so
    // must begin with its own comma, as in ,"chunks":4.
    std::string unrestricted(std::string_view download, std::string extra = {}) {
        return R"({"download":")" + std::string(download) + R"(","filename":"a.bin","filesize":1234)" +
               extra + "}";
    }
    // Returns while the unlock is still running, so a test can move the clock or cancel. unlock()
    // below blocks until the outcome is there and therefore suits only cases that don't wait on
    // the clock, since nothing would advance it.
    std::future<engine::UnlockOutcome> start(platform::CancelToken cancel = {}) {
        return start_with(kLink, said, std::move(cancel));
    }
    engine::UnlockOutcome unlock() { return start().get(); }
    // Lets the waiting unlock ask again, once its request number `hits` has gone out.
    void wait_then_advance(std::size_t hits, std::chrono::milliseconds step) {
        ServiceFixture::wait_then_advance(kUnrestrict, hits, step);
    }

    std::shared_ptr<Reports> said = std::make_shared<Reports>();
};

using test::fault_of;

TEST_F(RealDebridUnlock, GivesTheDirectAddressWithNameSizeAndConnections) {
    server->route(std::string(kUnrestrict),
                  reply(200, unrestricted("https://dl.example/d/a.bin", R"(,"chunks":4)")));
    auto outcome = unlock();
    const auto* link = std::get_if<engine::UnlockedLink>(&outcome);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->address.serialize(), "https://dl.example/d/a.bin");
    EXPECT_EQ(link->name, "a.bin");
    EXPECT_EQ(link->size, 1234u);
    EXPECT_EQ(link->max_connections, 4u);
    EXPECT_TRUE(link->headers.empty());
    auto seen = server->requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    // The link is escaped whole, including its ? and =, so its query stays part of the one field
    // and doesn't mix with the form.
    EXPECT_EQ(seen[0].body, "link=https%3A%2F%2Frapid.example%2Ffile%2Fabc%3Fx%3D1&remote=0");
    const std::string head = server->request_heads().at(0);
    EXPECT_EQ(testing::head_header(head, "Authorization"), "Bearer tok-123");
    EXPECT_EQ(testing::head_header(head, "User-Agent"), "KivoDownloadManager/1.0.1");
    AccountUnlocker unlocker(account);
    // 1234 bytes divided by 1024 is 1.205, shown as 1.21 KB. The note names the host of the direct
    // address, not that of the original link.
    EXPECT_EQ(engine::catalogue_message_log_text(unlocker.unlocked_note(*link)),
              "Unlocked through Real-Debrid: a.bin (1.21 KB), from dl.example");
    EXPECT_EQ(unlocker.debug_text(), "AccountUnlocker(Real-Debrid)");
}

// The note after the unlock is the download's log line in the interface language; the program log keeps it in
// English, the size as the engine's other log lines give it.
TEST_F(RealDebridUnlock, TheNoteReadsInTheInterfaceLanguageAndIsLoggedInEnglish) {
    struct Case {
        std::string body;
        const char* language;
        const char* shown;
        const char* logged;
    };
    const std::string sized = unrestricted("https://dl.example/d/a.bin");
    const std::string unsized = R"({"download":"https://dl.example/d/a.bin","filename":"a.bin"})";
    // The sized and the unsized answer are each tried in both languages. In the German cases the
    // shown line changes, while the logged one stays the same as in the English cases.
    const Case cases[] = {
        {sized, "en", "Unlocked through Real-Debrid: a.bin (1.21 KB), from dl.example",
         "Unlocked through Real-Debrid: a.bin (1.21 KB), from dl.example"},
        {unsized, "en", "Unlocked through Real-Debrid: a.bin (size unknown), from dl.example",
         "Unlocked through Real-Debrid: a.bin (size unknown), from dl.example"},
        {sized, "de", "\u00dcber Real-Debrid freigeschaltet: a.bin (1.21 KB), von dl.example",
         "Unlocked through Real-Debrid: a.bin (1.21 KB), from dl.example"},
        {unsized, "de",
         "\u00dcber Real-Debrid freigeschaltet: a.bin (Gr\u00f6\u00dfe unbekannt), von dl.example",
         "Unlocked through Real-Debrid: a.bin (size unknown), from dl.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.body);
        server->route(std::string(kUnrestrict), reply(200, c.body));
        auto unlocker = std::make_shared<AccountUnlocker>(account);
        // A new download for each case, so its log can be compared with exactly one line.
        auto running = std::make_shared<engine::RunningDownload>();
        // The capture has to exist before the unlock runs, or the line would be missed.
        log::Capture capture;
        // The future is waited for inside the callback, so the unlock is finished before worded_in
        // returns and the language no longer applies.
        const auto source = kzo::testing::worded_in(c.language, [&] {
            return loop
                .background(
                    [unlocker, running] { return engine::unlock_link(unlocker, kLink, running, {}, 0); })
                .get();
        });
        ASSERT_TRUE(source) << engine::failure_log_text(source.error());
        EXPECT_TRUE(source->unlocked);
        std::vector<std::string> lines;
        for (const auto& line : running->log) lines.push_back(line.text);
        EXPECT_EQ(lines, std::vector<std::string>{c.shown});
        // The program log may hold other records too, so it is searched for the line, not compared
        // as a whole.
        bool logged = false;
        for (const auto& r : capture.records()) logged |= r.message == c.logged;
        EXPECT_TRUE(logged) << capture.text();
    }
}

// Two faults are kept apart. A readable answer whose download is missing, relative or of a scheme
// other than http and https gives no file. An answer with a download of the wrong type, or with
// 200 unclosed brackets, can't be read at all.
TEST_F(RealDebridUnlock, AnswersThatGiveNoUsableFile) {
    const std::string bodies[] = {
        unrestricted("ftp://dl.example/a.bin"),
        unrestricted("javascript:alert(1)"),
        unrestricted("/relative/a.bin"),
        R"({"filename":"a.bin"})",
    };
    for (const std::string& body : bodies) {
        server->route(std::string(kUnrestrict), reply(200, body));
        EXPECT_EQ(engine::fmt_service_fault(fault_of(unlock())), "the service gave no file for this link")
            << body;
    }
    server->route(std::string(kUnrestrict), reply(200, R"({"download":5})"));
    EXPECT_EQ(engine::fmt_service_fault(fault_of(unlock())), "an answer KZO can't read");
    server->route(std::string(kUnrestrict), reply(200, std::string(200, '[')));
    EXPECT_EQ(engine::fmt_service_fault(fault_of(unlock())), "an answer KZO can't read");
}

// Odd side values don't spoil a good address: the blank name, the size of -1 and the chunk count
// of 0 are left unset and the unlock still succeeds. A connection limit of 0 passed on as it
// stands would allow no connection.
TEST_F(RealDebridUnlock, BlankNamesZeroSizesAndChunksAreLeftOut) {
    server->route(
        std::string(kUnrestrict),
        reply(200, R"({"download":"https://dl.example/x","filename":"  ","filesize":-1,"chunks":0})"));
    auto outcome = unlock();
    const auto* link = std::get_if<engine::UnlockedLink>(&outcome);
    ASSERT_TRUE(link);
    EXPECT_FALSE(link->name);
    EXPECT_FALSE(link->size);
    EXPECT_FALSE(link->max_connections);
}

// Error code 16 gives NotHandled, an outcome of its own and not a fault, so the test looks at the
// variant directly instead of using fault_of.
TEST_F(RealDebridUnlock, AHostTheServiceDoesNotTakeIsNotHandled) {
    server->route(std::string(kUnrestrict), reply(400, R"({"error":"hoster_unsupported","error_code":16})"));
    auto outcome = unlock();
    EXPECT_TRUE(std::holds_alternative<engine::NotHandled>(outcome));
}

// A bare 503 would be waited out, but the error code in the body makes it final. Nothing advances
// the clock here, so an unlock that chose to wait would never return.
TEST_F(RealDebridUnlock, ABusyAnswerWithACodeIsARefusalAtOnce) {
    server->route(std::string(kUnrestrict), reply(503, R"({"error":"unavailable_file","error_code":24})"));
    EXPECT_EQ(fault_of(unlock()).kind, Kind::FileUnavailable);
    EXPECT_EQ(server->hits(kUnrestrict), 1u);
}

// Neither the empty body nor the HTML page carries an error code, so both 503 answers count as
// busy. Each wait reports one line, which makes two lines for three requests.
TEST_F(RealDebridUnlock, BusyAnswersAreWaitedOutInFiveMinuteSteps) {
    server->route_sequence(std::string(kUnrestrict), {reply(503, ""), reply(503, "<html>busy</html>"),
                                                      reply(200, unrestricted("https://dl.example/a.bin"))});
    auto unlocking = start();
    wait_then_advance(1, 300s);
    wait_then_advance(2, 300s);
    auto outcome = unlocking.get();
    EXPECT_TRUE(std::holds_alternative<engine::UnlockedLink>(outcome));
    EXPECT_EQ(said->all(),
              (std::vector<std::string>(2, "Real-Debrid answers 503 (down or busy): asking again in 5 min")));
}

// Twelve waits of 300 s fill the 3600 s. The first request goes out at second 0 and one more
// follows each wait, which makes 13. The last is sent when the hour is up, and its 503 ends the
// unlock.
TEST_F(RealDebridUnlock, BusyForTheWholeHourIsServiceDown) {
    server->route(std::string(kUnrestrict), reply(503, ""));
    auto unlocking = start();
    for (std::size_t i = 1; i <= 12; ++i) wait_then_advance(i, 300s);
    EXPECT_EQ(fault_of(unlocking.get()).kind, Kind::ServiceDown);
    EXPECT_EQ(server->hits(kUnrestrict), 13u);
}

// After the long first wait, 3600 - 541.8 = 3058.2 s are left. Ten full waits use 3000 s of them,
// so the last wait is 58.2 s, reported as 59 s. Request 12 comes before that wait and request 13
// after it.
TEST_F(RealDebridUnlock, TheLastWaitIsWhatIsLeftOfTheHour) {
    server->route(std::string(kUnrestrict), reply(503, ""));
    auto unlocking = start();
    wait_then_advance(1, 541800ms);  // the first wait overslept: 3058.2 s of the hour are left
    for (std::size_t i = 2; i <= 11; ++i) wait_then_advance(i, 300s);
    ASSERT_TRUE(testing::eventually([&] { return server->hits(kUnrestrict) == 12u; }));
    // Once the unlock is parked on the clock, its line about this wait has been reported and can
    // be read.
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    EXPECT_EQ(said->all().back(), "Real-Debrid answers 503 (down or busy): asking again in 59 s");
    EXPECT_EQ(said->all().front(), "Real-Debrid answers 503 (down or busy): asking again in 5 min");
    // The clock moves by the exact 58.2 s, not by the rounded 59 s of the message.
    clock.advance(58200ms);
    EXPECT_EQ(fault_of(unlocking.get()).kind, Kind::ServiceDown);
    EXPECT_EQ(server->hits(kUnrestrict), 13u);
}

// Seconds are rounded up before the unit is chosen: 58.2 s gives 59 s, while 59.5 s gives 60 and
// so reads 1 min. From there minutes are rounded up as well, so 60.5 s reads 2 min.
TEST(BusyLine, SecondsBelowAMinuteElseMinutesRoundedUpInTheInterfaceLanguage) {
    using std::chrono::milliseconds;
    struct Case {
        std::chrono::steady_clock::duration wait;
        std::string english;
        std::string german;
    };
    const std::string busy = "Real-Debrid answers 503 (down or busy): asking again in ";
    const std::string beschaeftigt =
        "Real-Debrid antwortet 503 (ausgefallen oder ausgelastet): neuer Versuch in ";
    const Case cases[] = {
        {milliseconds(58200), busy + "59 s", beschaeftigt + "59 s"},
        {milliseconds(59500), busy + "1 min", beschaeftigt + "1 min"},
        {milliseconds(60500), busy + "2 min", beschaeftigt + "2 min"},
        {std::chrono::seconds(300), busy + "5 min", beschaeftigt + "5 min"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(busy_line(c.wait), c.english);
        EXPECT_EQ(kzo::testing::worded_in("de", [&] { return busy_line(c.wait); }), c.german);
    }
}

// The test first makes sure that the request is out and the unlock is parked, so the cancel hits
// the wait and not the request. The clock isn't advanced, which leaves the token as the only thing
// that can end the wait.
TEST_F(RealDebridUnlock, CancellingDuringAWaitEndsAtOnceWithoutAnotherRequest) {
    server->route(std::string(kUnrestrict), reply(503, ""));
    platform::CancelToken cancel;
    auto unlocking = start(cancel);
    ASSERT_TRUE(testing::eventually([&] { return server->hits(kUnrestrict) == 1u; }));
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    cancel.cancel();
    EXPECT_EQ(engine::fmt_service_fault(fault_of(unlocking.get())), "cancelled");
    EXPECT_EQ(server->hits(kUnrestrict), 1u);
}

// A plain token comes with nothing to renew it from, so the refusal is final after one request.
TEST_F(RealDebridUnlock, APlainTokenRefusedIsNotAskedAgain) {
    server->route(std::string(kUnrestrict), reply(401, R"({"error":"bad_token","error_code":8})"));
    EXPECT_EQ(fault_of(unlock()).kind, Kind::SignIn);
    EXPECT_EQ(server->hits(kUnrestrict), 1u);
}

// Builds a token answer. The default of 3600 s is far longer than the tests that use it move the
// clock, so a renewal there comes from a refusal and not from expiry.
std::string token_answer(std::string_view access, std::uint64_t expires_in = 3600) {
    return R"({"access_token":")" + std::string(access) + R"(","expires_in":)" + std::to_string(expires_in) +
           R"(,"refresh_token":"r2","token_type":"Bearer"})";
}

// Both tasks start with the token "first" and both are refused. One of them renews it, and the
// other takes over "second" instead of renewing again.
TEST_F(RealDebridUnlock, TwoRefusedTasksRenewTheTokenOnce) {
    use(OauthCredential{"CLIENTID", "sec ret", "refresh-1"});
    server->route_sequence(std::string(kToken),
                           {reply(200, token_answer("first")), reply(200, token_answer("second"))});
    const auto refused = reply(401, R"({"error":"bad_token","error_code":8})");
    const auto ok = reply(200, unrestricted("https://dl.example/a.bin"));
    // Answers are handed out in order of arrival, so this counts on both first requests coming in
    // before either task repeats its own.
    server->route_sequence(std::string(kUnrestrict), {refused, refused, ok, ok});
    auto a = std::make_shared<AccountUnlocker>(account);
    auto b = std::make_shared<AccountUnlocker>(account);
    auto status = said;
    auto both = loop.run([a, b, status]() -> asio::awaitable<std::pair<bool, bool>> {
        using namespace asio::experimental::awaitable_operators;
        // The && of the awaitable operators runs both unlocks at the same time and finishes when
        // both have. One after the other, they would not compete for the renewal.
        auto together = a->unlock(kLink, status, {}) && b->unlock(kLink, status, {});
        auto [x, y] = co_await std::move(together);
        co_return std::pair{std::holds_alternative<engine::UnlockedLink>(x),
                            std::holds_alternative<engine::UnlockedLink>(y)};
    });
    EXPECT_TRUE(both.first);
    EXPECT_TRUE(both.second);
    EXPECT_EQ(server->hits(kToken), 2u);  // the first token, then one renewal for both
    auto seen = server->requests();
    // This finds the first token request, which carries the refresh token of the credential. The
    // blank in the secret is sent as a plus.
    const auto token_request =
        std::find_if(seen.begin(), seen.end(), [](const auto& r) { return r.path == kToken; });
    ASSERT_NE(token_request, seen.end());
    EXPECT_EQ(
        token_request->body,
        "client_id=CLIENTID&client_secret=sec+ret&code=refresh-1&grant_type=http%3A%2F%2Foauth.net%2Fgrant_"
        "type%2Fdevice%2F1.0");
    std::vector<std::string> bearers;
    for (const auto& head : server->request_heads())
        if (auto value = testing::head_header(head, "Authorization")) bearers.push_back(*value);
    // Only the two repeated requests may carry the renewed token.
    EXPECT_EQ(std::count(bearers.begin(), bearers.end(), "Bearer second"), 2);
}

// A token is used for its stated life less 300 s: 400 s leave 100 s, so it is still reused at
// second 99 and replaced at second 100.
TEST_F(RealDebridUnlock, TheAccessTokenIsReusedUntilShortlyBeforeItExpires) {
    use(OauthCredential{"CLIENTID", "secret", "refresh-1"});
    server->route_sequence(std::string(kToken),
                           {reply(200, token_answer("first", 400)), reply(200, token_answer("second"))});
    auto a = account;
    auto token = [this, a](std::optional<std::string> refused) {
        return loop.run([a, refused] { return ensure_token(a, refused); });
    };
    EXPECT_EQ(token(std::nullopt), "first");
    clock.advance(99s);
    EXPECT_EQ(token(std::nullopt), "first");
    // The refused token named here isn't the one held, so the held one counts as already renewed
    // and is returned without a request.
    EXPECT_EQ(token("older"), "first");
    clock.advance(1s);
    EXPECT_EQ(token(std::nullopt), "second");
    EXPECT_EQ(server->hits(kToken), 2u);
    EXPECT_EQ(rd_token_lifetime(3600), 3300s);
    // 330 - 300 would leave 30 s, which is raised to the minimum of 60 s. A life of 0 gives 60 s
    // too and doesn't wrap below zero.
    EXPECT_EQ(rd_token_lifetime(330), 60s);
    EXPECT_EQ(rd_token_lifetime(0), 60s);
    // The largest 64-bit value must not turn into a negative duration, which would make the token
    // look expired at once.
    EXPECT_EQ(rd_token_lifetime(UINT64_MAX).count() > 0, true);
}

// Naming the held token as refused forces a renewal, and the service turns that down with code 8,
// which is a SignIn fault even under status 400. The caller gets the fault, but the stored token
// is replaced only on success, so a later call that names no refused token still gets "first".
TEST_F(RealDebridUnlock, AFailedRenewalKeepsTheOldToken) {
    use(OauthCredential{"CLIENTID", "secret", "refresh-1"});
    server->route_sequence(std::string(kToken), {reply(200, token_answer("first")),
                                                 reply(400, R"({"error":"x","error_code":8})")});
    auto a = account;
    auto token = [this, a](std::optional<std::string> refused) {
        return loop.run([a, refused] { return ensure_token(a, refused); });
    };
    EXPECT_EQ(token(std::nullopt), "first");
    auto renewed = token("first");
    ASSERT_FALSE(renewed);
    EXPECT_TRUE(renewed.error().is(Kind::SignIn));
    EXPECT_EQ(token(std::nullopt), "first");
}

}  // namespace
}  // namespace kzo::debrid
