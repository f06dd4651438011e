// The program on pipes: raw bytes in, every line out checked.
#include <gtest/gtest.h>

#include <filesystem>

#include "ipc/request.hpp"
#include "json/reader.hpp"
#include "json/writer.hpp"
#include "mcp/tests/mcp_harness.hpp"
#include "testing/fake_door.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::mcp::test {
namespace {

// Drives the built program through its pipes as a child process and compares its answers, error
// output and exit status with exact texts. Each test starts one or more Child objects on the
// fixture's data folder, sends lines, and reads answers through parsed(), which also checks how a
// line is framed and written. Tests that need the main program first put a FakeEndpoint or
// FakeDoor on that same folder, then send the tool call that has to reach it. In most tests a
// connection opens with initialize, whose answer must be read before the next one, and ends with
// the input closed and status 0.
json::Value parsed(const std::optional<std::string>& line) {
    EXPECT_TRUE(line) << "no line came";
    // A missing line is reported above and becomes a default value here, so the empty optional is
    // not dereferenced by the checks below.
    if (!line) return {};
    // The line still carries its line feed, and a carriage return before it counts as a failure:
    // answers end in a bare line feed even when the request ended in CR LF.
    EXPECT_TRUE(line->ends_with("\n") && !line->ends_with("\r\n")) << *line;
    auto v = json::parse(*line);
    EXPECT_TRUE(v) << *line;
    if (!v) return {};
    // Compact: writing it again gives the same bytes.
    EXPECT_EQ(json::to_text(*v) + "\n", *line);
    return *v;
}

// Gives an empty string both for a missing key and for a value that is not a string, so a
// comparison with a non-empty text fails as an ordinary check instead of dereferencing null.
std::string text_of(const json::Value& v, std::string_view key) {
    const json::Value* found = v.find(key);
    return found && found->if_string() ? *found->if_string() : std::string();
}

// The leading :: is needed: inside namespace kzo a plain `testing` finds kzo::testing, which is
// where the TempDir below comes from, and not GoogleTest's namespace.
class Program : public ::testing::Test {
  protected:
    // GoogleTest builds a new fixture for each test, so tests don't share a folder; the children
    // started in a loop within one test do.
    testing::TempDir data{"mcp"};
};

struct ArgCase {
    std::vector<std::string> args;
    // True when the version line is expected, false when the help line is.
    bool version;
};

// The first argument decides: `-V --help` prints the version and `--help --version` the help.
// Matching is exact, so `-v`, `--VERSION` and an empty argument all end in the help, with status 0
// as well.
TEST_F(Program, ArgumentsPrintTheVersionOrTheHelpWithoutReadingInput) {
    const std::vector<ArgCase> cases = {
        {{"--version"}, true}, {{"-V"}, true},         {{"-V", "--help"}, true},
        {{"--help"}, false},   {{"-h"}, false},        {{"-v"}, false},
        {{""}, false},         {{"--VERSION"}, false}, {{"--help", "--version"}, false},
    };
    for (const ArgCase& c : cases) {
        Child child(c.args, data.path());  // its input stays open: it must not wait for it
        // Reads until the child closes its output. The input is still open at this point, so a
        // program that waited for a line would not get here.
        std::string out = child.rest_of_output();
        EXPECT_EQ(child.wait(), 0) << c.args[0];
        if (c.version) {
            EXPECT_EQ(out, "kivodownloadmanager-mcp 1.0.1\n") << c.args[0];
        } else {
            // The setup page is the installed help's, a file that is there.
            const std::string setup = "Setup: ";
            const std::size_t at = out.rfind(setup);
            // The first line feed must be the last character, which makes the output exactly one
            // line.
            EXPECT_TRUE(out.starts_with("kivodownloadmanager-mcp: Kivo Download Manager's MCP server") &&
                        out.ends_with("/share/doc/kivodownloadmanager/help/mcp.md\n") &&
                        out.find("\n") == out.size() - 1 && at != std::string::npos)
                << c.args[0] << ": " << out;
            // The expectation above doesn't stop the test. With `at` equal to npos the sum below
            // would wrap round to a small offset and cut a meaningless path.
            if (at != std::string::npos) {
                // Cuts out the path between the marker and the final line feed. With `at` 80 and
                // 150 characters in all, the path starts at 87 and has 150 - 1 - 80 - 7 = 62
                // characters, up to and including 148; the feed is at 149.
                EXPECT_TRUE(std::filesystem::is_regular_file(
                    out.substr(at + setup.size(), out.size() - 1 - at - setup.size())))
                    << out;
            }
        }
    }
}

// Three ways to have no start: no input at all, a notification, and a response to nothing. Each
// leaves the output empty, puts a message on the error output and ends with status 1, unlike the
// early requests of the next test, which are answered.
TEST_F(Program, InputClosedBeforeTheStartOrANotificationFirstFailsWithStatusOne) {
    for (std::string first :
         {std::string(), std::string(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"),
          std::string(R"({"jsonrpc":"2.0","id":5,"result":{}})")}) {
        Child child({}, data.path());
        // An empty string means that nothing is sent, not even a blank line.
        if (!first.empty()) child.send_line(first);
        child.close_input();
        EXPECT_EQ(child.rest_of_output(), "") << first;
        EXPECT_TRUE(child.error_output().starts_with("Error: ")) << first;
        EXPECT_EQ(child.wait(), 1) << first;
    }
}

// One request and its answer. The tests before and after initialize both use it, the first with a
// new child for each case, the second with one child for all.
struct StartCase {
    const char* what;
    std::string line;
    std::string expected;  // the exact answer line without its line feed
};

// A request that comes too early, even a refused one, must not use up the connection: each child
// gets its early answer and then still accepts initialize. The _meta cases also show that the
// error names just the fields at fault: both when _meta is absent, one when only the capabilities
// are malformed.
TEST_F(Program, RequestsBeforeInitializeAreAnsweredAndTheStartStillHappens) {
    // Used twice, inside the error for an unknown revision and against the discover answer, so
    // both have to give the same list in the same order.
    const std::string supported = R"(["2024-11-05","2025-03-26","2025-06-18","2025-11-25","2026-07-28"])";
    const std::vector<StartCase> cases = {
        {"ping", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {"no _meta", R"({"jsonrpc":"2.0","id":"a","method":"tools/list"})",
         R"({"error":{"code":-32602,"message":"request _meta is missing or has malformed required fields: io.modelcontextprotocol/protocolVersion, io.modelcontextprotocol/clientCapabilities"},"id":"a","jsonrpc":"2.0"})"},
        {"capabilities not an object",
         R"({"jsonrpc":"2.0","id":2,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":[]}}})",
         R"({"error":{"code":-32602,"message":"request _meta is missing or has malformed required fields: io.modelcontextprotocol/clientCapabilities"},"id":2,"jsonrpc":"2.0"})"},
        {"unknown revision",
         R"({"jsonrpc":"2.0","id":3,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-07-01","io.modelcontextprotocol/clientCapabilities":{}}}})",
         R"({"error":{"code":-32022,"data":{"requested":"2025-07-01","supported":)" + supported +
             R"(},"message":"Unsupported protocol version"},"id":3,"jsonrpc":"2.0"})"},
        {"discover",
         R"({"jsonrpc":"2.0","id":4,"method":"server/discover","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}}}})",
         ""},
        {"broken request with an id", R"({"jsonrpc":"1.0","id":6,"method":"ping"})",
         R"({"error":{"code":-32600,"message":"invalid request"},"id":6,"jsonrpc":"2.0"})"},
    };
    for (const StartCase& c : cases) {
        Child child({}, data.path());
        child.send_line(c.line);
        json::Value answer = parsed(child.read_line());
        // The discover case leaves `expected` empty, and of its answer just the result type and
        // the list of revisions are compared.
        if (c.expected.empty()) {
            const json::Value* result = answer.find("result");
            // Stops the test here, because the next lines dereference the result.
            ASSERT_TRUE(result) << c.what;
            EXPECT_EQ(text_of(*result, "resultType"), "complete");
            EXPECT_EQ(json::to_text(*result->find("supportedVersions")), supported);
        } else {
            // parsed() has shown that writing the value gives back the received bytes, so this
            // compares the line itself, key order included.
            EXPECT_EQ(json::to_text(answer), c.expected) << c.what;
        }
        // The connection starts normally after the early request, and the default initialize line
        // gets 2025-06-18.
        child.send_line(initialize_line());
        json::Value init = parsed(child.read_line());
        EXPECT_EQ(text_of(*init.find("result"), "protocolVersion"), "2025-06-18") << c.what;
        child.close_input();
        EXPECT_EQ(child.wait(), 0) << c.what;
    }
}

