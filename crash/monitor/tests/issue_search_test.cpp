// The issue search against a loopback stand-in for the code-hosting service.
#include "crash/monitor/issue_search.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <tuple>

#include "crash/monitor/report_worker.hpp"
#include "platform/files/known_folders.hpp"
#include "testing/eventually.hpp"
#include "testing/http_test_server.hpp"
#include "testing/ports.hpp"
#include "testing/temp_dir.hpp"

using namespace kzo;
using namespace kzo::crash;

namespace {

// Builds one entry of the service's answer with every text derived from the number, so hit(7,
// "open") has the title "crash 7" and an address ending in /7. The values go in unescaped, so
// `state` must hold no quote or backslash.
std::string hit(int number, std::string_view state, bool with_url = true) {
    std::string n = std::to_string(number);
    return "{\"number\":" + n + (with_url ? ",\"html_url\":\"https://issues.example/" + n + "\"" : "") +
           ",\"title\":\"crash " + n + "\",\"state\":\"" + std::string(state) + "\",\"labels\":[]}";
}

// The leading space puts the opening brace at index 1, which the replace(1, 1, ...) case further
// down relies on. An empty list still gives a well-formed answer with an empty items array.
std::string answer(const std::vector<std::string>& hits) {
    std::string items;
    for (const std::string& h : hits) items += (items.empty() ? "" : ",") + h;
    return " {\"total_count\":" + std::to_string(hits.size()) + ",\"items\":[" + items + "]}\n";
}

TEST(IssueSearch, FormValuesAndTheAddress) {
    // Letters, digits and * - . _ stay, a space becomes +, and other bytes become % and two
    // upper-case hex digits. The é is two bytes in UTF-8, hence %C3%A9.
    EXPECT_EQ(form_value("aZ09*-._ ~\"\\:/é"), "aZ09*-._+%7E%22%5C%3A%2F%C3%A9");
    ProjectPlace place{"https://api.example", "https://example", "kzo/kivo"};
    // Only the API address and the project name enter the result; the web address in the middle
    // does not. The signature stands between %22 quotes, so it is searched as one phrase.
    EXPECT_EQ(issue_search_address(place, "panic in src\\main:12"),
              "https://api.example/search/issues?q=repo%3Akzo%2Fkivo+is%3Aissue+in%3Abody+"
              "%22panic+in+src%5Cmain%3A12%22&sort=updated&per_page=5");
}

TEST(IssueSearch, TheFirstOpenHitElseTheFirstHit) {
    struct Case {
        std::string body;
        std::optional<std::uint64_t> number;
    };
    // The state must be exactly "open" to win: closed 1, open 2, open 3 gives 2, while closed 1
    // and "Open" 2 falls back to the first hit, 1. An empty list, missing items or a body that is
    // no JSON gives nothing.
    const Case cases[] = {
        {answer({hit(1, "closed"), hit(2, "open"), hit(3, "open")}), 2},
        {answer({hit(1, "closed"), hit(2, "closed"), hit(3, "closed")}), 1},
        {answer({hit(1, "closed"), hit(2, "Open")}), 1},
        {answer({}), std::nullopt},
        // One incomplete hit spoils the whole answer.
        {answer({hit(1, "open"), hit(2, "open", false)}), std::nullopt},
        {answer({hit(1, "open")}).replace(1, 1, "{\"items\":[],"), std::nullopt},  // items twice
        {"{\"total_count\":0}", std::nullopt},
        {"<html>rate limited</html>", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        std::optional<Found> f = pick_issue(c.body);
        EXPECT_EQ(f ? std::optional(f->number) : std::nullopt, c.number) << c.body;
    }
    // The table compares numbers only; this one checks that all four fields are carried over from
    // the JSON.
    std::optional<Found> f = pick_issue(answer({hit(7, "open")}));
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, (Found{7, "https://issues.example/7", "crash 7", "open"}));
}

TEST(IssueSearch, AskesTheServiceAndGivesNoneForAnyFailure) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    ProjectPlace place{(*server)->url(""), "", "kzo/kivo"};
    struct Case {
        kzo::testing::TestReply reply;
        std::optional<std::uint64_t> number;
    };
    // The content type is JSON for every reply, even for "not json", so only status, body and cut
    // differ between the cases.
    auto reply = [](std::uint16_t status, std::string body, std::optional<std::size_t> cut = std::nullopt) {
        kzo::testing::TestReply r;
        r.status = status;
        r.headers = {{"Content-Type", "application/json"}};
        r.body = std::move(body);
        r.drop_after = cut;
        return r;
    };
    // The 404 and 403 replies carry a body that would yield issue 4 under status 200, so getting
    // nothing shows that the status counts too. The cut reply is the same good answer, broken off.
    const Case cases[] = {
        {reply(200, answer({hit(4, "closed"), hit(5, "open")})), 5},
        {reply(404, answer({hit(4, "open")})), std::nullopt},
        {reply(403, answer({hit(4, "open")})), std::nullopt},
        {reply(422, "{}"), std::nullopt},
        {reply(200, "not json"), std::nullopt},
        {reply(200, answer({hit(4, "open")}), 10), std::nullopt},  // cut off
    };
    // The route is set before the search, and each round replaces the reply of the round before.
    for (const Case& c : cases) {
        (*server)->route("/search/issues", c.reply);
        std::optional<Found> f = search_issues_now(place, "crash in kzo::engine::Task::run");
        EXPECT_EQ(f ? std::optional(f->number) : std::nullopt, c.number) << c.reply.status;
    }
    // The server has recorded the requests of all rounds, so front() is the one from the first
    // case. The check for empty comes first because front() on an empty vector is undefined.
    std::vector<kzo::testing::SeenRequest> seen = (*server)->requests();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front().method, "GET");
    EXPECT_EQ(
        seen.front().target,
        "/search/"
        "issues?q=repo%3Akzo%2Fkivo+is%3Aissue+in%3Abody+%22crash+in+kzo%3A%3Aengine%3A%3ATask%3A%3Arun%22"
        "&sort=updated&per_page=5");
    std::string head = (*server)->request_heads().front();
    EXPECT_EQ(kzo::testing::head_header(head, "User-Agent"), "KivoDownloadManager crash reporter");
    EXPECT_EQ(kzo::testing::head_header(head, "Accept"), "application/vnd.github+json");

    // The found issue's address is given as the service wrote it, but only an https one.
    for (const auto& [page, given] : std::vector<std::pair<std::string, bool>>{
             {"https://issues.example/5", true},
             {"https://elsewhere.example/kzo/kivo/issues/5?x=%22", true},
             {"http://issues.example/5", false},
             {"javascript:alert(5)", false},
             {"issues/5", false},
         }) {
        // This body has neither total_count nor labels, yet the https rows expect an issue, so the
        // search must do without both. The %22 in the second page is plain text to JSON and needs
        // no escaping.
        const std::string body =
            "{\"items\":[{\"number\":5,\"html_url\":\"" + page + "\",\"title\":\"t\",\"state\":\"open\"}]}";
        (*server)->route("/search/issues", reply(200, body));
        // The web address of the place names a different host from the accepted pages, so a page's
        // host is not held against it. A refused address drops the whole issue, not just its
        // html_url.
        const std::optional<Found> f =
            search_issues_now(ProjectPlace{(*server)->url(""), "https://github.com", "kzo/kivo"}, "x");
        EXPECT_EQ(f ? std::optional(f->html_url) : std::nullopt, given ? std::optional(page) : std::nullopt)
            << page;
    }

    // The whole answer is read however long, up to a bound no answer of the service comes near.
    const std::string title(5 << 20, 't');
    (*server)->route("/search/issues",
                     reply(200,
                           "{\"items\":[{\"number\":6,\"html_url\":\"https://issues.example/6\","
                           "\"title\":\"" +
                               title + "\",\"state\":\"open\"}]}"));
    // The title alone is 5 << 20 = 5,242,880 bytes and must arrive uncut.
    const std::optional<Found> long_one = search_issues_now(place, "x");
    ASSERT_TRUE(long_one);
    EXPECT_EQ(long_one->title.size(), title.size());
    (*server)->route("/search/issues", reply(200, answer({hit(7, "open")}) + std::string(65 << 20, ' ')));
    // Spaces after a JSON value are legal, so the 65 MiB of them leave the answer valid and only
    // its length can be the reason for refusal. The bound therefore lies above the 5 MiB answer
    // and below this one.
    EXPECT_FALSE(search_issues_now(place, "x"));

    // Nobody listening, and an address that does not parse.
    ProjectPlace gone{"http://127.0.0.1:" + std::to_string(kzo::testing::free_loopback_port()), "",
                      "kzo/kivo"};
    // Both failures must come back as an empty result; an exception would fail the test.
    EXPECT_FALSE(search_issues_now(gone, "crash in x"));
    EXPECT_FALSE(search_issues_now(ProjectPlace{"not an address", "", "kzo/kivo"}, "crash in x"));
}

