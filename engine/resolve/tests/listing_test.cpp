// Repository and drive listings against fake APIs: GitHub releases over two asset pages (on a real
// loopback server, so the headers on the wire are checked), Hugging Face facts and trees, Google Drive
// folder pages, and every failure the sites answer with.

#include "engine/resolve/listing.hpp"

#include <gtest/gtest.h>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/request/tests/fake_site.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::engine {
namespace {

using namespace test;
using testing::head_header;

// The fetch is bound to the given FakeSite, so the addresses registered there with on() decide
// what a listing gets to read.
ListingRequest fake_request(const std::shared_ptr<FakeSite>& site, net::HeaderPairs headers = {}) {
    ListingRequest request;
    request.headers = std::move(headers);
    request.fetch = fetch_from(site);
    return request;
}

ListingBases fake_bases() {
    ListingBases bases;
    bases.hugging_face = "http://hf.test/";
    bases.github_api = "http://api.github.test/";
    bases.github = "http://github.test/";
    bases.drive = "http://drive.test/";
    bases.google_accounts = "http://accounts.test/";
    return bases;
}

// Runs a whole listing and hands back its value or its HubError, so the tests can compare either
// one directly.
std::expected<HubListing, HubError> list(ListingSource source, const std::shared_ptr<FakeSite>& site) {
    return run(list_repository_files(std::move(source), fake_bases(), fake_request(site)));
}

// Meant to be streamed after an ASSERT_TRUE. It tests the value first because error() may only be
// called on an expected that holds an error; a successful listing gives an empty text.
std::string failure(const std::expected<HubListing, HubError>& got) {
    return got ? std::string() : fmt_hub_error(got.error());
}

TEST(ListingSourceOf, RecognisesRepositoriesReleasesAndFolders) {
    struct Case {
        const char* address;
        std::optional<ListingSource> want;
    };
    // In a Hugging Face tree address the first segment after "tree" is the revision and the rest
    // is the sub path, so "tree/v2/sub/dir" gives "v2" and "sub/dir". A revision with slashes must
    // therefore arrive as one encoded segment: "refs%2Fpr%2F3" becomes "refs/pr/3". A GitHub tag
    // takes all that follows "tag/", so "app/v3" stays whole. The last GitHubSource field is true
    // when no tag is named. Addresses of single files, issues, profiles or other hosts are no
    // listing.
    const Case cases[] = {
        {"https://huggingface.co/org/model", HubSource{"org", "model", "main", HubKind::Model, ""}},
        {"https://huggingface.co/org/model/tree/v2/sub/dir",
         HubSource{"org", "model", "v2", HubKind::Model, "sub/dir"}},
        {"https://huggingface.co/datasets/org/set", HubSource{"org", "set", "main", HubKind::Dataset, ""}},
        {"https://huggingface.co/spaces/org/app/tree/refs%2Fpr%2F3",
         HubSource{"org", "app", "refs/pr/3", HubKind::Space, ""}},
        {"https://huggingface.co/docs/transformers", std::nullopt},
        {"https://huggingface.co/datasets/org", std::nullopt},
        {"https://huggingface.co/org/model/blob/main/config.json", std::nullopt},
        {"https://huggingface.co/org/model/discussions", std::nullopt},
        {"https://huggingface.co/org", std::nullopt},
        {"https://github.com/owner/repo", GitHubSource{"owner", "repo", std::nullopt, true}},
        {"https://github.com/owner/repo.git", GitHubSource{"owner", "repo", std::nullopt, true}},
        {"https://github.com/owner/repo/releases", GitHubSource{"owner", "repo", std::nullopt, true}},
        {"https://github.com/owner/repo/releases/latest", GitHubSource{"owner", "repo", std::nullopt, true}},
        {"https://github.com/owner/repo/releases/tag/v1.2", GitHubSource{"owner", "repo", "v1.2", false}},
        {"https://github.com/owner/repo/releases/tag/app/v3", GitHubSource{"owner", "repo", "app/v3", false}},
        {"https://github.com/owner/repo/releases/download/v1/a.zip", std::nullopt},
        {"https://github.com/owner/repo/issues", std::nullopt},
        {"https://github.com/settings/profile", std::nullopt},
        {"https://github.com/owner", std::nullopt},
        {"https://drive.google.com/drive/folders/1Fold", DriveFolderSource{"1Fold"}},
        {"https://drive.google.com/file/d/1File/view", std::nullopt},
        {"https://example.com/org/model", std::nullopt},
    };
    for (const auto& c : cases) {
        // The parsed address is dereferenced directly, so a new row needs an address that
        // Url::parse accepts.
        EXPECT_EQ(listing_source_of(*net::Url::parse(c.address)), c.want) << c.address;
    }
}

TEST(HubRateLimit, ReadsTheResetMomentOrDelayAndFallsBackToRetryAfter) {
    // A fixed clock makes the waits exact: a reset at 1700000090 is 90 seconds after this moment.
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    struct Case {
        net::HeaderPairs headers;
        std::optional<std::uint64_t> want;
    };
    // A reset value can be a moment or a delay: 45 is far too small for a present-day moment and
    // is taken as 45 seconds. A moment already past gives 0, not a negative wait. With 12 requests
    // remaining the reset says nothing about a limit, so there is no value. An unreadable reset
    // such as "soon" yields to Retry-After if there is one, and Retry-After also counts alone.
    const Case cases[] = {
        {{{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", "1700000090"}}, 90},
        {{{"X-RateLimit-Remaining", " 0 "}, {"X-RateLimit-Reset", "45"}}, 45},
        {{{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", "1600000000"}}, 0},
        {{{"x-ratelimit-remaining", "12"}, {"x-ratelimit-reset", "1700000090"}}, std::nullopt},
        {{{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", "soon"}}, std::nullopt},
        {{{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", "soon"}, {"Retry-After", "30"}}, 30},
        {{{"Retry-After", "7"}}, 7},
        {{}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(hub_rate_limit(cases[i].headers, now), cases[i].want) << "case " << i;
    }
}

TEST(NextPageLink, FindsTheNextRelationAmongTheLinks) {
    struct Case {
        net::HeaderPairs headers;
        std::optional<std::string> want;
    };
    // These rows rule out simple splitting. A comma inside the angle brackets belongs to the
    // address, as in "cursor=ab,cd"; rel can hold several relations separated by spaces, as in
    // "last next"; its quotes are optional; and the next link may stand in a second Link header.
    const Case cases[] = {
        {{{"Link", R"(<https://api.test/x?page=2>; rel="next", <https://api.test/x?page=5>; rel="last")"}},
         "https://api.test/x?page=2"},
        {{{"link",
           R"(<https://api.test/x?page=1>; rel="prev first", <https://api.test/x?page=3>; rel="last next")"}},
         "https://api.test/x?page=3"},
        {{{"Link", "<https://hf.test/api/t?cursor=ab,cd>; rel=next"}}, "https://hf.test/api/t?cursor=ab,cd"},
        {{{"Link", R"(<https://api.test/x?page=1>; rel="prev")"},
          {"Link", R"(<https://api.test/x?page=9>; rel="next")"}},
         "https://api.test/x?page=9"},
        {{{"Link", R"(<https://api.test/x?page=1>; rel="prev")"}}, std::nullopt},
        {{}, std::nullopt},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(next_page_link(cases[i].headers), cases[i].want) << "case " << i;
    }
}

// ---- GitHub

testing::TestReply json_reply(std::string body, net::HeaderPairs headers = {}) {
    testing::TestReply reply;
    reply.headers = std::move(headers);
    // Added after the caller's headers, so a Link header given for paging is kept next to the
    // content type.
    reply.headers.emplace_back("Content-Type", "application/json");
    reply.body = std::move(body);
    return reply;
}

TEST(GitHubListing, ReleaseAssetsOverTwoPagesAndTheSourceArchivesWithTheApiHeaders) {
    auto server = testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    auto& s = **server;
    s.route("/repos/own/tool/releases/tags/v1.0",
            json_reply(R"({"id":77,"tag_name":"v1.0","name":"First"})"));
    // The path is registered without a query, so both asset pages are served from it and only the
    // order of the replies tells them apart. The first reply's Link leads back to this server. The
    // second one's leads to another host and must not be followed, since these requests carry an
    // Authorization header.
    s.route_sequence(
        "/repos/own/tool/releases/77/assets",
        {json_reply(R"([{"name":"tool-linux.tar.gz","size":1000},{"name":"../../evil.sh","size":5}])",
                    {{"Link", "<" + s.url("/repos/own/tool/releases/77/assets?per_page=100&page=2") +
                                  ">; rel=\"next\""}}),
         json_reply(R"([{"name":"tool win.zip","size":2000}])",
                    {{"Link", "<http://elsewhere.test/steal?page=3>; rel=\"next\""}})});
    // Both bases point to the one test server, whose address is known only once it has started.
    // The extra "site/" keeps web page addresses distinct from API ones in the expectations below.
    ListingBases bases;
    bases.github_api = s.url("/");
    bases.github = s.url("/site/");

    platform::RuntimeOptions options;
    // The runtime gets no threads of its own; run_on_this_thread drives the listing and returns
    // once it is done.
    options.threads = 0;
    platform::Runtime rt(options);
    auto client = std::make_shared<DownloadClient>(rt.executor(), ClientSettings{}, nullptr);
    ListingRequest request;
    request.headers = {{"User-Agent", "kzo-test/1"}, {"Authorization", "Bearer secret"}};
    request.fetch = client_page_fetch(client);
    auto finished = rt.run_on_this_thread(
        list_repository_files(GitHubSource{"own", "tool", "v1.0", false}, bases, request));
    // Two layers are checked in turn: first that the run gave a result at all, then that this
    // result is a listing and not a HubError. Both must hold before the listing is read.
    ASSERT_TRUE(finished);
    const auto& got = *finished;
    ASSERT_TRUE(got) << failure(got);

    EXPECT_EQ(got->site, HubSite::GitHub);
    EXPECT_EQ(got->name, "tool v1.0");
    EXPECT_EQ(got->page, s.url("/site/own/tool/releases/tag/v1.0"));
    // A release is given a folder of its own, named like the listing, while its files have no
    // subfolders.
    EXPECT_EQ(got->folders, std::vector<std::string>{"tool v1.0"});
    EXPECT_EQ(got->unsafe_left_out, 1U);
    EXPECT_FALSE(got->partial);
    // Three assets came over the two pages; "../../evil.sh" is dropped and counted as unsafe,
    // which leaves two. The zip and tar.gz source archives follow them, making four.
    ASSERT_EQ(got->files.size(), 4U);
    // The fake assets carry no address, so it has to be built from the web base, the tag and the
    // asset name. For "tool win.zip" the space is encoded as %20 in the address only; the name
    // keeps it.
    EXPECT_EQ(got->files[0], (HubFile{1000,
                                      s.url("/site/own/tool/releases/download/v1.0/tool-linux.tar.gz"),
                                      {},
                                      "tool-linux.tar.gz",
                                      {}}));
    EXPECT_EQ(
        got->files[1],
        (HubFile{
            2000, s.url("/site/own/tool/releases/download/v1.0/tool%20win.zip"), {}, "tool win.zip", {}}));
    EXPECT_EQ(got->files[2].address, s.url("/site/own/tool/archive/refs/tags/v1.0.zip"));
    EXPECT_EQ(got->files[3].address, s.url("/site/own/tool/archive/refs/tags/v1.0.tar.gz"));
    // The archive's address ends in just "v1.0.tar.gz"; the file name puts the repository in
    // front, so archives of different repositories with the same tag get different names.
    EXPECT_EQ(got->files[3].name, "tool-v1.0.tar.gz");

    const auto heads = s.request_heads();
    ASSERT_EQ(heads.size(), 3U);  // the release, two asset pages; the other host's page is not asked for
    // The follow-up page must carry the same headers as the first request. The API version and
    // Accept headers are not in request.headers, so the listing adds them, while the user agent
    // and the authorization are passed on from the caller.
    for (const auto& head : heads) {
        EXPECT_EQ(head_header(head, "x-github-api-version"), "2022-11-28") << head;
        EXPECT_EQ(head_header(head, "accept"), "application/vnd.github+json") << head;
        EXPECT_EQ(head_header(head, "user-agent"), "kzo-test/1") << head;
        EXPECT_EQ(head_header(head, "authorization"), "Bearer secret") << head;
    }
    // Cutting at the first CRLF leaves the request line. The 77 in it is the id from the release
    // answer, so the release has to be read before its assets can be asked for.
    EXPECT_EQ(heads[1].substr(0, heads[1].find("\r\n")),
              "GET /repos/own/tool/releases/77/assets?per_page=100 HTTP/1.1");
}

TEST(GitHubListing, TheLatestReleaseAndEachFailure) {
    auto site = std::make_shared<FakeSite>("{}");
    // Without a tag in the source, the "latest" address is asked and its answer supplies both the
    // id for the asset address and the tag for the archives. The empty asset list is no failure:
    // the two archives of v9 remain.
    site->on("http://api.github.test/repos/o/r/releases/latest", 200, R"({"id":1,"tag_name":"v9"})");
    site->on("http://api.github.test/repos/o/r/releases/1/assets?per_page=100", 200, "[]");
    const auto latest = list(GitHubSource{"o", "r", std::nullopt, true}, site);
    ASSERT_TRUE(latest) << failure(latest);
    ASSERT_EQ(latest->files.size(), 2U);
    EXPECT_EQ(latest->files[0].address, "http://github.test/o/r/archive/refs/tags/v9.zip");

    struct Case {
        const char* name;
        std::uint16_t status;
        net::HeaderPairs headers;
        std::string body;
        std::function<bool(const HubError&)> expected;
    };
    // A 403 has two meanings, told apart by its headers: with no requests remaining it is a rate
    // limit, with 10 remaining it is a refusal. A 429 is a rate limit even without headers, and
    // its wait is then unknown. The reset of 60 is read as a delay, so the expected value doesn't
    // depend on the real clock. A 200 is still unreadable when it isn't JSON or has no tag_name.
    const Case cases[] = {
        {"no release",
         404,
         {},
         "{}",
         [](const HubError& e) { return e == HubError(hub::NotFound{HubSite::GitHub}); }},
        {"rate limited",
         403,
         {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", "60"}},
         "{}",
         [](const HubError& e) {
             return e == HubError(hub::RateLimited{HubSite::GitHub, 60});
         }},
        {"too many",
         429,
         {},
         "{}",
         [](const HubError& e) {
             return e == HubError(hub::RateLimited{HubSite::GitHub, std::nullopt});
         }},
        {"forbidden",
         403,
         {{"x-ratelimit-remaining", "10"}},
         "{}",
         [](const HubError& e) {
             return e == HubError(hub::Refused{HubSite::GitHub, 403});
         }},
        {"not json",
         200,
         {},
         "<html>",
         [](const HubError& e) { return e == HubError(hub::Unreadable{HubSite::GitHub}); }},
        {"no tag",
         200,
         {},
         R"({"id":3})",
         [](const HubError& e) { return e == HubError(hub::Unreadable{HubSite::GitHub}); }},
    };
    for (const auto& c : cases) {
        // A new site for each row keeps one row's answer from serving another. The failure comes
        // from the release request, so no asset page needs to be registered.
        auto failing = std::make_shared<FakeSite>("{}");
        failing->on("http://api.github.test/repos/o/r/releases/tags/v1", c.status, c.body, c.headers);
        const auto got = list(GitHubSource{"o", "r", "v1", false}, failing);
        ASSERT_FALSE(got) << c.name;
        EXPECT_TRUE(c.expected(got.error())) << c.name << ": " << fmt_hub_error(got.error());
    }
}

// ---- Hugging Face

TEST(HubListingOfHuggingFace, FactsAndTheRecursiveTreeWithSafeNames) {
    auto site = std::make_shared<FakeSite>("{}");
    // "gated" can be a string or a boolean: "manual" here counts as gated, while false in the
    // dataset test below does not. The sha doesn't end up in the file addresses, which keep the
    // revision that was asked for, "main".
    site->on("http://hf.test/api/models/org/llm/revision/main", 200,
             R"({"id":"org/llm","sha":"abc123","gated":"manual"})");
    // The directory entry yields no file of its own. The last four paths are unsafe in different
    // ways: a parent step, a backslash after unescaping, dots written as %2e, and an empty
    // segment. The size of 4000000000 doesn't fit a signed 32-bit integer, so it also checks the
    // width of the size field.
    site->on("http://hf.test/api/models/org/llm/tree/main?recursive=true&expand=false", 200, R"([
        {"type":"file","oid":"1","size":512,"path":"config.json"},
        {"type":"directory","oid":"2","size":0,"path":"weights"},
        {"type":"file","oid":"3","size":4000000000,"path":"weights/model 1.bin","lfs":{"oid":"sha256:ff00","size":4000000000}},
        {"type":"file","oid":"4","size":1,"path":"../escape.bin"},
        {"type":"file","oid":"5","size":1,"path":"weights/..\\win.bin"},
        {"type":"file","oid":"6","size":1,"path":"%2e%2e/x.bin"},
        {"type":"file","oid":"7","size":1,"path":"a//b.bin"}])");
    const auto got = list(HubSource{"org", "llm", "main", HubKind::Model, ""}, site);
    ASSERT_TRUE(got) << failure(got);
    EXPECT_EQ(got->site, HubSite::HuggingFace);
    EXPECT_TRUE(got->gated);
    EXPECT_EQ(got->name, "llm");
    EXPECT_EQ(got->page, "http://hf.test/org/llm");
    EXPECT_EQ(got->unsafe_left_out, 4U);
    ASSERT_EQ(got->files.size(), 2U);
    // The hash stays empty although the entry has an oid: only the oid inside "lfs", with its
    // sha256 prefix, is taken over, as the second file shows.
    EXPECT_EQ(got->files[0],
              (HubFile{512, "http://hf.test/org/llm/resolve/main/config.json", {}, "config.json", {}}));
    EXPECT_EQ(got->files[1], (HubFile{4000000000ULL,
                                      "http://hf.test/org/llm/resolve/main/weights/model%201.bin",
                                      {"weights"},
                                      "model 1.bin",
                                      "sha256:ff00"}));
}

TEST(HubListingOfHuggingFace, ADatasetRevisionAndSubPathAreAddressedAsTheApiWantsThem) {
    auto site = std::make_shared<FakeSite>("{}");
    // The slashes of the revision are encoded so that it remains one path segment, whereas those
    // of the sub path "data/train" stay as they are. Mixing the two up would ask for an address
    // that isn't registered here.
    site->on("http://hf.test/api/datasets/org/set/revision/refs%2Fpr%2F1", 200,
             R"({"sha":"d1","gated":false})");
    site->on("http://hf.test/api/datasets/org/set/tree/refs%2Fpr%2F1/data/train?recursive=true&expand=false",
             200, R"([{"type":"file","size":9,"path":"data/train/part-0.parquet"}])");
    const auto got = list(HubSource{"org", "set", "refs/pr/1", HubKind::Dataset, "data/train"}, site);
    ASSERT_TRUE(got) << failure(got);
    EXPECT_FALSE(got->gated);
    // The page address names the tree because a revision and a sub path were asked for; for plain
    // "main" without a sub path, the test above expects just the repository's address.
    EXPECT_EQ(got->page, "http://hf.test/datasets/org/set/tree/refs%2Fpr%2F1/data/train");
    ASSERT_EQ(got->files.size(), 1U);
    EXPECT_EQ(got->files[0].address,
              "http://hf.test/datasets/org/set/resolve/refs%2Fpr%2F1/data/train/part-0.parquet");
    // Subfolders are counted from the root of the repository, not from the sub path, so "data" and
    // "train" both appear even though the listing began inside them.
    EXPECT_EQ(got->files[0].subfolders, (std::vector<std::string>{"data", "train"}));
}

TEST(HubListingOfHuggingFace, StopsAtTenThousandFilesAcrossPages) {
    auto site = std::make_shared<FakeSite>("{}");
    site->on("http://hf.test/api/models/o/big/revision/main", 200, R"({"sha":"s"})");
    // Builds a JSON array of count files numbered from "from", with a comma before each entry but
    // the first. For example, entries(6000, 4001) runs from f6000.bin to f10000.bin.
    auto entries = [](std::size_t from, std::size_t count) {
        std::string body = "[";
        for (std::size_t i = from; i < from + count; ++i) {
            if (i > from) body += ',';
            body += R"({"type":"file","size":1,"path":"f)" + std::to_string(i) + R"(.bin"})";
        }
        return body + "]";
    };
    site->on(
        "http://hf.test/api/models/o/big/tree/main?recursive=true&expand=false", 200, entries(0, 6000),
        {{"Link",
          "<http://hf.test/api/models/o/big/tree/main?recursive=true&expand=false&cursor=2>; rel=\"next\""}});
    // 6000 and 4001 entries make 10001, one more than the limit, so the cut falls inside this
    // page. The page also offers a further cursor, which would be followed if the limit didn't end
    // the paging.
    site->on(
        "http://hf.test/api/models/o/big/tree/main?recursive=true&expand=false&cursor=2", 200,
        entries(6000, 4001),
        {{"Link",
          "<http://hf.test/api/models/o/big/tree/main?recursive=true&expand=false&cursor=3>; rel=\"next\""}});
    const auto got = list(HubSource{"o", "big", "main", HubKind::Model, ""}, site);
    ASSERT_TRUE(got) << failure(got);
    EXPECT_EQ(got->files.size(), kHubFileLimit);
    EXPECT_TRUE(got->partial);
    // Numbering starts at 0, so f9999.bin is the ten-thousandth file and f10000.bin is the one cut
    // off.
    EXPECT_EQ(got->files.back().name, "f9999.bin");
    EXPECT_EQ(site->asked.size(), 3U);  // the third page is not asked for
}

TEST(HubListingOfHuggingFace, FailuresOfTheSite) {
    struct Case {
        std::uint16_t status;
        std::string body;
        net::HeaderPairs headers;
        HubError want;
    };
    // A 401 is reported like a 404, as a repository that isn't there, and not as a refusal with
    // its status. The body "[1,2]" is valid JSON but not the object expected for the facts, so
    // parsing alone isn't enough.
    const Case cases[] = {
        {401, "{}", {}, hub::NotFound{HubSite::HuggingFace}},
        {404, "{}", {}, hub::NotFound{HubSite::HuggingFace}},
        {429,
         "{}",
         {{"x-ratelimit-remaining", "0"}, {"x-ratelimit-reset", "300"}},
         hub::RateLimited{HubSite::HuggingFace, 300}},
        {500, "{}", {}, hub::Refused{HubSite::HuggingFace, 500}},
        {200, "[1,2]", {}, hub::Unreadable{HubSite::HuggingFace}},
    };
    for (const auto& c : cases) {
        auto site = std::make_shared<FakeSite>("{}");
        site->on("http://hf.test/api/models/o/r/revision/main", c.status, c.body, c.headers);
        const auto got = list(HubSource{"o", "r", "main", HubKind::Model, ""}, site);
        ASSERT_FALSE(got) << c.status;
        EXPECT_EQ(got.error(), c.want) << c.status << ": " << fmt_hub_error(got.error());
    }
    // Here the facts succeed, even as an empty object, and the failure comes from the second
    // request. A file entry without a path makes the whole listing unreadable; it isn't skipped or
    // counted as unsafe.
    auto site = std::make_shared<FakeSite>("{}");
    site->on("http://hf.test/api/models/o/r/revision/main", 200, "{}");
    site->on("http://hf.test/api/models/o/r/tree/main?recursive=true&expand=false", 200,
             R"([{"type":"file"}])");
    const auto got = list(HubSource{"o", "r", "main", HubKind::Model, ""}, site);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), HubError(hub::Unreadable{HubSite::HuggingFace}));
}

// ---- Google Drive

// The folder's items the way Drive's page embeds them: a JavaScript string of JSON with \x escapes.
std::string drive_page(const std::string& title, const std::string& items_json) {
    std::string escaped;
    static constexpr char kHex[] = "0123456789abcdef";
    // The bytes are read as unsigned so that UTF-8 bytes compare as 0x80 or more and the shift
    // below gives an index from 0 to 15. With a signed char they could be negative and index
    // outside kHex.
    for (unsigned char c : items_json) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80) {
            escaped += static_cast<char>(c);
        } else {
            // Writes the byte as two hex digits: '[' is 0x5b and becomes \x5b. Quotes and
            // backslashes are escaped too, so the JavaScript string can't end early and the
            // backslashes of the JSON itself survive the first unescaping.
            escaped += "\\x";
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        }
    }
    return "<html><head><title>" + title + "</title></head><body><script>window['_DRIVE_ivd'] = '" + escaped +
           "';</script></body></html>";
}

std::string drive_item(const std::string& id, const std::string& name, const std::string& mime) {
    // The id, name and type stand at positions 0, 2 and 3 of the array, with the parent list
    // between them. The name is inserted as it is, so a caller must write any JSON escapes itself.
    return R"([")" + id + R"(",["1Fold"],")" + name + R"(",")" + mime + R"(",0,null,0])";
}

TEST(DriveListing, TheFolderPageGivesItsFilesAndCountsWhatIsLeftOut) {
    auto site = std::make_shared<FakeSite>("{}");
    // The four backslashes in the source are two in the JSON and one in the final name, which is
    // what makes that item unsafe.
    const std::string items = "[[" + drive_item("1Pdf", "report.pdf", "application/pdf") + "," +
                              drive_item("1Sub", "inner", "application/vnd.google-apps.folder") + "," +
                              drive_item("1Form", "survey", "application/vnd.google-apps.form") + "," +
                              drive_item("1Short", "link", "application/vnd.google-apps.shortcut") + "," +
                              drive_item("1Bad", "..", "image/png") + "," +
                              drive_item("1Uni", "Ünïcode\\\\name.txt", "text/plain") + "," +
                              drive_item("1Jpg", "photo.jpg", "image/jpeg") + "]]";
    site->on("http://drive.test/drive/folders/1Fold", 200, drive_page("Holiday – Google Drive", items),
             {{"Content-Type", "text/html; charset=utf-8"}});
    const auto got = list(DriveFolderSource{"1Fold"}, site);
    ASSERT_TRUE(got) << failure(got);
    EXPECT_EQ(got->site, HubSite::GoogleDrive);
    // The site's suffix after the dash is cut from the page title, which leaves the folder's own
    // name.
    EXPECT_EQ(got->name, "Holiday");
    EXPECT_EQ(got->page, "http://drive.test/drive/folders/1Fold");
    // Three items are neither files nor unsafely named: the folder, the form and the shortcut. The
    // count is 2, so one of these kinds is not included in it.
    EXPECT_EQ(got->not_files_left_out, 2U);
    EXPECT_EQ(got->unsafe_left_out, 2U);  // ".." and the name with a backslash
    EXPECT_FALSE(got->partial);
    ASSERT_EQ(got->files.size(), 2U);
    // The folder page gives no size, so it is nullopt and not 0. The address is the file's view
    // page, built from its id.
    EXPECT_EQ(got->files[0],
              (HubFile{std::nullopt, "http://drive.test/file/d/1Pdf/view", {}, "report.pdf", {}}));
    EXPECT_EQ(got->files[1].address, "http://drive.test/file/d/1Jpg/view");
}

TEST(DriveListing, APageOfFiftyItemsIsPartial) {
    auto site = std::make_shared<FakeSite>("{}");
    std::string items = "[[";
    // Puts 60 items on the page, ten more than the fifty a listing takes, so the result must be
    // both cut and marked partial.
    for (int i = 0; i < 60; ++i) {
        if (i) items += ",";
        items += drive_item("1F" + std::to_string(i), "f" + std::to_string(i) + ".txt", "text/plain");
    }
    items += "]]";
    site->on("http://drive.test/drive/folders/1Many", 200, drive_page("Many - Google Drive", items));
    const auto got = list(DriveFolderSource{"1Many"}, site);
    ASSERT_TRUE(got) << failure(got);
    EXPECT_EQ(got->files.size(), kDrivePageItems);
    EXPECT_TRUE(got->partial);
}

TEST(DriveListing, SignInRateLimitAndUnreadablePages) {
    auto signin = std::make_shared<FakeSite>("{}");
    // The fetch followed the folder's redirect to the sign-in page.
    signin->pages["http://drive.test/drive/folders/1Priv"] =
        FetchedPage{"http://accounts.test/ServiceLogin?continue=x", 200, {}, "<title>Sign in</title>"};
    // The page came back with status 200, so only its final address, on the accounts host, shows
    // that a sign-in is needed.
    const auto need = list(DriveFolderSource{"1Priv"}, signin);
    ASSERT_FALSE(need);
    EXPECT_EQ(need.error(), HubError(hub::DriveSignIn{}));
    EXPECT_EQ(fmt_hub_error(need.error()), "the Google Drive folder needs a sign-in");

    // The second sign of a sign-in: the address stays the folder's own, but the page holds a form
    // whose action leads to the accounts host.
    auto form = std::make_shared<FakeSite>("{}");
    form->on("http://drive.test/drive/folders/1Priv", 200,
             R"(<form action="http://accounts.test/signin/v2"><input name="e"></form>)");
    const auto form_got = list(DriveFolderSource{"1Priv"}, form);
    ASSERT_FALSE(form_got);
    EXPECT_EQ(form_got.error(), HubError(hub::DriveSignIn{}));

    auto busy = std::make_shared<FakeSite>("{}");
    busy->on("http://drive.test/drive/folders/1B", 429, "", {{"Retry-After", "20"}});
    const auto limited = list(DriveFolderSource{"1B"}, busy);
    ASSERT_FALSE(limited);
    EXPECT_EQ(limited.error(), HubError(hub::RateLimited{HubSite::GoogleDrive, 20}));

    // A page without the embedded items is an error and not an empty folder, so a changed page
    // layout can't pass for a folder with nothing in it.
    auto odd = std::make_shared<FakeSite>("{}");
    odd->on("http://drive.test/drive/folders/1O", 200, "<html><body>no items here</body></html>");
    const auto unreadable = list(DriveFolderSource{"1O"}, odd);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), HubError(hub::Unreadable{HubSite::GoogleDrive}));

    const auto missing = list(DriveFolderSource{"1Gone"}, std::make_shared<FakeSite>("{}"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), HubError(hub::NotFound{HubSite::GoogleDrive}));
}

TEST(FmtHubError, EachFailureHasItsText) {
    // The wait is mentioned only when it is known. A DownloadFailure held in a HubError keeps its
    // usual text, so the expectation is taken from failure_log_text and doesn't have to be
    // repeated here.
    const std::pair<HubError, std::string> cases[] = {
        {hub::RateLimited{HubSite::GitHub, 90}, "GitHub limits requests for now (try again in 90 s)"},
        {hub::RateLimited{HubSite::HuggingFace, std::nullopt}, "Hugging Face limits requests for now"},
        {hub::NotFound{HubSite::GitHub}, "GitHub has no such repository or folder"},
        {hub::Refused{HubSite::GoogleDrive, 500}, "Google Drive answered 500"},
        {hub::Unreadable{HubSite::HuggingFace}, "Hugging Face sent an answer KZO can't read"},
        {hub::DriveSignIn{}, "the Google Drive folder needs a sign-in"},
        {engine::DownloadFailure(net::fail::Cancelled{}), engine::failure_log_text(net::fail::Cancelled{})},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(fmt_hub_error(error), text);
}

}  // namespace
}  // namespace kzo::engine