// The four older revisions are given back as asked. 2026-07-28 is in the supported list, yet
// initialize doesn't hand it out: it gets 2025-11-25, the same as a later date or plain junk. That
// revision is reached through _meta on each request instead.
TEST_F(Program, InitializeNegotiatesTheRevision) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2024-11-05", "2024-11-05"}, {"2025-03-26", "2025-03-26"}, {"2025-06-18", "2025-06-18"},
        {"2025-11-25", "2025-11-25"}, {"2026-07-28", "2025-11-25"}, {"2030-01-01", "2025-11-25"},
        {"junk", "2025-11-25"},
    };
    for (const auto& [asked, given] : cases) {
        Child child({}, data.path());
        child.send_line(initialize_line(asked, 7));
        json::Value answer = parsed(child.read_line());
        const json::Value* result = answer.find("result");
        ASSERT_TRUE(result) << asked;
        EXPECT_EQ(text_of(*result, "protocolVersion"), given) << asked;
        EXPECT_EQ(json::to_text(*result->find("capabilities")), R"({"tools":{}})");
        EXPECT_EQ(json::to_text(*result->find("serverInfo")),
                  R"({"name":"kivodownloadmanager","version":"1.0.1"})");
        // resultType belongs to the answers of the 2026-07-28 revision, where it is "complete"; an
        // answer to initialize must not carry it.
        EXPECT_EQ(result->find("resultType"), nullptr);
        child.close_input();
        EXPECT_EQ(child.wait(), 0);
        // A connection that ends normally leaves nothing on the error output.
        EXPECT_EQ(child.error_output(), "");
    }
}

