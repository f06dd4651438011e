/*
 * Checks the line splitter and the session directly in the test process, without a child or pipes.
 * Bytes go through a LineSplitter to become lines; the session tests hand whole lines to
 * Session::handle_line, which writes immediate answers through a callback and returns the tool
 * calls still to be run. The fixture records the written lines in `out`, so a test can look at
 * both sides of that split. Most session tests call start() first, because a connection that has
 * not been initialized treats requests differently.
 */
#include "mcp/protocol.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "mcp/serve.hpp"

namespace kzo::mcp {
namespace {

// Feeds the pieces in order, then asks finish() for a last line that had no line feed. The result
// is the list of lines a reader would see, however the bytes were cut into pieces.
std::vector<std::string> split(std::vector<std::string> pieces, std::size_t max = kMaxLineBytes) {
    LineSplitter s(max);
    std::vector<std::string> lines;
    for (const std::string& p : pieces) s.feed(p, [&](std::string l) { lines.push_back(std::move(l)); });
    if (auto last = s.finish()) lines.push_back(*last);
    return lines;
}

TEST(LineSplitter, CutsLinesAsTheTransportSays) {
    using V = std::vector<std::string>;
    // One carriage return before the line feed belongs to the line end. In the next check
    // "a\r\r\n" therefore keeps its first one and gives "a\r".
    EXPECT_EQ(split({"a\r\nb\n"}), (V{"a", "b"}));
    EXPECT_EQ(split({"a\r\r\n"}), (V{"a\r"}));
    // The mark is taken off the second line as well as the first, and what remains of the second
    // is blank and gives no line.
    EXPECT_EQ(split({"\xEF\xBB\xBF{}\n\xEF\xBB\xBF\n"}), (V{"{}"}));
    // Blank lines disappear, while the final "x" has no line feed and comes from finish().
    EXPECT_EQ(split({"\n\r\n\n", "x"}), (V{"x"}));
    // A line may be spread over pieces and a piece may hold parts of two lines: "ab" and "c" join
    // to "abc", "d" and "e" to "de".
    EXPECT_EQ(split({"ab", "c\nd", "e\n"}), (V{"abc", "de"}));
    // With a limit of 4 bytes, line feed counted: "abc" fits, "abcd" is dropped whole, pieces or not.
    EXPECT_EQ(split({"abc\nabcd\nx\n"}, 4), (V{"abc", "x"}));
    // The pieces "ab", "cd" and "ef" are each short but make one line of six bytes, so the limit
    // has to be counted across pieces.
    EXPECT_EQ(split({"ab", "cd", "ef\ny\n"}, 4), (V{"y"}));
    // An overlong line that the input ends in the middle of is dropped too; finish() must not hand
    // out its remains.
    EXPECT_EQ(split({"abcdefgh"}, 4), (V{}));
}

TEST(LineSplitter, TellsOfEachOverlongLineOnceAsItPassesTheLimit) {
    LineSplitter s(4);
    std::vector<std::string> seen;
    auto line = [&](std::string l) { seen.push_back(l); };
    auto overlong = [&] { seen.push_back("(overlong)"); };
    // "abcdef" passes the limit without a line feed and is reported then; "gh" belongs to the same
    // line and adds no second report. After the feed, "x" is a normal line. "abcd" with its feed
    // makes five bytes and is the second report, and the unfinished "abcdefgh" is the third.
    for (std::string_view piece : {"ab", "cdef", "gh", "\nx\nabcd", "\n", "abcdefgh"})
        s.feed(piece, line, overlong);
    EXPECT_EQ(seen, (std::vector<std::string>{"(overlong)", "x", "(overlong)", "(overlong)"}));
    EXPECT_EQ(s.finish(), std::nullopt);
}

struct Captured {
    std::vector<std::string> lines;
    // Makes the write callback report a failure; the line is recorded all the same.
    bool fail = false;
};

class SessionTest : public ::testing::Test {
  protected:
    // The sender answers "ok" to any request, so no main program is needed. The session's callback
    // keeps `this` and writes into `out`.
    SessionTest()
        : server(mcp_tool_list(std::make_shared<const RequestSender>(
              [](const ipc::IpcRequest&) -> std::expected<std::string, std::string> { return "ok"; }))),
          session(std::in_place, server, [this](std::string_view l) {
              out.lines.emplace_back(l);
              return !out.fail;
          }) {}
    // Gives the last line written for this input, or an empty string when there was none. The
    // calls that handle_line returns are dropped, so a tool call handed in this way is not run.
    std::string answer(std::string_view line) {
        out.lines.clear();
        session->handle_line(line);
        return out.lines.empty() ? std::string() : out.lines.back();
    }
    void start() {
        answer(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})");
    }
    // The order of these members matters: they are built from top to bottom, so `server` and `out`
    // exist before the session that uses them, and they are destroyed after it.
    ToolServer server;
    Captured out;
    // Optional so that a test can replace a connection that has ended with a new one.
    std::optional<Session> session;
};

TEST_F(SessionTest, ToolListMatchesTheGoldenFile) {
    start();
    std::ifstream golden(std::string(KZO_SOURCE_DIR) + "/mcp/tests/golden/tools_list.json");
    std::stringstream text;
    text << golden.rdbuf();
    auto expected = json::parse(text.str());
    // A golden file that can't be opened leaves the text empty, which is not JSON, so the test
    // stops here.
    ASSERT_TRUE(expected);
    // The unknown cursor "x" is ignored: the answer is the whole list.
    std::string line = answer(R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"cursor":"x"}})");
    // The golden text is parsed and written again, so the file's spacing and line breaks don't
    // matter.
    EXPECT_EQ(line, R"({"id":1,"jsonrpc":"2.0","result":)" + json::to_text(*expected) + "}");
    const json::Elements& tools = *server.tool_list.find("tools")->if_array();
    std::vector<std::string> names;
    for (const json::Value& t : tools) names.push_back(*t.find("name")->if_string());
    EXPECT_EQ(names, (std::vector<std::string>{"add_download", "list_downloads", "pause_downloads",
                                               "remove_downloads", "resume_downloads", "start_queue",
                                               "stop_queue"}));
    // By the order checked above, 2 and 4 are pause_downloads and resume_downloads, 5 and 6
    // start_queue and stop_queue. Each pair must take the same arguments.
    EXPECT_EQ(*tools[2].find("inputSchema"), *tools[4].find("inputSchema"));
    EXPECT_EQ(*tools[5].find("inputSchema"), *tools[6].find("inputSchema"));
}

