// The automation subcommands against a real listener whose consumer answers with scripted texts.
#include "cli/automation.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/runner.hpp"
#include "ipc/answers.hpp"
#include "ipc/server.hpp"
#include "testing/temp_dir.hpp"

using namespace std::chrono_literals;
using namespace kzo;
using namespace kzo::cli;

namespace {

// The list that the `status` tests filter. The ids stand out of order (2, 7, 5), so a result of 7,
// 5, 2 shows that the command sorts. "report" is in the file name of 2 but only in the address of
// 7. Download 7 has the category key "Video", while 5 has the key "Custom", whose display name is
// "Video". Changing a value here shifts the expected ids in StatusFilters.
constexpr const char* kList =
    R"({"downloads":[)"
    R"({"id":2,"file":"Report.pdf","url":"https://a.test/r","path":"/d/Report.pdf","status":"Complete","size":10,"downloaded":10,"speed":0,"added":null,"category":"Documents"},)"
    R"({"id":7,"file":"movie.mkv","url":"https://b.test/report/m","path":"/d/movie.mkv","status":"Downloading","size":null,"downloaded":1,"speed":5,"added":"Mar 05 14:03:09 2025","category":"Video","left":3},)"
    R"({"id":5,"file":"song.mp3","url":"https://c.test/s","path":"/d/song.mp3","status":"Error","size":3,"downloaded":0,"speed":0,"added":null,"category":"Custom","error":"boom"}],)"
    R"("speed":5,"queues":[{"name":"Main download queue","running":true,"ids":[7,5]}],)"
    R"("categories":[{"key":"General","name":"General"},{"key":"Custom","name":"Video"}],"free":null})";

// Runs whole command lines against a listener in this process. `run` passes the command the same
// endpoint path the listener was started with; a request travels from the listener through the
// channel to the consumer thread, which records it and replies with `answer_`. The test thread and
// the consumer share `received_` and `answer_`, with `mutex_` between them.
class AutomationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto [tx, rx] = platform::make_channel<ipc::IpcItem>();
        rx_ = std::move(rx);
        auto l = ipc::IpcListener::start(std::move(tx), [] {}, {endpoint()});
        ASSERT_TRUE(l) << l.error().text;
        listener_ = std::move(*l);
        consumer_ = std::thread([this] {
            while (!stop_.load()) {
                // The wait is bounded so that the loop looks at `stop_` again after at most about
                // 20 ms without a request.
                auto [status, item] = rx_.recv_for(20ms);
                if (!item) continue;
                std::lock_guard lock(mutex_);
                // Recorded before the reply is sent: a command that waits for its answer has its
                // request in the list by the time `run` returns.
                received_.push_back(item->request);
                if (item->reply && answer_) item->reply->send(*answer_);
                // Without an answer the reply sender is dropped here: the listener answers "timeout".
            }
        });
    }
    // The listener stops first, so no new requests come in while the consumer winds down. Both
    // checks are needed because a failed assertion in SetUp can leave the listener unset and the
    // thread unstarted; a thread still joinable at destruction would end the test program.
    void TearDown() override {
        if (listener_) listener_->stop();
        stop_ = true;
        if (consumer_.joinable()) consumer_.join();
    }

    std::filesystem::path endpoint() const { return dir_.path() / "ipc.json"; }

    // Sets the reply for the requests that follow, until it is set again. None makes the consumer
    // drop the reply sender.
    void answer_with(std::optional<std::string> text) {
        std::lock_guard lock(mutex_);
        answer_ = std::move(text);
    }

    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    // One command from its arguments to its exit status, with a default context and `input` as its
    // standard input.
    Run run(const std::vector<std::string>& args, const std::string& input = "") {
        std::ostringstream out, err;
        std::istringstream in(input);
        CommandIo io{out, err, in, endpoint()};
        int status = run_cli(args, CliContext{}, io);
        return {status, out.str(), err.str()};
    }

    // The one request the consumer saw (hand-overs arrive a little after their "ok").
    ipc::IpcRequest last_request() {
        // Up to 200 waits of 10 ms, so about two seconds before the test fails. The newest request
        // is returned as soon as the list holds anything, even one left from an earlier command.
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (!received_.empty()) return received_.back();
            }
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "no request arrived";
        return {};
    }

    kzo::testing::TempDir dir_;
    std::unique_ptr<ipc::IpcListener> listener_;
    platform::Receiver<ipc::IpcItem> rx_;
    std::thread consumer_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::optional<std::string> answer_ = "ok";
    std::vector<ipc::IpcRequest> received_;
};

