// The real MCP server against a real headless program: lines that hold no message, ids of the wrong type,
// a long list and many calls at once.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "json/reader.hpp"
#include "json/writer.hpp"
#include "mcp/tests/mcp_harness.hpp"
#include "testing/headless_process.hpp"
#include "testing/program_settings/written_list.hpp"

namespace kzo::mcp::test {
namespace {

class McpServer : public kzo::testing::ServerFixture {
  protected:
    McpServer() : ServerFixture("mcp-server") {}

    // The program on a list of `count` stopped downloads (ids 1 to count), the automation switch on.
    void start_on_list(std::size_t count) {
        std::vector<model::Item> items(count);
        std::vector<const model::Item*> pointers;
        pointers.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            model::Item& it = items[i];
            it.id = i + 1;
            it.url =
                "http://127.0.0.1:9/a-rather-long-path/to-a-file-of-the-list/number-" + std::to_string(i);
            it.file_name = "number-" + std::to_string(i) + ".bin";
            it.dest = downloads / it.file_name;
            it.status = model::DownloadStatus::Stopped;
            pointers.push_back(&it);
        }
        model::Settings settings = model::default_settings();
        settings.automation_api = true;
        auto written = kzo::testing::write_list_in(data, settings, pointers, count + 1);
        ASSERT_TRUE(written) << written.error();
        auto started = start_server();
        ASSERT_TRUE(started) << started.error();
        server.emplace(std::move(*started));
        ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    }
    void TearDown() override {
        if (server) server->stop();
    }

    std::optional<kzo::testing::ServerProcess> server;
};

json::Value read_answer(Child& child, std::chrono::milliseconds limit = 30s) {
    auto line = child.read_line(limit);
    EXPECT_TRUE(line) << "no answer came";
    if (!line) return {};
    auto v = json::parse(*line);
    EXPECT_TRUE(v) << line->substr(0, 300);
    return v ? *v : json::Value();
}

std::string error_of(const json::Value& answer) {
    const json::Value* error = answer.find("error");
    if (!error) return "no error: " + json::to_text(answer).substr(0, 300);
    return json::to_text(*error->find("code")) + " id " + json::to_text(*answer.find("id"));
}

// The text of a tool call's result, or a description of what came instead.
std::string tool_text(const json::Value& answer, bool* failed = nullptr) {
    const json::Value* result = answer.find("result");
    if (!result || !result->find("content")) return "no result: " + json::to_text(answer).substr(0, 300);
    if (failed) *failed = *result->find("isError")->if_bool();
    return *(*result->find("content")->if_array())[0].find("text")->if_string();
}

// A list_downloads call answered from the program's list: the downloads it holds.
void expect_listed(Child& child, int id, std::size_t count) {
    child.send_line(call_line(id, "list_downloads", R"({"limit":1})"));
    bool failed = true;
    std::string text = tool_text(read_answer(child), &failed);
    EXPECT_FALSE(failed) << text;
    auto list = json::parse(text);
    ASSERT_TRUE(list) << text;
    EXPECT_EQ(json::to_text(*list->find("matching")), std::to_string(count));
}

struct BadLine {
    const char* what;
    std::string bytes;  // with its line feed
};

// Each line that holds no message is answered as a parse error, before and after the start, and the next
// request is answered as usual.
TEST_F(McpServer, LinesThatDoNotParseAreAnsweredWithAParseError) {
    ASSERT_NO_FATAL_FAILURE(start_on_list(3));
    const std::string ping = R"({"jsonrpc":"2.0","id":7,"method":"ping"})";
    const std::vector<BadLine> cases = {
        {"invalid UTF-8", "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"ping\",\"x\":\"\xC3\x28\"}\n"},
        {"a lone continuation byte", "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"p\x80ing\"}\n"},
        {"nesting over the limit", R"({"jsonrpc":"2.0","id":7,"method":"ping","params":{"a":)" +
                                       std::string(200, '[') + std::string(200, ']') + "}}\n"},
        {"a NUL in a text", std::string(R"({"jsonrpc":"2.0","id":7,"method":"pi)") + '\0' + "ng\"}\n"},
        {"a NUL after the message", ping + std::string(1, '\0') + "\n"},
        {"not JSON", "hello\n"},
        {"cut short", R"({"jsonrpc":"2.0","id":7,)"
                      "\n"},
        {"over the line limit", ping + std::string(16'777'217 - 1 - ping.size(), ' ') + "\n"},
    };
    Child child({}, data);
    // Before the start too: the start still happens after it.
    child.send("\xFF\xFE\n");
    EXPECT_EQ(error_of(read_answer(child)), "-32700 id null");
    child.send_line(initialize_line());
    ASSERT_TRUE(read_answer(child).find("result"));
    int id = 10;
    for (const BadLine& c : cases) {
        std::thread feeder([&] { child.send(c.bytes); });
        EXPECT_EQ(error_of(read_answer(child)), "-32700 id null") << c.what;
        feeder.join();
        child.send_line(R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) + R"(,"method":"ping"})");
        EXPECT_EQ(json::to_text(read_answer(child)),
                  R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":{}})")
            << c.what;
    }
    ASSERT_NO_FATAL_FAILURE(expect_listed(child, ++id, 3));
    child.close_input();
    EXPECT_EQ(child.rest_of_output(), "");
    EXPECT_EQ(child.wait(), 0);
}