// Nobody clicks: once the report is there the worker looks for the known issue by itself, and the window
// gets what it found.
TEST(IssueSearch, TheReportWorkerLooksByItselfOnceTheReportIsThere) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    // The route has to be in place before the worker starts, since it may search at once and the
    // test allows a single request.
    kzo::testing::TestReply found;
    found.body = answer({hit(8, "closed"), hit(9, "open")});
    (*server)->route("/search/issues", found);
    kzo::testing::TempDir data("issue-worker");
    CrashReport report;
    report.kind = ReportKind::Crash;
    report.signature = "crash in kzo::engine::Task::run";
    // The worker thread gets its own copy of this pointer, and the test keeps one to read the
    // progress after the thread has ended.
    auto work = std::make_shared<ReportWork>();
    ReportWorkerInput in{report, data.path(), ProjectPlace{(*server)->url(""), "", "kzo/kivo"}, {}};
    std::thread worker(crash_report_worker, in, work, [] {});
    // Copies the whole progress under the lock, so the fields of one copy belong together and the
    // lock is not held while they are checked.
    auto progress = [&] {
        std::lock_guard lock(work->progress.lock);
        return work->progress.value;
    };
    // The outcome is kept and asserted only after the join. Leaving the test here with the thread
    // still joinable would end the whole program through std::terminate.
    const bool searched =
        kzo::testing::eventually([&] { return progress().searched; }, std::chrono::seconds(30));
    // Stop comes before join, because join waits until the worker function returns.
    stop_report_work(*work);
    worker.join();
    ASSERT_TRUE(searched);
    const ReportProgress seen = progress();
    EXPECT_FALSE(seen.searching);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(*seen.found, (Found{9, "https://issues.example/9", "crash 9", "open"}));
    const std::vector<kzo::testing::SeenRequest> asked = (*server)->requests();
    // Exactly one request: the worker neither repeats the search nor asks again after finding an
    // issue.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked.front().target.find("%22crash+in+kzo%3A%3Aengine%3A%3ATask%3A%3Arun%22"),
              std::string::npos);
}

