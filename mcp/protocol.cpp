/*
 * Speaks JSON-RPC with the client, one message per line. LineSplitter cuts incoming bytes into
 * lines, and Session::handle_line parses each, sorts it by shape_of and either answers through the
 * write function or returns a PendingCall for the caller to carry out. The first messages settle
 * the revision, by initialize or by a request carrying its own metadata; until then started_ is
 * false and a failure ends the session. Once the input ends, end_of_input closes the open listen
 * requests.
 */
#include "mcp/protocol.hpp"

#include <utility>

#include "json/reader.hpp"
#include "json/writer.hpp"

namespace kzo::mcp {

using json::Value;

namespace {

constexpr std::string_view kMetaVersion = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view kMetaCapabilities = "io.modelcontextprotocol/clientCapabilities";
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
// handle_before_start recognizes this error by searching the finished line for its digits, so the
// number and that search must change together.
constexpr int kUnsupportedVersion = -32022;

std::string line_of(Value message) {
    return json::to_text(message);
}

// JSON-RPC ids this server echoes: texts and integers that fit 64 bits.
bool readable_id(const Value* id) {
    // The two integer tests together span the signed and unsigned 64-bit ranges. A null or boolean
    // id fails, and so does a missing one, which callers must tell apart beforehand.
    return id && (id->is_string() || id->if_u64() || id->if_i64());
}

// A _meta that is no object counts as absent. The pointer leads into the message, so it is good
// only while that message lives.
const Value* meta_of(const Value* params) {
    const Value* meta = params ? params->find("_meta") : nullptr;
    return meta && meta->is_object() ? meta : nullptr;
}

// Absent metadata and a version that is not text both give none; whether the revision is known is
// left to the caller.
std::optional<std::string_view> meta_revision(const Value* params) {
    const Value* meta = meta_of(params);
    const Value* v = meta ? meta->find(kMetaVersion) : nullptr;
    if (const std::string* s = v ? v->if_string() : nullptr) return std::string_view(*s);
    return std::nullopt;
}

// The per-request checks of the stateless revision: an error line, or none when the request may go on.
std::optional<std::string> check_meta(const Value& id, const Value* params) {
    // Both fields are examined before any answer, so a client lacking both learns of them in one
    // message, joined by a comma. This comes before the version check: an unknown version without
    // capabilities is reported as missing fields.
    const Value* meta = meta_of(params);
    const Value* version = meta ? meta->find(kMetaVersion) : nullptr;
    const Value* caps = meta ? meta->find(kMetaCapabilities) : nullptr;
    std::string missing;
    if (!version || !version->is_string()) missing = std::string(kMetaVersion);
    if (!caps || !caps->is_object())
        missing += (missing.empty() ? "" : ", ") + std::string(kMetaCapabilities);
    if (!missing.empty())
        return error_line(id, kInvalidParams,
                          "request _meta is missing or has malformed required fields: " + missing);
    // An empty missing list proves that version is present and a string, so both dereferences
    // hold.
    const std::string& asked = *version->if_string();
    // Any known revision passes, not just the stateless one; an unknown one is refused with the
    // full list, so the client can choose again.
    if (!is_known_revision(asked)) {
        json::Elements supported;
        for (std::string_view r : kRevisions) supported.push_back(Value(r));
        return error_line(id, kUnsupportedVersion, "Unsupported protocol version",
                          Value::sorted_object({{"requested", Value(asked)},
                                                {"supported", Value::array(std::move(supported))}}));
    }
    return std::nullopt;
}

// BadId: a request whose id is of a type requests may not carry; its answer goes out with a null id.
enum class Shape { Request, Notification, Response, Broken, BadId, Unreadable };

// The order of the tests matters: an unusable id is dealt with first, so that later branches can
// echo the id. For example, {"id": null, "method": "ping"} is BadId, a ping with id 1 but no
// jsonrpc is Broken, and the same without an id is Unreadable and gets no answer.
Shape shape_of(const Value& m) {
    const Value* id = m.find("id");
    const Value* method = m.find("method");
    const Value* version = m.find("jsonrpc");
    bool right_version = version && version->if_string() && *version->if_string() == "2.0";
    if (id && !readable_id(id)) {
        // A response with such an id (the client's answer to an error of ours) is never answered.
        bool response = !method && (m.find("result") || m.find("error"));
        return response ? Shape::Unreadable : Shape::BadId;
    }
    if (method && method->is_string()) {
        const Value* params = m.find("params");
        // Params given as an array do not fit, since arguments here are looked up by name; null is
        // accepted and later treated as absent.
        bool params_fit = !params || params->is_object() || params->is_null();
        // Without an id there is nobody to answer, so the form of params is not even considered.
        if (!id) return right_version ? Shape::Notification : Shape::Unreadable;
        return right_version && params_fit ? Shape::Request : Shape::Broken;
    }
    if (id && right_version && (m.find("result") || m.find("error"))) return Shape::Response;
    return id ? Shape::Broken : Shape::Unreadable;
}

}  // namespace

// The carriage return goes first, so a line holding just that, or just a byte order mark, ends up
// empty and is dropped without an answer. The mark is removed from any line that begins with it,
// not only the first.
std::optional<std::string> LineSplitter::cut(std::string line) const {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    if (line.empty()) return std::nullopt;
    return line;
}

// Bytes may arrive cut at any point: an unfinished line waits in line_ for the next call, and one
// call may deliver several lines.
void LineSplitter::feed(std::string_view bytes, const std::function<void(std::string)>& on_line,
                        const std::function<void()>& on_overlong) {
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view piece = bytes.substr(0, end);
        if (!skipping_) {
            // The line feed counts: content of max_ bytes already makes the line too long.
            if (line_.size() + piece.size() >= max_) {
                // Set before the callback and kept until the line feed, so one long line is
                // reported once, however many pieces it comes in.
                skipping_ = true;
                // Swapping with an empty string gives the memory back, which clear() need not do.
                std::string().swap(line_);
                if (on_overlong) on_overlong();
            } else {
                line_.append(piece);
            }
        }
        if (end == std::string_view::npos) return;
        bytes.remove_prefix(end + 1);
        // The buffer is emptied before the callback runs. For an overlong line, the line feed only
        // ends the skipping.
        if (!skipping_)
            if (auto line = cut(std::exchange(line_, {}))) on_line(std::move(*line));
        skipping_ = false;
    }
}