// The consumer's text must come out unchanged with one line end added, whatever it says about the
// ids asked for. In the `pair --json` row the raw string holds a backslash and an "n", so the
// answer stays on one line.
TEST_F(AutomationTest, OkAndAnswerRecordsArePrintedAsTheyComeWithStatusZero) {
    const std::string action_answer = R"({"done":[5,9],"skipped":[{"id":3,"why":"not running"}]})";
    struct Row {
        std::vector<std::string> args;
        std::string answer;
    };
    const Row rows[] = {
        {{"pause", "5", "3", "9"}, action_answer},
        {{"start", "1"}, R"({"done":[1],"skipped":[]})"},
        {{"api", "on"}, R"({"api":true})"},
        {{"start-queue", "Night"}, R"({"done":[],"skipped":[]})"},
        {{"pair", "--json"}, R"({"code":"12345678","minutes":10,"urls":["https://h:1"],"qr":"x\n"})"},
        {{"status"}, kList},
    };
    for (const Row& row : rows) {
        answer_with(row.answer);
        Run r = run(row.args);
        EXPECT_EQ(r.status, 0) << row.args.front() << r.err;
        EXPECT_EQ(r.out, row.answer + "\n") << row.args.front();
        EXPECT_EQ(r.err, "") << row.args.front();
    }
}

TEST_F(AutomationTest, RequestsCarryTheirKeys) {
    answer_with(R"({"done":[],"skipped":[]})");
    ASSERT_EQ(run({"pause", "5", "3", "9"}).status, 0);
    ipc::IpcRequest pause = last_request();
    EXPECT_EQ(pause.action, "pause");
    // The ids keep the order of the command line, neither sorted nor grouped.
    EXPECT_EQ(pause.ids, (std::vector<std::uint64_t>{5, 3, 9}));

    ASSERT_EQ(run({"stop-queue", "Night", "--json"}).status, 0);
    // The subcommand is spelled with a hyphen and the action with an underscore. Reading the
    // newest request is enough here, since these commands have waited for their reply.
    EXPECT_EQ(last_request().action, "stop_queue");
    EXPECT_EQ(last_request().queue, "Night");
    ASSERT_EQ(run({"start-queue"}).status, 0);
    EXPECT_EQ(last_request().action, "start_queue");
    // Without a name the queue is left out of the request, which differs from sending an empty
    // name.
    EXPECT_FALSE(last_request().queue);

    ASSERT_EQ(run({"api", "off"}).status, 0);
    EXPECT_EQ(last_request().api, false);
    ASSERT_EQ(run({"api", "on"}).status, 0);
    EXPECT_EQ(last_request().api, true);
}

TEST_F(AutomationTest, AddSendsAbsoluteFolderAndCookieFromStandardInput) {
    Run r = run({"add", "magnet:?xt=1", "-o", "downloads", "--cookie", "-", "-l", "-p", "-f", "n.bin"},
                "id=1; b=2\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ok\n");
    ipc::IpcRequest add = last_request();
    EXPECT_EQ(add.url, "magnet:?xt=1");
    // A relative folder is resolved against the console's working directory before sending, as the
    // receiving program may run in another one.
    EXPECT_EQ(add.dir, (std::filesystem::current_path() / "downloads").string());
    // The line end of the piped input is trimmed off; a cookie sent with it would differ from what
    // was meant.
    EXPECT_EQ(add.cookies, "id=1; b=2");
    EXPECT_EQ(add.name, "n.bin");
    EXPECT_TRUE(add.later && add.is_private && !add.silent);

    // Cleared so that last_request waits for the second `add`. Its hand-over can arrive after the
    // command has returned, and the first request would be taken for it.
    received_.clear();
    ASSERT_EQ(run({"add", "u", "--cookie", "-", "-o", ""}, "  \n").status, 0);
    // Input of nothing but white space counts as no cookie. An empty folder is passed on as empty
    // and is not turned into the working directory.
    EXPECT_FALSE(last_request().cookies);
    EXPECT_EQ(last_request().dir, "");
}

TEST_F(AutomationTest, AddWithUnreadableCookieSendsNothing) {
    // The two bytes cannot start a UTF-8 sequence, so reading fails before a request is made.
    Run r = run({"add", "u", "--cookie", "-"}, "\xff\xfe");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "Error: reading cookie from standard input\n\nCaused by:\n    stream did not contain valid UTF-8\n");
    // Absence cannot be waited for, so a request sent by mistake gets 50 ms to arrive before the
    // list is checked.
    std::this_thread::sleep_for(50ms);
    std::lock_guard lock(mutex_);
    EXPECT_TRUE(received_.empty());
}

