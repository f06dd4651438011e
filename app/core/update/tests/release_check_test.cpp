/*
 * Tests the program's update check, from its text parsers up to whole runs. The plain tests hand
 * tags, version pairs, a changelog, feed JSON and environment values straight to the functions
 * that read them. The fixture tests route answers on a loopback server, run the check to its end
 * through run_to_end and look at which outcome comes back: up to date, a release or a failure.
 * Several expectations take 1.0.1 as the running version, which the fixture does not set itself.
 * The last tests compare the shown and logged wording of failures.
 */
#include <gtest/gtest.h>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "app/core/update/release_check.hpp"
#include "app/core/update/tests/update_test_support.hpp"
#include "app/core/view/jobs/error_texts.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "json/reader.hpp"
#include "testing/http_test_server.hpp"
#include "testing/release_world.hpp"
#include "tools/helpers/helper_fetch.hpp"

namespace kzo::app {
namespace {

using kzo::testing::reply_with;

// Surrounding blanks and leading v's of either case are dropped, so " V1.0.2 " gives 1.0.2. What
// remains must begin with dotted numbers: an empty part, a letter in a part or a number too large
// refuses the tag. A suffix after a hyphen is kept, and so is a plus sign before a number.
TEST(ReleaseVersion, ReadsTagsAndRefusesOthers) {
    struct Case {
        std::string tag;
        std::optional<std::string> version;
    };
    const Case cases[] = {
        {" V1.0.2 ", "1.0.2"},
        {"vv1.2", "1.2"},
        {"1.0.2-beta.1", "1.0.2-beta.1"},
        {"+1.+2", "+1.+2"},
        {"word-1.0", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.", std::nullopt},
        {"", std::nullopt},
        {"v", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"1.x", std::nullopt},
    };
    for (const Case& c : cases) {
        auto got = release_version(c.tag);
        if (c.version) {
            // An ASSERT, because the next check dereferences the result and must not run when
            // there is none.
            ASSERT_TRUE(got) << c.tag;
            EXPECT_EQ(*got, *c.version) << c.tag;
        } else {
            ASSERT_FALSE(got) << c.tag;
            EXPECT_EQ(job_failure_text(got.error()), "the release has no version");
        }
    }
}

TEST(ReleaseVersion, ComparesAsReleasesDo) {
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    };
    const Case cases[] = {
        {"1.0.1", "1.0.1", false},     {"1.0.1.0", "1.0.1", false},  {"1.0.2-beta", "1.0.1", true},
        {"1.0.1-rc1", "1.0.1", false}, {"1.0.1", "1.0.1-rc1", true}, {"1.0.1-rc2", "1.0.1-rc1", false},
        {"1.10", "1.9", true},         {"2", "1.99.99", true},       {"1.0.0", "1.0.1", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_newer_version(c.candidate, c.current), c.newer) << c.candidate << " vs " << c.current;
}

TEST(ChangelogNotes, TakesTheVersionsSection) {
    // The log mixes CRLF with LF and sets off one date with a hyphen, the other with an en dash;
    // neither may keep a section from being found.
    const std::string log =
        "# Changes\r\n\r\n## [1.0.2] - 2027-01-05\r\n- faster\n- fixed\n\n## [1.0.1] \u2013 "
        "2026-12-01\nold\n";
    auto notes = changelog_notes(log, "1.0.2");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->first, "2027-01-05");
    // The section ends at the next version heading, and the blank line before that heading is
    // trimmed away.
    EXPECT_EQ(notes->second, "- faster\n- fixed");
    auto older = changelog_notes(log, "1.0.1");
    ASSERT_TRUE(older);
    EXPECT_EQ(older->first, "2026-12-01");
    EXPECT_EQ(older->second, "old");
    auto bare = changelog_notes("## [3.0]\nx", "3.0");
    ASSERT_TRUE(bare);
    // A heading without a date is still a match and gives an empty date, unlike an unknown
    // version, which gives no value at all.
    EXPECT_EQ(bare->first, "");
    EXPECT_FALSE(changelog_notes(log, "9.9"));
}

TEST(ReadFeed, TakesWhatItKnowsAndSkipsTheRest) {
    // Of the five entries in assets only a and c have both a name and an address as strings. The
    // entry b lacks its address, another has the number 5 as its name and one is a bare 7; these
    // are passed over without failing the feed.
    const std::string feed = R"({"tag_name":"v1.0.2","published_at":"2027-01-05T10:00:00Z","body":"notes",
        "html_url":"https://x/r","assets":[{"name":"a","browser_download_url":"https://x/a"},
        {"name":"b"},{"name":5,"browser_download_url":"u"},7,{"name":"c","browser_download_url":"https://x/c"}]})";
    auto result = read_feed(feed, "1.0.1");
    auto* release = std::get_if<ProgramRelease>(&result);
    ASSERT_TRUE(release);
    EXPECT_EQ(release->version, "1.0.2");
    EXPECT_EQ(release->date, "2027-01-05");
    EXPECT_EQ(release->notes, "notes");
    EXPECT_EQ(release->page, "https://x/r");
    EXPECT_EQ(release->assets, (std::vector<ReleaseAsset>{{"a", "https://x/a"}, {"c", "https://x/c"}}));