// Hands out a last line that came without a line feed. An overlong one was already reported by
// feed, so it gives nothing.
std::optional<std::string> LineSplitter::finish() {
    if (skipping_) return std::nullopt;
    return cut(std::exchange(line_, {}));
}

// The result is taken by value, so adding resultType leaves the server's prepared answers
// untouched. The stateless revision requires that member; other revisions, and the empty one used
// for an early ping, go without it.
std::string result_line(const Value& id, Value result, std::string_view revision) {
    if (revision == kStatelessRevision && result.is_object())
        result.set_sorted("resultType", Value("complete"));
    return line_of(
        Value::sorted_object({{"id", id}, {"jsonrpc", Value("2.0")}, {"result", std::move(result)}}));
}

std::string parse_error_line() {
    return error_line(Value(nullptr), kParseError, "Parse error");
}

// The data member is left out when there is none, not sent as null. Callers pass a null id when
// the request's own could not be read.
std::string error_line(const Value& id, int code, std::string_view message, std::optional<Value> data) {
    json::Members error{{"code", Value(code)}, {"message", Value(message)}};
    if (data) error.push_back({"data", std::move(*data)});
    return line_of(Value::sorted_object(
        {{"error", Value::sorted_object(std::move(error))}, {"id", id}, {"jsonrpc", Value("2.0")}}));
}

// A failed tool still yields a JSON-RPC result, with isError set, so that the assistant gets to
// read the reason; protocol errors go through error_line instead.
std::string tool_result_line(const Value& id, const ToolOutcome& outcome, std::string_view revision) {
    Value item = Value::sorted_object({{"text", Value(outcome.text)}, {"type", Value("text")}});
    return result_line(id,
                       Value::sorted_object({{"content", Value::array({std::move(item)})},
                                             {"isError", Value(outcome.failed)}}),
                       revision);
}

Session::Session(const ToolServer& server, std::function<bool(std::string_view)> write)
    : server_(server), write_(std::move(write)) {}

// Works on a copy, so the prepared server information keeps its own protocolVersion.
json::Value Session::initialize_result(std::string_view revision) const {
    Value result = server_.server_info;
    result.set_sorted("protocolVersion", Value(revision));
    return result;
}

