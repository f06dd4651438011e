/*
 * Answers the HTTP requests of paired phones and of the page they load. on_head turns away a stale
 * run or a refused origin, then route looks the path up in a fixed table and runs its handler. A
 * handler either answers at once or returns a NeedBody whose `then` runs when the body has
 * arrived, so token and header checks come before the body. Work for the application goes through
 * ask_app, which waits for the answer on the blocking pool. Device and pairing state are touched
 * under their own locks, one at a time, and never across a co_await.
 */
#include "remote/routes.hpp"

#include <array>
#include <functional>

#include "ipc/answers.hpp"
#include "ipc/form_encoding.hpp"
#include "ipc/request.hpp"
#include "json/codec.hpp"
#include "json/record.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/secrets/random.hpp"
#include "platform/text/text.hpp"
#include "remote/guard.hpp"
#include "remote/page_files.hpp"
#include "remote/remote_server.hpp"

namespace kzo::remote {

// Body of a pairing request. A missing name stays empty and clean_device_name then turns it into
// "?", so a phone that sends no name can still pair.
struct PairBody {
    std::string code;
    std::string name;
};
// Body of an add request. Without `start` the download is queued for later, because add sends the
// inverse of it as `later`.
struct AddBody {
    std::string url;
    std::optional<std::string> category;
    std::optional<std::string> queue;
    bool start = false;
};
struct ActBody {
    std::string action;
    std::vector<std::uint64_t> ids;
};
struct QueueBody {
    std::string name;
    bool start = false;
};

}  // namespace kzo::remote

namespace kzo::json {
// These specialisations must stand before the first use of json::read on their type, so they come
// ahead of the handlers. A field added to a body struct needs a row here too, or the reader won't
// fill it.
template <>
struct Record<remote::PairBody> {
    static constexpr std::string_view name = "PairBody";
    static constexpr auto fields = std::to_array<Field<remote::PairBody>>({
        field<&remote::PairBody::code>("code").required(),
        field<&remote::PairBody::name>("name"),
    });
};
template <>
struct Record<remote::AddBody> {
    static constexpr std::string_view name = "AddBody";
    static constexpr auto fields = std::to_array<Field<remote::AddBody>>({
        field<&remote::AddBody::url>("url").required(),
        field<&remote::AddBody::category>("category"),
        field<&remote::AddBody::queue>("queue"),
        field<&remote::AddBody::start>("start"),
    });
};
template <>
struct Record<remote::ActBody> {
    static constexpr std::string_view name = "ActBody";
    static constexpr auto fields = std::to_array<Field<remote::ActBody>>({
        field<&remote::ActBody::action>("action").required(),
        field<&remote::ActBody::ids>("ids").required(),
    });
};
template <>
struct Record<remote::QueueBody> {
    static constexpr std::string_view name = "QueueBody";
    static constexpr auto fields = std::to_array<Field<remote::QueueBody>>({
        field<&remote::QueueBody::name>("name").required(),
        field<&remote::QueueBody::start>("start").required(),
    });
};
}  // namespace kzo::json

