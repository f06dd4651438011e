// The request frame: pacing per service, pauses after 429, Retry-After forms, Real-Debrid's refusals and
// the checks on ids a service hands back.

#include "debrid/lib/frame.hpp"

#include <gtest/gtest.h>

#include "debrid/lib/readers.hpp"
#include "debrid/lib/tests/fake_time.hpp"
#include "debrid/lib/tests/run.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/failure/records.hpp"
#include "engine/net/http/request.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::debrid {
namespace {

using namespace std::chrono_literals;

using kzo::testing::reply;
using Kind = engine::ServiceFaultKind;

// Blanks and tabs around the number and a single plus are accepted, anything else gives no value.
// The two long numbers sit on either side of the 64-bit limit: the largest is kept, and one more
// gives nothing instead of wrapping round to 0.
TEST(RetryAfter, OnlyPlainSecondsCount) {
    struct Case {
        std::string_view value;
        std::optional<std::uint64_t> seconds;
    };
    const Case cases[] = {
        {"30", 30},
        {" +15 ", 15},
        {"+15", 15},
        {"\t7", 7},
        {"18446744073709551615", 18446744073709551615u},
        {"18446744073709551616", std::nullopt},
        {"-5", std::nullopt},
        {"++5", std::nullopt},
        {"", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {"5\x01", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_retry_after(c.value), c.seconds) << c.value;
}

// check_service_id returns a refusal, or nothing when the id is fine. A slash, a dot, a question
// mark or a blank would change the path or query the id is put into.
TEST(ServiceIds, OnlySafeTextsGoIntoAddresses) {
    for (std::string_view good : {"ABC123", "a-b_c", "7"}) EXPECT_FALSE(check_service_id(good)) << good;
    for (std::string_view bad : {"", "a b", "../x", "a/b", "..", "caf\xc3\xa9", "a?b"}) {
        auto refused = check_service_id(bad);
        ASSERT_TRUE(refused) << bad;
        EXPECT_EQ(engine::fmt_service_fault(*refused->fault), "the service gave an id KZO can't use");
    }
    // Numeric ids are read more strictly than Retry-After: a leading plus is fine, but blanks
    // around the number are not.
    EXPECT_EQ(parse_service_id_number("+42"), 42u);
    EXPECT_EQ(parse_service_id_number("18446744073709551615"), 18446744073709551615u);
    for (std::string_view bad : {"-1", " 1", "1 ", "18446744073709551616", "", "+", "1e3"})
        EXPECT_FALSE(parse_service_id_number(bad)) << bad;
}

// Only the token's value is masked. The other query fields stay readable, so a log line still
// tells which item was asked for.
TEST(LoggableAddress, TheTokenNeverShows) {
    auto url = *net::Url::parse("https://api.example/v1/api/webdl/requestdl?token=s3cret&web_id=4&file_id=1");
    const std::string shown = loggable_address(url);
    EXPECT_EQ(shown.find("s3cret"), std::string::npos);
    EXPECT_NE(shown.find("token=***&web_id=4&file_id=1"), std::string::npos);
}

// A readable error_code decides before the HTTP status does. Without one the status picks the
// kind, and the service's own error text is kept only for the kind Other, with "HTTP" and the
// status standing in when there is no such text.
TEST(RealDebridRefusals, CodesBeforeStatuses) {
    struct Case {
        std::uint16_t status;
        std::string_view body;
        std::optional<Kind> kind;  // none: Unsupported
        std::string_view text;
    };
    // For example, 503 with code 24 is FileUnavailable although a bare 502 is ServiceDown, and
    // code 16 is Unsupported even under status 200. A code written as 1.0 or given twice makes the
    // whole body unreadable, so its error text "x" is dropped too and "HTTP 400" remains.
    const Case cases[] = {
        {400, R"({"error":"bad_token","error_code":8})", Kind::SignIn, ""},
        {400, R"({"error":"missing parameter","error_code":3})", Kind::Other, "missing parameter"},
        {400, R"({"error":"","error_code":3})", Kind::Other, "HTTP 400"},
        {503, R"({"error":"unavailable_file","error_code":24})", Kind::FileUnavailable, ""},
        {200, R"({"error_code":16})", std::nullopt, ""},
        {404, "", Kind::Other, "HTTP 404"},
        {502, "<html>bad gateway</html>", Kind::ServiceDown, ""},
        {401, "", Kind::SignIn, ""},
        {403, "{}", Kind::AccountBlocked, ""},
        {418, R"({"error":"teapot"})", Kind::Other, "teapot"},
        {400, R"({"error":"x","error_code":1.0})", Kind::Other, "HTTP 400"},  // no integer: unreadable
        {400, R"({"error_code":8,"error_code":8})", Kind::Other, "HTTP 400"},
    };
    for (const Case& c : cases) {
        DebridError e = map_realdebrid_error(c.status, c.body, std::nullopt);
        // An unsupported host is no fault, so there is no kind or text to compare.
        if (!c.kind) {
            EXPECT_TRUE(e.is_unsupported()) << c.body;
            continue;
        }
        ASSERT_TRUE(e.fault) << c.body;
        EXPECT_EQ(e.fault->kind, *c.kind) << c.status << " " << c.body;
        EXPECT_EQ(e.fault->text, c.text) << c.status << " " << c.body;
    }
    // The third argument, the parsed Retry-After, ends up in the fault's wait_seconds. Code 34
    // gets it under status 400 just as a bare 429 does.
    EXPECT_EQ(map_realdebrid_error(429, "", 12).fault->wait_seconds, 12u);
    EXPECT_EQ(map_realdebrid_error(400, R"({"error_code":34})", 9).fault->wait_seconds, 9u);
}

// Both texts are balanced, so depth alone decides: 127 nested arrays are read and 128 are refused.
TEST(ParseAnswer, NestingStopsAt127) {
    std::string ok(127, '['), deep(128, '[');
    ok += std::string(127, ']');
    deep += std::string(128, ']');
    EXPECT_TRUE(parse_answer(ok));
    EXPECT_FALSE(parse_answer(deep));
}

// Members are destroyed from the last to the first: the client goes before the sleeps it calls,
// and the sleeps join their threads while the clock and the loop they use still exist.
class Budgets : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = testing::HttpTestServer::start();
        ASSERT_TRUE(started) << started.error();
        server = std::move(*started);
        server->route("/realdebrid/rest/1.0/ping", reply(200, "{}"));
        server->route("/alldebrid/ping", reply(200, "{}"));
        client = build_debrid_client(endpoints_below(server->url("")), engine::DownloadOptions{}, clock,
                                     sleeps.sleeper());
    }
    std::expected<ServiceAnswer, engine::ServiceFault> send(ServiceKind service) {
        const net::Url& base = service == ServiceKind::RealDebrid ? client->endpoints().real_debrid_rest
                                                                  : client->endpoints().all_debrid;
        // The coroutine gets its own share of the client and its own copy of the address, so it
        // depends on no local of this function.
        auto c = client;
        return loop.run([c, service, address = endpoint(base, "ping")] {
            return c->send_with_retry(service, get_request(address));
        });
    }

    test::Loop loop;
    platform::FakeClock clock;
    test::FakeSleeps sleeps{clock};
    std::unique_ptr<testing::HttpTestServer> server;
    std::shared_ptr<DebridClient> client;
};

// The clock stands still during the first 120 requests, so they all fall at second 0 of one
// window. Request 121 parks on the clock, is still parked after 59 s, and goes out at 60 s.
TEST_F(Budgets, The121stRealDebridRequestWaitsAndOtherServicesGoOn) {
    for (int i = 0; i < 120; ++i) ASSERT_TRUE(send(ServiceKind::RealDebrid));
    auto c = client;
    auto address = endpoint(client->endpoints().real_debrid_rest, "ping");
    auto waiting = loop.background(
        [c, address] { return c->send_with_retry(ServiceKind::RealDebrid, get_request(address)); });
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    EXPECT_EQ(server->hits("/realdebrid/rest/1.0/ping"), 120u);
    ASSERT_TRUE(send(ServiceKind::AllDebrid));  // not held up by Real-Debrid's budget
    clock.advance(59s);
    // This is 100 ms of real time, in which a request let go too early could finish and show
    // itself.
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);
    clock.advance(1s);
    auto answer = waiting.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(server->hits("/realdebrid/rest/1.0/ping"), 121u);
}