// One connection goes through all the line forms in turn, so each answer read also shows that the
// input before it left nothing behind: a stray answer to a blank line would be taken for the next
// expected one.
TEST_F(Program, TransportToleratesLineEndsMarksBlankLinesAndAnswersAnOverlongLine) {
    Child child({}, data.path());
    // A byte order mark, the message ended by CR LF, then two blank lines. Neither the mark nor
    // the blank lines may draw an answer.
    child.send("\xEF\xBB\xBF" + initialize_line() + "\r\n\n\n");
    EXPECT_TRUE(parsed(child.read_line()).find("result"));
    child.send("\r\n" + std::string(R"({"jsonrpc":"2.0","id":2,"method":"ping"})") + "\r\n");
    EXPECT_EQ(json::to_text(parsed(child.read_line())), R"({"id":2,"jsonrpc":"2.0","result":{}})");
    // 16,777,217 bytes with its line feed: a ping padded with spaces, dropped whole.
    std::string ping = R"({"jsonrpc":"2.0","id":3,"method":"ping"})";
    // Pads to one byte over the limit, line feed counted. The padding follows a complete ping, so
    // a program that cut the line at the limit, instead of dropping it, would answer id 3 and fail
    // the parse error check below.
    std::string overlong = ping + std::string(16'777'217 - 1 - ping.size(), ' ') + "\n";
    // The lines are far larger than a pipe holds, so sending blocks until the child has read them.
    // A thread sends while this one reads the answers; otherwise both sides could wait on each
    // other. It uses `child`, `overlong` and `ping` by reference, so it has to be joined before
    // they go.
    std::thread feeder([&] {
        child.send(overlong);
        // A short request right behind the overlong line: its answer shows that reading picks up
        // again at the next line feed.
        child.send_line(R"({"jsonrpc":"2.0","id":4,"method":"ping"})");
        // Exactly at the limit: read as a message.
        child.send(R"({"jsonrpc":"2.0","id":5,"method":"ping"})" +
                   std::string(16'777'216 - 1 - ping.size(), ' ') + "\n");
    });
    const std::string parse_error =
        R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
    // The dropped line is answered with a null id, since its own id is not read. The longer wait
    // allows for the size of the lines.
    EXPECT_EQ(json::to_text(parsed(child.read_line(30s))), parse_error);
    EXPECT_EQ(json::to_text(parsed(child.read_line(30s))), R"({"id":4,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(json::to_text(parsed(child.read_line(30s))), R"({"id":5,"jsonrpc":"2.0","result":{}})");
    feeder.join();
    // Lines that hold no message get a parse error, a request with a fractional id is invalid; the next
    // request is answered.
    child.send("not json\n[1,\n{\"jsonrpc\":\"2.0\",\"id\":1.5,\"method\":\"ping\"}\n");
    // The first two lines are not JSON and get a parse error each. The third is valid JSON with an
    // id that is not accepted, so it gets an invalid request error with a null id instead of 1.5.
    EXPECT_EQ(json::to_text(parsed(child.read_line())), parse_error);
    EXPECT_EQ(json::to_text(parsed(child.read_line())), parse_error);
    EXPECT_EQ(json::to_text(parsed(child.read_line())),
              R"({"error":{"code":-32600,"message":"invalid request"},"id":null,"jsonrpc":"2.0"})");
    // 2^64 - 1, the largest unsigned 64-bit number, has to come back digit for digit. Held as a
    // double it would turn into 18446744073709551616.
    child.send_line(R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"ping"})");
    EXPECT_EQ(json::to_text(parsed(child.read_line())),
              R"({"id":18446744073709551615,"jsonrpc":"2.0","result":{}})");
    child.close_input();
    // No answer may be left over, for example one for the dropped id 3.
    EXPECT_EQ(child.rest_of_output(), "");
    EXPECT_EQ(child.wait(), 0);
}