namespace kzo::remote {

namespace {

using http_server::Decision;
using http_server::NeedBody;
using http_server::Request;
using http_server::RequestHead;
using http_server::Response;

constexpr std::string_view kHttpTarget = "kzo_remote::http";
// Bytes, measured after trimming; an address of exactly this length still passes.
constexpr std::size_t kMaxAddress = 8192;
constexpr std::size_t kMaxIds = 10000;
// UTF-8 characters, not bytes, so the text passed on can be longer than this in bytes.
constexpr std::size_t kMaxLang = 200;

using Handler =
    std::function<asio::awaitable<Decision>(RemoteServer&, const RequestHead&, const asio::ip::address&)>;

// The views point at string literals in routes(); a row built from a temporary string would
// dangle. `handler` may be empty when route handles the path itself, as for "/api/pair".
struct Route {
    std::string_view path;
    std::string_view method;
    Handler handler;
};

Response empty(unsigned status) {
    Response r;
    r.status = status;
    return r;
}

// The JSON body read into T, or the framework's refusal.
template <class T>
std::expected<T, Response> json_body(const Request& request) {
    // Two different refusals: text that is not JSON gives 400, while valid JSON of the wrong
    // shape, such as an act body without "ids", gives 422.
    auto value = json::parse(request.body);
    if (!value)
        return std::unexpected(http_server::text_response(
            400, "Failed to parse the request body as JSON: " + value.error().text()));
    auto read = json::read<T>(*value);
    if (!read)
        return std::unexpected(http_server::text_response(
            422, "Failed to deserialize the JSON body into the target type: " + read.error().text()));
    return std::move(*read);
}

// The device's id, or the 401 answer.
std::expected<std::string, Response> paired_device(RemoteServer& server, const RequestHead& head) {
    // A missing or malformed token and an unknown one get the same 401 answer, so the phone
    // handles both as not paired.
    auto token = bearer_token(head.header("authorization"));
    if (!token) return std::unexpected(api_error_answer(401, "not-paired"));
    // Released on return. A caller that needs the device list again must take the lock anew, since
    // std::mutex can't be locked twice by one thread.
    std::lock_guard lock(server.devices_lock());
    auto id = match_token(server.devices(), *token);
    if (!id) return std::unexpected(api_error_answer(401, "not-paired"));
    return std::move(*id);
}

// The app's refusals are error answers; they go out as refusals too.
unsigned app_answer_status(std::string_view answer) {
    // Tests just the start of the text, so a list that mentions "error" further in still counts as
    // a success. Among refusals, "remote-off" becomes 503; another code, or a refusal that can't
    // be read, becomes 400.
    if (!answer.starts_with(R"({"error":)")) return 200;
    auto refusal = ipc::read_error_answer(answer);
    if (refusal && refusal->code == "remote-off") return 503;
    return 400;
}

asio::awaitable<Response> ask_app(RemoteServer& server, ipc::IpcRequest request) {
    // The shared pointer travels with the work, so the server outlives a wait on the blocking pool
    // even if its other owners let go meanwhile.
    auto shared = server.shared_from_this();
    auto work = [shared, request = std::move(request)]() mutable {
        return shared->ask_app_blocking(std::move(request));
    };
    std::optional<std::string> answer;
    // An exception from the pool leaves `answer` empty and so ends like a timeout, with 503
    // "no-answer". The reply is sent after the handler block because co_await is not allowed
    // inside a catch.
    try {
        answer = co_await server.runtime().blocking(std::move(work));
    } catch (const std::exception&) {
    }
    if (!answer) co_return api_error_answer(503, "no-answer");
    // Read the status before the next line moves the text away.
    const unsigned status = app_answer_status(*answer);
    co_return json_answer(status, std::move(*answer));
}

// A JSON route: the device check (unless `open`), the media type, then the body and the handler.
template <class T>
Decision json_route(RemoteServer& server, const RequestHead& head, bool open,
                    std::function<asio::awaitable<Response>(RemoteServer&, T, std::string)> handle) {
    // Stays empty on an open route; otherwise it is the id of the device whose token matched,
    // handed to the handler as its last argument.
    std::string device;
    if (!open) {
        auto id = paired_device(server, head);
        if (!id) return id.error();
        device = std::move(*id);
    }
    // Checked after the token, so an unpaired caller sees 401 rather than 415. A request with no
    // content type counts as an empty one and is refused.
    if (!is_json_media_type(head.header("content-type").value_or("")))
        return http_server::text_response(415, "Expected request with `Content-Type: application/json`");
    auto shared = server.shared_from_this();
    NeedBody need;
    need.limit = kBodyLimit;
    // Runs after json_route has returned, so it holds copies and a shared pointer and no reference
    // to `head`. A coroutine lambda reads its captures from the closure object, so whoever calls
    // it must keep that object alive until the answer is done.
    need.then = [shared, handle, device](Request request) -> asio::awaitable<Response> {
        auto body = json_body<T>(request);
        if (!body) co_return body.error();
        co_return co_await handle(*shared, std::move(*body), device);
    };
    return need;
}

// The one answer that carries the token in clear; the stored device keeps just its hash, so the
// token can't be read back for the phone later.
std::string pair_answer(const Device& device, const std::string& token) {
    json::Writer w;
    w.begin_object();
    w.key("id");
    w.string_value(device.id);
    w.key("name");
    w.string_value(device.name);
    w.key("token");
    w.string_value(token);
    w.end_object();
    return w.take_text();
}

// With two tries left this gives {"code":"wrong-code","error":"wrong code","left":2}. The text is
// put together by hand, which works because the number is the one part that varies.
std::string wrong_code_answer(unsigned left) {
    return R"({"code":"wrong-code","error":"wrong code","left":)" + std::to_string(left) + "}";
}

// Call with the devices lock held, and add the device before letting it go: the id is checked
// against the current list, and another pairing in between could take the same one.
Device new_device(PairedDevices& store, const std::string& name, const std::string& token) {
    auto random_text = [](std::size_t n) { return platform::random_hex(n); };
    std::string id = random_text(4);
    auto taken = [&](const std::string& candidate) {
        return std::any_of(store.devices.begin(), store.devices.end(),
                           [&](const Device& d) { return d.id == candidate; });
    };
    while (taken(id)) id = random_text(4);
    Device device{id, name, store.unix_now(), 0, hash_token(token)};
    // A new device counts as seen at the moment it pairs, not as never seen.
    device.seen = store.unix_now();
    return device;
}

asio::awaitable<Response> pair(RemoteServer& server, PairBody body, const asio::ip::address& peer) {
    // The text has no port, so a phone that reconnects is still the same address to
    // try_pairing_code.
    const std::string address = peer.to_string();
    Attempt attempt;
    {
        // The lock covers the whole attempt, so two phones trying at once are judged one after the
        // other. It ends before the devices lock is taken, as the two must not be held together.
        std::lock_guard lock(server.pairing_lock());
        attempt = try_pairing_code(server.pairing(), address, body.code, server.steady_now());
    }
    switch (attempt.verdict) {
        case Verdict::TooSoon:
            co_return api_error_answer(429, "too-soon");
        case Verdict::NoCode:
            co_return api_error_answer(410, "no-code");
        case Verdict::Wrong:
            // The log gets the address but not the code that was tried.
            log::info(kHttpTarget, "remote control: a wrong pairing code (" + address + ")");
            co_return json_answer(403, wrong_code_answer(attempt.left));
        case Verdict::Right:
            break;
    }
    const std::string token = platform::random_hex(32);
    const std::string name = clean_device_name(body.name);
    Device device;
    {
        // The device is in the list and save_devices has been called before the token is sent, so
        // the phone's next request can already be matched.
        std::lock_guard lock(server.devices_lock());
        device = new_device(server.devices(), name, token);
        server.devices().devices.push_back(device);
        save_devices(server.devices());
    }
    {
        // A second, separate hold of the pairing lock, to leave the name for read_pairing_state to
        // show.
        std::lock_guard lock(server.pairing_lock());
        server.pairing().paired = name;
    }
    log::info(kHttpTarget, "remote control: " + name + " paired (" + address + ")");
    // Called with no lock held, so the woken side can read the devices and the pairing state at
    // once.
    server.wake();
    co_return json_answer(200, pair_answer(device, token));
}

// Turns an empty text into none, so {"category":""} acts like a body without a category.
std::optional<std::string> given(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

asio::awaitable<Response> add(RemoteServer& server, AddBody body, std::string) {
    // The limit applies to the trimmed text, and the trimmed text is what goes to the application.
    const std::string url(platform::trim_unicode_space(body.url));
    if (url.empty() || url.size() > kMaxAddress) co_return api_error_answer(400, "bad-address");
    ipc::IpcRequest request;
    request.url = url;
    request.category = given(std::move(body.category));
    request.queue = given(std::move(body.queue));
    request.later = !body.start;
    request.silent = true;
    co_return co_await ask_app(server, std::move(request));
}

asio::awaitable<Response> act(RemoteServer& server, ActBody body, std::string) {
    static constexpr std::string_view kActions[] = {"pause", "start", "remove", "delete"};
    // Exact, case-sensitive match: "pause" passes and "Pause" gets 400. The action text goes on to
    // the application unchanged, so this list is what limits the actions a phone can name here.
    const bool known = std::find(std::begin(kActions), std::end(kActions), body.action) != std::end(kActions);
    if (!known || body.ids.size() > kMaxIds) co_return api_error_answer(400, "bad-action");
    ipc::IpcRequest request;
    request.action = body.action;
    request.ids = std::move(body.ids);
    co_return co_await ask_app(server, std::move(request));
}

asio::awaitable<Response> queue(RemoteServer& server, QueueBody body, std::string) {
    ipc::IpcRequest request;
    // The flag picks between two action names, and `name` travels in the request's queue field.
    request.action = body.start ? "start_queue" : "stop_queue";
    request.queue = std::move(body.name);
    co_return co_await ask_app(server, std::move(request));
}

// "a=b&c=d" decoded; a key given twice is an error.
std::expected<std::map<std::string, std::string>, std::string> read_query(std::string_view query) {
    std::map<std::string, std::string> out;
    std::size_t start = 0;
    // For "a=b&c=d" (7 bytes) the first pass ends at 3 and moves start to 4; the second finds no
    // '&', ends at 7 and moves start to 8, which stops the loop. Empty pieces are skipped, so
    // "a=b&&c=d" reads the same.
    while (start <= query.size() && !query.empty()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, end - start);
        if (!pair.empty()) {
            // Splits at the first '=', so "a=b=c" gives the value "b=c", and a key without '='
            // gets an empty value. Duplicates are found after decoding, so two spellings of one
            // key still clash.
            const auto eq = pair.find('=');
            std::string key = ipc::form_decode(pair.substr(0, eq));
            std::string value = eq == std::string_view::npos ? "" : ipc::form_decode(pair.substr(eq + 1));
            if (!out.emplace(key, std::move(value)).second)
                return std::unexpected("duplicate field `" + key + "`");
        }
        start = end + 1;
    }
    return out;
}

Response query_refusal(const std::string& why) {
    return http_server::text_response(400, "Failed to deserialize query string: " + why);
}

// Cuts between UTF-8 sequences, never inside one, and returns a copy, so the argument may be a
// temporary. The final min guards against a sequence length that reaches past the end.
std::string first_characters(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < count && at < text.size(); ++n)
        at += platform::utf8_sequence_length(text, at);
    return std::string(text.substr(0, std::min(at, text.size())));
}

// Asks for no token, so a phone can show the page in its own language before it has paired.
asio::awaitable<Decision> texts(RemoteServer& server, const RequestHead& head, const asio::ip::address&) {
    auto query = read_query(head.query);
    if (!query) co_return query_refusal(query.error());
    const std::string lang =
        query->contains("lang") ? first_characters(platform::lossy_utf8((*query)["lang"]), kMaxLang) : "";
    co_return json_answer(200, server.page_texts(lang));
}

asio::awaitable<Decision> torrent(RemoteServer& server, const RequestHead& head, const asio::ip::address&) {
    auto device = paired_device(server, head);
    if (!device) co_return device.error();
    auto query = read_query(head.query);
    if (!query) co_return query_refusal(query.error());
    bool start = false;
    if (auto it = query->find("start"); it != query->end()) {
        // Just the two exact words pass; "start=1" or an empty value gets 400. Without the key the
        // torrent is added for later, as in add.
        if (it->second != "true" && it->second != "false")
            co_return query_refusal("start: provided string was not `true` or `false`");
        start = it->second == "true";
    }
    ipc::IpcRequest request;
    if (auto it = query->find("category"); it != query->end() && !it->second.empty())
        request.category = it->second;
    if (auto it = query->find("queue"); it != query->end() && !it->second.empty()) request.queue = it->second;
    request.later = !start;
    request.silent = true;
    auto shared = server.shared_from_this();
    NeedBody need;
    need.limit = kTorrentLimit;
    // The query was read before the body arrives, so its errors are answered first and nothing
    // here refers to `head`. The request is moved out at the end, so this function is good for one
    // call.
    need.then = [shared, request](Request body) mutable -> asio::awaitable<Response> {
        // A torrent file is a bencoded dictionary and so begins with 'd'. This is a cheap first
        // test that doesn't show the rest is well formed.
        if (body.body.empty() || body.body.front() != 'd') co_return api_error_answer(400, "not-a-torrent");
        request.torrent_data = std::move(body.body);
        co_return co_await ask_app(*shared, std::move(request));
    };
    co_return need;
}

asio::awaitable<Decision> list(RemoteServer& server, const RequestHead& head, const asio::ip::address&) {
    auto device = paired_device(server, head);
    if (!device) co_return device.error();
    ipc::IpcRequest request;
    request.query = "list";
    co_return co_await ask_app(server, std::move(request));
}

// paired_device has let go of the devices lock by the time it returns, so taking it again below
// doesn't deadlock. The answer is 204 with no body, and the token sent with this request stops
// matching once the device is gone.
asio::awaitable<Decision> forget(RemoteServer& server, const RequestHead& head, const asio::ip::address&) {
    auto device = paired_device(server, head);
    if (!device) co_return device.error();
    {
        std::lock_guard lock(server.devices_lock());
        forget_device(server.devices(), *device);
    }
    server.wake();
    co_return empty(204);
}

// `path` is kept as a view, so pass a literal. The coroutine reads it through the closure, which
// lives in the static route table and so outlasts the request.
Handler page(std::string_view path) {
    return [path](RemoteServer&, const RequestHead&, const asio::ip::address&) -> asio::awaitable<Decision> {
        for (const PageFile& file : page_files()) {
            if (file.path != path) continue;
            Response r;
            r.headers.emplace_back("content-type", std::string(file.content_type));
            r.body = std::string(file.bytes);
            co_return r;
        }
        co_return empty(404);
    };
}

// Adapts a typed handler to the table's signature. The returned closure must outlive its
// coroutine, which holds for the rows of the static table.
template <class T>
Handler json_handler(bool open, asio::awaitable<Response> (*handle)(RemoteServer&, T, std::string)) {
    return [open, handle](RemoteServer& server, const RequestHead& head,
                          const asio::ip::address&) -> asio::awaitable<Decision> {
        co_return json_route<T>(server, head, open, handle);
    };
}

// Built on the first call and shared by all connections after that, so handlers in it must keep no
// state of a single request. Give each path one row: route stops at the first row with the path
// and answers 405 if the method differs, so a second row for another method would not be reached.
const std::vector<Route>& routes() {
    static const std::vector<Route> table = {
        {"/", "GET", page("/")},
        {"/app.js", "GET", page("/app.js")},
        {"/app.css", "GET", page("/app.css")},
        {"/icon.png", "GET", page("/icon.png")},
        {"/manifest.webmanifest", "GET", page("/manifest.webmanifest")},
        {"/api/texts", "GET", texts},
        {"/api/pair", "POST", {}},
        {"/api/list", "GET", list},
        {"/api/add", "POST", json_handler<AddBody>(false, add)},
        {"/api/torrent", "POST", torrent},
        {"/api/act", "POST", json_handler<ActBody>(false, act)},
        {"/api/queue", "POST", json_handler<QueueBody>(false, queue)},
        {"/api/forget", "POST", forget},
    };
    return table;
}

}  // namespace

