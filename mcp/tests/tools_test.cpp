/*
 * Checks the tool functions with no program running: arguments go in, and the request or the
 * worded outcome that comes back is compared with fixed values. The list tests hand finish_list a
 * text from sample_answer, so reading, filtering, sorting and writing are checked in one pass. The
 * add, action and queue tests take the Exchange out of a Prepared, look at its request and then
 * call its finish with a made-up answer. A refusal is the other alternative of Prepared, a
 * ToolOutcome with nothing to send. The last test gives sender results straight to
 * classify_answer.
 */
#include "mcp/tools.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "ipc/answers.hpp"
#include "ipc/request.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"

namespace kzo::mcp {
namespace {

// The file name is moved into d first, so the address and path are built from d.file and not from
// the emptied parameter. Optional fields stay unset, and sample_answer fills in the few it needs.
ipc::DownloadInfo download(std::uint64_t id, std::string file, std::string status, std::string category) {
    ipc::DownloadInfo d;
    d.id = id;
    d.file = std::move(file);
    d.url = "http://127.0.0.1/" + d.file;
    d.path = "/d/" + d.file;
    d.status = std::move(status);
    d.category = std::move(category);
    return d;
}

// The rows are out of id order (1, 5, 3, 9), so a missing sort shows up. Download 5 is in no
// queue, and the category Programs of download 3 has no entry in the category list. Several
// expected texts below depend on these exact values, so a change here means changing them too.
std::string sample_answer() {
    ipc::ListAnswer a;
    a.downloads = {
        download(1, "report.pdf", "Complete", "Documents"), download(5, "ÉTÉ.mp3", "Downloading", "Music"),
        download(3, "setup.exe", "Error", "Programs"), download(9, "movie.mkv", "Queued", "Video")};
    a.downloads[0].exists = true;
    a.downloads[0].finished = -4;
    a.downloads[1].size = 100;
    a.downloads[1].left = 7;
    a.downloads[1].speed = 12;
    a.downloads[2].error = "gone";
    a.downloads[2].redownload = true;
    // The word "secret" stands in this address and not in the file name, so a search for it can
    // match through the address alone.
    a.downloads[3].url = "http://example.test/secret-Film";
    a.downloads[3].kind = "video";
    a.speed = 12;
    a.queues = {{"Main download queue", true, {9, 3}}, {"Night", false, {1}}};
    // Music is the one category whose display name differs from its key, which lets a case tell a
    // match by name from a match by key.
    a.categories = {{"Documents", "Documents"}, {"Music", "Songs"}, {"Video", "Video"}};
    a.free = 4096;
    return ipc::write_list_answer(a);
}

// Gives the ids in the order of the written rows, so comparing them checks the sorting as well.
// Unreadable text gives an empty list, the same as a result without rows, which is why the caller
// checks the failed flag first.
std::vector<std::uint64_t> ids_of(const std::string& text) {
    auto v = json::parse(text);
    std::vector<std::uint64_t> ids;
    if (!v) return ids;
    for (const json::Value& d : *v->find("downloads")->if_array()) ids.push_back(*d.find("id")->if_u64());
    return ids;
}

// One call of finish_list on the sample: ids are the rows expected after the limit, in output
// order, while matching is the count before the limit. With limit 2 that is rows 9 and 5 but a
// count of 4.
struct ListCase {
    const char* what;
    ListArgs args;
    std::vector<std::uint64_t> ids;
    std::uint64_t matching;
};

// Blank options must act as if they were absent, a status of three spaces keeping all four rows,
// and several options together must all hold. Download 3 with status Queued gives nothing, since
// its status is Error.
TEST(ListDownloads, FiltersSortNewestFirstCountAndLimit) {
    const std::vector<ListCase> cases = {
        {"everything", {}, {9, 5, 3, 1}, 4},
        {"limit 0", {.limit = 0}, {}, 4},
        {"limit 2", {.limit = 2}, {9, 5}, 4},
        {"id", {.id = 3}, {3}, 1},
        {"status any case, spaces", {.status = "  complete "}, {1}, 1},
        {"blank status", {.status = "   "}, {9, 5, 3, 1}, 4},
        {"search in capitals with accents", {.search = "été"}, {5}, 1},
        {"search in the address only", {.search = "SECRET"}, {9}, 1},
        {"path is not searched", {.search = "/d/"}, {}, 0},
        {"category key in another case", {.category = "music"}, {5}, 1},
        {"category by display name", {.category = "songs"}, {5}, 1},
        {"queue in another case", {.queue = "night"}, {1}, 1},
        {"main queue", {.queue = "Main download queue"}, {9, 3}, 2},
        {"id with another status", {.id = 3, .status = "Queued"}, {}, 0},
        {"all together", {.status = "error", .category = "Programs", .queue = "Main download queue"}, {3}, 1},
    };
    const std::string answer = sample_answer();
    for (const ListCase& c : cases) {
        ToolOutcome out = finish_list(c.args, answer);
        ASSERT_FALSE(out.failed) << c.what << ": " << out.text;
        EXPECT_EQ(ids_of(out.text), c.ids) << c.what;
        // The comma after the number is part of the searched text, so an expected 1 is not found
        // in a count such as 12.
        EXPECT_NE(out.text.find("\"matching\":" + std::to_string(c.matching) + ","), std::string::npos)
            << c.what;
    }
}

// Compares the whole text for download 3, so key order, spacing and the split between null and
// left out are all fixed. The unset added and size come out as null, while unset exists, finished,
// icon, kind and left have no key at all.
TEST(ListDownloads, WritesSortedCompactKeysAndOnlyTheOptionalOnesPresent) {
    ToolOutcome out = finish_list({.id = 3}, sample_answer());
    EXPECT_EQ(
        out.text,
        R"({"categories":[{"key":"Documents","name":"Documents"},{"key":"Music","name":"Songs"},{"key":"Video","name":"Video"}],)"
        R"("downloads":[{"added":null,"category":"Programs","downloaded":0,"error":"gone","file":"setup.exe","id":3,)"
        R"("path":"/d/setup.exe","redownload":true,"size":null,"speed":0,"status":"Error","url":"http://127.0.0.1/setup.exe"}],)"
        R"("free":4096,"matching":1,"queues":[{"ids":[9,3],"name":"Main download queue","running":true},)"
        R"({"ids":[1],"name":"Night","running":false}],"speed":12})");
    // Download 1 has the optional keys that download 3 lacks: exists and finished appear at their
    // sorted places, and finished keeps its minus sign.
    ToolOutcome first = finish_list({.id = 1}, sample_answer());
    EXPECT_NE(first.text.find(R"("downloaded":0,"exists":true,"file":"report.pdf","finished":-4,"id":1,)"),
              std::string::npos)
        << first.text;
    // Download 5 has a known size and an amount left, so size is a number here and left stands
    // between id and path.
    ToolOutcome moving = finish_list({.id = 5}, sample_answer());
    EXPECT_NE(moving.text.find(R"("id":5,"left":7,"path")"), std::string::npos) << moving.text;
    EXPECT_NE(moving.text.find(R"("size":100,"speed":12,)"), std::string::npos) << moving.text;
}

// One refused call: the options, the raw answer text they meet, and the failure text expected.
struct ListFailure {
    const char* what;
    ListArgs args;
    std::string answer;
    std::string text;  // exact, or the start when it ends with "…"
};

TEST(ListDownloads, RefusesUnknownNamesAndUnreadableAnswers) {
    // The smallest answer that can be read: queues, categories and free may be missing, but
    // downloads and speed may not, as the "no speed" case shows.
    const std::string empty = R"({"downloads":[],"speed":0})";
    const std::vector<ListFailure> cases = {
        {"unknown status, empty list",
         {.status = " paused\t"},
         empty,
         R"(Unknown status "paused": use one of ["Queued", "Downloading", "Stopped", "Complete", "Error"].)"},
        {"unknown queue, none at all",
         {.queue = "Night"},
         empty,
         R"(Unknown queue "Night": the app has queues [].)"},
        {"unknown queue lists them",
         {.queue = "x\"y"},
         sample_answer(),
         R"(Unknown queue "x\"y": the app has queues ["Main download queue", "Night"].)"},
        {"status wins over queue", {.status = "x", .queue = "y"}, empty, "Unknown status \"x\"…"},
        {"not JSON", {}, "ok", "unreadable answer: …"},
        {"no speed", {}, R"({"downloads":[]})", "unreadable answer: missing field `speed`…"},
        {"trailing characters", {}, empty + "x", "unreadable answer: …"},
    };
    for (const ListFailure& c : cases) {
        ToolOutcome out = finish_list(c.args, c.answer);
        EXPECT_TRUE(out.failed) << c.what;
        // The ellipsis takes three bytes in UTF-8, so cutting three bytes off the end leaves the
        // start that the text must have. The rest of such a message comes from the reader and is
        // left open.
        if (c.text.ends_with("…"))
            EXPECT_TRUE(out.text.starts_with(c.text.substr(0, c.text.size() - 3)))
                << c.what << ": " << out.text;
        else
            EXPECT_EQ(out.text, c.text) << c.what;
    }
    // An unknown key in the answer is passed over, so a program that sends more fields than this
    // reader knows can still be listed.
    EXPECT_FALSE(finish_list({}, R"({"downloads":[],"speed":0,"extra":[1]})").failed);
}

TEST(AddDownload, TheAddressTest) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://example.test/a.zip", true},
        {"HTTP://EXAMPLE.TEST/A", true},
        {"FTPS://host/x", true},
        {"ftp://host/x", true},
        {"magnet:?xt=urn:btih:abc", true},
        {"MAGNET:", true},
        {"example.test/a.zip", false},
        {"file:///etc/passwd", false},
        {"mailto:a@b.test", false},
        {"ftps:/path", false},
        {"", false},
        {"javascript:alert(1)", false},
        {"http://", false},
    };
    for (const auto& [address, ok] : cases) EXPECT_EQ(is_downloadable_address(address), ok) << address;
}