// A failed write is recorded only before the session has started, and the first failure is kept.
// The what text is used for that record alone.
void Session::send(std::string line, std::string_view what) {
    if (!write_(line) && !started_ && !failure_)
        failure_ = "failed to write to standard output while " + std::string(what);
}

// Tool calls that need the main program are returned, not answered; everything else is written
// before this returns. After a failure, lines are ignored.
std::vector<PendingCall> Session::handle_line(std::string_view line) {
    std::vector<PendingCall> calls;
    if (failure_) return calls;
    auto message = json::parse(line);
    // No message can be read, so no id either: the answer says so with a null id.
    if (!message) {
        send(parse_error_line(), "sending parse error response");
        return calls;
    }
    if (const json::Elements* batch = message->if_array()) {
        // Only one revision knows batches; its members are answered one by one.
        if (started_ && revision_ == kRevisions[1] && !batch->empty()) {
            for (const Value& member : *batch) {
                // A member that is no object gets its own error and does not stop the others.
                if (member.is_object())
                    handle_message(member, calls);
                else
                    send(error_line(Value(nullptr), kInvalidRequest, "invalid request"), "");
            }
        } else {
            send(error_line(Value(nullptr), kInvalidRequest, "batches are not supported"),
                 "sending batch error");
        }
        return calls;
    }
    if (message->is_object())
        handle_message(*message, calls);
    else
        send(error_line(Value(nullptr), kInvalidRequest, "invalid request"),
             "sending invalid request response");
    return calls;
}

void Session::overlong_line() {
    // The line was thrown away unread, so its id is unknown and the answer is the same as for text
    // that cannot be parsed.
    if (!failure_) send(parse_error_line(), "sending parse error response");
}

void Session::handle_message(const Value& m, std::vector<PendingCall>& calls) {
    if (!started_) return handle_before_start(m, calls);
    switch (shape_of(m)) {
        case Shape::Request: {
            const Value* params = m.find("params");
            if (params && params->is_null()) params = nullptr;
            auto asked = meta_revision(params);
            // A request may name a known revision for itself alone; an unknown or absent one falls
            // back to the session's.
            std::string_view revision =
                asked && is_known_revision(*asked) ? *asked : std::string_view(revision_);
            // In a stateless session each request has to bring its metadata, so the check is
            // repeated every time and comes before any method is looked at.
            if (revision_ == kStatelessRevision)
                if (auto refusal = check_meta(*m.find("id"), params)) return send(std::move(*refusal), "");
            // Shape::Request guarantees a usable id and a method that is text, which is why
            // neither is tested again.
            return handle_request(*m.find("id"), *m.find("method")->if_string(), params, revision, calls);
        }
        case Shape::Broken:
            return send(error_line(*m.find("id"), kInvalidRequest, "invalid request"), "");
        case Shape::BadId:
            return send(error_line(Value(nullptr), kInvalidRequest, "invalid request"), "");
        default:
            return;  // notifications (cancellations included), responses and unreadable lines
    }
}

void Session::handle_before_start(const Value& m, std::vector<PendingCall>& calls) {
    Shape shape = shape_of(m);
    if (shape == Shape::Unreadable) return;
    if (shape == Shape::Broken)
        return send(error_line(*m.find("id"), kInvalidRequest, "invalid request"), "");
    if (shape == Shape::BadId)
        return send(error_line(Value(nullptr), kInvalidRequest, "invalid request"),
                    "sending invalid request response");
    // A notification or response before the handshake ends the session for good, unlike a
    // malformed request, which is answered and leaves the wait going on.
    if (shape != Shape::Request) {
        failure_ = "expected an initialize request, got a message that is no request";
        return;
    }
    const Value& id = *m.find("id");
    const std::string& method = *m.find("method")->if_string();
    const Value* params = m.find("params");
    if (params && params->is_null()) params = nullptr;
    // A ping is answered without starting the session, so the client can still initialize
    // afterwards.
    if (method == "ping") return send(result_line(id, Value::object(), ""), "sending pre-init ping response");
    if (method == "initialize") {
        const Value* asked = params ? params->find("protocolVersion") : nullptr;
        std::optional<std::string_view> requested;
        if (asked && asked->if_string()) requested = *asked->if_string();
        revision_ = std::string(negotiate_revision(requested));
        send(result_line(id, initialize_result(revision_), revision_), "sending initialize response");
        // send records a failure only while started_ is false, so the flag must be set after the
        // answer is written; a failed write leaves the session unstarted.
        started_ = !failure_;
        return;
    }
    // Any other method can open the session without initialize, provided it carries valid
    // metadata.
    if (auto refusal = check_meta(id, params)) {
        bool unsupported = refusal->find("-32022") != std::string::npos;
        return send(std::move(*refusal), unsupported ? "sending unsupported inline version response"
                                                     : "sending pre-init metadata error response");
    }
    // The check has passed, so the revision is present.
    std::string revision(*meta_revision(params));
    // Discovery leaves the session unstarted, so the client can read the supported versions and
    // then choose how to begin.
    if (method == "server/discover")
        return send(result_line(id, server_.discovery, revision), "sending bootstrap request response");
    // The first real request fixes the revision for the session, even if its method turns out to
    // be unknown.
    revision_ = revision;
    started_ = true;
    handle_request(id, method, params, revision_, calls);
}