std::optional<std::string> bearer_token(std::optional<std::string_view> authorization) {
    if (!authorization) return std::nullopt;
    // Tabs and printable ASCII are allowed; a control character or a byte above 0x7e anywhere in
    // the header rejects it whole.
    for (unsigned char c : *authorization)
        if (c != '\t' && (c < 0x20 || c > 0x7e)) return std::nullopt;
    // The prefix must be exactly "Bearer " with its space. The length is tested first, though a
    // shorter header could not match anyway.
    if (authorization->size() < 7 || authorization->substr(0, 7) != "Bearer ") return std::nullopt;
    const std::string_view token = platform::trim_unicode_space(authorization->substr(7));
    // The limit of 128 applies after trimming, so spaces around the token don't count towards it.
    if (token.empty() || token.size() > 128) return std::nullopt;
    return std::string(token);
}

bool is_json_media_type(std::string_view content_type) {
    // "Application/JSON; charset=utf-8" becomes "application/json". Without a ';' find gives npos
    // and substr keeps the whole text.
    std::string type = platform::to_ascii_lower(
        platform::trim_unicode_space(content_type.substr(0, content_type.find(';'))));
    if (!type.starts_with("application/")) return false;
    // 12 is the length of "application/". "json" and forms like "problem+json" pass; a bare
    // "+json" is 5 characters long and fails the size test.
    const std::string_view subtype = std::string_view(type).substr(12);
    return subtype == "json" || (subtype.size() > 5 && subtype.ends_with("+json"));
}