TEST_F(SessionTest, EveryInputSchemaDescribesAnObjectAndADoctoredOneIsNamed) {
    EXPECT_EQ(check_input_schemas(server), std::nullopt);
    // The change is made on a copy of the fixture's server. One tool's schema then says "array"
    // instead of "object", and the message has to name that tool.
    ToolServer doctored = server;
    json::Value& record = doctored.catalogue.at("stop_queue").record;
    record.find("inputSchema")->set_sorted("type", json::Value("array"));
    auto fault = check_input_schemas(doctored);
    ASSERT_TRUE(fault);
    EXPECT_TRUE(fault->starts_with("Invalid input schema for `stop_queue`: ")) << *fault;
}

struct ArgumentCase {
    const char* what;
    std::string tool;
    std::string arguments;  // "" for none at all
    std::string text;       // the start of the tool error, or "" when the body runs
};

// Shows how strict the reading is. `cookies` is another name for `cookie`, so giving both is a
// duplicate; null is fine for `status` but not for `private`; an unknown key is ignored; numbers
// must be whole, not negative and below 2^64, which 18446744073709551616 just misses.
TEST_F(SessionTest, ArgumentsAreReadIntoTheirRecords) {
    const std::vector<ArgumentCase> cases = {
        {"cookies alias", "add_download", R"({"url":"http://h/x","cookies":"a=1"})", ""},
        {"cookie and cookies", "add_download", R"({"url":"http://h/x","cookie":"a","cookies":"b"})",
         "failed to deserialize parameters: duplicate field `cookie`"},
        {"private null", "add_download", R"({"url":"http://h/x","private":null})",
         "failed to deserialize parameters: invalid type: null"},
        {"status null", "list_downloads", R"({"status":null})", ""},
        {"limit as text", "list_downloads", R"({"limit":"5"})",
         "failed to deserialize parameters: invalid type: "},
        {"negative id", "list_downloads", R"({"id":-1})", "failed to deserialize parameters: invalid "},
        {"fractional limit", "list_downloads", R"({"limit":1.5})",
         "failed to deserialize parameters: invalid "},
        {"id beyond 64 bits", "list_downloads", R"({"id":18446744073709551616})",
         "failed to deserialize parameters: invalid "},
        {"extra key", "pause_downloads", R"({"ids":[1],"foo":true})", ""},
        {"no arguments", "start_queue", "", ""},
        {"arguments not an object", "start_queue", "[1]",
         "failed to deserialize parameters: invalid type: sequence"},
        {"empty object, no url", "add_download", "{}",
         "failed to deserialize parameters: missing field `url`"},
        {"missing ids", "remove_downloads", R"({"delete_files":true})",
         "failed to deserialize parameters: missing field `ids`"},
    };
    start();
    for (const ArgumentCase& c : cases) {
        // An empty `arguments` leaves the member out altogether, which is a different input from
        // an empty object.
        std::string params = R"({"name":")" + c.tool + "\"" +
                             (c.arguments.empty() ? std::string() : R"(,"arguments":)" + c.arguments) + "}";
        out.lines.clear();
        auto calls =
            session->handle_line(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":)" + params + "}");
        if (c.text.empty()) {
            // Readable arguments give one call to run and no line yet, since the answer comes from
            // the tool's body, which handle_line doesn't run.
            EXPECT_EQ(calls.size(), 1u) << c.what;
            EXPECT_TRUE(out.lines.empty()) << c.what << ": " << out.lines[0];
            continue;
        }
        // Unreadable arguments are settled at once: there is no call, and one line that carries a
        // tool result with isError, not a JSON-RPC error.
        EXPECT_TRUE(calls.empty()) << c.what;
        ASSERT_EQ(out.lines.size(), 1u) << c.what;
        auto v = json::parse(out.lines[0]);
        const json::Value* result = v->find("result");
        ASSERT_TRUE(result) << c.what << ": " << out.lines[0];
        EXPECT_TRUE(*result->find("isError")->if_bool());
        std::string text = *(*result->find("content")->if_array())[0].find("text")->if_string();
        EXPECT_TRUE(text.starts_with(c.text)) << c.what << ": " << text;
    }
}