// The IPC layer's plain words are answers, not failures: printed as they come, status 0, except where
// the command must read a record out of the answer.
TEST_F(AutomationTest, PlainWordsArePrintedWithStatusZeroUnlessARecordMustBeRead) {
    for (const char* word : {"gone", "denied", "busy", "too-large", "timeout"}) {
        answer_with(word);
        const std::string printed = std::string(word) + "\n";
        for (const std::vector<std::string>& args : {std::vector<std::string>{"pause", "1"},
                                                     {"status"},
                                                     {"pair", "--json"},
                                                     {"pause", "1", "--json"},
                                                     {"api", "on"}}) {
            Run r = run(args);
            EXPECT_EQ(r.status, 0) << word << " " << args.front() << r.err;
            EXPECT_EQ(r.out, printed) << word << " " << args.front();
            EXPECT_EQ(r.err, "") << word << " " << args.front();
        }
        // A filter forces the command to parse the list, and a bare word is no record: the same
        // answer that passes for plain `status` is a failure here.
        Run filtered = run({"status", "-l", "1"});
        EXPECT_EQ(filtered.status, 1) << word;
        EXPECT_EQ(filtered.out, "") << word;
        EXPECT_TRUE(filtered.err.starts_with("Error: unreadable answer: ")) << filtered.err;
        // Plain `pair` has to take the code and the addresses out of the answer. The failure gives
        // the reason in brackets and then quotes the answer itself, which is why the text ends
        // with the word.
        Run pair = run({"pair"});
        EXPECT_EQ(pair.status, 1) << word;
        EXPECT_EQ(pair.out, "") << word;
        EXPECT_TRUE(pair.err.starts_with("Error: unexpected answer (")) << pair.err;
        EXPECT_TRUE(pair.err.ends_with("): " + printed)) << pair.err;
    }
}

TEST_F(AutomationTest, ListenerTimeoutWhenTheConsumerDoesNotAnswer) {
    // The consumer still takes the request but sends nothing, so the word printed comes from the
    // listener. To the command it is an answer like the others, hence status 0.
    answer_with(std::nullopt);
    Run r = run({"pause", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "timeout\n");
}

TEST_F(AutomationTest, ErrorAnswerIsPrintedAndEndsWithStatusOneWithoutMore) {
    // The raw string needs its own delimiter: the text contains a closing bracket followed by a
    // quote, which would end a plain one.
    const std::string error =
        R"x({"error":"the automation API is off (kivodownloadmanager-cli api on)","code":"api-off"})x";
    answer_with(error);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"pause", "1"},
                                                 {"status"},
                                                 {"status", "-l", "1"},
                                                 {"add", "u", "--checksum", "x"}}) {
        // The error record itself is the output, so a script finds it on standard output. Standard
        // error stays empty because no second "Error: ..." text is added.
        Run r = run(args);
        EXPECT_EQ(r.status, 1) << args.front();
        EXPECT_EQ(r.out, error + "\n") << args.front();
        EXPECT_EQ(r.err, "") << args.front();
    }
    // `pair` without --json shows only the text, on standard error.
    Run pair = run({"pair"});
    EXPECT_EQ(pair.status, 1);
    EXPECT_EQ(pair.out, "");
    // The text appears as the program worded it, without the "Error: " prefix.
    EXPECT_EQ(pair.err, "the automation API is off (kivodownloadmanager-cli api on)\n");
}