// Shows which kind of error a request draws. An unknown method gets a JSON-RPC error with the
// method as its message, and an unknown tool one that says "tool not found", where case and a
// trailing space count. Arguments that don't fit a known tool come back as a normal result with
// isError true instead.
TEST_F(Program, MethodsOfARunningConnection) {
    const std::vector<StartCase> cases = {
        {"prompts", R"({"jsonrpc":"2.0","id":1,"method":"prompts/list"})",
         R"({"error":{"code":-32601,"message":"prompts/list"},"id":1,"jsonrpc":"2.0"})"},
        {"unknown", R"({"jsonrpc":"2.0","id":2,"method":"nope/nothing"})",
         R"({"error":{"code":-32601,"message":"nope/nothing"},"id":2,"jsonrpc":"2.0"})"},
        {"listen before its revision",
         R"({"jsonrpc":"2.0","id":3,"method":"subscriptions/listen","params":{}})",
         R"({"error":{"code":-32601,"message":"subscriptions/listen"},"id":3,"jsonrpc":"2.0"})"},
        {"unknown tool",
         R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"List_downloads"}})",
         R"({"error":{"code":-32602,"message":"tool not found"},"id":4,"jsonrpc":"2.0"})"},
        {"trailing space",
         R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"list_downloads "}})",
         R"({"error":{"code":-32602,"message":"tool not found"},"id":5,"jsonrpc":"2.0"})"},
        {"missing url", call_line(6, "add_download"),
         R"({"id":6,"jsonrpc":"2.0","result":{"content":[{"text":"failed to deserialize parameters: missing field `url`","type":"text"}],"isError":true}})"},
        {"batch outside its revision", R"([{"jsonrpc":"2.0","id":7,"method":"ping"}])",
         R"({"error":{"code":-32600,"message":"batches are not supported"},"id":null,"jsonrpc":"2.0"})"},
        {"empty ids", call_line(8, "pause_downloads", R"({"ids":[]})"),
         R"({"id":8,"jsonrpc":"2.0","result":{"content":[{"text":"No download ids given (list_downloads shows them).","type":"text"}],"isError":true}})"},
    };
    Child child({}, data.path());
    child.send_line(initialize_line());
    parsed(child.read_line());
    // Neither notification may be answered, or the first case would read that line as its own. The
    // cancelled one names request 1 before that request is sent, and request 1 is still answered.
    child.send_line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    child.send_line(R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})");
    for (const StartCase& c : cases) {
        child.send_line(c.line);
        EXPECT_EQ(json::to_text(parsed(child.read_line())), c.expected) << c.what;
    }
    child.close_input();
    // After one answer for each case the output must be at its end.
    EXPECT_EQ(child.rest_of_output(), "");
    EXPECT_EQ(child.wait(), 0);
}