// In the offscreen test mode the search goes nowhere but to this computer.
TEST(IssueSearch, TheTestModeAsksOnlyThisComputer) {
    // The environment belongs to the whole process, so the old value is kept for the end. An empty
    // optional means the variable was not set.
    const std::optional<std::string> before = platform::env_var("KZO_OFFSCREEN");
    // Each row holds the test mode, the API address and whether it may be reached.
    // 127.0.0.1.example.org only begins like a loopback address, so the whole host must be
    // compared, not a prefix. An address that does not parse is refused.
    const std::vector<std::tuple<bool, std::string, bool>> cases = {
        {false, "https://api.github.com", true}, {true, "https://api.github.com", false},
        {true, "http://127.0.0.1:28181", true},  {true, "http://localhost:28181", true},
        {true, "https://[::1]:28181", true},     {true, "https://127.0.0.1.example.org", false},
        {true, "not an address", false},
    };
    for (const auto& [test_mode, api, reaches] : cases) {
        if (test_mode)
            ::setenv("KZO_OFFSCREEN", "1", 1);
        else
            ::unsetenv("KZO_OFFSCREEN");
        EXPECT_EQ(issue_search_may_reach({api, "", "kzo/kivo"}), reaches) << api << " " << test_mode;
    }
    // The checks in the loop are EXPECT, not ASSERT, so a failed row does not skip this restoring
    // step.
    if (before)
        ::setenv("KZO_OFFSCREEN", before->c_str(), 1);
    else
        ::unsetenv("KZO_OFFSCREEN");
}

}  // namespace
