// Unlocking through AllDebrid and Premiumize against our fake of their APIs: the requests, AllDebrid's
// prepared links with their waits and texts, the refusals and the links they do not take.

#include <gtest/gtest.h>

#include "debrid/lib/alldebrid.hpp"
#include "debrid/lib/premiumize.hpp"
#include "debrid/lib/tests/service_fixture.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/failure/records.hpp"

namespace kzo::debrid {
namespace {

using namespace test;
using Kind = engine::ServiceFaultKind;

// The first path segment names the service, so one fake server can stand for several of them.
constexpr std::string_view kUnlock = "/alldebrid/v4/link/unlock";
constexpr std::string_view kDelayed = "/alldebrid/v4/link/delayed";
constexpr std::string_view kDirect = "/premiumize/api/transfer/directdl";
// The query is there for the body checks: its ? and = have to arrive percent-encoded, or they
// would be read as part of the form.
const net::Url kLink = *net::Url::parse("https://rapid.example/file/abc?x=1");

// `data` must be JSON text already; it is put in as it stands, which also lets a test pass a wrong
// type.
std::string success(std::string_view data) {
    return R"({"status":"success","data":)" + std::string(data) + "}";
}

// Each test starts with one AllDebrid account, whose key shows up again in the Authorization
// header.
class AllDebridUnlock : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        use(ServiceKind::AllDebrid, TokenCredential{"ad-key"});
    }
};