// Under 2025-03-26 a batch is accepted, while the 2025-06-18 connection of the test before refuses
// it. Its answers come as separate lines and not as one array, and the notification between the
// two pings adds none.
TEST_F(Program, ABatchIsAnsweredMemberByMemberUnderItsRevision) {
    Child child({}, data.path());
    child.send_line(initialize_line("2025-03-26"));
    parsed(child.read_line());
    child.send_line(
        R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/x"},)"
        R"({"jsonrpc":"2.0","id":2,"method":"ping"}])");
    EXPECT_EQ(json::to_text(parsed(child.read_line())), R"({"id":1,"jsonrpc":"2.0","result":{}})");
    EXPECT_EQ(json::to_text(parsed(child.read_line())), R"({"id":2,"jsonrpc":"2.0","result":{}})");
    child.close_input();
    EXPECT_EQ(child.rest_of_output(), "");
    EXPECT_EQ(child.wait(), 0);
}

// No initialize is sent: a tools/list whose _meta names the revision is enough to begin. Each
// later request must bring its own _meta too.
TEST_F(Program, TheStatelessRevisionBeginsWithAnyRequestAndClosesListensAtTheEnd) {
    // A bare member without outer braces, so it can stand alone in params or follow another
    // member. The "}}" added after it closes params and the request.
    const std::string meta =
        R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}})";
    Child child({}, data.path());
    child.send_line(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{)" + meta + "}}");
    json::Value list = parsed(child.read_line());
    ASSERT_TRUE(list.find("result"));
    EXPECT_EQ(text_of(*list.find("result"), "resultType"), "complete");
    EXPECT_EQ(list.find("result")->find("tools")->if_array()->size(), 7u);
    // ping is answered under the older revisions but is an unknown method in this one.
    child.send_line(R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{)" + meta + "}}");
    EXPECT_EQ(json::to_text(parsed(child.read_line())),
              R"({"error":{"code":-32601,"message":"ping"},"id":2,"jsonrpc":"2.0"})");
    // The same method that worked above, now without _meta: what the first request declared
    // doesn't carry over.
    child.send_line(R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})");
    EXPECT_EQ(parsed(child.read_line()).find("error")->find("code")->if_i64()[0], -32602);
    // Nothing is read between this request and the end of input. The next line must therefore be
    // the closing result, which shows that the listen stayed open without writing an answer first.
    child.send_line(
        R"({"jsonrpc":"2.0","id":"s","method":"subscriptions/listen","params":{"notifications":{},)" + meta +
        "}}");
    child.close_input();
    // The subscription is named by the id of the request that opened it, here "s".
    EXPECT_EQ(
        json::to_text(parsed(child.read_line())),
        R"({"id":"s","jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol/subscriptionId":"s"},"resultType":"complete"}})");
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(Program, ClosingInputWhileACallWaitsStillWritesItsAnswer) {
    // The endpoint has to be in the data folder before the call is sent. It holds its answer for
    // 1500 ms, which leaves time to close the input while the call is pending.
    FakeEndpoint endpoint(data.path(), [](const std::string&) {
        return Reply{R"({"done":[3],"skipped":[]})", 1500ms};
    });
    Child child({}, data.path());
    child.send_line(initialize_line());
    parsed(child.read_line());
    child.send_line(call_line(2, "pause_downloads", R"({"ids":[3]})"));
    // Lets the call get under way first. 200 ms is well below the 1500 ms delay, so the answer is
    // still outstanding when the input closes.
    std::this_thread::sleep_for(200ms);
    child.close_input();
    auto start = std::chrono::steady_clock::now();
    json::Value answer = parsed(child.read_line());
    // About 1300 ms of the delay remain; the limit leaves ample room for a slow machine and still
    // catches a program that hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // The channel's JSON goes out as a text, so its quotes are escaped once more, and a call that
    // was done has isError false.
    EXPECT_EQ(
        json::to_text(answer),
        R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"{\"done\":[3],\"skipped\":[]}","type":"text"}],"isError":false}})");
    EXPECT_EQ(child.wait(), 0);
    EXPECT_EQ(child.error_output(), "");
}