// Request ids are texts or integers: any other id is an invalid request, answered with a null id since the
// id cannot be echoed; a response with such an id is not answered.
TEST_F(McpServer, RequestsWithIdsOfOtherTypesAreInvalid) {
    ASSERT_NO_FATAL_FAILURE(start_on_list(3));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"null", "null"},    {"float", "1.5"},
        {"exponent", "1e3"}, {"true", "true"},
        {"false", "false"},  {"object", R"({"a":1})"},
        {"array", "[1]"},    {"too big", "18446744073709551616"},
    };
    Child child({}, data);
    child.send_line(R"({"jsonrpc":"2.0","id":null,"method":"initialize","params":{}})");
    EXPECT_EQ(error_of(read_answer(child)), "-32600 id null");
    child.send_line(initialize_line());
    ASSERT_TRUE(read_answer(child).find("result"));
    for (const auto& [what, bad] : cases) {
        child.send_line(R"({"jsonrpc":"2.0","id":)" + bad +
                        R"(,"method":"tools/call","params":{"name":"list_downloads"}})");
        EXPECT_EQ(error_of(read_answer(child)), "-32600 id null") << what;
    }
    child.send_line(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
    child.send_line(R"({"jsonrpc":"2.0","id":"s","method":"ping"})");
    EXPECT_EQ(json::to_text(read_answer(child)), R"({"id":"s","jsonrpc":"2.0","result":{}})");
    ASSERT_NO_FATAL_FAILURE(expect_listed(child, 2, 3));
    child.close_input();
    EXPECT_EQ(child.rest_of_output(), "");
    EXPECT_EQ(child.wait(), 0);
}

TEST_F(McpServer, ListsAHundredThousandDownloads) {
    constexpr std::size_t kCount = 100'000;
    ASSERT_NO_FATAL_FAILURE(start_on_list(kCount));
    Child child({}, data);
    child.send_line(initialize_line());
    ASSERT_TRUE(read_answer(child).find("result"));
    child.send_line(call_line(2, "list_downloads", R"({"limit":100000})"));
    bool failed = true;
    std::string text = tool_text(read_answer(child, 120s), &failed);
    ASSERT_FALSE(failed) << text;
    auto list = json::parse(text);
    ASSERT_TRUE(list) << text.substr(0, 300);
    EXPECT_EQ(json::to_text(*list->find("matching")), std::to_string(kCount));
    const json::Elements& rows = *list->find("downloads")->if_array();
    ASSERT_EQ(rows.size(), kCount);
    // Newest first, each once.
    for (std::size_t i = 0; i < kCount; ++i)
        ASSERT_EQ(json::to_text(*rows[i].find("id")), std::to_string(kCount - i)) << i;
    EXPECT_EQ(*rows.back().find("file")->if_string(), "number-0.bin");
    child.close_input();
    EXPECT_EQ(child.wait(30s), 0);
}

// An assistant that keeps 16 calls under way, three thousand in all: the channel serves 8 connections at
// once, and the server takes turns for them instead of passing "busy" on.
TEST_F(McpServer, ManyCallsAtOnceAreNeverAnsweredBusy) {
    ASSERT_NO_FATAL_FAILURE(start_on_list(5));
    constexpr int kCalls = 3000;
    constexpr int kAtOnce = 16;
    Child child({}, data);
    child.send_line(initialize_line());
    ASSERT_TRUE(read_answer(child).find("result"));
    int sent = 0, answered = 0;
    std::vector<std::string> failures;
    std::set<std::string> ids;
    while (answered < kCalls) {
        while (sent < kCalls && sent - answered < kAtOnce)
            child.send_line(call_line(100 + sent++, "list_downloads", R"({"limit":1})"));
        json::Value answer = read_answer(child);
        ASSERT_TRUE(answer.find("id")) << answered;
        ids.insert(json::to_text(*answer.find("id")));
        ++answered;
        bool failed = true;
        std::string text = tool_text(answer, &failed);
        if (failed) failures.push_back(text);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCalls));
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
    child.close_input();
    EXPECT_EQ(child.wait(), 0);
}

}  // namespace
}  // namespace kzo::mcp::test