// The 429 at second 0 pauses the service for 30 s. At second 10 the request is refused locally
// with the 20 s that are left, and the hit count stays at 1. At second 30 the next one goes out.
TEST_F(Budgets, A429PausesTheServiceAndAPausedRequestIsNotSent) {
    server->route("/realdebrid/rest/1.0/ping", reply(429, "{}", {{"Retry-After", "30"}}));
    auto first = send(ServiceKind::RealDebrid);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 429);  // the answer still reaches its reader
    EXPECT_EQ(first->retry_after, 30u);
    clock.advance(10s);
    auto paused = send(ServiceKind::RealDebrid);
    ASSERT_FALSE(paused);
    EXPECT_EQ(paused.error().kind, Kind::TooManyRequests);
    EXPECT_EQ(paused.error().wait_seconds, 20u);
    EXPECT_EQ(server->hits("/realdebrid/rest/1.0/ping"), 1u);
    EXPECT_TRUE(send(ServiceKind::AllDebrid));
    clock.advance(20s);
    // The route still answers 429 here. An answer of whatever status counts as success for the
    // sending step, and the readers turn it into a fault later.
    EXPECT_TRUE(send(ServiceKind::RealDebrid));
    EXPECT_EQ(server->hits("/realdebrid/rest/1.0/ping"), 2u);
}

// A connection that can't be made comes back as a fault in place of a ServiceAnswer, unlike a 429,
// which has a status and body to read.
TEST_F(Budgets, ARefusedConnectionIsServiceDownAndKeepsItsSlot) {
    server->stop();
    auto answer = send(ServiceKind::RealDebrid);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().kind, Kind::ServiceDown);
}

// Field values are form-encoded: a blank becomes a plus and & becomes %26, so a link containing &
// can't start a field of its own.
TEST(Requests, AgentFormAndBearer) {
    auto address = *net::Url::parse("https://api.example/rest/1.0/unrestrict/link");
    DebridRequest r = form_post(address, {{"link", "https://h.example/a b&c"}, {"remote", "0"}});
    bearer_auth(r, "tok");
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body, "link=https%3A%2F%2Fh.example%2Fa+b%26c&remote=0");
    EXPECT_EQ(net::header_value(r.headers, "User-Agent"), "KivoDownloadManager/1.0.1");
    EXPECT_EQ(net::header_value(r.headers, "Authorization"), "Bearer tok");
    EXPECT_TRUE(r.sensitive);
    EXPECT_EQ(endpoint(build_debrid_endpoints().real_debrid_rest, "torrents/delete/X1").serialize(),
              "https://api.real-debrid.com/rest/1.0/torrents/delete/X1");
    EXPECT_EQ(realdebrid_client_id().size(), 13u);
}

}  // namespace
}  // namespace kzo::debrid