// Sent as 10, 11, 12 and answered as 11, 12, 10. The pause is held for 1200 ms while the ping and
// the resume go past it; calls run one after another would bring 12 behind 10.
TEST_F(Program, CallsAreAnsweredInTheOrderTheyFinish) {
    FakeEndpoint endpoint(data.path(), [](const std::string& line) {
        // Tells the two calls apart by the quoted action word in the request line.
        if (line.find("\"pause\"") != std::string::npos) return Reply{R"({"done":[1],"skipped":[]})", 1200ms};
        return Reply{R"({"done":[2],"skipped":[]})", 0ms};
    });
    Child child({}, data.path());
    child.send_line(initialize_line());
    parsed(child.read_line());
    child.send_line(call_line(10, "pause_downloads", R"({"ids":[1]})"));
    child.send_line(R"({"jsonrpc":"2.0","id":11,"method":"ping"})");
    child.send_line(call_line(12, "resume_downloads", R"({"ids":[2]})"));
    EXPECT_EQ(json::to_text(*parsed(child.read_line()).find("id")), "11");
    EXPECT_EQ(json::to_text(*parsed(child.read_line()).find("id")), "12");
    EXPECT_EQ(json::to_text(*parsed(child.read_line()).find("id")), "10");
    child.close_input();
    EXPECT_EQ(child.wait(), 0);
}

struct OutcomeCase {
    const char* what;
    Reply reply;
    // The whole text of the tool answer, except in the row "no answer in time", where it is just
    // the start.
    std::string text;
    bool failed;
};