    // The date is at most the first ten characters of published_at: the full stamp above is cut to
    // 2027-01-05, while the shorter 2027- comes through whole and is not checked for being a date.
    // A number there gives an empty date, not a failure.
    auto short_date = read_feed(R"({"tag_name":"2.0","published_at":"2027-"})", "1.0.1");
    EXPECT_EQ(std::get<ProgramRelease>(short_date).date, "2027-");
    auto numeric_date = read_feed(R"({"tag_name":"2.0","published_at":20270105})", "1.0.1");
    EXPECT_EQ(std::get<ProgramRelease>(numeric_date).date, "");
    EXPECT_EQ(read_feed(R"({"tag_name":"v1.0.1"})", "1.0.1"), UpdateCheckResult(UpToDate{}));
    // Valid JSON of the wrong shape, here an array and then a tag that is a number, ends in the
    // same failure as a tag without a version.
    EXPECT_EQ(read_feed(R"([1,2])", "1.0.1"),
              UpdateCheckResult(CheckFailed{CatalogueText{"the release has no version"}}));
    EXPECT_EQ(read_feed(R"({"tag_name":3})", "1.0.1"),
              UpdateCheckResult(CheckFailed{CatalogueText{"the release has no version"}}));
    // The JSON reader's refusal is kept as it came: the log has its English text.
    const UpdateCheckResult broken = read_feed("{not json", "1.0.1");
    ASSERT_TRUE(std::holds_alternative<CheckFailed>(broken));
    EXPECT_EQ(update_failure_log_text(std::get<CheckFailed>(broken).failure),
              json::parse("{not json").error().text());
}

// The three addresses and their overrides: a set value replaces the default unchanged (an empty one too),
// one that is not UTF-8 leaves it.
TEST(UpdateAddresses, EnvironmentReplacesTheProjectsOwn) {
    const char* names[] = {"KZO_UPDATE_FEED", "KZO_UPDATE_WEB", "KZO_UPDATE_RAW"};
    // Cleared first, so that values from the shell running the tests cannot be taken for the
    // defaults.
    for (const char* name : names) ::unsetenv(name);
    const UpdateAddresses own = update_addresses_from_process();
    EXPECT_EQ(own.feed, "https://updates.kivodownloadmanager.org/kzo/latest.json");
    EXPECT_EQ(own.web, "https://github.com");
    EXPECT_EQ(own.raw, "https://raw.githubusercontent.com");
    EXPECT_TRUE(own.repository.ends_with("/kivodownloadmanager")) << own.repository;
    // A single slash shows that the repository is an owner/name pair, not a whole address.
    EXPECT_EQ(std::count(own.repository.begin(), own.repository.end(), '/'), 1) << own.repository;

    ::setenv("KZO_UPDATE_FEED", " http://127.0.0.1:9/feed.json", 1);
    ::setenv("KZO_UPDATE_WEB", "", 1);
    ::setenv("KZO_UPDATE_RAW", "http://raw.test/\xff", 1);
    const UpdateAddresses set = update_addresses_from_process();
    // Cleared before the checks, since the variables belong to the whole process and later tests
    // would see them.
    for (const char* name : names) ::unsetenv(name);
    EXPECT_EQ(set.feed, " http://127.0.0.1:9/feed.json");
    EXPECT_EQ(set.web, "");
    EXPECT_EQ(set.raw, "https://raw.githubusercontent.com");
    EXPECT_EQ(set.repository, own.repository);
}