std::string clean_device_name(std::string_view name) {
    std::string kept;
    std::size_t count = 0;
    // Counts the characters kept, not bytes or characters read, so dropped control characters
    // don't use up the 40 places.
    for (std::size_t at = 0; at < name.size() && count < 40;) {
        const std::size_t length = platform::utf8_sequence_length(name, at);
        char32_t cp = 0;
        platform::decode_utf8(name, at, cp);
        // Drops the control ranges 0 to 31 and 127 to 159, which keeps line breaks out of the
        // device list and the log lines.
        if (!(cp <= 31 || (cp >= 127 && cp <= 159))) {
            kept.append(name.substr(at, length));
            ++count;
        }
        at += length;
    }
    // Trimmed after the cut, so the result can be shorter than 40 characters. A name of spaces or
    // control characters alone ends up as "?", and so the result is never empty.
    std::string trimmed(platform::trim_unicode_space(kept));
    return trimmed.empty() ? "?" : trimmed;
}

asio::awaitable<Decision> RemoteService::on_head(const RequestHead& head) {
    RemoteServer& server = *guard_->server;
    set_phase(Phase::Working);
    // The guard holds the run its listener was started for. Once the server has moved to another
    // run, a connection left over from the old one gets 503 here and no handler runs.
    if (server.current_run() != guard_->run) co_return api_error_answer(503, "stopped");
    const RemoteTuning& tuning = server.tuning();
    // Comes before routing, so a refused origin reaches neither the pages nor the open pairing
    // route.
    if (auto refused = origin_refusal(head, guard_->hosts, tuning.extension_origins, tuning.adapters))
        co_return api_error_answer(refusal_status(*refused), *refused);
    Decision decision = co_await route(head);
    if (auto* response = std::get_if<Response>(&decision)) {
        add_security_headers(*response);
    } else {
        // The body moves like an answer; its handler works again once it is in.
        set_phase(Phase::Moving);
        auto& need = std::get<NeedBody>(decision);
        // An answer made in place of the handler's, when the body is refused, goes through the
        // same headers.
        need.refused = [](Response r) {
            add_security_headers(r);
            return r;
        };
        // Wraps the handler's own function: the old one is moved into the capture before the new
        // one is assigned. The seat is captured rather than `this`, so the later call doesn't
        // depend on this service object.
        need.then = [then = std::move(need.then),
                     seat = seat_](Request request) -> asio::awaitable<Response> {
            if (seat) seat->set_phase(Phase::Working);
            Response r = co_await then(std::move(request));
            add_security_headers(r);
            co_return r;
        };
    }
    co_return decision;
}

