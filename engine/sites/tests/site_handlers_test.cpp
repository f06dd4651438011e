// Each file host's flow from its link to the file and to each of its failures, against a fake host in
// this file that answers the addresses the handlers ask for. The driver plays resolve_link's part: it
// lets the claiming handler rewrite each request, follows redirects and hands 200 answers to inspect.

#include "engine/sites/site_addresses.hpp"

#include <gtest/gtest.h>

#include <map>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/http/request.hpp"
#include "engine/sites/google_drive.hpp"
#include "platform/secrets/seal.hpp"

namespace kzo::engine::sites {
namespace {

using engine::SiteErrorKind;

// One canned answer. follow acts on the status first: 302 needs a Location header, anything else
// but 200 ends the run as a failure, and only a 200 reaches a handler's inspect.
struct FakeAnswer {
    std::uint16_t status = 200;
    net::HeaderPairs headers;
    std::string body;
};

// The charset parameter is part of the header on purpose of realism in reading: a handler has to
// recognise text/html with something after it.
FakeAnswer page(std::string body) {
    return {200, {{"Content-Type", "text/html; charset=utf-8"}}, std::move(body)};
}
FakeAnswer json_answer(std::string body) {
    return {200, {{"Content-Type", "application/json"}}, std::move(body)};
}
// The binary Content-Type is what sets this apart from page when a handler claims the host that
// serves the file, as with download42.mediafire.test.
FakeAnswer file(std::string body = "the file") {
    return {200, {{"Content-Type", "application/octet-stream"}}, std::move(body)};
}
// The target may be relative, such as "/error.php?errno=320", because follow joins it to the
// address that was asked.
FakeAnswer redirect(std::string to) {
    return {302, {{"Location", std::move(to)}}, {}};
}

// Sets every member of SiteAddresses, so no default reaches a real host. All bases are plain http
// without a port, which means that the host name alone tells them apart in most tests.
SiteAddresses fake_addresses() {
    SiteAddresses a;
    a.drive = "http://drive.test/";
    a.docs = "http://docs.test/";
    a.drive_download = "http://usercontent.test/";
    a.google_accounts = "http://accounts.test/";
    a.mediafire = "http://www.mediafire.test/";
    a.gofile = "http://gofile.test/";
    a.gofile_api = "http://api.gofile.test/";
    // Comes back as "wt=site-token" in the contents address that gofile_hosts answers.
    a.gofile_website_token = "site-token";
    a.archive = "http://archive.test/";
    a.rapidgator = {"http://rapidgator.test/", "http://rg.test/"};
    a.lulustream = {"http://lulu.test/", "http://luluvdo.test/"};
    return a;
}

// What one run of follow came to. At most one of file_address and error is set; both stay empty
// when the run was broken off with ADD_FAILURE. The list of requests is filled in either case, so
// tests can check the path as well as its end.
struct Outcome {
    std::optional<std::string> file_address;  // the address whose answer is the file
    std::optional<engine::DownloadFailure> error;
    std::vector<SiteRequest> sent;  // every request, as sent (fragments kept)

    // Gives an empty string when there is no error, so an assertion can stream it without checking
    // first.
    std::string failure() const { return error ? engine::failure_log_text(*error) : std::string(); }
};

// A table of canned answers plus the loop that walks a link through the handlers. Tests register
// the addresses they expect with on and then call follow. Because an unregistered address answers
// 404, a handler that builds a slightly different address makes the test fail instead of passing
// unnoticed.
class FakeHosts {
  public:
    // Answers by address without its fragment; the method is "GET" or "POST".
    void on(std::string address, FakeAnswer answer, std::string method = "GET") {
        // Registering the same method and address again replaces the earlier answer.
        answers_[{std::move(method), std::move(address)}] = std::move(answer);
    }