void Session::handle_request(const Value& id, std::string_view method, const Value* params,
                             std::string_view revision, std::vector<PendingCall>& calls) {
    // A repeated initialize is answered with a negotiated revision, but revision_ stays as it was.
    if (method == "initialize") {
        const Value* asked = params ? params->find("protocolVersion") : nullptr;
        std::optional<std::string_view> requested;
        if (asked && asked->if_string()) requested = *asked->if_string();
        return send(result_line(id, initialize_result(negotiate_revision(requested)), revision), "");
    }
    if (method == "ping") {
        // The stateless revision has no ping, so it gets the same error as an unknown method.
        if (revision == kStatelessRevision) return send(error_line(id, kMethodNotFound, "ping"), "");
        return send(result_line(id, Value::object(), revision), "");
    }
    if (method == "server/discover") return send(result_line(id, server_.discovery, revision), "");
    if (method == "tools/list") return send(result_line(id, server_.tool_list, revision), "");
    if (method == "tools/call") return call_tool(id, params, revision, calls);
    if (method == "subscriptions/listen" && revision == kStatelessRevision) {
        // Nothing is ever sent on the stream; it is closed when the connection ends.
        listens_.push_back(id);
        return;
    }
    send(error_line(id, kMethodNotFound, method), "");
}

void Session::call_tool(const Value& id, const Value* params, std::string_view revision,
                        std::vector<PendingCall>& calls) {
    const Value* name = params ? params->find("name") : nullptr;
    const std::string* tool = name ? name->if_string() : nullptr;
    auto entry = tool ? server_.catalogue.find(*tool) : server_.catalogue.end();
    // Absent params, a name that is not text and an unknown name all end here. Past this line
    // params cannot be null, because a tool name was found in it.
    if (entry == server_.catalogue.end()) return send(error_line(id, kInvalidParams, "tool not found"), "");
    const Value* arguments = params->find("arguments");
    static const Value kEmpty = Value::object();
    // Missing or null arguments are read as an empty object, so list_downloads works without any,
    // while add_download gets an error about its required url.
    if (!arguments || arguments->is_null()) arguments = &kEmpty;
    auto prepared = entry->second.handler(*arguments);
    // Arguments that cannot be read become a failed tool result, not a protocol error, so the
    // assistant can correct them.
    if (!prepared) return send(tool_result_line(id, ToolOutcome{true, prepared.error()}, revision), "");
    if (auto* done = std::get_if<ToolOutcome>(&*prepared))
        return send(tool_result_line(id, *done, revision), "");
    // The id and revision are copied because the parsed message is gone once handle_line returns,
    // while the answer is still to come.
    calls.push_back(PendingCall{id, std::string(revision), std::get<Exchange>(std::move(*prepared))});
}

// Input that ends before the handshake is itself a failure, unless an earlier one already explains
// the end.
void Session::end_of_input() {
    if (!started_) {
        if (!failure_) failure_ = "connection closed: the initialize request was awaited";
        return;
    }
    // The list is emptied as it is taken, so a second call would not answer the same ids again.
    // The revision is fixed because listening is accepted only under the stateless one.
    for (const Value& id : std::exchange(listens_, {}))
        send(result_line(
                 id,
                 Value::sorted_object(
                     {{"_meta", Value::sorted_object({{"io.modelcontextprotocol/subscriptionId", id}})}}),
                 kStatelessRevision),
             "");
}

}  // namespace kzo::mcp
