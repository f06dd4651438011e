/*
 * Prepares the data that describes the tools and the handlers that turn a call's JSON arguments
 * into work. mcp_tool_list builds the input schemas, and entry pairs each with a typed body, so a
 * call runs from read_arguments through that body to a Prepared value. The finished entries are
 * kept in a map for lookup and copied into one sorted list for tools/list. The schemas only
 * advertise the arguments; the reading follows the json::Record tables in the header, so names and
 * types must be kept in step by hand.
 */
#include "mcp/catalogue.hpp"

#include <algorithm>
#include <utility>

#include "json/writer.hpp"
#include "mcp/tools.hpp"

namespace kzo::mcp {

// This text goes out both in the initialize result and in the discovery answer, so tool names and
// rules stated here must follow changes to the catalogue.
const std::string_view kInstructions =
    "Controls Kivo Download Manager, the download manager running on this computer. list_downloads shows its "
    "downloads with their ids (and optional id, status, category, queue, or search filtering); "
    "pause_downloads, resume_downloads and remove_downloads act on those ids; add_download adds an address "
    "(http, https, ftp, ftps or a magnet link); start_queue starts a download queue (the main queue by "
    "default, or by name); stop_queue stops a download queue (the main queue by default, or by name). Every "
    "tool needs the app's automation API, which the user turns on with `kivodownloadmanager-cli api on`. "
    "Sizes, free space and speeds are in bytes and bytes per second.";

// The match is on the whole text: "2025-06-18" is known, while a shortened or empty string is not.
bool is_known_revision(std::string_view revision) {
    return std::ranges::find(kRevisions, revision) != kRevisions.end();
}

// Revisions are ISO dates, so comparing them as text orders them by time. A request for
// "2025-03-26" gets it back; "2026-07-28" is known but not below kStatelessRevision, so it gets
// the fallback, as do an unknown date and no date. The fallback counts from the end of the array:
// 5 - 2 = 3, which is "2025-11-25", so appending a revision moves it. An accepted request is
// returned as a view of the caller's text, which must outlive the result.
std::string_view negotiate_revision(std::optional<std::string_view> requested) {
    if (requested && is_known_revision(*requested) && *requested < kStatelessRevision) return *requested;
    // The newest revision that still begins with initialize.
    return kRevisions[kRevisions.size() - 2];
}

namespace {

using json::Member;
using json::Value;

constexpr std::string_view kDialect = "https://json-schema.org/draft/2020-12/schema";

// Gives a type pair such as ["string", "null"], so a client may send null for an optional argument
// as well as leave it out.
Value nullable(std::string_view type) {
    return Value::array({Value(type), Value("null")});
}

// The explicit null default is a separate choice, because the type already admits null without it;
// cookie is the one property that asks for it.
Value text_property(std::string_view description, bool with_null_default = false) {
    json::Members m{{"description", Value(description)}, {"type", nullable("string")}};
    if (with_null_default) m.push_back({"default", Value(nullptr)});
    return Value::sorted_object(std::move(m));
}

// The minimum of 0 mirrors the unsigned fields these properties are read into; null stands for no
// value.
Value integer_property(std::string_view description, std::string_view format) {
    return Value::sorted_object({{"description", Value(description)},
                                 {"format", Value(format)},
                                 {"minimum", Value(0)},
                                 {"type", nullable("integer")}});
}

// Unlike the text and integer properties, a flag does not admit null. The advertised default of
// false matches the initial value of the bool fields in the argument records.
Value flag_property(std::string_view description) {
    return Value::sorted_object(
        {{"default", Value(false)}, {"description", Value(description)}, {"type", Value("boolean")}});
}

// Neither the array nor its items admit null: the ids go into a plain vector of unsigned 64-bit
// numbers, with no place for a missing one.
Value ids_property(std::string_view description) {
    Value items = Value::sorted_object(
        {{"format", Value("uint64")}, {"minimum", Value(0)}, {"type", Value("integer")}});
    return Value::sorted_object(
        {{"description", Value(description)}, {"items", std::move(items)}, {"type", Value("array")}});
}

// At most one argument can be marked required: "url" becomes ["url"]. With nullopt the key is left
// out altogether instead of holding an empty array.
Value schema(json::Members properties, std::optional<std::string_view> required) {
    json::Members root{{"$schema", Value(kDialect)},
                       {"properties", Value::sorted_object(std::move(properties))},
                       {"type", Value("object")}};
    if (required) root.push_back({"required", Value::array({Value(*required)})});
    return Value::sorted_object(std::move(root));
}

// Every filter is optional, so an empty arguments object is a valid call that sets no filter.
Value list_schema() {
    return schema(
        {{"id", integer_property("Only the download with this id.", "uint64")},
         {"status",
          text_property("Only downloads with this status: Queued, Downloading, Stopped, Complete or Error.")},
         {"search",
          text_property("Only downloads whose file name or address contains this text (any case).")},
         {"category",
          text_property("Only downloads in this category (key in the app's categories: \"General\", "
                        "\"Compressed\",\n\"Documents\", \"Music\", \"Programs\", \"Video\", or a "
                        "custom category).")},
         {"queue", text_property("Only downloads in this queue (the main queue by default, or by name).")},
         {"limit", integer_property("At most this many, newest first (default 100).", "uint")}},
        std::nullopt);
}

// The url is built by hand because text_property would let it be null, and it is the one required
// argument. "private" is read into is_private, since the bare word is a C++ keyword. In the
// checksum text, a hex escape takes in all hex digits that follow it, so the next character in the
// same literal must not be 0-9 or a-f.
Value add_schema() {
    return schema(
        {{"url",
          Value::sorted_object(
              {{"description", Value("The address: http, https, ftp or ftps, or a magnet link (the app "
                                     "then asks the user\nwhich of the torrent's files to take).")},
               {"type", Value("string")}})},
         {"folder",
          text_property("The folder to save it in (default: the app's folder for that kind of file).")},
         {"file_name",
          text_property("The file name to save it as (default: from the address or the server).")},
         {"category",
          text_property("A category for the download (key in the app's categories: \"General\", "
                        "\"Compressed\",\n\"Documents\", \"Music\", \"Programs\", \"Video\", or a "
                        "custom category; default: by file type).")},
         {"queue",
          text_property("A queue by name: where the download waits (with `later`; default: main queue).")},
         {"checksum", text_property("The checksum the finished file must have, as the command line's "
                                    "`--checksum` takes it\n(`sha256:\xE2\x80\xA6`, a bare hex value, "
                                    "\xE2\x80\xA6); the app refuses one it can't read.")},
         {"referer",
          text_property("The page's address (Referer header), for links that need one or an expired "
                        "link's renewal.")},
         {"user_agent", text_property("The User-Agent header to send with download requests.")},
         {"cookie", text_property("A Cookie header to send with download requests (e.g. `session=xyz; "
                                  "uid=123`), for links\nthat require authentication.",
                                  true)},
         {"private", flag_property("true: do not save the download to the app's history or saved list.")},
         {"later", flag_property("true: only add it to the download queue, without starting it now.")}},
        "url");
}

// Pausing and resuming use the form without delete_files, matching IdsArgs; removal uses the form
// with it, matching RemoveArgs. The ids are required in both.
Value ids_schema(std::string_view description, bool with_delete) {
    json::Members properties{{"ids", ids_property(description)}};
    if (with_delete)
        properties.push_back({"delete_files", flag_property("true: delete the downloaded files from the disk "
                                                            "too; false (the default): keep them.")});
    return schema(std::move(properties), "ids");
}

// Starting and stopping share this schema; leaving the queue out means the main queue, so nothing
// is required.
Value queue_schema() {
    return schema(
        {{"queue", text_property("The name of the download queue to start or stop (default: main queue).")}},
        std::nullopt);
}

// An empty hint differs from false: it is left out of the record, so the client falls back on its
// own default. Designated initializers must name the fields in this order.
struct Hints {
    std::optional<bool> read_only{}, destructive{}, idempotent{}, open_world{};
};

// For pause_downloads this yields destructiveHint false, idempotentHint true and readOnlyHint
// false, with no openWorldHint because that one was not set.
Value annotations(const Hints& h) {
    json::Members m;
    auto put = [&m](std::string_view key, std::optional<bool> v) {
        if (v) m.push_back({std::string(key), Value(*v)});
    };
    put("destructiveHint", h.destructive);
    put("idempotentHint", h.idempotent);
    put("openWorldHint", h.open_world);
    put("readOnlyHint", h.read_only);
    return Value::sorted_object(std::move(m));
}

// The arguments are read member by member in byte order of their names, so the first fault reported is
// the same whatever order the assistant wrote them in.
template <class Args>
std::expected<Args, std::string> read_arguments(const Value& arguments) {
    // The caller's value is const, so the sorting is done on a copy. A value that is not an object
    // skips the sort and is left for the codec to judge.
    Value sorted = arguments;
    if (sorted.is_object()) sorted.sort_members();
    auto args = json::Codec<Args>::read(sorted, {});
    // The handler passes this text on unchanged and it reaches the assistant as the text of a
    // failed tool result, so it has to make sense alone.
    if (!args) return std::unexpected("failed to deserialize parameters: " + args.error().message);
    return std::move(*args);
}

// Args is named by the caller because it cannot be deduced, while Body is. The Args type
// disappears into the std::function, which lets tools with different arguments share one map.
template <class Args, class Body>
ToolEntry entry(std::string_view name, std::string_view description, const Value& input_schema, Hints hints,
                Body body) {
    ToolEntry e;
    e.record = Value::sorted_object({{"annotations", annotations(hints)},
                                     {"description", Value(description)},
                                     {"inputSchema", input_schema},
                                     {"name", Value(name)}});
    // The body is captured by value, so the handler stays usable after entry returns. Arguments
    // that fail to read end here and never reach the body.
    e.handler = [body](const Value& arguments) -> std::expected<Prepared, std::string> {
        auto args = read_arguments<Args>(arguments);
        if (!args) return std::unexpected(std::move(args.error()));
        // The lambda is not mutable, so the captured body is const and must be callable as such.
        // Its result, or an error it returns, has to convert to the handler's return type.
        return body(*args);
    };
    return e;
}

constexpr std::string_view kActionAnswer = "Answers {\"done\": [ids], \"skipped\": [{\"id\", \"why\"}]}.";

}  // namespace

// Everything is built once, so later list and discovery requests only copy finished values. The
// sender is stored here and not called.
ToolServer mcp_tool_list(std::shared_ptr<const RequestSender> sender) {
    ToolServer server;
    server.request_sender = std::move(sender);
    // Schemas are built ahead of the entries because ids and queue each serve two tools; entry
    // copies them into its record.
    const Value list = list_schema(), add = add_schema();
    const Value ids = ids_schema("Download ids, from list_downloads.", false);
    const Value remove =
        ids_schema("Download ids, from list_downloads. A running download must be paused first.", true);
    const Value queue = queue_schema();
    // The key is what a tools/call name is looked up by, while the record carries the name the
    // client sees, so both spellings in each call below must agree. A repeated key would replace
    // the earlier entry.
    auto put = [&server](std::string_view name, ToolEntry e) {
        server.catalogue[std::string(name)] = std::move(e);
    };
    put("list_downloads",
        entry<ListArgs>(
            "list_downloads",
            "Lists Kivo Download Manager's downloads, newest first: id, file, url, path, status (Queued, "
            "Downloading, Stopped, Complete or Error), category, size and downloaded (bytes; size null "
            "while unknown), speed (bytes per second), when it was added and, for a failed one, why "
            "(error); with the total speed, free disk space (bytes, null when unknown), available "
            "queues and categories, and how many match.",
            list, {.read_only = true, .open_world = false}, prepare_list));
    put("add_download",
        entry<AddArgs>(
            "add_download",
            "Adds a download to Kivo Download Manager and starts it (or only queues it, with later). If "
            "the list already has the address, the app asks the user what to do.",
            add, {.read_only = false, .destructive = false, .open_world = true}, prepare_add));
    put("pause_downloads",
        entry<IdsArgs>("pause_downloads", "Pauses running downloads by id. " + std::string(kActionAnswer),
                       ids, {.read_only = false, .destructive = false, .idempotent = true},
                       [](const IdsArgs& a) { return prepare_action(a.ids, "pause"); }));
    // The action word differs from the tool name: resuming sends "start", which also covers queued
    // and failed downloads.
    put("resume_downloads",
        entry<IdsArgs>(
            "resume_downloads",
            "Starts or resumes stopped, queued or failed downloads by id. " + std::string(kActionAnswer), ids,
            {.read_only = false, .destructive = false, .idempotent = true},
            [](const IdsArgs& a) { return prepare_action(a.ids, "start"); }));
    // One tool covers two actions: delete_files true sends "delete", and false or absent sends
    // "remove", which keeps the files.
    put("remove_downloads",
        entry<RemoveArgs>(
            "remove_downloads",
            "Removes downloads from Kivo Download Manager's list by id, keeping their files, or "
            "deleting them from the disk too with delete_files. A running download must be paused "
            "first. " +
                std::string(kActionAnswer),
            remove, {.read_only = false, .destructive = true, .idempotent = true},
            [](const RemoveArgs& a) { return prepare_action(a.ids, a.delete_files ? "delete" : "remove"); }));
    // The two queue tools differ only in the flag given to prepare_queue: true starts, false
    // stops.
    put("start_queue",
        entry<QueueArgs>(
            "start_queue",
            "Starts Kivo Download Manager's download queue (starts the main queue if omitted, or a "
            "queue by name).",
            queue, {.read_only = false, .destructive = false, .idempotent = true},
            [](const QueueArgs& a) { return prepare_queue(a.queue, true); }));
    put("stop_queue",
        entry<QueueArgs>(
            "stop_queue",
            "Stops Kivo Download Manager's download queue (stops the main queue if omitted, or a queue "
            "by name).",
            queue, {.read_only = false, .destructive = false, .idempotent = true},
            [](const QueueArgs& a) { return prepare_queue(a.queue, false); }));
    // An unordered_map has no dependable order, so the names are sorted to give clients the same
    // list on each run, from add_download to stop_queue.
    std::vector<std::string> names;
    for (const auto& [name, e] : server.catalogue) names.push_back(name);
    std::ranges::sort(names);
    json::Elements tools;
    // The records are copied, so a later change to the catalogue would not show in tool_list.
    for (const std::string& name : names) tools.push_back(server.catalogue.at(name).record);
    server.tool_list = Value::sorted_object({{"tools", Value::array(std::move(tools))}});
    // The revision put in here is a starting value; Session::initialize_result replaces it with
    // the negotiated one.
    server.server_info = mcp_server_info(kRevisions.back());
    server.discovery = discovery_answer();
    return server;
}

// The empty tools object announces that tools are offered without claiming any optional feature
// such as change notices.
json::Value mcp_server_info(std::string_view revision) {
    return Value::sorted_object({{"capabilities", Value::sorted_object({{"tools", Value::object()}})},
                                 {"instructions", Value(kInstructions)},
                                 {"protocolVersion", Value(revision)},
                                 {"serverInfo", Value::sorted_object({{"name", Value(kServerName)},
                                                                      {"version", Value(kServerVersion)}})}});
}

// This answer lists all revisions, oldest first, where the initialize result names a single one.
// It includes the stateless revision, which negotiate_revision never returns.
json::Value discovery_answer() {
    json::Elements versions;
    for (std::string_view r : kRevisions) versions.push_back(Value(r));
    return Value::sorted_object({{"capabilities", Value::sorted_object({{"tools", Value::object()}})},
                                 {"instructions", Value(kInstructions)},
                                 {"serverInfo", Value::sorted_object({{"name", Value(kServerName)},
                                                                      {"version", Value(kServerVersion)}})},
                                 {"supportedVersions", Value::array(std::move(versions))}});
}

}  // namespace kzo::mcp