    // Each round claims, rewrites, records and answers one request, then either stops or replaces
    // the request for the next round. It is const and keeps its state in locals, so one FakeHosts
    // can serve several links in a test.
    Outcome follow(std::string address, const SiteAddresses& addresses = fake_addresses()) const {
        const auto handlers = make_site_handlers(addresses);
        Outcome out;
        SiteRequest request{std::move(address), {}, std::nullopt};
        // The limit ends a run in which handlers or redirects lead back to each other; the 21st
        // request is never sent and the test is marked as failed.
        for (int hop = 0; hop < 20; ++hop) {
            auto url = net::Url::parse(request.address);
            if (!url) {
                ADD_FAILURE() << "not an address: " << request.address;
                return out;
            }
            const SiteHandler* handler = nullptr;
            // The first handler that claims the address wins, in the order of make_site_handlers.
            for (const auto& h : handlers) {
                if (h->claims(*url)) {
                    handler = h.get();
                    break;
                }
            }
            if (handler) {
                handler->rewrite(*url, request);
                // rewrite may have changed the address, and both the redirect join and the second
                // claim below must work from the address that was really sent.
                url = net::Url::parse(request.address);
            }
            // Recorded after the rewrite, so sent[0] is what the host sees and not the link the
            // test passed in.
            out.sent.push_back(request);
            // A fragment is not sent to a server, so it is cut from the lookup key. Without a '#',
            // find gives npos and substr keeps the whole address.
            std::string key = request.address.substr(0, request.address.find('#'));
            // The presence of a body alone decides the method, so even an empty body makes a POST.
            const auto found = answers_.find({request.body ? "POST" : "GET", key});
            const FakeAnswer answer = found == answers_.end() ? FakeAnswer{404, {}, {}} : found->second;
            if (answer.status == 302) {
                // The new request starts with no headers and no body: a POST that is redirected
                // goes on as a GET, and a cookie or token set by a handler is not carried along.
                request = SiteRequest{
                    net::Url::join(*url, *net::header_value(answer.headers, "Location"))->serialize(),
                    {},
                    {}};
                continue;
            }
            if (answer.status != 200) {
                // Handlers do not see these answers, so a Status failure here comes from the
                // host's own code. Where a test answers 200 and still expects Status{404}, the
                // handler must have produced it.
                out.error = net::fail::Status{answer.status};
                return out;
            }
            const SiteHandler* inspector = nullptr;
            // The claiming handler is looked up again because the rewrite may have moved the
            // request to another host.
            for (const auto& h : handlers) {
                if (h->claims(*url)) {
                    inspector = h.get();
                    break;
                }
            }
            // A 200 from a host that no handler claims is taken as the file, whatever its
            // Content-Type.
            if (!inspector) {
                out.file_address = request.address;
                return out;
            }
            SiteAnswer seen{*url, answer.status, answer.headers, answer.body};
            SiteStep step = inspector->inspect(seen);
            if (std::holds_alternative<SiteFile>(step)) {
                out.file_address = request.address;
                return out;
            }
            if (auto* error = std::get_if<engine::DownloadFailure>(&step)) {
                out.error = *error;
                return out;
            }
            // The step is neither a file nor a failure, so it holds a SiteNext. Its request
            // replaces the old one whole, including headers and body; a handler that needs a token
            // again has to set it again.
            request = std::get<SiteNext>(std::move(step)).request;
        }
        ADD_FAILURE() << "more than 20 hops";
        return out;
    }

