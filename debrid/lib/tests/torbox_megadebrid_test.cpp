// Unlocking through TorBox and Mega-Debrid against our fake of their APIs: TorBox's web download with its
// state polling, texts and link request (token in the query, kept out of logs), Mega-Debrid's login token
// with its renewal, and both services' refusals.

#include <gtest/gtest.h>

#include "debrid/lib/hosts.hpp"
#include "debrid/lib/megadebrid.hpp"
#include "debrid/lib/tests/service_fixture.hpp"
#include "debrid/lib/torbox.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/failure/records.hpp"
#include "i18n/active_language.hpp"

namespace kzo::debrid {
namespace {

using namespace test;
using Kind = engine::ServiceFaultKind;

// These hold no query. Routes and hit counts use them as they are, and a test that compares a full
// target appends the query itself.
constexpr std::string_view kCreate = "/torbox/v1/api/webdl/createwebdownload";
constexpr std::string_view kMylist = "/torbox/v1/api/webdl/mylist";
constexpr std::string_view kRequest = "/torbox/v1/api/webdl/requestdl";
constexpr std::string_view kMega = "/megadebrid/api.php";
const net::Url kLink = *net::Url::parse("https://rapid.example/file/abc");

// Wraps `data` in a TorBox success answer without quoting it, so the caller passes finished JSON:
// a string needs its own quotes, while `[]`, `null` and `5` go in bare.
std::string tb(std::string_view data) {
    return R"({"success":true,"detail":"","data":)" + std::string(data) + "}";
}
// Builds a TorBox item with one file. `done` sets both the finished and the present flag, so a
// half-ready item can't be made with it; the state table further down covers that case. The
// progress is written with six decimals, 0.47 as 0.470000.
std::string item(std::string_view state, double progress, bool done = false) {
    return tb(R"({"id":41,"download_state":")" + std::string(state) + R"(","progress":)" +
              std::to_string(progress) + R"(,"download_finished":)" + (done ? "true" : "false") +
              R"(,"download_present":)" + (done ? "true" : "false") +
              R"(,"files":[{"id":3,"name":"folder/clip.mp4","short_name":"clip.mp4","size":700}]})");
}

// Answers the creation and the link request with success, so a test usually scripts only the state
// answers in between, and overrides one of these routes when it wants that step to fail.
class TorBoxUnlock : public ServiceFixture {
  protected:
    // The base SetUp comes first because `server` is used right after it. A test may call this
    // again to start over with the default routes.
    void SetUp() override {
        ServiceFixture::SetUp();
        use(ServiceKind::TorBox, TokenCredential{"tb-secret"});
        server->route(std::string(kCreate), reply(200, tb(R"({"webdownload_id":41})")));
        server->route(std::string(kRequest), reply(200, tb(R"("https://dl.example/clip.mp4")")));
    }
};

TEST_F(TorBoxUnlock, FetchesInTheCloudReportingEachNewStateThenAsksForTheLink) {
    // Five state answers with four waits between them: the fifth is finished and present, so it
    // leads to the link request without another wait.
    server->route_sequence(std::string(kMylist),
                           {reply(200, item("Queued", 0)), reply(200, item("downloading", 0.47)),
                            reply(200, item("downloading", 0.49)), reply(200, item("downloading", 1.3)),
                            reply(200, item("completed", 1, true))});
    auto unlocking = start(kLink);
    // Waits for the i-th state request before moving the clock by five seconds, so each step
    // releases one wait and the requests can't run ahead of the test.
    for (std::size_t i = 1; i <= 4; ++i) wait_then_advance(kMylist, i, 5s);
    auto outcome = unlocking.get();
    const auto* link = std::get_if<engine::UnlockedLink>(&outcome);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->address.serialize(), "https://dl.example/clip.mp4");
    EXPECT_EQ(link->name, "clip.mp4");
    EXPECT_EQ(link->size, 700u);
    // Five answers give three lines. The percentage is rounded down to tens, so 0.47 and 0.49 both
    // read 40% and the second is not reported again; 1.3 is held at 100%, and the finished item
    // reports nothing.
    EXPECT_EQ(reports->texts(), (std::vector<std::string>{"TorBox is fetching the file: queued, 0%",
                                                          "TorBox is fetching the file: downloading, 40%",
                                                          "TorBox is fetching the file: downloading, 100%"}));
    // The fraction passed along with the text is not rounded: it stays 0.47 where the line says
    // 40%.
    EXPECT_FLOAT_EQ(reports->fractions().at(1).value_or(-1), 0.47f);
    auto seen = server->requests();
    // One creation, five state requests and one link request, which puts the link request at index
    // 6.
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0].body, "link=https%3A%2F%2Frapid.example%2Ffile%2Fabc");
    EXPECT_EQ(seen[1].target, std::string(kMylist) + "?id=41&bypass_cache=true");
    // The link request names the item and the file separately: 41 is the id from the creation
    // answer and 3 the id of the file in the item.
    EXPECT_EQ(seen[6].target, std::string(kRequest) + "?token=tb-secret&web_id=41&file_id=3&redirect=false");
    EXPECT_EQ(header_of(1, "Authorization"), "Bearer tb-secret");
    EXPECT_FALSE(header_of(6, "Authorization"));
    // The same address that was sent with the key in it is turned into its form for logs, where
    // the parameter stays visible and its value becomes `***`.
    auto logged = loggable_address(*net::Url::parse(server->url(seen[6].target)));
    EXPECT_EQ(logged.find("tb-secret"), std::string::npos) << logged;
    EXPECT_NE(logged.find("token=***"), std::string::npos) << logged;
}

// The state the service did not name is the program's word: worded with the line, in the language active as
// it is written; the service's own state stays as it said it.
TEST_F(TorBoxUnlock, AStateTheServiceDoesNotNameIsWordedAsTheLineIsWritten) {
    server->route_sequence(std::string(kMylist), {reply(200, item("", 0.5)), reply(200, item("Cached", 0.7)),
                                                  reply(200, item("completed", 1, true))});
    // The active language is shared by the whole process, so it is set before the unlock starts
    // and put back once the unlock has ended.
    i18n::apply_language_choice("de");
    auto unlocking = start(kLink);
    for (std::size_t i = 1; i <= 2; ++i) wait_then_advance(kMylist, i, 5s);
    auto outcome = unlocking.get();
    // Comes before the assertion below, which would leave the test on failure and let German leak
    // into later tests.
    i18n::set_active_language(i18n::kEnglishIndex);
    ASSERT_TRUE(std::holds_alternative<engine::UnlockedLink>(outcome));
    // The empty state is translated, while "Cached" is only put in lower case and not translated.
    EXPECT_EQ(reports->texts(), (std::vector<std::string>{"TorBox holt die Datei: in der Warteschlange, 50%",
                                                          "TorBox holt die Datei: cached, 70%"}));
}

TEST_F(TorBoxUnlock, StillFetchingAfterTheHourIsServiceDown) {
    server->route(std::string(kMylist), reply(200, item("downloading", 0.1)));
    auto unlocking = start(kLink);
    // The clock jumps the whole hour in one step while the unlock waits after its first state
    // request. The item is then asked for once more, which makes two hits, and as it is still
    // unfinished the unlock gives up without asking for a link.
    wait_then_advance(kMylist, 1, 3600s);
    EXPECT_EQ(fault_of(unlocking.get()).kind, Kind::ServiceDown);
    EXPECT_EQ(server->hits(kMylist), 2u);
    EXPECT_EQ(server->hits(kRequest), 0u);
}

TEST_F(TorBoxUnlock, CancellingDuringTheWaitSendsNothingMore) {
    server->route(std::string(kMylist), reply(200, item("downloading", 0.1)));
    platform::CancelToken cancel;
    auto unlocking = start(kLink, cancel);
    // Both waits are needed: the hit shows that the state request arrived, and the waiter on the
    // clock shows that the unlock has gone on to its pause. Cancelling between the two would test
    // a cut request instead.
    ASSERT_TRUE(testing::eventually([&] { return server->hits(kMylist) == 1u; }));
    ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
    cancel.cancel();
    EXPECT_EQ(engine::fmt_service_fault(fault_of(unlocking.get())), "cancelled");
    // The count stays at one: the cancelled pause ends the unlock instead of leading to another
    // state request.
    EXPECT_EQ(server->hits(kMylist), 1u);
}

TEST_F(TorBoxUnlock, AnswersAndTheirFaults) {
    struct Case {
        std::string_view path;
        std::string body;
        // Holds a fault kind where only the kind matters, or the full fault text where the wording
        // is checked.
        std::variant<Kind, std::string> expected;
    };
    // Two files and no way to choose between them: the unlock reports that there is no file
    // instead of taking the first.
    const std::string two =
        tb(R"({"download_finished":true,"download_present":true,"files":[{"id":1},{"id":2}]})");
    // An empty list or `null` means the item is gone, while a file without an id is unreadable. A
    // creation answer needs a non-negative number as its id, so "41" in quotes and -1 both end as
    // ServiceDown.
    const std::vector<Case> cases = {
        {kMylist, tb("[]"), Kind::FileUnavailable},
        {kMylist, tb("null"), Kind::FileUnavailable},
        {kMylist, tb(R"({"files":[{"name":"no id"}]})"), std::string("an answer KZO can't read")},
        {kMylist, tb(R"({"error":"  "})"), std::string("TorBox is fetching")},
        {kMylist, tb(R"({"error":"disk full"})"), std::string("disk full")},
        {kMylist, tb(R"x({"download_state":"Failed (no seeds)"})x"), std::string("Failed (no seeds)")},
        {kMylist, two, std::string("the service gave no file for this link")},
        {kMylist, R"({"success":false,"error":"ITEM_NOT_FOUND","detail":"x"})", Kind::FileUnavailable},
        {kMylist, R"({"success":false,"detail":"words"})", std::string("words")},
        {kRequest, tb(R"("javascript:x")"), std::string("the service gave a link KZO can't read")},
        {kRequest, tb("5"), std::string("the service gave a link KZO can't read")},
        {kCreate, tb(R"({"webdownload_id":"41"})"), Kind::ServiceDown},
        {kCreate, tb(R"({"webdownload_id":-1})"), Kind::ServiceDown},
    };
    for (const Case& c : cases) {
        SetUp();  // a fresh server and client for each case
        // The order of these two routes matters: for a state case the second replaces the finished
        // item set here, while for the other paths the finished item stays and lets the unlock
        // reach the link request.
        server->route(std::string(kMylist), reply(200, item("completed", 1, true)));
        server->route(std::string(c.path), reply(200, c.body));
        auto unlocking = start(kLink);
        // "TorBox is fetching" is a marker in the table and not an expected fault text: it picks
        // the branch for an item that goes on waiting.
        if (std::holds_alternative<std::string>(c.expected) &&
            std::get<std::string>(c.expected) == "TorBox is fetching") {
            // A blank error is no error: the item waits.
            ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
            // Nothing else would end this unlock, so the clock is moved past the hour to get an
            // outcome.
            clock.advance(3600s);
            EXPECT_EQ(fault_of(unlocking.get()).kind, Kind::ServiceDown);
            continue;
        }
        const auto fault = fault_of(unlocking.get());
        if (const Kind* kind = std::get_if<Kind>(&c.expected))
            EXPECT_EQ(fault.kind, *kind) << c.body;
        else
            EXPECT_EQ(engine::fmt_service_fault(fault), std::get<std::string>(c.expected)) << c.body;
    }
}

// An unsupported site is an outcome of its own, apart from the service faults, so the caller can
// tell "not for this service" from "this service failed".
TEST_F(TorBoxUnlock, ASiteItDoesNotTakeIsNotHandled) {
    server->route(std::string(kCreate), reply(200, R"({"success":false,"error":"UNSUPPORTED_SITE"})"));
    EXPECT_TRUE(std::holds_alternative<engine::NotHandled>(start(kLink).get()));
}

TEST(TorBoxState, StateWordsProgressAndReadiness) {
    struct Case {
        std::string state;
        std::optional<std::string> error;
        double progress;
        bool finished, present;
        // A single string covers all three results, which lets the table compare fault texts, wait
        // texts and readiness in one way.
        std::string expected;  // "ready", "failed:<text>" or the wait text
    };
    // A state fails if it contains "fail" in either case or is "ERROR", but "erroneous" is an
    // ordinary wait. An error text wins even over a finished and present item, and finished
    // without present still waits. Percentages round down to tens within 0 to 100: 0.05 gives 0%,
    // 0.999 gives 90%, -2 gives 0%. Lower case reaches beyond ASCII, so "ÉCHEC" becomes "échec".
    const std::vector<Case> cases = {
        {"FAILED", std::nullopt, 0, false, false, "failed:FAILED"},
        {"stalled (fail)", std::nullopt, 0, false, false, "failed:stalled (fail)"},
        {"ERROR", std::nullopt, 0, false, false, "failed:ERROR"},
        {"erroneous", std::nullopt, 0.05, false, false, "TorBox is fetching the file: erroneous, 0%"},
        {"", std::nullopt, 0.999, false, false, "TorBox is fetching the file: queued, 90%"},
        {"Cached", std::nullopt, -2, true, false, "TorBox is fetching the file: cached, 0%"},
        {"uploading", std::nullopt, 1, true, true, "ready"},
        {"uploading", "oops", 1, true, true, "failed:oops"},
        {"ÉCHEC", std::nullopt, 0.5, false, false, "TorBox is fetching the file: échec, 50%"},
    };
    for (const Case& c : cases) {
        torbox::Item item;
        item.download_state = c.state;
        item.error = c.error;
        item.progress = c.progress;
        item.download_finished = c.finished;
        item.download_present = c.present;
        const torbox::State state = tb_transfer_state(item);
        // Stays "ready" when the state is neither failed nor waiting.
        std::string got = "ready";
        if (const auto* failed = std::get_if<torbox::Failed>(&state))
            got = "failed:" + engine::fmt_service_fault(failed->fault);
        if (const auto* waiting = std::get_if<torbox::Waiting>(&state)) got = torbox_wait_text(*waiting);
        EXPECT_EQ(got, c.expected) << c.state;
    }
}

TEST(TorBoxCodes, EachCodeItsFault) {
    const std::vector<std::pair<std::string_view, Kind>> table = {
        {"BAD_TOKEN", Kind::SignIn},
        {"PLAN_RESTRICTED_FEATURE", Kind::NotPremium},
        {"TEMPORARILY_DISABLED", Kind::HostDown},
        {"COOLDOWN_LIMIT", Kind::LimitReached},
        {"ACTIVE_LIMIT", Kind::TooManyActive},
        {"LINK_OFFLINE", Kind::FileUnavailable},
        {"BOZO_TORRENT", Kind::TorrentUnavailable},
        {"DATABASE_ERROR", Kind::ServiceDown},
    };
    for (const auto& [code, kind] : table) EXPECT_TRUE(map_torbox_code(code, "d").is(kind)) << code;
    EXPECT_TRUE(map_torbox_code("UNSUPPORTED_SITE", "").is_unsupported());
    // A code outside the table still gives a fault: its text is the service's own detail, or the
    // code itself when the detail is empty.
    EXPECT_EQ(map_torbox_code("NEW", "").fault->text, "NEW");
    EXPECT_EQ(map_torbox_code("NEW", "said").fault->text, "said");
}

// Builds a Mega-Debrid answer whose text is "t". `rest` is inserted as it is, so each caller
// begins it with a comma.
std::string md(std::string_view code, std::string_view rest = {}) {
    return R"({"response_code":")" + std::string(code) + R"(","response_text":"t")" + std::string(rest) + "}";
}

// The login holds `@`, `&` and a space, characters that would break or change a form body if they
// were sent unencoded.
class MegaDebridUnlock : public ServiceFixture {
  protected:
    void SetUp() override {
        ServiceFixture::SetUp();
        use(ServiceKind::MegaDebrid, LoginCredential{"me@example.org", "p&ss word"});
    }
};

TEST_F(MegaDebridUnlock, LogsInOnceThenReusesTheTokenAndStoresTheFacts) {
    // Login and link requests share one path, so the answers must stand in the order of the
    // requests. With three answers for two unlocks, a second login would receive the link answer
    // and fail.
    server->route_sequence(
        std::string(kMega),
        {reply(200, md("ok", R"(,"token":"md-tok","email":"me@example.org","vip_end":"1767225600")")),
         reply(200, md("ok", R"(,"debridLink":" \"https://dl.example/m.rar\" ")")),
         reply(200, md("ok", R"(,"debridLink":"https://dl.example/n.rar")"))});
    auto first = start(kLink).get();
    auto second = start(kLink).get();
    const auto* link = std::get_if<engine::UnlockedLink>(&first);
    ASSERT_TRUE(link);
    // The service's answer wraps this link in quotes and spaces; both are stripped before the
    // address is read.
    EXPECT_EQ(link->address.serialize(), "https://dl.example/m.rar");
    EXPECT_FALSE(link->name);
    EXPECT_FALSE(link->size);
    ASSERT_TRUE(std::holds_alternative<engine::UnlockedLink>(second));
    auto seen = server->requests();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].target, std::string(kMega) + "?action=connectUser");
    // Form encoding turns `@` into %40, `&` into %26 and the space into a plus sign.
    EXPECT_EQ(seen[0].body, "login=me%40example.org&password=p%26ss+word");
    EXPECT_EQ(seen[1].target, std::string(kMega) + "?action=getLink");
    EXPECT_EQ(seen[1].body, "token=md-tok&link=https%3A%2F%2Frapid.example%2Ffile%2Fabc");
    // Equal bodies show that the second unlock sent the stored token for the same link.
    EXPECT_EQ(seen[2].body, seen[1].body);
    EXPECT_FALSE(header_of(1, "Authorization"));
    // The login writes the facts under this mutex, so the test takes it for reading too. `vip_end`
    // arrived as a quoted number and is stored as an integer.
    std::lock_guard lock(account->facts_mutex);
    EXPECT_EQ(account->facts.vip_end, 1767225600);
    EXPECT_EQ(account->facts.email, "me@example.org");
}

TEST_F(MegaDebridUnlock, ARefusedLoginTokenIsRenewedOnce) {
    // Login, refused link request, new login, repeated link request: the refused "old" is handed
    // back when a token is asked for again, which forces the second login.
    server->route_sequence(std::string(kMega),
                           {reply(200, md("ok", R"(,"token":"old")")), reply(200, md("TOKEN_ERROR")),
                            reply(200, md("ok", R"(,"token":"new")")),
                            reply(200, md("ok", R"(,"debridLink":"https://dl.example/m")"))});
    EXPECT_TRUE(std::holds_alternative<engine::UnlockedLink>(start(kLink).get()));
    auto seen = server->requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].body.substr(0, 10), "token=new&");
}

// A plain token has nothing to renew it from: asking for another would give the same text, so the
// refusal is final after one request.
TEST_F(MegaDebridUnlock, APlainTokenRefusedFailsWithoutAnotherTry) {
    use(ServiceKind::MegaDebrid, TokenCredential{"plain"});
    server->route(std::string(kMega), reply(200, md("UNKNOWN_USER")));
    EXPECT_EQ(fault_of(start(kLink).get()).kind, Kind::SignIn);
    EXPECT_EQ(server->hits(kMega), 1u);
}

TEST_F(MegaDebridUnlock, AnswersAndTheirFaults) {
    // With a plain token there is no login, so each case's answer goes to the link request itself.
    use(ServiceKind::MegaDebrid, TokenCredential{"plain"});
    struct Case {
        std::uint16_t status;
        std::string body;
        std::variant<Kind, std::string> expected;
    };
    // The status is judged before the body: "<html>" with 503 is ServiceDown, but with 200 it is
    // an unreadable answer. An unknown code shows the service's text, "t" from `md`, and falls
    // back to the code when no text came. A link of two quotes is empty once stripped and counts
    // as no file, while a missing link is unreadable.
    const std::vector<Case> cases = {
        {200, md("ok", R"(,"debridLink":"\"\"")"), std::string("the service gave no file for this link")},
        {200, md("ok"), std::string("an answer KZO can't read")},
        {200, R"({"response_code":"LINK_DEAD"})", std::string("LINK_DEAD")},
        {200, md("LINK_DEAD"), std::string("t")},
        {401, "", Kind::SignIn},
        {405, "", Kind::IpRefused},
        {503, "<html>", Kind::ServiceDown},
        {200, "<html>", std::string("an answer KZO can't read")},
        {429, "", Kind::TooManyRequests},
    };
    for (const Case& c : cases) {
        server->route(std::string(kMega), reply(c.status, c.body));
        const auto fault = fault_of(start(kLink).get());
        if (const Kind* kind = std::get_if<Kind>(&c.expected))
            EXPECT_EQ(fault.kind, *kind) << c.body;
        else
            EXPECT_EQ(engine::fmt_service_fault(fault), std::get<std::string>(c.expected)) << c.body;
    }
}

TEST(MegaDebridFactsReading, LenientWholeNumbers) {
    // Whole numbers are taken bare or in quotes, with an optional sign, over the full signed
    // 64-bit range. Everything else gives 0 and no error: one above the maximum does not wrap, and
    // null, fractions, inner spaces and a lone minus are not partly read.
    const std::vector<std::pair<std::string, std::int64_t>> table = {
        {"12", 12},
        {R"("12")", 12},
        {R"("+7")", 7},
        {R"("-7")", -7},
        {"-9223372036854775808", INT64_MIN},
        {R"("-9223372036854775808")", INT64_MIN},
        {"9223372036854775808", 0},
        {"null", 0},
        {"12.5", 0},
        {R"("1 2")", 0},
        {R"("-")", 0},
        {"true", 0},
        {"[1]", 0},
        {R"("")", 0},
        {R"("99999999999999999999")", 0},
    };
    for (const auto& [text, expected] : table) {
        auto value = json::parse(text);
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(lenient_i64(*value), expected) << text;
    }
}

class HostLists : public ServiceFixture {};

TEST_F(HostLists, EachServiceItsListInOrder) {
    server->route("/alldebrid/v4/hosts/domains",
                  reply(200, R"({"status":"success","data":{"hosts":["a.example","b.example"]}})"));
    // Aliases count only for names in `directdl`, in the order of that list. "nodot" is left out
    // as it has no dot, but its alias nd.example is taken; "other" adds nothing, and the alias of
    // "unused" is ignored.
    server->route("/premiumize/api/services/list",
                  reply(200, R"({"status":"success","directdl":["rapid.example","nodot","other"],)"
                             R"("aliases":{"nodot":["nd.example"],"rapid.example":["rp.example"],)"
                             R"("unused":["u.example"]}})"));
    server->route("/torbox/v1/api/webdl/hosters",
                  reply(200, tb(R"([{"domains":["t1.example"]},{"domains":["t2.example","t3.example"]}])")));
    // A hoster with an empty domain list adds nothing and is no error.
    server->route(std::string(kMega),
                  reply(200, md("ok", R"(,"hosters":[{"domains":["m1.example"]},{"domains":[]}])")));
    const std::vector<std::pair<ServiceKind, std::vector<std::string>>> table = {
        {ServiceKind::AllDebrid, {"a.example", "b.example"}},
        {ServiceKind::Premiumize, {"rapid.example", "rp.example", "nd.example"}},
        {ServiceKind::TorBox, {"t1.example", "t2.example", "t3.example"}},
        {ServiceKind::MegaDebrid, {"m1.example"}},
    };
    for (const auto& [service, expected] : table) {
        use(service, TokenCredential{"k"});
        // A lambda can't capture a fixture member by name, so the account is copied to a local;
        // the copy also shares ownership of it.
        auto a = account;
        auto got = loop.run([a] { return fetch_service_hosts(a); });
        ASSERT_TRUE(got) << variant_name(service) << " " << debug_text(got.error());
        EXPECT_EQ(*got, expected) << variant_name(service);
    }
    // Index 1 is the second request, the Premiumize row of the table, and shows that list requests
    // carry the key as well.
    EXPECT_EQ(testing::head_header(server->request_heads().at(1), "Authorization"), "Bearer k");
}

TEST_F(HostLists, UnreadableListsFail) {
    // One wrong entry spoils the whole list: the alias is a number, and although a.example itself
    // is readable, no partial list comes back. For TorBox the data is an object where a list is
    // needed.
    server->route("/premiumize/api/services/list",
                  reply(200, R"({"status":"success","directdl":["a.example"],"aliases":{"a.example":[1]}})"));
    server->route("/torbox/v1/api/webdl/hosters", reply(200, tb(R"({"domains":["t1.example"]})")));
    for (ServiceKind service : {ServiceKind::Premiumize, ServiceKind::TorBox}) {
        use(service, TokenCredential{"k"});
        auto a = account;
        auto got = loop.run([a] { return fetch_service_hosts(a); });
        ASSERT_FALSE(got);
        EXPECT_EQ(engine::fmt_service_fault(*got.error().fault), "an answer KZO can't read");
    }
}

}  // namespace
}  // namespace kzo::debrid
