/*
 * Turns the arguments of a tool call into a request for the running program, and the program's
 * answer into the text of the result. Each prepare function returns either an Exchange, which is
 * the request plus the finish function that words its answer, or, for unusable arguments, a
 * ToolOutcome with nothing to send. classify_answer sorts out sender failures, channel words and
 * error answers. The finish functions do not look for these themselves, so they are meant for an
 * answer it has let through. Filtering a list happens here, on the full list the program sends,
 * and not in the program.
 */
#include "mcp/tools.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/net/addresses/url_parse.hpp"
#include "i18n/text_case.hpp"
#include "ipc/add_answer.hpp"
#include "ipc/answers.hpp"
#include "json/writer.hpp"
#include "platform/text/quoted_list.hpp"
#include "platform/text/text.hpp"

namespace kzo::mcp {

namespace {

// Matching ignores letter case, but the refusal message lists the words in this spelling and
// order.
constexpr std::array<std::string_view, 5> kStatuses = {"Queued", "Downloading", "Stopped", "Complete",
                                                       "Error"};

// A text option that is empty or only white space counts as not given.
std::optional<std::string> given(const std::optional<std::string>& value) {
    // Trimming serves the test alone: the value comes back as typed, so " Night " keeps its
    // spaces.
    if (!value || platform::trim_unicode_space(*value).empty()) return std::nullopt;
    return value;
}

// For the list options, which are compared with known names, outer spaces would spoil the match,
// so here they are cut off.
std::optional<std::string> given_trimmed(const std::optional<std::string>& value) {
    if (!given(value)) return std::nullopt;
    return std::string(platform::trim_unicode_space(*value));
}

// Keys are written in alphabetical order, and a new key has to go in at its sorted place. An unset
// added or size is written as null, while the other optional fields are left out when unset.
void write_download(const ipc::DownloadInfo& d, json::Writer& w) {
    w.begin_object();
    auto text_or_null = [&w](const std::optional<std::string>& v) {
        v ? w.string_value(*v) : w.null_value();
    };
    w.key("added");
    text_or_null(d.added);
    w.key("category");
    w.string_value(d.category);
    w.key("downloaded");
    w.unsigned_value(d.downloaded);
    // The comma operator keeps the key and its value under one condition, so a key cannot go out
    // without its value.
    if (d.error) w.key("error"), w.string_value(*d.error);
    if (d.exists) w.key("exists"), w.bool_value(*d.exists);
    w.key("file");
    w.string_value(d.file);
    if (d.finished) w.key("finished"), w.signed_value(*d.finished);
    if (d.icon) w.key("icon"), w.string_value(*d.icon);
    w.key("id");
    w.unsigned_value(d.id);
    if (d.kind) w.key("kind"), w.string_value(*d.kind);
    if (d.left) w.key("left"), w.unsigned_value(*d.left);
    w.key("path");
    w.string_value(d.path);
    // Written when true and left out when false, so a reader takes a missing key as false.
    if (d.redownload) w.key("redownload"), w.bool_value(true);
    w.key("size");
    d.size ? w.unsigned_value(*d.size) : w.null_value();
    w.key("speed");
    w.unsigned_value(d.speed);
    w.key("status");
    w.string_value(d.status);
    w.key("url");
    w.string_value(d.url);
    w.end_object();
}

// Rows come from kept, but categories and queues go out in full whatever the filter was, so a
// queue may name ids that have no row. The count is a parameter of its own because kept has
// already been cut to the limit.
std::string write_list_result(const ipc::ListAnswer& answer,
                              const std::vector<const ipc::DownloadInfo*>& kept, std::size_t matching) {
    json::Writer w;
    w.begin_object();
    w.key("categories");
    w.begin_array();
    for (const ipc::CategoryInfo& c : answer.categories) {
        w.begin_object();
        w.key("key");
        w.string_value(c.key);
        w.key("name");
        w.string_value(c.name);
        w.end_object();
    }
    w.end_array();
    w.key("downloads");
    w.begin_array();
    for (const ipc::DownloadInfo* d : kept) write_download(*d, w);
    w.end_array();
    w.key("free");
    answer.free ? w.unsigned_value(*answer.free) : w.null_value();
    w.key("matching");
    w.unsigned_value(matching);
    w.key("queues");
    w.begin_array();
    for (const ipc::QueueInfo& q : answer.queues) {
        w.begin_object();
        w.key("ids");
        w.begin_array();
        for (std::uint64_t id : q.ids) w.unsigned_value(id);
        w.end_array();
        w.key("name");
        w.string_value(q.name);
        w.key("running");
        w.bool_value(q.running);
        w.end_object();
    }
    w.end_array();
    w.key("speed");
    w.unsigned_value(answer.speed);
    w.end_object();
    return w.take_text();
}

// The options in a form ready for comparing, where an unset member sets no condition. The status
// view points into kStatuses, which lasts as long as the program, and needle is already in lower
// case.
struct ListFilter {
    std::optional<std::uint64_t> id;
    std::optional<std::string_view> status;
    std::optional<std::string> needle;
    std::optional<std::string> category;
    std::optional<std::vector<std::uint64_t>> queue_ids;
};

// Checks the status before the queue, so with both unknown the message is about the status. Queue
// names are looked up in the answer itself, which is why the filter can be built only once the
// list is there. An unknown category is not refused: it matches no row and gives an empty list.
std::expected<ListFilter, std::string> make_filter(const ListArgs& args, const ipc::ListAnswer& answer) {
    ListFilter f;
    f.id = args.id;
    if (auto status = given_trimmed(args.status)) {
        auto it = std::ranges::find_if(
            kStatuses, [&](std::string_view s) { return platform::equal_ignoring_ascii_case(s, *status); });
        if (it == kStatuses.end())
            return std::unexpected("Unknown status " + platform::debug_quoted(*status) + ": use one of " +
                                   platform::debug_quoted_list(kStatuses) + ".");
        f.status = *it;
    }
    // Both sides of the search are lowered by the same function, which also handles accented
    // letters: "été" finds "ÉTÉ.mp3".
    if (auto search = given_trimmed(args.search)) f.needle = i18n::lower_text(*search);
    f.category = given_trimmed(args.category);
    if (auto queue = given_trimmed(args.queue)) {
        auto it = std::ranges::find_if(answer.queues, [&](const ipc::QueueInfo& q) {
            return platform::equal_ignoring_ascii_case(q.name, *queue);
        });
        if (it == answer.queues.end()) {
            std::vector<std::string_view> names;
            for (const ipc::QueueInfo& q : answer.queues) names.push_back(q.name);
            return std::unexpected("Unknown queue " + platform::debug_quoted(*queue) +
                                   ": the app has queues " + platform::debug_quoted_list(names) + ".");
        }
        // An empty queue still sets this member, and an empty id list then lets no download
        // through, unlike an unset one.
        f.queue_ids = it->ids;
    }
    return f;
}

// A download is kept when no set condition rejects it.
bool passes(const ipc::DownloadInfo& d, const ListFilter& f, const ipc::ListAnswer& answer) {
    if (f.id && d.id != *f.id) return false;
    if (f.status && !platform::equal_ignoring_ascii_case(d.status, *f.status)) return false;
    // The text may stand in the file name or in the address. The path is not looked at, so "/d/"
    // finds nothing although each sample path starts with it.
    if (f.needle && i18n::lower_text(d.file).find(*f.needle) == std::string::npos &&
        i18n::lower_text(d.url).find(*f.needle) == std::string::npos)
        return false;
    // The wanted text may be the key the download carries or the display name of that key. For
    // "songs" and a download in Music, the keys differ, but the entry Music has the name Songs, so
    // it passes. A category without an entry can still be matched by its key.
    if (f.category && !platform::equal_ignoring_ascii_case(d.category, *f.category) &&
        std::ranges::none_of(answer.categories, [&](const ipc::CategoryInfo& c) {
            return platform::equal_ignoring_ascii_case(c.key, d.category) &&
                   platform::equal_ignoring_ascii_case(c.name, *f.category);
        }))
        return false;
    if (f.queue_ids && std::ranges::find(*f.queue_ids, d.id) == f.queue_ids->end()) return false;
    return true;
}

Exchange ask(ipc::IpcRequest request, std::function<ToolOutcome(const std::string&)> finish) {
    return Exchange{std::move(request), std::move(finish)};
}

// Reports success for whatever text it gets, so a word such as "busy" has to be caught before
// this.
ToolOutcome pass_on(const std::string& answer) {
    return {false, answer};
}

}  // namespace

Prepared prepare_list(const ListArgs& args) {
    ipc::IpcRequest request;
    request.query = "list";
    // The options are copied into the function, since the answer may come after the caller's
    // arguments are gone.
    return ask(std::move(request), [args](const std::string& answer) { return finish_list(args, answer); });
}

// An unreadable answer or an unknown name ends in a failed outcome. The kept rows are pointers
// into answer, which therefore stays unchanged until the result is written.
ToolOutcome finish_list(const ListArgs& args, std::string_view answer_text) {
    auto answer = ipc::read_list_answer(answer_text);
    if (!answer) return {true, "unreadable answer: " + answer.error()};
    auto filter = make_filter(args, *answer);
    if (!filter) return {true, filter.error()};
    std::vector<const ipc::DownloadInfo*> kept;
    for (const ipc::DownloadInfo& d : answer->downloads)
        if (passes(d, *filter, *answer)) kept.push_back(&d);
    // A higher id counts as newer. Rows with equal ids would keep the order of the answer.
    std::ranges::stable_sort(kept, [](const auto* a, const auto* b) { return a->id > b->id; });
    // Counted before the cut below: four matches with limit 2 give two rows and a count of 4.
    std::size_t matching = kept.size();
    // Without a limit at most 100 rows go out, and limit 0 gives the count with no rows. Taking
    // the smaller number also keeps resize from adding null pointers when the limit exceeds the
    // list.
    kept.resize(std::min<std::uint64_t>(kept.size(), args.limit.value_or(100)));
    return {false, write_list_result(*answer, kept, matching)};
}

// Expects text without outer white space. Magnet links are accepted by their prefix before the
// address is parsed, because they have no host and would fail the test below.
bool is_downloadable_address(std::string_view trimmed) {
    if (trimmed.size() >= 7 && platform::equal_ignoring_ascii_case(trimmed.substr(0, 7), "magnet:"))
        return true;
    auto url = net::parse_url(trimmed);
    if (!url || !url->host || url->host->empty()) return false;
    return url->scheme == "http" || url->scheme == "https" || url->scheme == "ftp" || url->scheme == "ftps";
}

// The trimmed address is the one that is tested, sent and named in the sentences. The other texts
// go out as typed, or unset when blank.
Prepared prepare_add(const AddArgs& args) {
    std::string url(platform::trim_unicode_space(args.url));
    if (!is_downloadable_address(url))
        return ToolOutcome{true,
                           platform::debug_quoted(url) +
                               " isn't an address Kivo Download Manager downloads: it takes http, https, ftp "
                               "and ftps addresses and magnet links."};
    ipc::IpcRequest r;
    r.url = url;
    r.silent = true;
    r.later = args.later;
    r.is_private = args.is_private;
    r.assistant = true;
    r.dir = given(args.folder);
    r.name = given(args.file_name);
    r.category = given(args.category);
    r.queue = given(args.queue);
    r.checksum = given(args.checksum);
    r.referer = given(args.referer);
    r.user_agent = given(args.user_agent);
    r.cookies = given(args.cookie);
    // Copied beforehand because r is moved away in the same call that builds the function, and the
    // order of the two is not fixed.
    std::optional<std::string> queue = r.queue;
    bool later = args.later;
    return ask(std::move(r), [url, queue, later](const std::string& answer) -> ToolOutcome {
        // Only the program's word that it added the download says so.
        if (auto added = ipc::read_add_answer(answer); !added)
            return {true, "unreadable answer: " + added.error()};
        // A started download is worded without its queue, so the queue name matters only for one
        // added for later.
        if (!later) return {false, "Added " + url + " and started it. list_downloads shows its progress."};
        if (!queue)
            return {false, "Added " + url + " to the main queue (not started). list_downloads shows it."};
        return {false,
                "Added " + url + " to queue \"" + *queue + "\" (not started). list_downloads shows it."};
    });
}

// Ids are passed on in the given order with repeats kept, and the action word is not checked here.
// The answer goes back unchanged, so the caller sees which ids were done and which were skipped.
Prepared prepare_action(const std::vector<std::uint64_t>& ids, std::string_view action) {
    if (ids.empty()) return ToolOutcome{true, "No download ids given (list_downloads shows them)."};
    ipc::IpcRequest r;
    r.action = std::string(action);
    r.ids = ids;
    return ask(std::move(r), pass_on);
}

Prepared prepare_queue(const std::optional<std::string>& queue, bool start) {
    // Both forms go out as the gated action, so the main queue too starts only with the API on.
    ipc::IpcRequest r;
    r.action = start ? "start_queue" : "stop_queue";
    // A blank name leaves the field unset, which stands for the main queue.
    r.queue = given(queue);
    // Worded now, while r still holds the name, since the next statement moves r away.
    std::string text =
        r.queue ? std::string(start ? "Started" : "Stopped") + " download queue \"" + *r.queue + "\"."
                : std::string(start ? "Started" : "Stopped") + " the main download queue.";
    // The answer is not read, so this sentence is right only for an answer already found to be no
    // error.
    return ask(std::move(r), [text](const std::string&) { return ToolOutcome{false, text}; });
}

// Takes the cases in order: the sender failed, the answer is a bare channel word, the answer is an
// error in JSON, and otherwise the text passes on as a success for the finish function to read.
ToolOutcome classify_answer(const std::expected<std::string, std::string>& sender_result) {
    if (!sender_result)
        return {true, "Kivo Download Manager isn't running. Ask the user to start it, then try again. (" +
                          sender_result.error() + ")"};
    const std::string& a = *sender_result;
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kWords = {{
        {"gone", "Kivo Download Manager is closing; try again once it has started."},
        {"busy", "Kivo Download Manager is busy with other requests; try again."},
        {"denied",
         "Kivo Download Manager refused the request: its channel file (ipc.json) is from another start. Ask "
         "the "
         "user to restart the app."},
        {"timeout", "Kivo Download Manager didn't answer in time (a dialog may be open in it); try again."},
        {"too-large", "Kivo Download Manager didn't take the request: it is too large."},
    }};
    // The whole answer must equal the word, letter case included, so "Busy" or a JSON text that
    // contains "busy" is not taken for one.
    for (const auto& [word, text] : kWords)
        if (a == word) return {true, std::string(text)};
    if (auto error = ipc::read_error_answer(a)) {
        // This code gets its own sentence, which tells the user how to turn the switch on, in
        // place of the program's error text.
        if (error->code == "api-off")
            return {true,
                    "Kivo Download Manager's automation API is off. Ask the user to turn it on once with "
                    "`kivodownloadmanager-cli api on` (it stays on), then try again."};
        return {true, "Kivo Download Manager: " + error->error};
    }
    return {false, a};
}

// Gives the text alone, without a failed flag, so the caller has to mark the outcome as failed.
std::string failed_exchange_text(std::string_view description) {
    return "The request to Kivo Download Manager ended abnormally: " + std::string(description);
}

}  // namespace kzo::mcp