asio::awaitable<Decision> RemoteService::route(const RequestHead& head) {
    RemoteServer& server = *guard_->server;
    // An empty path counts as the root, so it finds the "/" row.
    const std::string path = head.path.empty() ? "/" : head.path;
    for (const Route& route : routes()) {
        if (route.path != path) continue;
        const bool get = route.method == "GET";
        // HEAD is let through to the GET handler. A POST to "/api/list" gets 405 with "GET,HEAD"
        // in allow, and a GET to "/api/add" gets 405 with "POST".
        if (head.method != route.method && !(get && head.method == "HEAD")) {
            Response r = empty(405);
            r.headers.emplace_back("allow", get ? "GET,HEAD" : std::string(route.method));
            co_return r;
        }
        // Pairing needs the peer's address, which the shared JSON handler signature doesn't carry,
        // so it is handled here. This test must stay ahead of the table call below: the row's
        // handler is empty, and calling an empty std::function throws.
        if (path == "/api/pair") {
            // Copied into the closure because pair runs later, once the body is in, and takes the
            // address by reference.
            const asio::ip::address peer = peer_;
            auto handle = [peer](RemoteServer& s, PairBody body, std::string) {
                return pair(s, std::move(body), peer);
            };
            co_return json_route<PairBody>(server, head, true, handle);
        }
        co_return co_await route.handler(server, head, peer_);
    }
    co_return empty(404);
}

}  // namespace kzo::remote