// Every row of the failure table, as the real program words it from the stand-in's answers.
TEST_F(Program, EveryAnswerOfTheChannelBecomesItsSentence) {
    // For the code api-off the program puts in this fixed advice and drops the channel's own
    // message, "whatever" in the row below.
    const std::string api_text =
        "Kivo Download Manager's automation API is off. Ask the user to turn it on once with "
        "`kivodownloadmanager-cli api on` (it stays on), then try again.";
    // The bare words are matched with their case: "busy" has its own sentence, "Busy" is an
    // unknown answer quoted back. An error may be an object or an array with the message first,
    // and text after the object makes the answer unknown. An empty answer and silence both count
    // as success with an empty text.
    const std::vector<OutcomeCase> cases = {
        {"busy", {"busy"}, "Kivo Download Manager is busy with other requests; try again.", true},
        {"gone", {"gone"}, "Kivo Download Manager is closing; try again once it has started.", true},
        {"denied",
         {"denied"},
         "Kivo Download Manager refused the request: its channel file (ipc.json) is from another start. Ask "
         "the "
         "user to restart the app.",
         true},
        {"timeout",
         {"timeout"},
         "Kivo Download Manager didn't answer in time (a dialog may be open in it); try again.",
         true},
        {"too-large", {"too-large"}, "Kivo Download Manager didn't take the request: it is too large.", true},
        {"other case is no word",
         {"Busy"},
         "Kivo Download Manager isn't running. Ask the user to start it, then try again. (refused: unknown "
         "answer \"Busy\")",
         true},
        {"api off", {R"({"error":"whatever","code":"api-off"})"}, api_text, true},
        {"array form",
         {R"(["no such queue","unknown-queue"])"},
         "Kivo Download Manager: no such queue",
         true},
        {"no code", {R"({"code":null,"error":"odd"})"}, "Kivo Download Manager: odd", true},
        {"trailing text",
         {R"({"error":"x"} more)"},
         R"(Kivo Download Manager isn't running. Ask the user to start it, then try again. (refused: unknown answer "{\"error\":\"x\"} more"))",
         true},
        {"empty answer", {""}, "", false},
        {"silence", {"", 0ms, true}, "", false},
        {"no answer in time",
         {"late", 3500ms},
         "Kivo Download Manager isn't running. Ask the user to start it, then try again. (refused: ",
         true},
    };
    for (const OutcomeCase& c : cases) {
        // Built anew for each row, so requests() holds what this row's child sent. The handler
        // refers to `c`, which outlives the endpoint within one turn of the loop.
        FakeEndpoint endpoint(data.path(), [&](const std::string&) { return c.reply; });
        Child child({}, data.path());
        child.send_line(initialize_line());
        parsed(child.read_line());
        // The repeated id and delete_files are checked further down, in the request that reaches
        // the endpoint.
        child.send_line(call_line(2, "remove_downloads", R"({"ids":[4,4,1],"delete_files":true})"));
        // The wait has to cover the row that is asked again while busy and the one whose reply
        // comes after 3500 ms.
        json::Value answer = parsed(child.read_line(20s));
        const json::Value* result = answer.find("result");
        ASSERT_TRUE(result) << c.what;
        std::string text = *(*result->find("content")->if_array())[0].find("text")->if_string();
        // The reason in the brackets is left open in this row, so the text is compared up to
        // "refused: ".
        if (std::string_view(c.what) == "no answer in time")
            EXPECT_TRUE(text.starts_with(c.text)) << text;
        else
            EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(*result->find("isError")->if_bool(), c.failed) << c.what;
        // A channel that stays busy is asked again for a while; every other answer comes from one request.
        const bool busy = std::string_view(c.what) == "busy";
        // Compares two truth values: the busy row needs at least two requests, and no other row
        // may have more than one.
        ASSERT_EQ(endpoint.requests().size() > 1, busy) << c.what << ": " << endpoint.requests().size();
        auto sent = ipc::parse_envelope(endpoint.requests()[0]);
        ASSERT_TRUE(sent) << endpoint.requests()[0];
        EXPECT_EQ(sent->token, std::string(64, 'a'));
        // Whatever isn't set here keeps its default and is part of the comparison. With
        // delete_files true the action is "delete", and the ids arrive as given, in order and with
        // the second 4.
        ipc::IpcRequest expected;
        expected.action = "delete";
        expected.ids = {4, 4, 1};
        EXPECT_EQ(sent->request, expected) << c.what;
        child.close_input();
        EXPECT_EQ(child.wait(), 0);
    }
}

// The missing main program is reported as the text of a tool answer and not by ending: the child
// stays up, answers, and leaves with status 0 once its input closes.
TEST_F(Program, WithoutTheMainProgramEveryToolSaysItIsNotRunning) {
    Child child({}, data.path());  // no ipc.json in the data folder
    child.send_line(initialize_line());
    parsed(child.read_line());
    child.send_line(call_line(2, "list_downloads"));
    json::Value answer = parsed(child.read_line());
    std::string text = *(*answer.find("result")->find("content")->if_array())[0].find("text")->if_string();
    EXPECT_TRUE(
        text.starts_with("Kivo Download Manager isn't running. Ask the user to start it, then try again. "
                         "(not running: "))
        << text;
    child.close_input();
    EXPECT_EQ(child.wait(), 0);
}

// The text of a tool call's answer and whether it is an error.
std::pair<std::string, bool> tool_result(const json::Value& answer) {
    const json::Value* result = answer.find("result");
    // Returning false makes the callers' check that the call failed report the missing result, in
    // place of a null dereference here.
    if (!result) return {"(no result)", false};
    return {*(*result->find("content")->if_array())[0].find("text")->if_string(),
            *result->find("isError")->if_bool()};
}

// Ends with the opening bracket, so a test can add the reason: "not running: " when no fitting
// program was found, "refused: " when its answer was no good.
const std::string kNotRunning =
    "Kivo Download Manager isn't running. Ask the user to start it, then try again. (";