// Encoding goes byte by byte, so the two UTF-8 bytes of one accented letter become %C3%A9. The
// slash is encoded as well, which keeps a tag within one path segment, and a space becomes %20
// rather than the plus sign that form encoding uses.
TEST(AddressEncode, KeepsOnlyUnreservedBytes) {
    EXPECT_EQ(address_encode("v1.0 2/x~_-"), "v1.0%202%2Fx~_-");
    EXPECT_EQ(address_encode("\xc3\xa9+"), "%C3%A9%2B");
}

// The check against a loopback server standing in for the feed, the release pages and the raw files.
class ProgramCheckTest : public ::testing::Test {
  protected:
    // The inputs can be filled only once the server runs, as its url gives the addresses. The web
    // address ends in a slash and the raw one does not, so paths are built from both forms.
    void SetUp() override {
        auto started = kzo::testing::HttpTestServer::start();
        ASSERT_TRUE(started) << started.error();
        server = std::move(*started);
        in.addresses = {server->url("/kzo/latest.json"), server->url("/web/"), server->url("/raw"),
                        "kivo/kdm"};
        in.options = tools::tools_download_options();
        // The kind of copy decides which update file is looked for on the release pages.
        in.kind = InstallKind::TarGz;
    }
    // Blocks the test's thread until the check has finished on the fixture's runtime.
    UpdateCheckResult check() { return testing::run_to_end(runtime, program_update_check(in)); }
    // The header matters as much as the status: a 429 without it is reported as a plain failure in
    // FeedAnswersByItsTag, while with it the check goes on to the release pages.
    void rate_limit_feed(std::uint16_t status = 403) {
        server->route("/kzo/latest.json", reply_with(status, {{"x-ratelimit-remaining", " 0 "}}, "{}"));
    }
    // The tag is told by the redirect's target, so tag_path has to be passed percent-encoded, as
    // it would stand in an address.
    void release_pages(const std::string& tag_path) {
        server->route("/web/kivo/kdm/releases/latest",
                      reply_with(302, {{"Location", "/web/kivo/kdm/releases/tag/" + tag_path}}, ""));
    }

    platform::Runtime runtime{"check-test", 2};
    std::unique_ptr<kzo::testing::HttpTestServer> server;
    CheckInputs in;
};

TEST_F(ProgramCheckTest, FeedAnswersByItsTag) {
    struct Case {
        std::uint16_t status;
        std::string body;
        std::string expect;  // "up", "fail: <text>" or the version
    };
    // A feed answering 404 counts as up to date, whereas 429 and 500 are failures that name the
    // address asked. A suffixed version is offered when its numbers are higher, so 1.0.2-beta is a
    // release here and 1.0.1-rc1 is not.
    const Case cases[] = {
        {200, R"({"tag_name":"v1.0.2","assets":[]})", "1.0.2"},
        {200, R"({"tag_name":"v1.0.1"})", "up"},
        {200, R"({"tag_name":"1.0.2-beta"})", "1.0.2-beta"},
        {200, R"({"tag_name":"1.0.1-rc1"})", "up"},
        {404, "", "up"},
        {429, "slow down", "fail: " + server->url("/kzo/latest.json") + ": the server answered 429"},
        {500, "", "fail: " + server->url("/kzo/latest.json") + ": the server answered 500"},
    };
    for (const Case& c : cases) {
        server->route("/kzo/latest.json", reply_with(c.status, {}, c.body));
        UpdateCheckResult result = check();
        if (c.expect == "up") {
            EXPECT_TRUE(std::holds_alternative<UpToDate>(result)) << c.body;
        } else if (c.expect.starts_with("fail: ")) {
            ASSERT_TRUE(std::holds_alternative<CheckFailed>(result)) << c.status;
            // Drops the six characters of "fail: ", leaving the text expected in the window.
            EXPECT_EQ(update_failure_text(std::get<CheckFailed>(result).failure), c.expect.substr(6));
        } else {
            ASSERT_TRUE(std::holds_alternative<ProgramRelease>(result)) << c.body;
            EXPECT_EQ(std::get<ProgramRelease>(result).version, c.expect);
        }
    }
    // The heads of all the cases' requests are searched together, and one with this media type is
    // enough.
    bool accept_sent = false;
    for (const std::string& head : server->request_heads())
        accept_sent =
            accept_sent || kzo::testing::head_header(head, "Accept") == "application/vnd.github+json";
    EXPECT_TRUE(accept_sent);
}