  private:
    // Keyed by method and address, so a GET and a POST to one address can have different answers.
    std::map<std::pair<std::string, std::string>, FakeAnswer> answers_;
};

// Sets gap alone and leaves kind and text at their defaults, for pages that offer no words to
// quote.
engine::DownloadFailure drive_gap(engine::DriveGap gap) {
    engine::SiteError error;
    error.gap = gap;
    return engine::fail::Refused{std::move(error)};
}

// Repeats the steps of site_refusal instead of calling it, so a change in that helper does not
// change the expected values along with the results.
engine::DownloadFailure refusal(SiteErrorKind kind, std::string text = {}) {
    engine::SiteError error;
    error.kind = kind;
    error.text = std::move(text);
    return engine::fail::Refused{std::move(error)};
}

// Copies the value, so the result does not depend on the request. A missing header gives nullopt,
// which makes a comparison with the expected text fail cleanly.
std::optional<std::string> header_of(const SiteRequest& request, std::string_view name) {
    if (auto value = net::header_value(request.headers, name)) return std::string(*value);
    return std::nullopt;
}

// ---- Google Drive

TEST(DriveFileId, ReadsTheIdAndKindOfEveryLinkForm) {
    struct Case {
        const char* address;
        std::optional<DriveId> want;
    };
    // The last five must give no id: nothing follows "/d/", the id decodes to "bad/id", the page
    // names no file, the host is a different one, and the port is not the base's. The "u/0" and
    // "u/1" parts of a path are passed over.
    const Case cases[] = {
        {"https://drive.google.com/file/d/1AbC_d-9/view?usp=sharing", DriveId{"1AbC_d-9", DriveKind::File}},
        {"https://drive.google.com/file/u/0/d/1AbC/view", DriveId{"1AbC", DriveKind::File}},
        {"https://drive.google.com/open?id=1XyZ", DriveId{"1XyZ", DriveKind::File}},
        {"https://drive.google.com/uc?id=1XyZ&export=download", DriveId{"1XyZ", DriveKind::File}},
        {"https://docs.google.com/uc?export=download&id=1Doc", DriveId{"1Doc", DriveKind::File}},
        {"https://drive.usercontent.google.com/download?id=1Dl&export=download",
         DriveId{"1Dl", DriveKind::File}},
        {"https://drive.google.com/drive/folders/1Fold?usp=drive_link", DriveId{"1Fold", DriveKind::Folder}},
        {"https://drive.google.com/drive/u/1/folders/1Fold", DriveId{"1Fold", DriveKind::Folder}},
        {"https://drive.google.com/folderview?id=1Fv", DriveId{"1Fv", DriveKind::Folder}},
        {"https://drive.google.com/file/d/", std::nullopt},
        {"https://drive.google.com/open?id=bad%2Fid", std::nullopt},
        {"https://drive.google.com/drive/my-drive", std::nullopt},
        {"https://example.com/file/d/1AbC/view", std::nullopt},
        {"https://drive.google.com:8443/file/d/1AbC/view", std::nullopt},
    };
    for (const auto& c : cases) {
        // The parse result is dereferenced unchecked, so a new case needs an address that parses.
        EXPECT_EQ(drive_file_id(*net::Url::parse(c.address)), c.want) << c.address;
    }
}

TEST(GoogleDrive, AFileLinkAsksTheDownloadEndpoint) {
    FakeHosts hosts;
    // The answer is HTML by its Content-Type but has a Content-Disposition, the combination for
    // which is_page_answer gives false.
    hosts.on("http://usercontent.test/download?id=1AbC&export=download",
             {200,
              {{"Content-Type", "text/html"}, {"Content-Disposition", "attachment; filename=\"page.html\""}},
              "<html>"});
    const Outcome got = hosts.follow("http://drive.test/file/d/1AbC/view?usp=sharing");
    ASSERT_FALSE(got.error) << got.failure();
    // An HTML file sent as an attachment is the file, not a page.
    EXPECT_EQ(got.file_address, "http://usercontent.test/download?id=1AbC&export=download");
    // A single request shows that the view link was rewritten before it was sent; the page on
    // drive.test is never asked for.
    ASSERT_EQ(got.sent.size(), 1U);
}

TEST(GoogleDrive, TheDownloadAnywayFormIsSentWithItsHiddenInputs) {
    FakeHosts hosts;
    // The submit input has no name, so it adds nothing to the next address. The four hidden inputs
    // do, in the order in which they stand in the form.
    hosts.on("http://usercontent.test/download?id=1Big&export=download", page(R"(<!doctype html><html><head>
<title>Google Drive - Virus scan warning</title></head><body>
<p class="uc-warning-caption">Google Drive can't scan this file for viruses.</p>
<form id="download-form" action="http://usercontent.test/download" method="get">
<input type="submit" id="uc-download-link" class="goog-inline-block" value="Download anyway"/>
<input type="hidden" name="id" value="1Big"><input type="hidden" name="export" value="download">
<input type="hidden" name="confirm" value="t"><input type="hidden" name="uuid" value="5c1f-a b"></form>
</body></html>)"));
    // The full query is the lookup key, so the order id, export, confirm, uuid counts, and the
    // space in "5c1f-a b" has to arrive as "+". Any other spelling would get a 404.
    hosts.on("http://usercontent.test/download?id=1Big&export=download&confirm=t&uuid=5c1f-a+b", file());
    const Outcome got = hosts.follow("http://drive.test/uc?id=1Big&export=download");
    ASSERT_FALSE(got.error) << got.failure();
    EXPECT_EQ(got.file_address,
              "http://usercontent.test/download?id=1Big&export=download&confirm=t&uuid=5c1f-a+b");
}

TEST(GoogleDrive, APostedConfirmFormKeepsItsFieldsInTheBody) {
    FakeHosts hosts;
    hosts.on("http://usercontent.test/download?id=1P&export=download",
             page(R"(<form action="/download" method="POST"><input type="hidden" name="id" value="1P">
<input type="hidden" name="confirm" value="t"><input type="hidden" name="at" value="x=1&y"></form>)"));
    // Registered for POST without a query, so fields sent in the address or by GET would not find
    // it.
    hosts.on("http://usercontent.test/download", file(), "POST");
    const Outcome got = hosts.follow("http://drive.test/file/d/1P/view");
    ASSERT_FALSE(got.error) << got.failure();
    // Stops the test before sent[1] is read if the form was never sent.
    ASSERT_EQ(got.sent.size(), 2U);
    // The value "x=1&y" must have its "=" and "&" encoded; left as they are, they would read as a
    // further field named y.
    EXPECT_EQ(got.sent[1].body, "id=1P&confirm=t&at=x%3D1%26y");
    EXPECT_EQ(header_of(got.sent[1], "Content-Type"), "application/x-www-form-urlencoded");
}

TEST(GoogleDrive, EachRefusalBecomesItsFailure) {
    struct Case {
        const char* name;
        FakeAnswer answer;
        engine::DownloadFailure want;
    };
    // The cases show which words win: the subcaption goes before the caption and the title, a
    // caption is used when it stands alone, and the title serves when there is neither. Runs of
    // spaces shrink to one, so "Not   found" becomes "Not found". Access and sign-in pages give
    // their own kinds with no text.
    const Case cases[] = {
        {"quota page", page(R"(<html><head><title>Google Drive - Quota exceeded</title></head><body>
<div class="uc-main"><p class="uc-error-caption">Sorry, you can't view or download this file at this time.</p>
<p class="uc-error-subcaption">Too many users have viewed or downloaded this file recently.</p></div></body></html>)"),
         refusal(SiteErrorKind::Drive, "Too many users have viewed or downloaded this file recently.")},
        {"caption only", page(R"(<p class="uc-error-caption">Not   found</p>)"),
         refusal(SiteErrorKind::Drive, "Not found")},
        {"no access",
         page("<html><head><title>Google Drive</title></head><body><h1>You need access</h1>"
              "<p>Request access, or switch to an account with access.</p></body></html>"),
         refusal(SiteErrorKind::NoAccess)},
        {"sign-in form",
         page(R"(<form action="http://accounts.test/v3/signin/identifier"><input name="Email"></form>)"),
         refusal(SiteErrorKind::SignIn)},
        {"nothing to take", page("<html><head><title>Odd page</title></head></html>"),
         refusal(SiteErrorKind::Drive, "Odd page")},
        // Without the page's words the program says why, as a value it words where it is shown.
        {"nothing to take, no title", page("<html><body><p>Hello</p></body></html>"),
         drive_gap(engine::DriveGap::NoDownload)},
        {"a form that leads nowhere to fetch",
         page(
             R"(<form id="download-form" action="ftp://drive.test/x"><input name="confirm" value="t"></form>)"),
         drive_gap(engine::DriveGap::UnreadableForm)},
    };
    for (const auto& c : cases) {
        // A new set of hosts for each case, since all cases answer the same address.
        FakeHosts hosts;
        hosts.on("http://usercontent.test/download?id=1R&export=download", c.answer);
        const Outcome got = hosts.follow("http://drive.test/file/d/1R/view");
        // ASSERT leaves the whole test at the first case without an error, which protects the
        // dereference below; a wrong error only marks its case and lets the others run.
        ASSERT_TRUE(got.error) << c.name;
        EXPECT_EQ(*got.error, c.want) << c.name << ": " << got.failure();
    }
}

TEST(GoogleDrive, ARedirectToTheSignInPageIsSignIn) {
    FakeHosts hosts;
    hosts.on("http://usercontent.test/download?id=1S&export=download",
             redirect("http://accounts.test/ServiceLogin?continue=http://usercontent.test/download"));
    // The redirect's target answers 200, so it gets as far as inspect. The Drive handler claims
    // the accounts host too, and the failure comes from there, not from a status.
    hosts.on("http://accounts.test/ServiceLogin?continue=http://usercontent.test/download",
             page("<title>Sign-in</title>"));
    const Outcome got = hosts.follow("http://drive.test/open?id=1S");
    ASSERT_TRUE(got.error);
    EXPECT_EQ(*got.error, refusal(SiteErrorKind::SignIn));
}

TEST(GoogleDrive, AFolderLinkIsNoFile) {
    FakeHosts hosts;
    // Registered under the folder link itself: the rewrite has to leave this address alone, as a
    // request to the download endpoint would end in a 404.
    hosts.on("http://drive.test/drive/folders/1F", page("<title>Holiday - Google Drive</title>"));
    const Outcome got = hosts.follow("http://drive.test/drive/folders/1F");
    ASSERT_TRUE(got.error);
    EXPECT_EQ(*got.error, refusal(SiteErrorKind::Folder));
    // Pins the exact wording, which the comparison of kinds does not cover.
    EXPECT_EQ(engine::failure_log_text(*got.error), "this is a Google Drive folder, not a file");
}

// ---- mediafire

TEST(Mediafire, TheDownloadButtonLeadsToTheFile) {
    FakeHosts hosts;
    hosts.on(
        "http://www.mediafire.test/file/abc/set.zip/file",
        page(
            R"(<a class="input popsok" aria-label="Download file" href="http://download42.mediafire.test/x/abc/set.zip" id="downloadButton">Download (12MB)</a>)"));
    // This host lies below the mediafire base, so the handler claims it and inspects the answer,
    // and must accept it as the file.
    hosts.on("http://download42.mediafire.test/x/abc/set.zip", file());
    const Outcome got = hosts.follow("http://www.mediafire.test/file/abc/set.zip/file");
    ASSERT_FALSE(got.error) << got.failure();
    EXPECT_EQ(got.file_address, "http://download42.mediafire.test/x/abc/set.zip");
}

TEST(Mediafire, AScrambledButtonAddressIsDecoded) {
    FakeHosts hosts;
    // Encoding the address here keeps the expected one readable and the page's value in step with
    // it.
    const std::string scrambled = platform::base64_encode("http://download7.mediafire.test/y/set.zip");
    // The href is only "javascript:void(0)", so the address can come from nowhere but the
    // data-scrambled-url attribute.
    hosts.on("http://www.mediafire.test/file/s/set.zip/file",
             page(R"X(<a id="downloadButton" href="javascript:void(0)" data-scrambled-url=")X" + scrambled +
                  R"(">Download</a>)"));
    hosts.on("http://download7.mediafire.test/y/set.zip", file());
    const Outcome got = hosts.follow("http://www.mediafire.test/file/s/set.zip/file");
    ASSERT_FALSE(got.error) << got.failure();
    EXPECT_EQ(got.file_address, "http://download7.mediafire.test/y/set.zip");
}

// Two ways of getting no file are kept apart: a page without the button may work later, while a
// redirect to the error page means that the file is gone.
TEST(Mediafire, APageWithoutTheButtonIsNotTakenAndARemovedFileIsNotFound) {
    FakeHosts hosts;
    hosts.on("http://www.mediafire.test/file/gone/x.zip/file", page("<html><body>Please wait</body></html>"));
    hosts.on("http://www.mediafire.test/file/removed/x.zip/file", redirect("/error.php?errno=320"));
    // Answers 200, so the expected 404 has to be the handler's reading of this address and not
    // follow's answer for an unknown one.
    hosts.on("http://www.mediafire.test/error.php?errno=320", page("<h1>File removed</h1>"));
    const Outcome missing = hosts.follow("http://www.mediafire.test/file/gone/x.zip/file");
    ASSERT_TRUE(missing.error);
    EXPECT_EQ(*missing.error, refusal(SiteErrorKind::NotTaken, "mediafire"));
    EXPECT_EQ(engine::failure_log_text(*missing.error),
              "mediafire didn't give the file this time: try again in a moment");
    const Outcome removed = hosts.follow("http://www.mediafire.test/file/removed/x.zip/file");
    ASSERT_TRUE(removed.error);
    // The status is wrapped in a DownloadFailure so that both sides of the comparison have the
    // same type.
    EXPECT_EQ(*removed.error, engine::DownloadFailure(net::fail::Status{404}));
}

// ---- gofile

FakeHosts gofile_hosts(std::string contents) {
    // Sets up the three stops of the gofile flow: a POST for a guest account, the content request
    // that uses its token, and the file. Tests vary only the content answer; the account step
    // succeeds in each test that uses this helper.
    FakeHosts hosts;
    hosts.on("http://api.gofile.test/accounts",
             json_answer(R"({"status":"ok","data":{"id":"g1","token":"Tok3n"}})"), "POST");
    // Holds the id from the link and the configured site token, so a request with either one wrong
    // gets a 404.
    hosts.on("http://api.gofile.test/contents/AbC123?wt=site-token", json_answer(std::move(contents)));
    hosts.on("http://store9.gofile.test/download/web/f1/clip.mp4", file());
    return hosts;
}

TEST(Gofile, AGuestTokenOpensTheContentAndSignsTheDownload) {
    // A folder is accepted here because it has exactly one file; the next test has a folder with
    // two.
    FakeHosts hosts = gofile_hosts(R"({"status":"ok","data":{"id":"AbC123","type":"folder","children":{
        "f1":{"id":"f1","type":"file","name":"clip.mp4","link":"http://store9.gofile.test/download/web/f1/clip.mp4"}}}})");
    const Outcome got = hosts.follow("http://gofile.test/d/AbC123");
    ASSERT_FALSE(got.error) << got.failure();
    EXPECT_EQ(got.file_address, "http://store9.gofile.test/download/web/f1/clip.mp4");
    // The three requests are account, contents and file. The link's own page is not among them,
    // because the rewrite turns the first request into the account POST.
    ASSERT_EQ(got.sent.size(), 3U);
    EXPECT_TRUE(got.sent[0].body.has_value());
    // The same guest token travels in two forms: as a bearer token to the API and as a cookie to
    // the store host.
    EXPECT_EQ(header_of(got.sent[1], "Authorization"), "Bearer Tok3n");
    EXPECT_EQ(header_of(got.sent[2], "Cookie"), "accountToken=Tok3n");
}

TEST(Gofile, EachRefusalBecomesItsFailure) {
    struct Case {
        const char* name;
        std::string contents;
        engine::DownloadFailure want;
    };
    // These all arrive with HTTP 200, so the outcome rests on the JSON alone. A password, a
    // premium file or a choice between two files needs the browser; a rate limit, an unreadable
    // answer or a link that is not http counts as not taken; an unknown id becomes a 404.
    const Case cases[] = {
        {"password", R"({"status":"error-passwordRequired","data":{}})",
         refusal(SiteErrorKind::NeedsBrowser, "gofile")},
        {"premium", R"({"status":"error-notPremium","data":{}})",
         refusal(SiteErrorKind::NeedsBrowser, "gofile")},
        {"rate limit", R"({"status":"error-rateLimit","data":{}})",
         refusal(SiteErrorKind::NotTaken, "gofile")},
        {"not found", R"({"status":"error-notFound","data":{}})", net::fail::Status{404}},
        {"not json", "<html>", refusal(SiteErrorKind::NotTaken, "gofile")},
        {"two files", R"({"status":"ok","data":{"type":"folder","children":{
            "a":{"type":"file","link":"http://store9.gofile.test/a"},"b":{"type":"file","link":"http://store9.gofile.test/b"}}}})",
         refusal(SiteErrorKind::NeedsBrowser, "gofile")},
        {"bad link", R"X({"status":"ok","data":{"type":"file","link":"javascript:alert(1)"}})X",
         refusal(SiteErrorKind::NotTaken, "gofile")},
    };
    for (const auto& c : cases) {
        // The temporary hosts end with this statement, which is fine because Outcome holds its own
        // copies.
        const Outcome got = gofile_hosts(c.contents).follow("http://gofile.test/d/AbC123");
        ASSERT_TRUE(got.error) << c.name;
        EXPECT_EQ(*got.error, c.want) << c.name << ": " << got.failure();
    }
}

TEST(Gofile, NoGuestAccountIsNotTakenAndAPageInsteadOfTheFileNeedsTheBrowser) {
    FakeHosts refused;
    // Only the account address is registered. The refusal has to end the run there, since a
    // further request would give a 404 and not NotTaken.
    refused.on("http://api.gofile.test/accounts", json_answer(R"({"status":"error-rateLimit"})"), "POST");
    const Outcome no_account = refused.follow("http://gofile.test/d/AbC123");
    ASSERT_TRUE(no_account.error);
    EXPECT_EQ(*no_account.error, refusal(SiteErrorKind::NotTaken, "gofile"));

    FakeHosts hosts =
        gofile_hosts(R"({"status":"ok","data":{"type":"file","link":"http://store9.gofile.test/page"}})");
    // A content link that leads to an HTML page without a Content-Disposition must not be saved as
    // the file.
    hosts.on("http://store9.gofile.test/page", page("<html>sign in</html>"));
    const Outcome got = hosts.follow("http://gofile.test/d/AbC123");
    ASSERT_TRUE(got.error);
    EXPECT_EQ(*got.error, refusal(SiteErrorKind::NeedsBrowser, "gofile"));
}

// ---- the Internet Archive

TEST(InternetArchive, ADetailsPageLeadsToItsLargestOriginalFile) {
    FakeHosts hosts;
    // The largest entry, film.ogv with 900000 bytes, is a derivative and drops out. Of the two
    // originals, film.mpeg with 500000 beats notes.txt with 120. The sizes are JSON strings, as
    // the handler has to expect.
    hosts.on("http://archive.test/metadata/old-film", json_answer(R"({"files":[
        {"name":"film.ogv","source":"derivative","size":"900000"},
        {"name":"film.mpeg","source":"original","size":"500000"},
        {"name":"notes.txt","source":"original","size":"120"}]})"));
    // The download address redirects to a host below archive.test, which the same handler claims
    // and inspects again.
    hosts.on("http://archive.test/download/old-film/film.mpeg",
             redirect("http://ia800.us.archive.test/3/items/old-film/film.mpeg"));
    hosts.on("http://ia800.us.archive.test/3/items/old-film/film.mpeg", file());
    const Outcome got = hosts.follow("http://archive.test/details/old-film");
    ASSERT_FALSE(got.error) << got.failure();
    // The reported address is the one after the redirect, the address that really answered with
    // the file.
    EXPECT_EQ(got.file_address, "http://ia800.us.archive.test/3/items/old-film/film.mpeg");
}

TEST(InternetArchive, ADetailsFileAddressGoesStraightToItsDownload) {
    FakeHosts hosts;
    // Only the download address is known, so asking for metadata first would fail. The "%20" has
    // to stay as it is; encoding it a second time would give "%2520" and miss the entry.
    hosts.on("http://archive.test/download/item/sub/a%20b.txt", file());
    const Outcome got = hosts.follow("http://archive.test/details/item/sub/a%20b.txt");
    ASSERT_FALSE(got.error) << got.failure();
    EXPECT_EQ(got.file_address, "http://archive.test/download/item/sub/a%20b.txt");
}

TEST(InternetArchive, AMissingItemOrAnUnsafeFileNameIsAStatus) {
    struct Case {
        const char* name;
        FakeAnswer metadata;
        std::uint16_t status;
    };
    // The host answers 200 in all four cases, so the codes are the handler's own: 404 when the
    // metadata offers no file to take, including an empty object and a name that climbs out of the
    // item, and 502 when the answer is not JSON.
    const Case cases[] = {
        {"no such item", json_answer("{}"), 404},
        {"no original", json_answer(R"({"files":[{"name":"a.ogv","source":"derivative"}]})"), 404},
        {"leads out", json_answer(R"({"files":[{"name":"../../secret","source":"original"}]})"), 404},
        {"not json", page("<html>"), 502},
    };
    for (const auto& c : cases) {
        FakeHosts hosts;
        hosts.on("http://archive.test/metadata/item", c.metadata);
        const Outcome got = hosts.follow("http://archive.test/details/item");
        ASSERT_TRUE(got.error) << c.name;
        EXPECT_EQ(*got.error, engine::DownloadFailure(net::fail::Status{c.status})) << c.name;
    }
    // With nothing registered the metadata request itself gets a 404, which ends in the same
    // failure as the empty object above.
    FakeHosts gone;
    const Outcome got = gone.follow("http://archive.test/details/item");
    ASSERT_TRUE(got.error);
    EXPECT_EQ(*got.error, engine::DownloadFailure(net::fail::Status{404}));
}

// ---- rapidgator

FakeHosts rapidgator_hosts(std::string base, std::string timer, std::string link) {
    // Builds the chain of a free download: the page's script gives fid 987654, the timer answer
    // gives the sid, the link answer gives the file's address. Each value is part of the next
    // address, so a misread one ends in a 404.
    FakeHosts hosts;
    hosts.on(base + "file/5f3a/big.rar.html",
             page("<script>var fid = 987654; var premium = false;</script>"));
    hosts.on(base + "download/AjaxStartTimer?fid=987654", json_answer(std::move(timer)));
    hosts.on(base + "download/AjaxGetDownloadLink?sid=S1d", json_answer(std::move(link)));
    hosts.on("http://dl12.rapidgator.test/download/big.rar", file());
    return hosts;
}

TEST(Rapidgator, TheFreeFlowReachesTheFileOnEitherDomain) {
    // The page and both Ajax addresses exist only below the base in use, so the handler has to
    // stay on the domain of the link. The file is on dl12.rapidgator.test both times.
    for (const std::string base : {"http://rapidgator.test/", "http://rg.test/"}) {
        FakeHosts hosts =
            rapidgator_hosts(base, R"({"state":"started","sid":"S1d","secs":0})",
                             R"({"state":"done","url":"http://dl12.rapidgator.test/download/big.rar"})");
        const Outcome got = hosts.follow(base + "file/5f3a/big.rar.html");
        ASSERT_FALSE(got.error) << base << ": " << got.failure();
        EXPECT_EQ(got.file_address, "http://dl12.rapidgator.test/download/big.rar") << base;
        // Page, timer, link and file, in that order; sent[1] is therefore the timer request.
        ASSERT_EQ(got.sent.size(), 4U);
        EXPECT_EQ(header_of(got.sent[1], "X-Requested-With"), "XMLHttpRequest");
    }
}

TEST(Rapidgator, EachRefusalBecomesItsFailure) {
    struct Case {
        const char* name;
        std::string timer;
        std::string link;
        SiteErrorKind want;
    };
    // The first three cases leave the link text empty, as the timer answer is meant to settle
    // them. "captcha next" gets as far as the link answer, which says done but has no url, so the
    // browser has to take over.
    const Case cases[] = {
        {"a wait and a captcha", R"({"state":"started","sid":"S1d","secs":30})", "",
         SiteErrorKind::NeedsBrowser},
        {"one at a time", R"({"state":"error","message":"You can't download more than 1 file at a time"})",
         "", SiteErrorKind::NotTaken},
        {"timer not json", "<html>", "", SiteErrorKind::NotTaken},
        {"captcha next", R"({"state":"started","sid":"S1d","secs":0})", R"({"state":"done"})",
         SiteErrorKind::NeedsBrowser},
        {"link refused", R"({"state":"started","sid":"S1d"})", R"({"state":"error"})",
         SiteErrorKind::NotTaken},
    };
    for (const auto& c : cases) {
        const Outcome got = rapidgator_hosts("http://rapidgator.test/", c.timer, c.link)
                                .follow("http://rapidgator.test/file/5f3a/big.rar.html");
        ASSERT_TRUE(got.error) << c.name;
        // The kind varies from case to case, while the text is always the host's name.
        EXPECT_EQ(*got.error, refusal(c.want, "rapidgator")) << c.name << ": " << got.failure();
    }
}

TEST(Rapidgator, APageWithoutAFileIdIsNotTakenAndAMissingFileIsNotFound) {
    FakeHosts hosts;
    hosts.on("http://rapidgator.test/file/1/a.html",
             page("<html><body>Downloading is not possible</body></html>"));
    // The title says 404 but the status is 200, so the handler has to read the page to tell a
    // missing file from a busy host.
    hosts.on("http://rapidgator.test/file/2/b.html", page("<title>404 File not found</title>"));
    const Outcome busy = hosts.follow("http://rapidgator.test/file/1/a.html");
    ASSERT_TRUE(busy.error);
    EXPECT_EQ(*busy.error, refusal(SiteErrorKind::NotTaken, "rapidgator"));
    const Outcome gone = hosts.follow("http://rapidgator.test/file/2/b.html");
    ASSERT_TRUE(gone.error);
    EXPECT_EQ(*gone.error, engine::DownloadFailure(net::fail::Status{404}));
}

// ---- the lulustream family

TEST(Lulustream, APlainVideoSourceIsTakenAndAStreamNeedsTheBrowser) {
    // Three kinds of player page: v1 names an mp4, v2 an m3u8 playlist, and v3 has no source that
    // can be read directly. Only the first leads to a file.
    FakeHosts hosts;
    hosts.on(
        "http://lulu.test/e/v1",
        page(
            R"X(<script>jwplayer("p").setup({sources: [{file:"https://cdn.lulu.test/v1/video.mp4?t=1"}],image:"x.jpg"});</script>)X"));
    // The query "?t=1" is part of the key, so it has to survive from the script to the request.
    hosts.on("https://cdn.lulu.test/v1/video.mp4?t=1", file());
    // Here the key "file" is in quotes and a space follows the colon, unlike in v1, so both
    // spellings have to be read.
    hosts.on("http://luluvdo.test/e/v2",
             page(R"(<script>sources: [{"file": "https://cdn.lulu.test/v2/master.m3u8"}]</script>)"));
    hosts.on("http://lulu.test/e/v3",
             page("<script>eval(function(p,a,c,k,e,d){return p}('0',1,1,'x'.split('|')))</script>"));
    const Outcome plain = hosts.follow("http://lulu.test/e/v1");
    ASSERT_FALSE(plain.error) << plain.failure();
    EXPECT_EQ(plain.file_address, "https://cdn.lulu.test/v1/video.mp4?t=1");
    for (const char* address : {"http://luluvdo.test/e/v2", "http://lulu.test/e/v3"}) {
        const Outcome got = hosts.follow(address);
        ASSERT_TRUE(got.error) << address;
        // The text is "lulustream" on luluvdo.test as well: the failure names the family, not the
        // domain.
        EXPECT_EQ(*got.error, refusal(SiteErrorKind::NeedsBrowser, "lulustream")) << address;
    }
}

// ---- which handler claims what

TEST(SiteHandlers, EachHostIsClaimedByItsHandlerOnly) {
    const auto handlers = make_site_handlers(fake_addresses());
    // The cases refer to handlers by index, so a handler added or moved in make_site_handlers
    // means changing this count and the table.
    ASSERT_EQ(handlers.size(), 6U);
    struct Case {
        const char* address;
        int handler;  // index in make_site_handlers' order, -1 for none
    };
    // Drive takes its exact hosts only, so sub.drive.test belongs to nobody, while mediafire, the
    // archive and rapidgator take names below theirs. A different port, a name that merely ends in
    // the same letters, and ftp are left unclaimed.
    const Case cases[] = {
        {"http://drive.test/file/d/1/view", 0},
        {"http://docs.test/uc?id=1", 0},
        {"http://accounts.test/ServiceLogin", 0},
        {"http://sub.drive.test/file/d/1/view", -1},
        {"http://drive.test:81/file/d/1/view", -1},
        {"http://www.mediafire.test/file/x", 1},
        {"http://download1.mediafire.test/x", 1},
        {"http://mediafire.test/file/x", 1},
        {"http://notmediafire.test/file/x", -1},
        {"http://gofile.test/d/x", 2},
        {"http://api.gofile.test/contents/x", 2},
        {"http://archive.test/details/x", 3},
        {"http://ia801.us.archive.test/x", 3},
        {"http://rg.test/file/x", 4},
        {"http://dl1.rapidgator.test/x", 4},
        {"http://luluvdo.test/e/x", 5},
        {"http://example.test/", -1},
        {"ftp://archive.test/details/x", -1},
    };
    for (const auto& c : cases) {
        const auto url = net::Url::parse(c.address);
        ASSERT_TRUE(url) << c.address;
        int claimed = -1;
        // Goes on after a match, so that two handlers claiming one address are noticed; follow
        // would quietly use the first.
        for (std::size_t i = 0; i < handlers.size(); ++i) {
            if (handlers[i]->claims(*url)) {
                EXPECT_EQ(claimed, -1) << c.address << " is claimed twice";
                claimed = static_cast<int>(i);
            }
        }
        EXPECT_EQ(claimed, c.handler) << c.address;
    }
}

TEST(SiteHandlers, IpAddressBasesClaimTheirOwnPortOnly) {
    SiteAddresses addresses = fake_addresses();
    // Moves the archive to an IP address with its own port, as a test server on the local machine
    // would have.
    addresses.archive = "http://127.0.0.1:8080/";
    const auto handlers = make_site_handlers(addresses);
    struct Case {
        const char* address;
        bool claimed;
    };
    // Hosts are compared as text and no name is looked up, so localhost does not match 127.0.0.1.
    const Case cases[] = {
        {"http://127.0.0.1:8080/details/x", true},
        {"http://127.0.0.1:8081/details/x", false},
        {"http://127.0.0.2:8080/details/x", false},
        {"http://localhost:8080/details/x", false},
    };
    for (const auto& c : cases) {
        const auto url = net::Url::parse(c.address);
        ASSERT_TRUE(url) << c.address;
        // Index 3 is the Internet Archive handler in the order of make_site_handlers.
        EXPECT_EQ(handlers[3]->claims(*url), c.claimed) << c.address;
    }
    // A name below an address is no host at all, so it never reaches a handler.
    EXPECT_FALSE(net::Url::parse("http://1.127.0.0.1:8080/details/x"));
}

TEST(SameFileHost, HoldsWithinOneKnownHostAndPort) {
    const SiteAddresses a = fake_addresses();
    struct Case {
        const char* from;
        const char* to;
        bool same;
    };
    // The mediafire pair is false although one handler claims both addresses, because
    // same_file_host has no family for mediafire. The archive pair on port 8080 fails on the port
    // alone, and the example.test pair shows that equal hosts are not enough when the host is
    // unknown.
    const Case cases[] = {
        {"http://drive.test/file/d/1/view", "http://usercontent.test/download?id=1", true},
        {"http://archive.test/details/x", "http://ia800.us.archive.test/3/items/x", true},
        {"http://rapidgator.test/file/1", "http://rg.test/file/1", true},
        {"http://lulu.test/e/1", "http://luluvdo.test/e/1", true},
        {"http://drive.test/file/d/1/view", "http://archive.test/details/x", false},
        {"http://archive.test/details/x", "http://archive.test:8080/details/x", false},
        {"http://www.mediafire.test/file/x", "http://download1.mediafire.test/x", false},
        {"http://example.test/a", "http://example.test/b", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_file_host(a, *net::Url::parse(c.from), *net::Url::parse(c.to)), c.same)
            << c.from << " -> " << c.to;
    }
}

}  // namespace
}  // namespace kzo::engine::sites