TEST_F(AllDebridUnlock, ADirectLinkWithItsNameAndSize) {
    // The answer has no "delayed" member, so the link is final.
    server->route(
        std::string(kUnlock),
        reply(200, success(R"({"link":"https://dl.example/a.bin","filename":"a.bin","filesize":99})")));
    auto outcome = start(kLink).get();
    const auto* link = std::get_if<engine::UnlockedLink>(&outcome);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->address.serialize(), "https://dl.example/a.bin");
    EXPECT_EQ(link->name, "a.bin");
    EXPECT_EQ(link->size, 99u);
    auto seen = server->requests();
    // One request is the whole exchange: a link that is ready must not lead to a question on the
    // delayed path.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    // The link travels as one form field: each : is %3A, / is %2F, ? is %3F and = is %3D.
    EXPECT_EQ(seen[0].body, "link=https%3A%2F%2Frapid.example%2Ffile%2Fabc%3Fx%3D1");
    EXPECT_EQ(header_of(0, "Authorization"), "Bearer ad-key");
    EXPECT_EQ(header_of(0, "User-Agent"), "KivoDownloadManager/1.0.1");
}

TEST_F(AllDebridUnlock, APreparedLinkIsAskedForInQuarterStepsOfTheAnnouncedTime) {
    // The answer holds both a link and a "delayed" id. The id wins: the early.example address must
    // not be used, while the name and size from this answer are kept for the result, as the later
    // one has neither.
    server->route(std::string(kUnlock),
                  reply(200, success(R"({"link":"https://early.example/x","filename":"v.mkv","filesize":5,)"
                                     R"("delayed":77})")));
    // Four answers, three of them "not ready". A quarter of 120 is 30 s; for 10 and for -3 the
    // test moves the clock 5 s each time.
    server->route_sequence(std::string(kDelayed),
                           {reply(200, success(R"({"status":1,"time_left":120})")),
                            reply(200, success(R"({"status":1,"time_left":10})")),
                            reply(200, success(R"({"status":1,"time_left":-3})")),
                            reply(200, success(R"({"status":2,"link":"https://dl.example/v.mkv"})"))});
    auto unlocking = start(kLink);
    // The request has to arrive before the clock is moved, or the time would pass before the wait
    // has begun.
    wait_then_advance(kDelayed, 1, 29s);
    // 29 s of the 30 are not enough: no new request yet.
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(server->hits(kDelayed), 1u);
    clock.advance(1s);
    wait_then_advance(kDelayed, 2, 5s);
    wait_then_advance(kDelayed, 3, 5s);
    auto outcome = unlocking.get();
    const auto* link = std::get_if<engine::UnlockedLink>(&outcome);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->address.serialize(), "https://dl.example/v.mkv");
    EXPECT_EQ(link->name, "v.mkv");
    EXPECT_EQ(link->size, 5u);
    // The texts give the announced time, not the quarter that is waited, and a negative time is
    // shown as 0. The fourth answer is ready and reports nothing.
    EXPECT_EQ(reports->texts(), (std::vector<std::string>{"AllDebrid is preparing the link (about 120 s)",
                                                          "AllDebrid is preparing the link (about 10 s)",
                                                          "AllDebrid is preparing the link (about 0 s)"}));
    auto seen = server->requests();
    // Request 0 is the unlock and 1 the first question about the preparation, which sends back the
    // id from "delayed".
    EXPECT_EQ(seen.at(1).body, "id=77");
}

TEST_F(AllDebridUnlock, APreparationThatFailsOrNeverEnds) {
    // An unlock answer with nothing but the id is enough to start the preparation.
    server->route(std::string(kUnlock), reply(200, success(R"({"delayed":5})")));
    server->route(std::string(kDelayed), reply(200, success(R"({"status":3})")));
    EXPECT_EQ(fault_of(start(kLink).get()).kind, Kind::FileUnavailable);

    // Ready but without a link is a fault of its own. The route is replaced between the starts,
    // while the unlock route stays.
    server->route(std::string(kDelayed), reply(200, success(R"({"status":2})")));
    EXPECT_EQ(engine::fmt_service_fault(fault_of(start(kLink).get())),
              "the service gave no file for this link");

    // A quarter of 2400 is 600 s, so a single wait uses up the time a preparation may take.
    server->route(std::string(kDelayed), reply(200, success(R"({"status":1,"time_left":2400})")));
    // The server counts over the whole test and the two starts above have already asked, so the
    // counts below are relative.
    const std::size_t before = server->hits(kDelayed);
    auto unlocking = start(kLink);
    wait_then_advance(kDelayed, before + 1, 600s);  // each wait is 600 s: the second answer is past the end
    EXPECT_EQ(fault_of(unlocking.get()).kind, Kind::ServiceDown);
    // One question at once and one after the wait; no third follows, although the second answer
    // still says "not ready".
    EXPECT_EQ(server->hits(kDelayed), before + 2);
}

TEST_F(AllDebridUnlock, CancellingDuringThePreparationSendsNothingMore) {
    server->route(std::string(kUnlock), reply(200, success(R"({"delayed":5})")));
    server->route(std::string(kDelayed), reply(200, success(R"({"status":1,"time_left":60})")));
    platform::CancelToken cancel;
    auto unlocking = start(kLink, cancel);
    // Both conditions are needed: the answer must be on its way and the coroutine must already
    // sleep on the clock, or the cancel would meet the request and not the wait.
    ASSERT_TRUE(testing::eventually([&] { return server->hits(kDelayed) == 1u; }));
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    cancel.cancel();
    // The clock is not moved in this test, so get() returns only because the cancel itself ends
    // the sleep.
    EXPECT_EQ(engine::fmt_service_fault(fault_of(unlocking.get())), "cancelled");
    EXPECT_EQ(server->hits(kDelayed), 1u);
}

TEST_F(AllDebridUnlock, AnswersAndTheirFaults) {
    struct Case {
        std::uint16_t status;
        std::string body;
        // A Kind compares just the kind of fault; a string compares the whole text, for faults
        // whose wording carries the detail.
        std::variant<Kind, std::string> expected;
    };
    // A known code in the body decides even under status 400. For an unknown code the message is
    // used and, without one, the code itself. A repeated member makes the answer unreadable, and
    // an ftp address counts as no file. The 503 at the top does not pause the service, as the
    // cases after it still get their own answers.
    const std::vector<Case> cases = {
        {503, "", Kind::TooManyRequests},
        {200, R"({"status":"success"})", Kind::ServiceDown},
        {200, R"({"status":"success","data":null})", Kind::ServiceDown},
        {200, R"({"status":"error","error":{"code":"LINK_DOWN","message":"gone"}})", Kind::FileUnavailable},
        {400, R"({"status":"error","error":{"code":"AUTH_BAD_APIKEY"}})", Kind::SignIn},
        {200, R"({"status":"error","error":{"code":"NEW_CODE"}})", std::string("NEW_CODE")},
        {200, R"({"status":"error","error":{"code":"NEW_CODE","message":"words"}})", std::string("words")},
        {200, R"({"status":"error"})", Kind::ServiceDown},
        {502, "<html>bad gateway</html>", Kind::ServiceDown},
        {200, "<html>", std::string("an answer KZO can't read")},
        {200, R"({"status":"success","status":"success","data":{}})",
         std::string("an answer KZO can't read")},
        {200, success(R"({"link":5})"), std::string("an answer KZO can't read")},
        {200, success(R"({"link":"ftp://dl.example/a"})"),
         std::string("the service gave no file for this link")},
    };
    for (const Case& c : cases) {
        // Each case replaces the route and starts a new unlock, so only the order matters where an
        // answer pauses the service.
        server->route(std::string(kUnlock), reply(c.status, c.body));
        const auto fault = fault_of(start(kLink).get());
        if (const Kind* kind = std::get_if<Kind>(&c.expected))
            EXPECT_EQ(fault.kind, *kind) << c.body;
        else
            EXPECT_EQ(engine::fmt_service_fault(fault), std::get<std::string>(c.expected)) << c.body;
    }
}

TEST_F(AllDebridUnlock, AHostItDoesNotTakeIsNotHandledButALaterRefusalFails) {
    // Refused at the first question, the link was never AllDebrid's, and the outcome is NotHandled
    // and not a fault.
    server->route(std::string(kUnlock),
                  reply(200, R"({"status":"error","error":{"code":"LINK_HOST_NOT_SUPPORTED"}})"));
    EXPECT_TRUE(std::holds_alternative<engine::NotHandled>(start(kLink).get()));
    // Here the service has taken the link and begun to prepare it, so a similar refusal is now
    // reported as a failure.
    server->route(std::string(kUnlock), reply(200, success(R"({"delayed":5})")));
    server->route(std::string(kDelayed),
                  reply(200, R"({"status":"error","error":{"code":"LINK_NOT_SUPPORTED"}})"));
    EXPECT_EQ(engine::fmt_service_fault(fault_of(start(kLink).get())), "this file host isn't supported");
}

TEST(AllDebridCodes, EachCodeItsFault) {
    // A selection with at least one code for each kind listed. The message "m" is passed along to
    // show that a known code is judged by the code and not by its words.
    const std::vector<std::pair<std::string_view, Kind>> table = {
        {"AUTH_BAD_AGENT", Kind::SignIn},
        {"AUTH_MISSING_APIKEY", Kind::SignIn},
        {"AUTH_BLOCKED", Kind::NeedsApproval},
        {"AUTH_USER_BANNED", Kind::AccountBlocked},
        {"FREE_TRIAL_LIMIT_REACHED", Kind::NotPremium},
        {"LINK_TEMPORARY_UNAVAILABLE", Kind::HostDown},
        {"MAGNET_TOO_MANY", Kind::LimitReached},
        {"LINK_TOO_MANY_DOWNLOADS", Kind::TooManyActive},
        {"MAGNET_NO_SERVER", Kind::IpRefused},
        {"MAGNET_INVALID_ID", Kind::FileUnavailable},
        {"LINK_PASS_PROTECTED", Kind::PasswordNeeded},
        {"DELAYED_INVALID_ID", Kind::ServiceDown},
        {"MAINTENANCE", Kind::ServiceDown},
    };
    for (const auto& [code, kind] : table) EXPECT_TRUE(map_alldebrid_code(code, "m").is(kind)) << code;
    // This code has no kind of its own: it becomes the "unsupported" error, which the unlock can
    // turn into NotHandled.
    EXPECT_TRUE(map_alldebrid_code("LINK_NOT_SUPPORTED", "").is_unsupported());
    EXPECT_EQ(map_alldebrid_code("link_down", "").fault->text, "link_down");  // case matters
}

// The same set-up with one Premiumize account; its key is also sent as a bearer token.
class PremiumizeUnlock : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        use(ServiceKind::Premiumize, TokenCredential{"pm-key"});
    }
};

TEST_F(PremiumizeUnlock, OneEntryGivesItsAddressNameAndSize) {
    // The content is a list even for a single file, and the name comes from the path:
    // "folder/b.iso" gives "b.iso".
    server->route(std::string(kDirect),
                  reply(200, R"({"status":"success","content":[{"path":"folder/b.iso","link":)"
                             R"("https://dl.example/b.iso","size":12}]})"));
    auto outcome = start(kLink).get();
    const auto* link = std::get_if<engine::UnlockedLink>(&outcome);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->address.serialize(), "https://dl.example/b.iso");
    EXPECT_EQ(link->name, "b.iso");
    EXPECT_EQ(link->size, 12u);
    // The link is encoded as for AllDebrid, but the field is called "src".
    EXPECT_EQ(server->requests().at(0).body, "src=https%3A%2F%2Frapid.example%2Ffile%2Fabc%3Fx%3D1");
    EXPECT_EQ(header_of(0, "Authorization"), "Bearer pm-key");
}

TEST_F(PremiumizeUnlock, NamesFromPaths) {
    // The part after the last slash is the name. For "dir/" that part is empty and for "a/ " it is
    // blank, so both give no name, and the download goes on without one.
    const std::vector<std::pair<std::string, std::optional<std::string>>> table = {
        {"dir/", std::nullopt}, {"whole.bin", "whole.bin"}, {"a/b/c.zip", "c.zip"}, {"a/ ", std::nullopt}};
    for (const auto& [path, name] : table) {
        server->route(std::string(kDirect), reply(200, R"({"status":"success","content":[{"path":")" + path +
                                                           R"(","link":"https://dl.example/x"}]})"));
        auto outcome = start(kLink).get();
        const auto* link = std::get_if<engine::UnlockedLink>(&outcome);
        ASSERT_TRUE(link) << path;
        EXPECT_EQ(link->name, name) << path;
        // The entry has no size, and that must stay "unknown" and not become 0.
        EXPECT_FALSE(link->size);
    }
}

TEST_F(PremiumizeUnlock, AnswersAndTheirFaults) {
    struct Case {
        std::uint16_t status;
        std::string body;
        std::variant<Kind, std::string> expected;
    };
    // Two files for one link: neither is chosen, and the outcome is the same as for no file.
    const std::string two = R"({"status":"success","content":[{"link":"https://a.example/1"},)"
                            R"({"link":"https://a.example/2"}]})";
    // The two "oops" bodies differ only in status: 500 is a failing service, 404 an answer that
    // cannot be read. A content of {} has the wrong type and is unreadable, while no content at
    // all means no file.
    const std::vector<Case> cases = {

        {200, two, std::string("the service gave no file for this link")},
        {200, R"({"status":"success"})", std::string("the service gave no file for this link")},
        {200, R"({"status":"error","code":"not_found"})", Kind::FileUnavailable},
        {200, R"({"status":"error","code":"authentication_failed"})", Kind::SignIn},
        {200, R"({"status":"error","message":"odd"})", std::string("odd")},
        {500, "oops", Kind::ServiceDown},
        {404, "oops", std::string("an answer KZO can't read")},
        {200, R"({"status":"success","content":{}})", std::string("an answer KZO can't read")},
        // Last: it pauses the service.
        {429, "", Kind::TooManyRequests},
    };
    for (const Case& c : cases) {
        server->route(std::string(kDirect), reply(c.status, c.body));
        const auto fault = fault_of(start(kLink).get());
        if (const Kind* kind = std::get_if<Kind>(&c.expected))
            EXPECT_EQ(fault.kind, *kind) << c.body;
        else
            EXPECT_EQ(engine::fmt_service_fault(fault), std::get<std::string>(c.expected)) << c.body;
    }
}

TEST_F(PremiumizeUnlock, ARateLimitInTheBodyDoesNotPauseTheService) {
    // The limit is told in the body under status 200: the fault has the same kind as for a 429 but
    // no waiting time.
    server->route(std::string(kDirect), reply(200, R"({"status":"error","code":"rate_limit_reached"})"));
    auto fault = fault_of(start(kLink).get());
    EXPECT_EQ(fault.kind, Kind::TooManyRequests);
    EXPECT_FALSE(fault.wait_seconds);
    // The outcome does not matter here, only that the request was sent, which the count of 2
    // shows.
    start(kLink).get();
    EXPECT_EQ(server->hits(kDirect), 2u);
    // A real 429 with Retry-After gives the 30 s to the fault and holds back later requests. The
    // fake clock is not moved, so the pause is still on at the next start.
    server->route(std::string(kDirect), reply(429, "", {{"Retry-After", "30"}}));
    EXPECT_EQ(fault_of(start(kLink).get()).wait_seconds, 30u);
    EXPECT_EQ(fault_of(start(kLink).get()).kind, Kind::TooManyRequests);
    // Two requests with the body limit and one with the 429 make 3; the fourth start fails with
    // the same kind without reaching the server.
    EXPECT_EQ(server->hits(kDirect), 3u);  // paused: the last one was not sent
}

TEST_F(PremiumizeUnlock, AServiceItDoesNotTakeIsNotHandled) {
    // The code is about the file host in the link, not about Premiumize itself, so the link is
    // left to others and no fault is made.
    server->route(std::string(kDirect), reply(200, R"({"status":"error","code":"service_unsupported"})"));
    EXPECT_TRUE(std::holds_alternative<engine::NotHandled>(start(kLink).get()));
}

TEST(PremiumizeCodes, EachCodeItsFault) {
    // service_down becomes HostDown, since it speaks of the file host; the codes for Premiumize's
    // own trouble become ServiceDown.
    const std::vector<std::pair<std::string_view, Kind>> table = {
        {"permission_denied", Kind::AccountBlocked},   {"service_down", Kind::HostDown},
        {"service_limit_reached", Kind::LimitReached}, {"account_limit_reached", Kind::LimitReached},
        {"unknown_error", Kind::ServiceDown},          {"transient_error", Kind::ServiceDown},
        {"link_generation_failed", Kind::ServiceDown},
    };
    for (const auto& [code, kind] : table) EXPECT_TRUE(map_premiumize_code(code, "m").is(kind)) << code;
    // An unknown code keeps what the service said: the message when there is one, else the bare
    // code.
    EXPECT_EQ(map_premiumize_code("other", "").fault->text, "other");
    EXPECT_EQ(map_premiumize_code("other", "said").fault->text, "said");
}

}  // namespace
}  // namespace kzo::debrid