// The feed's page address comes over the network: one that is not https on the configured host gives way to
// the repository's releases there.
TEST_F(ProgramCheckTest, AReleasePageElsewhereGivesWayToTheRepositorysReleases) {
    // Each page is spliced into the JSON as it stands, so a value with a quote or a backslash
    // would have to be escaped here first.
    for (const std::string page : {"https://example.net/r", "javascript:alert(1)", ""}) {
        server->route(
            "/kzo/latest.json",
            reply_with(200, {}, R"({"tag_name":"v1.0.2","html_url":")" + page + R"(","assets":[]})"));
        UpdateCheckResult result = check();
        ASSERT_TRUE(std::holds_alternative<ProgramRelease>(result)) << page;
        // The web address was given with a closing slash, yet the expected page has no doubled
        // one: joining has to take care of it.
        EXPECT_EQ(std::get<ProgramRelease>(result).page, server->url("/web/kivo/kdm/releases")) << page;
    }
}

// Without the feed, the release is put together from several places: the version from the
// redirect, the date and notes from the changelog at that tag, and the assets from requests for
// file names known beforehand.
TEST_F(ProgramCheckTest, RateLimitedFeedFallsBackToTheReleasePages) {
    rate_limit_feed();
    release_pages("v1.0.2-rc%201");  // a space in the tag, encoded everywhere it is used
    server->route("/raw/kivo/kdm/v1.0.2-rc%201/CHANGELOG.md",
                  reply_with(200, {}, "## [1.0.2-rc 1] - 2027-02-01\nbetter\n## [1.0.1]\n"));
    // The tag is decoded to get the version, 1.0.2-rc 1, which the changelog heading must match,
    // and encoded again in each path. A path with a bare space would miss these routes.
    const std::string files = "/web/kivo/kdm/releases/download/v1.0.2-rc%201/";
    server->route(files + "SHA256SUMS.txt", reply_with(200, {}, "x"));
    server->route(files + "SHA256SUMS.txt.sig", reply_with(200, {}, "x"));
    // The .tar.gz file is missing on the pages: it is left out.
    UpdateCheckResult result = check();
    ASSERT_TRUE(std::holds_alternative<ProgramRelease>(result));
    const ProgramRelease& r = std::get<ProgramRelease>(result);
    EXPECT_EQ(r.version, "1.0.2-rc 1");
    EXPECT_EQ(r.date, "2027-02-01");
    EXPECT_EQ(r.notes, "better");
    EXPECT_EQ(r.page, server->url("/web") + "/kivo/kdm/releases/tag/v1.0.2-rc%201");
    ASSERT_EQ(r.assets.size(), 2u);
    // The substr(4) removes "/web" from the path, because url("/web") already ends with it.
    EXPECT_EQ(r.assets[0],
              (ReleaseAsset{"SHA256SUMS.txt", server->url("/web") + files.substr(4) + "SHA256SUMS.txt"}));
    EXPECT_EQ(r.assets[1].name, "SHA256SUMS.txt.sig");
    std::size_t heads = 0;
    // HEAD asks for a file without its body. The missing archive is asked for too, so three
    // requests lead to two assets.
    for (const auto& seen : server->requests()) heads += seen.method == "HEAD";
    EXPECT_EQ(heads, 3u);  // both lists and the one update file of a .tar.gz copy
}

