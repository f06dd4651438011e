#pragma once
// What the assistant learns before it calls a tool: the server information, the seven tools with their
// argument records and input schemas, and the record a tool call is dispatched through.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "ipc/request.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

namespace kzo::mcp {

inline constexpr std::string_view kServerName = "kivodownloadmanager";
inline constexpr std::string_view kServerVersion = "1.0.1";
// Oldest first; the last is the one the server information names.
inline constexpr std::array<std::string_view, 5> kRevisions = {"2024-11-05", "2025-03-26", "2025-06-18",
                                                               "2025-11-25", "2026-07-28"};
inline constexpr std::string_view kStatelessRevision = "2026-07-28";

bool is_known_revision(std::string_view revision);
// The revision an initialize request gets for the one it asked for (none when it named none).
std::string_view negotiate_revision(std::optional<std::string_view> requested);

struct ListArgs {
    std::optional<std::uint64_t> id{};
    std::optional<std::string> status{};
    std::optional<std::string> search{};
    std::optional<std::string> category{};
    std::optional<std::string> queue{};
    std::optional<std::uint64_t> limit{};
};

struct AddArgs {
    std::string url{};
    std::optional<std::string> folder{};
    std::optional<std::string> file_name{};
    std::optional<std::string> category{};
    std::optional<std::string> queue{};
    std::optional<std::string> checksum{};
    std::optional<std::string> referer{};
    std::optional<std::string> user_agent{};
    std::optional<std::string> cookie{};
    bool is_private = false;
    bool later = false;
};

struct IdsArgs {
    std::vector<std::uint64_t> ids{};
};

struct RemoveArgs {
    std::vector<std::uint64_t> ids{};
    bool delete_files = false;
};

struct QueueArgs {
    std::optional<std::string> queue{};
};

// A tool body's result: a sentence or record for the assistant, marked when it tells of a failure.
struct ToolOutcome {
    bool failed = false;
    std::string text;
    bool operator==(const ToolOutcome&) const = default;
};

// The one path to the main program: the answer line, or the IPC client's failure text.
using RequestSender = std::function<std::expected<std::string, std::string>(const ipc::IpcRequest&)>;

// A body that needs the main program: the request, and what it makes of a successful answer.
struct Exchange {
    ipc::IpcRequest request;
    std::function<ToolOutcome(const std::string& answer)> finish;
};

// A body either ends at once (a refusal of its arguments) or asks the main program once.
using Prepared = std::variant<ToolOutcome, Exchange>;

struct ToolEntry {
    json::Value record;  // name, description, inputSchema, annotations
    // Reads the arguments object; a failure is the whole "failed to deserialize parameters: …" text.
    std::function<std::expected<Prepared, std::string>(const json::Value& arguments)> handler;
};

struct ToolServer {
    std::shared_ptr<const RequestSender> request_sender;
    std::unordered_map<std::string, ToolEntry> catalogue;
    json::Value tool_list;    // the tools/list result, sorted by name
    json::Value server_info;  // mcp_server_info under the newest revision
    json::Value discovery;    // the server/discover result
};

ToolServer mcp_tool_list(std::shared_ptr<const RequestSender> sender);

// The initialize result under the given revision (the server information with its protocolVersion set).
json::Value mcp_server_info(std::string_view revision);
// The server/discover result.
json::Value discovery_answer();

extern const std::string_view kInstructions;

}  // namespace kzo::mcp

namespace kzo::json {
template <>
struct Record<mcp::ListArgs> {
    static constexpr std::string_view name = "ListArgs";
    static constexpr auto fields = std::to_array<Field<mcp::ListArgs>>({
        field<&mcp::ListArgs::id>("id"),
        field<&mcp::ListArgs::status>("status"),
        field<&mcp::ListArgs::search>("search"),
        field<&mcp::ListArgs::category>("category"),
        field<&mcp::ListArgs::queue>("queue"),
        field<&mcp::ListArgs::limit>("limit"),
    });
    static constexpr bool allow_array = false;
};
template <>
struct Record<mcp::AddArgs> {
    static constexpr std::string_view name = "AddArgs";
    static constexpr auto fields = std::to_array<Field<mcp::AddArgs>>({
        field<&mcp::AddArgs::url>("url").required(),
        field<&mcp::AddArgs::folder>("folder"),
        field<&mcp::AddArgs::file_name>("file_name"),
        field<&mcp::AddArgs::category>("category"),
        field<&mcp::AddArgs::queue>("queue"),
        field<&mcp::AddArgs::checksum>("checksum"),
        field<&mcp::AddArgs::referer>("referer"),
        field<&mcp::AddArgs::user_agent>("user_agent"),
        field<&mcp::AddArgs::cookie>("cookie").alias("cookies"),
        field<&mcp::AddArgs::is_private>("private"),
        field<&mcp::AddArgs::later>("later"),
    });
    static constexpr bool allow_array = false;
};
template <>
struct Record<mcp::IdsArgs> {
    static constexpr std::string_view name = "IdsArgs";
    static constexpr auto fields = std::to_array<Field<mcp::IdsArgs>>({
        field<&mcp::IdsArgs::ids>("ids").required(),
    });
    static constexpr bool allow_array = false;
};
template <>
struct Record<mcp::RemoveArgs> {
    static constexpr std::string_view name = "RemoveArgs";
    static constexpr auto fields = std::to_array<Field<mcp::RemoveArgs>>({
        field<&mcp::RemoveArgs::ids>("ids").required(),
        field<&mcp::RemoveArgs::delete_files>("delete_files"),
    });
    static constexpr bool allow_array = false;
};
template <>
struct Record<mcp::QueueArgs> {
    static constexpr std::string_view name = "QueueArgs";
    static constexpr auto fields = std::to_array<Field<mcp::QueueArgs>>({
        field<&mcp::QueueArgs::queue>("queue"),
    });
    static constexpr bool allow_array = false;
};
}  // namespace kzo::json