TEST_F(AutomationTest, NotRunning) {
    // With the listener stopped and the endpoint file gone, the command has nothing to connect to.
    // TearDown stops the listener a second time, so `stop` has to bear being repeated.
    listener_->stop();
    std::filesystem::remove(endpoint());
    Run r = run({"status"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("Error: Kivo Download Manager isn't running (not running: ")) << r.err;
}

TEST_F(AutomationTest, PairPrintsTheCodeInTwoGroups) {
    // The eight digits are split into two groups of four, "1234 5678", and several addresses are
    // joined by "or". The code picture comes first, with an empty line after it.
    answer_with(ipc::write_pair_answer({"12345678", 10, {"https://a:1", "https://b:1"}, "QR\n"}));
    Run r = run({"pair"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "QR\n\nOpen https://a:1  or  https://b:1 on the phone (or scan the code above),\n"
              "then enter the code 1234 5678 (it works once, for 10 minutes).\n");
    // A code of three digits fills neither group. Both places in the sentence stay empty, which
    // leaves three spaces between "code" and the bracket.
    answer_with(ipc::write_pair_answer({"123", 10, {"https://a:1"}, ""}));
    EXPECT_NE(run({"pair"}).out.find("the code   (it works"), std::string::npos);
    // A record that lacks a needed field is refused, and the reason names the field.
    answer_with(R"({"code":"1"})");
    Run bad = run({"pair"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.starts_with("Error: unexpected answer (missing field `minutes`")) << bad.err;
}

// Filters of `status`: the ids that are kept, highest first.
struct StatusCase {
    // Passed after `status` as they stand.
    std::vector<std::string> options;
    std::vector<std::uint64_t> ids;
};

TEST_F(AutomationTest, StatusFilters) {
    answer_with(kList);
    // A limit cuts the sorted list from the top, so 2 keeps 7 and 5, and 0 keeps none. Status is
    // trimmed and compared without regard to case, and a blank status or search filters nothing.
    // Category "video" finds 7 by its key and 5 by its display name. Filters given together must
    // both hold: 5 has the status Error, so asking for it as Complete leaves nothing.
    const StatusCase rows[] = {
        {{"--limit", "100"}, {7, 5, 2}},
        {{"--limit", "0"}, {}},
        {{"--limit", "2"}, {7, 5}},
        {{"--status", " complete "}, {2}},
        {{"--status", ""}, {7, 5, 2}},
        {{"--search", "REPORT"}, {7, 2}},
        {{"--search", "   "}, {7, 5, 2}},
        {{"--category", "video"}, {7, 5}},
        {{"--queue", "main download queue"}, {7, 5}},
        {{"--id", "5"}, {5}},
        {{"--id", "5", "--status", "Complete"}, {}},
    };
    for (const StatusCase& row : rows) {
        std::vector<std::string> args{"status"};
        args.insert(args.end(), row.options.begin(), row.options.end());
        Run r = run(args);
        ASSERT_EQ(r.status, 0) << row.options.front() << r.err;
        // Reading the output back shows that a filtered result is still a complete list record.
        auto list = ipc::read_list_answer(r.out);
        ASSERT_TRUE(list) << list.error();
        std::vector<std::uint64_t> ids;
        for (const auto& d : list->downloads) ids.push_back(d.id);
        EXPECT_EQ(ids, row.ids) << row.options.front() << " " << row.options.back();
        // Filters apply to the downloads alone; the queues and categories come through untouched.
        EXPECT_EQ(list->queues.size(), 1u);
        EXPECT_EQ(list->categories.size(), 2u);
    }
}

TEST_F(AutomationTest, StatusFilterRefusals) {
    answer_with(kList);
    // A status outside the fixed set is refused with the accepted names, instead of giving an
    // empty list that would look like "no such downloads".
    Run s = run({"status", "--status", "done"});
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.out, "");
    EXPECT_EQ(
        s.err,
        "Error: Unknown status \"done\": use one of [\"Queued\", \"Downloading\", \"Stopped\", \"Complete\", "
        "\"Error\"].\n");
    // Queue names are checked against the answer, so the refusal lists the queues the program has.
    // An answer without the queues field, as below, is read as having none.
    Run q = run({"status", "-q", "Night"});
    EXPECT_EQ(q.err, "Error: Unknown queue \"Night\": the app has queues [\"Main download queue\"].\n");
    answer_with(R"({"downloads":[],"speed":0})");
    EXPECT_EQ(run({"status", "-q", "Night"}).err, "Error: Unknown queue \"Night\": the app has queues [].\n");
    // Valid JSON with a number where the downloads array belongs is as unreadable as a bare word.
    answer_with(R"({"downloads":5})");
    Run u = run({"status", "-l", "1"});
    EXPECT_EQ(u.status, 1);
    EXPECT_TRUE(u.err.starts_with("Error: unreadable answer: ")) << u.err;
}

}  // namespace