// Throws std::bad_variant_access when the call was refused, which fails the test. The result
// refers into p, so with a temporary Prepared it may be used within the same full expression, as
// the finish calls below do, but not be kept.
const Exchange& exchange_of(const Prepared& p) {
    return std::get<Exchange>(p);
}

// The address loses its outer white space, while the other texts go out as typed: " name.zip"
// keeps its leading space. The empty folder and the blank queue become unset.
TEST(AddDownload, BuildsTheRequestAndWordsTheAnswer) {
    AddArgs args;
    args.url = "  HTTPS://Example.test/a b.zip \t";
    args.folder = "";
    args.file_name = " name.zip";
    args.cookie = "a=1; b=2";
    args.queue = "   ";
    args.later = true;
    args.is_private = true;
    Prepared p = prepare_add(args);
    const Exchange& e = exchange_of(p);
    EXPECT_EQ(e.request.url, "HTTPS://Example.test/a b.zip");
    EXPECT_EQ(e.request.dir, std::nullopt);
    EXPECT_EQ(e.request.name, " name.zip");
    EXPECT_EQ(e.request.cookies, "a=1; b=2");
    EXPECT_EQ(e.request.queue, std::nullopt);
    EXPECT_TRUE(e.request.silent && e.request.later && e.request.is_private && e.request.assistant);
    EXPECT_FALSE(e.request.start_queue);
    EXPECT_EQ(e.request.action, std::nullopt);
    // Writes the request as a line and reads it back, so a field that the writer or the parser
    // drops makes the two requests differ.
    std::string line = ipc::write_envelope(ipc::Envelope{"t", std::nullopt, e.request});
    EXPECT_TRUE(line.ends_with(R"("assistant":true})")) << line;
    EXPECT_EQ(ipc::parse_envelope(line)->request, e.request);
    EXPECT_TRUE(ipc::is_query(e.request));
    const std::string added = R"({"id":7,"pending":false})";
    EXPECT_EQ(e.finish(added).text,
              "Added HTTPS://Example.test/a b.zip to the main queue (not started). list_downloads shows it.");
    args.queue = " Night ";
    EXPECT_EQ(
        exchange_of(prepare_add(args)).finish(added).text,
        "Added HTTPS://Example.test/a b.zip to queue \" Night \" (not started). list_downloads shows it.");
    // The queue is still " Night " here, yet the sentence for a started download does not mention
    // it.
    args.later = false;
    EXPECT_EQ(exchange_of(prepare_add(args)).finish(added).text,
              "Added HTTPS://Example.test/a b.zip and started it. list_downloads shows its progress.");
    // Only the program's word that it added the download says so.
    for (const std::string other : {"", "{}", "ok", R"({"id":7})"}) {
        // Neither empty text nor valid JSON is enough: {"id":7} lacks the pending field and must
        // be reported as a failure, not as an added download.
        const ToolOutcome outcome = exchange_of(prepare_add(args)).finish(other);
        EXPECT_TRUE(outcome.failed) << other;
        EXPECT_TRUE(outcome.text.starts_with("unreadable answer: ")) << outcome.text;
    }
}