// Neither the changelog nor a download has a route here. Both are optional: 1.0.3 is still
// offered, with an empty date and no assets.
TEST_F(ProgramCheckTest, ReleasePagesWithoutChangelogOrNewerTag) {
    rate_limit_feed(429);
    release_pages("v1.0.3");
    UpdateCheckResult result = check();
    ASSERT_TRUE(std::holds_alternative<ProgramRelease>(result));
    EXPECT_EQ(std::get<ProgramRelease>(result).date, "");
    EXPECT_TRUE(std::get<ProgramRelease>(result).assets.empty());

    // The feed is still rate limited, so this second check also takes its tag from the pages and
    // finds the running version there.
    release_pages("1.0.1");
    EXPECT_TRUE(std::holds_alternative<UpToDate>(check()));
}

// The pages must redirect to give a tag, so a 200 makes the fallback fail. What is reported then
// is the feed's 429, the first cause, and not the answer of the pages.
TEST_F(ProgramCheckTest, FailingReleasePagesReportTheFeedsRefusal) {
    rate_limit_feed(429);
    server->route("/web/kivo/kdm/releases/latest", reply_with(200, {}, "no redirect"));
    UpdateCheckResult result = check();
    ASSERT_TRUE(std::holds_alternative<CheckFailed>(result));
    EXPECT_EQ(update_failure_text(std::get<CheckFailed>(result).failure),
              "\u2066127.0.0.1\u2069 refused the request (\u2066429\u2069): too many requests from your "
              "network for now");
}

// A helper's small fetch, on a client of the task's own executor.
asio::awaitable<std::expected<std::string, tools::InstallError>> helper_fetch(engine::DownloadOptions options,
                                                                              std::string address) {
    // The parameters are taken by value and the client is a local, so all of them live in the
    // coroutine's frame until the awaited fetch has ended.
    auto client = tools::helper_client(co_await asio::this_coro::executor, options, address);
    if (!client) co_return std::unexpected(std::move(client.error()));
    auto fetching = tools::fetch_bytes(**client, address);
    co_return co_await std::move(fetching);
}

// A failure on the network, met while the interface was English, is worded in the language of the moment it
// is shown: the update window's check in the client's words, a helper's fetch (as the helpers window words
// it) by its host with the advice. The log keeps the client's English after "network: ".
TEST_F(ProgramCheckTest, ANetworkFailureFollowsTheLanguage) {
    // A failing ASSERT leaves the test at once, so a destructor puts English back; otherwise later
    // tests in the process would compare German texts.
    struct Restore {
        ~Restore() { i18n::set_active_language(i18n::kEnglishIndex); }
    } restore;
    struct Case {
        const char* name;
        std::uint16_t status;  // 0: the server is down
        bool check;            // the update check, else a helper's fetch
        std::string english;   // "" for the transport's own words
        std::string german;    // a part of the German text
        std::string logged;    // after "network: "; "" for the English shown
    };
    const std::string feed = server->url("/kzo/latest.json");
    const std::string host = "\u2066127.0.0.1\u2069";
    const std::string tail = "download yt-dlp yourself and choose it in Helpers \u2192 Use another program.";
    // The cases with the server down stand last, because the loop never starts it again. A "-" in
    // logged means that only the "network: " prefix is checked, as the words after it are the
    // transport's.
    const Case cases[] = {
        {"check answered 500", 500, true, feed + ": the server answered 500",
         feed + ": der Server hat mit 500 geantwortet", ""},
        {"fetch answered 404", 404, false,
         "\u2068" + host + " answered \u2066404\u2069\u2069. \u2068Try again later, or " + tail + "\u2069",
         host + " antwortete mit \u2066404\u2069", feed + ": the server answered 404"},
        {"fetch down", 0, false, "", "hat die Verbindung abgelehnt", "-"},
        {"check down", 0, true, "", "keine Verbindung zum Server m\u00f6glich", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.status) server->route("/kzo/latest.json", reply_with(c.status, {}, ""));
        if (!c.status) server->stop();
        // Held as a function rather than a text, so that one stored failure can be worded anew
        // after each change of language.
        std::function<std::string()> shown;
        std::string logged;
        if (c.check) {
            UpdateCheckResult result = check();
            ASSERT_TRUE(std::holds_alternative<CheckFailed>(result));
            // The closure below needs a copy of its own, since result ends with this block while
            // shown is called after it.
            const UpdateFailure failure = std::get<CheckFailed>(result).failure;
            shown = [failure] { return update_failure_text(failure); };
            logged = update_failure_log_text(failure);
        } else {
            auto got = testing::run_to_end(runtime, helper_fetch(in.options, feed));
            ASSERT_FALSE(got);
            const tools::InstallError error = got.error();
            shown = [error] { return install_error_message(error, "yt-dlp", std::nullopt); };
            logged = tools::fmt_install_error(error);
        }
        const std::string english = shown();
        if (!c.english.empty()) {
            EXPECT_EQ(english, c.english);
        }
        EXPECT_TRUE(logged.starts_with("network: ")) << logged;
        if (c.logged.empty()) {
            // For the update check the log repeats the window's English. A fetch differs: its
            // shown text names the host and gives advice, while the log has the full address and
            // the status.
            EXPECT_EQ(logged, "network: " + english);
        } else if (c.logged != "-") {
            EXPECT_EQ(logged, "network: " + c.logged);
        }
        i18n::apply_language_choice("de");
        const std::string german = shown();
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_NE(german.find(c.german), std::string::npos) << german;
        EXPECT_NE(german, english);
        // Back in English the same value gives the same text as at first, so wording it in German
        // has left nothing behind in it.
        EXPECT_EQ(shown(), english);
    }
}