// After a crash: the ipc.json left behind names a port that something else may hold now.
TEST_F(Program, AListenerThatIsNotTheNamedProcessGetsNoTokenAndTheProgramIsNotRunning) {
    using kzo::testing::FakeDoor;
    // A living process that does not hold the listener. The listener belongs to the test process,
    // so the id of this one is wrong although it exists.
    kzo::testing::IdleProcess idle;
    const auto ended = static_cast<std::uint32_t>(kzo::testing::ended_process_id());
    // Covers an id that names a process already ended and one that names a live but different
    // process.
    for (const std::uint32_t pid : {ended, static_cast<std::uint32_t>(idle.pid())}) {
        SCOPED_TRACE(pid);
        // The door offers an answer that add_download could read, with the `pending` field it
        // needs. If the program accepted this listener, the call would succeed and the checks
        // below would fail.
        FakeDoor door(FakeDoor::Mode::Answer, R"({"id":1,"pending":false})");
        door.publish(data.path(), pid);
        Child child({}, data.path());
        child.send_line(initialize_line());
        parsed(child.read_line());
        child.send_line(call_line(2, "add_download", R"({"url":"https://files.test/a.zip"})"));
        auto [added, add_failed] = tool_result(parsed(child.read_line(20s)));
        EXPECT_TRUE(added.starts_with(kNotRunning + "not running: ")) << added;
        EXPECT_TRUE(add_failed);
        child.send_line(call_line(3, "list_downloads"));
        auto [listed, list_failed] = tool_result(parsed(child.read_line(20s)));
        EXPECT_TRUE(listed.starts_with(kNotRunning + "not running: ")) << listed;
        EXPECT_TRUE(list_failed);
        child.close_input();
        EXPECT_EQ(child.wait(), 0);
        // The two checks belong together: the child did connect, and then sent not a single byte.
        // The listener is thus judged after connecting and before the token or the request goes
        // out.
        EXPECT_GT(door.connections(), 0u);
        EXPECT_EQ(door.received(), "");
    }
}

// The listener is accepted here but its answer is unusable: too long, too slow, an unknown word,
// or JSON without a required field. Each has to end as a failed call within a bounded time.
TEST_F(Program, AnEndlessOrUnknownAnswerIsNoSuccess) {
    using kzo::testing::FakeDoor;
    struct Case {
        FakeDoor::Mode mode;
        std::string answer;
        std::string tool;
        std::string text;
    };
    const std::vector<Case> cases = {
        {FakeDoor::Mode::Flood, "", "list_downloads", kNotRunning + "refused: answer line too long)"},
        {FakeDoor::Mode::Trickle, "", "list_downloads",
         kNotRunning + "refused: the answer did not come whole in time)"},
        {FakeDoor::Mode::Answer, "ok", "add_download", kNotRunning + "refused: unknown answer \"ok\")"},
        {FakeDoor::Mode::Answer, R"({"a":1})", "add_download", "unreadable answer: missing field `pending`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeDoor door(c.mode, c.answer);
        // The door listens in this process, so its own id is the right one and the child goes on
        // to send its request, unlike in the test before.
        door.publish(data.path(), static_cast<std::uint32_t>(::getpid()));
        Child child({}, data.path());
        child.send_line(initialize_line());
        parsed(child.read_line());
        const auto begun = std::chrono::steady_clock::now();
        // add_download needs a url; without one the call would fail on its arguments and the
        // door's answer would not be put to the test.
        child.send_line(
            call_line(2, c.tool, c.tool == "add_download" ? R"({"url":"https://files.test/a.zip"})" : "{}"));
        auto [text, failed] = tool_result(parsed(child.read_line(30s)));
        EXPECT_TRUE(text.starts_with(c.text)) << text;
        EXPECT_TRUE(failed);
        // An answer that doesn't end must be given up by the program itself. The limit is below
        // the 30s that read_line waits, so a slow refusal fails here even if the line does come.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 20s);
        child.close_input();
        EXPECT_EQ(child.wait(), 0);
    }
}

}  // namespace
}  // namespace kzo::mcp::test