// The message quotes the trimmed address with its special characters escaped: three spaces become
// "" and a tab is shown as \t.
TEST(AddDownload, RefusesAnUnusableAddressWithoutARequest) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"   ", R"("")"}, {"file:///x\"y", R"("file:///x\"y")"}, {"a\tb", R"("a\tb")"}};
    for (const auto& [url, quoted] : cases) {
        AddArgs args;
        args.url = url;
        Prepared p = prepare_add(args);
        ASSERT_TRUE(std::holds_alternative<ToolOutcome>(p)) << url;
        EXPECT_EQ(
            std::get<ToolOutcome>(p),
            (ToolOutcome{true, quoted + " isn't an address Kivo Download Manager downloads: it takes http, "
                                        "https, ftp and ftps addresses and magnet links."}));
    }
}

// One prepared call with the request fields it must carry and the text its finish must give.
struct RequestCase {
    const char* what;
    Prepared prepared;
    std::optional<std::string> action;
    std::optional<std::string> queue;
    std::vector<std::uint64_t> ids;
    std::string success;  // empty: the answer passed on
};

// Action ids go out as given, with order and repeats kept (3, 1, 3). A blank queue name counts as
// the main queue and leaves the queue field unset, while " Night" keeps its space in both the
// request and the sentence.
TEST(ActionsAndQueues, SendOneGatedRequestEach) {
    std::vector<RequestCase> cases;
    cases.push_back({"pause", prepare_action({3, 1, 3}, "pause"), "pause", std::nullopt, {3, 1, 3}, ""});
    cases.push_back({"start main",
                     prepare_queue(std::nullopt, true),
                     "start_queue",
                     std::nullopt,
                     {},
                     "Started the main download queue."});
    cases.push_back({"start blank",
                     prepare_queue(" ", true),
                     "start_queue",
                     std::nullopt,
                     {},
                     "Started the main download queue."});
    cases.push_back({"start named",
                     prepare_queue(" Night", true),
                     "start_queue",
                     " Night",
                     {},
                     "Started download queue \" Night\"."});
    cases.push_back({"stop main",
                     prepare_queue("", false),
                     "stop_queue",
                     std::nullopt,
                     {},
                     "Stopped the main download queue."});
    cases.push_back({"stop named",
                     prepare_queue("Night", false),
                     "stop_queue",
                     "Night",
                     {},
                     "Stopped download queue \"Night\"."});
    for (const RequestCase& c : cases) {
        const Exchange& e = exchange_of(c.prepared);
        EXPECT_EQ(e.request.action, c.action) << c.what;
        EXPECT_EQ(e.request.queue, c.queue) << c.what;
        EXPECT_EQ(e.request.ids, c.ids) << c.what;
        // Starting a queue travels as the action word, so the separate start_queue field must stay
        // false even in the start cases.
        EXPECT_FALSE(e.request.start_queue) << c.what;
        EXPECT_TRUE(ipc::is_query(e.request)) << c.what;
        // The same record goes to each finish: the pause case must hand it on unchanged, and the
        // queue cases must answer with their own sentence whatever it holds.
        const std::string record = R"({"done":[3],"skipped":[{"id":9,"why":"no such download"}]})";
        EXPECT_EQ(e.finish(record).text, c.success.empty() ? record : c.success) << c.what;
    }
    // With no ids the call is refused before the action word matters, so the four words give the
    // same text.
    for (std::string_view word : {"pause", "start", "remove", "delete"})
        EXPECT_EQ(std::get<ToolOutcome>(prepare_action({}, word)),
                  (ToolOutcome{true, "No download ids given (list_downloads shows them)."}));
}