// A ping before initialize is answered at once, so its failed write shows up in the same
// handle_line call. The session records what it was sending and does not count as started.
TEST_F(SessionTest, AFailedWriteBeforeTheStartEndsTheConnection) {
    out.fail = true;
    answer(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    ASSERT_TRUE(session->failure());
    EXPECT_NE(session->failure()->find("sending pre-init ping response"), std::string::npos);
    EXPECT_FALSE(session->started());
}

// Seeded random and mutated lines: every answer is one JSON-RPC response to a request that had an id, and
// no notification is ever answered.
TEST_F(SessionTest, MutatedLinesNeverDrawMoreThanOneValidResponse) {
    const std::vector<std::string> seeds = {
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-03-26"}})",
        R"({"jsonrpc":"2.0","id":"x","method":"tools/call","params":{"name":"list_downloads","arguments":{"limit":3}}})",
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"add_download","arguments":{"url":"http://a/b"}}})",
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
        R"([{"jsonrpc":"2.0","id":3,"method":"ping"},{"jsonrpc":"2.0","method":"notifications/cancelled"}])",
        R"({"jsonrpc":"2.0","id":4,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}}}})",
        R"({"jsonrpc":"2.0","id":5,"result":{}})",
    };
    // Mostly characters that JSON gives a meaning to, so an edit often hits the structure. The
    // last three bytes can make invalid UTF-8: 0xff does not occur in it, and the other two are
    // valid just as a pair.
    const std::string alphabet = "{}[]\":,0123456789-.eE \\ntrufalsnid\xff\xc3\xa9";
    // The fixed seed repeats the same lines on every run. Using % on the raw numbers, not a
    // library distribution, keeps them the same across standard libraries.
    std::mt19937 rng(20261228);
    for (int round = 0; round < 4000; ++round) {
        std::string line = seeds[rng() % seeds.size()];
        // Zero to three edits, so some seeds go in unchanged. The loop also stops at an empty
        // line, where the remainder by its size would divide by zero.
        int edits = static_cast<int>(rng() % 4);
        for (int e = 0; e < edits && !line.empty(); ++e) {
            std::size_t at = rng() % line.size();
            switch (rng() % 3) {
                case 0:
                    line[at] = alphabet[rng() % alphabet.size()];
                    break;
                case 1:
                    // Removes one to three bytes; erase stops at the end of the line by itself.
                    line.erase(at, 1 + rng() % 3);
                    break;
                default:
                    line.insert(at, 1, alphabet[rng() % alphabet.size()]);
            }
        }
        // Replaces the line with arrays nested 200 deep, in round 0 and every 97th after it.
        if (round % 97 == 0) line = std::string(200, '[') + std::string(200, ']');
        out.lines.clear();
        auto calls = session->handle_line(line);
        auto in = json::parse(line);
        // A batch may draw one response for each member, anything else a single one. An empty
        // array has no members but may still draw one error, hence the max below.
        std::size_t members = in && in->is_array() ? in->if_array()->size() : 1;
        // Returned calls count as well, because each of them is a response still to come.
        EXPECT_LE(out.lines.size() + calls.size(), std::max<std::size_t>(members, 1)) << line;
        for (const std::string& o : out.lines) {
            auto v = json::parse(o);
            ASSERT_TRUE(v && v->is_object()) << o;
            EXPECT_EQ(json::to_text(*v), o);
            EXPECT_EQ(*v->find("jsonrpc"), json::Value("2.0")) << o;
            ASSERT_TRUE(v->find("id")) << o;
            // The two negations turn the pointers into truth values, so exactly one of result and
            // error must be there.
            EXPECT_NE(!v->find("result"), !v->find("error")) << o;
            EXPECT_EQ(v->find("method"), nullptr) << o;
        }
        // Applies to a single object; notifications inside a batch are covered by the count above.
        if (in && in->is_object() && !in->find("id")) {
            EXPECT_TRUE(out.lines.empty() && calls.empty()) << "a notification was answered: " << line;
        }
        // The session lives on from round to round, so the same seeds meet it both before and
        // after a start.
        if (session->failure()) {
            // A notification or response first ends a connection; start a fresh one and go on.
            session.emplace(server, [this](std::string_view l) {
                out.lines.emplace_back(l);
                return true;
            });
        }
    }
}

}  // namespace
}  // namespace kzo::mcp
