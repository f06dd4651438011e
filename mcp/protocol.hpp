#pragma once
// The JSON-RPC side of the connection: cutting input into lines, the start of the connection, revision
// negotiation and the answers to every request. Tool calls that need the main program leave here as
// pending calls; whoever runs them writes their answers with tool_result_line.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "mcp/catalogue.hpp"

namespace kzo::mcp {

inline constexpr std::size_t kMaxLineBytes = 16'777'216;  // the line feed counted

// Cuts bytes into message lines: the line feed, one carriage return before it and a leading byte-order
// mark are removed, empty lines skipped, and a line longer than the limit dropped as it arrives (told to
// `on_overlong` once, when it passes the limit).
class LineSplitter {
  public:
    explicit LineSplitter(std::size_t max_line_bytes = kMaxLineBytes) : max_(max_line_bytes) {}
    void feed(std::string_view bytes, const std::function<void(std::string)>& on_line,
              const std::function<void()>& on_overlong = {});
    // The last line when the input ended without a line feed.
    std::optional<std::string> finish();

  private:
    std::optional<std::string> cut(std::string line) const;
    std::size_t max_;
    std::string line_;
    bool skipping_ = false;
};

struct PendingCall {
    json::Value id;
    std::string revision;
    Exchange exchange;
};

class Session {
  public:
    // `write` sends one line (without its line feed) and says whether it was written.
    Session(const ToolServer& server, std::function<bool(std::string_view)> write);

    // Handles one message line; the tool calls that wait for the main program come back.
    std::vector<PendingCall> handle_line(std::string_view line);
    // A line too long to read was dropped: it is answered as one that does not parse.
    void overlong_line();
    // The input ended: before the start this fails the connection; after it, open subscriptions close.
    void end_of_input();

    bool started() const { return started_; }
    // Why the connection could not begin, once it is known.
    const std::optional<std::string>& failure() const { return failure_; }

  private:
    void handle_message(const json::Value& message, std::vector<PendingCall>& calls);
    void handle_before_start(const json::Value& message, std::vector<PendingCall>& calls);
    void handle_request(const json::Value& id, std::string_view method, const json::Value* params,
                        std::string_view revision, std::vector<PendingCall>& calls);
    void call_tool(const json::Value& id, const json::Value* params, std::string_view revision,
                   std::vector<PendingCall>& calls);
    void send(std::string line, std::string_view what);
    json::Value initialize_result(std::string_view revision) const;

    const ToolServer& server_;
    std::function<bool(std::string_view)> write_;
    bool started_ = false;
    std::string revision_;
    std::vector<json::Value> listens_;  // ids of open subscriptions/listen requests
    std::optional<std::string> failure_;
};

// Whole response lines, members in byte order; under the stateless revision results carry resultType.
std::string result_line(const json::Value& id, json::Value result, std::string_view revision);
std::string error_line(const json::Value& id, int code, std::string_view message,
                       std::optional<json::Value> data = std::nullopt);
// The answer to a line that holds no readable message.
std::string parse_error_line();
std::string tool_result_line(const json::Value& id, const ToolOutcome& outcome, std::string_view revision);

}  // namespace kzo::mcp