// Near misses matter as much as hits: "Busy" with a capital, an empty array, two objects in a row
// and a repeated error key are not recognised as errors and pass on unchanged. A one-element array
// does count as an error. For the code api-off the program's own text ("hidden") is replaced.
TEST(MainProgramAnswers, EachOutcomeGetsItsSentence) {
    using R = std::expected<std::string, std::string>;
    const std::vector<std::pair<R, ToolOutcome>> cases = {
        {std::unexpected("not running: connection timed out"),
         {true,
          "Kivo Download Manager isn't running. Ask the user to start it, then try again. (not running: "
          "connection timed out)"}},
        {R("busy"), {true, "Kivo Download Manager is busy with other requests; try again."}},
        {R("Busy"), {false, "Busy"}},
        {R(R"({"error":"no such queue","code":"unknown-queue"})"),
         {true, "Kivo Download Manager: no such queue"}},
        {R(R"({"code":"api-off","error":"hidden"})"),
         {true,
          "Kivo Download Manager's automation API is off. Ask the user to turn it on once with "
          "`kivodownloadmanager-cli api on` (it stays on), then try again."}},
        {R(R"( ["odd"] )"), {true, "Kivo Download Manager: odd"}},
        {R(R"([])"), {false, "[]"}},
        {R(R"({"done":[],"skipped":[]})"), {false, R"({"done":[],"skipped":[]})"}},
        {R(R"({"error":"a"}{"error":"b"})"), {false, R"({"error":"a"}{"error":"b"})"}},
        {R(R"({"error":"a","error":"b"})"), {false, R"({"error":"a","error":"b"})"}},
        {R(""), {false, ""}},
    };
    // The input is printed on a mismatch, taken from the error side when the sender itself failed.
    for (const auto& [answer, outcome] : cases)
        EXPECT_EQ(classify_answer(answer), outcome) << (answer ? *answer : answer.error());
}

}  // namespace
}  // namespace kzo::mcp