// A helper's release look-up that got no answer, or an answer of 400 or more, names the host it asked and
// says what to do, as a failed download does.
TEST_F(ProgramCheckTest, AHelpersFailedFetchNamesItsHostAndTheRemedy) {
    const std::string feed = server->url("/kzo/latest.json");
    const std::string host = "\u2066127.0.0.1\u2069";
    const std::string tail = "download yt-dlp yourself and choose it in Helpers \u2192 Use another program.";
    // Problem and advice are each wrapped in U+2068 and U+2069, Unicode isolates that keep the
    // direction of one part from affecting the other. The expected text has to contain them.
    auto joined = [](const std::string& problem, const std::string& advice) {
        return "\u2068" + problem + "\u2069. \u2068" + advice + "\u2069";
    };
    struct Case {
        const char* name;
        std::uint16_t status;  // 0: the server is down
        std::optional<std::string> proxy;
        std::string message;
    };
    // The advice follows the cause: wait an hour after a 403, try later after a 404, look at the
    // proxy when no connection was made. The last two cases meet the same stopped server, but with
    // a proxy given the message names the proxy instead of the host.
    const Case cases[] = {
        {"rate limited", 403, std::nullopt,
         joined(host + " refused the request (\u2066403\u2069): too many requests from your network for now",
                "Try again in an hour, or " + tail)},
        {"not there", 404, std::nullopt,
         joined(host + " answered \u2066404\u2069", "Try again later, or " + tail)},
        {"server down", 0, std::nullopt,
         joined(host + " refused the connection: a firewall, or a network that blocks it",
                "If you use a proxy, set it in Options \u2192 Proxy / Socks. Or " + tail)},
        {"server down, a proxy set", 0, "proxy.lan:80",
         joined("could not connect through the proxy \u2066proxy.lan:80\u2069",
                "Check the proxy in Options \u2192 Proxy / Socks, or " + tail)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.status) server->route("/kzo/latest.json", reply_with(c.status, {}, ""));
        // Reached by two cases in a row, so stop is also called on a server that has already
        // stopped.
        if (!c.status) server->stop();
        auto got = testing::run_to_end(runtime, helper_fetch(in.options, feed));
        ASSERT_FALSE(got);
        // The proxy goes only into the wording; the fetch above is made with the same options in
        // each case.
        EXPECT_EQ(install_error_message(got.error(), "yt-dlp", c.proxy), c.message);
    }
}

}  // namespace
}  // namespace kzo::app
