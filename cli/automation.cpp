/*
 * Builds the IPC requests of the console's subcommands, passes them to the running program through
 * `send`, and prints what comes back or returns a CommandFailure. `send` prefers the exchange
 * already carried in CommandIo and otherwise goes through the endpoint file. The add and queue
 * builders only fill a request, which the caller then sends, while download actions and pairing
 * build and send in one call. `print_status` asks for the whole list and narrows it in this
 * process, so its filters are not part of the request. An ErrorAnswer is shown to the user first
 * and then becomes a Reported failure.
 */
#include "cli/automation.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <iostream>
#include <iterator>
#include <utility>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ipc/answers.hpp"
#include "ipc/client.hpp"
#include "ipc/data_folder.hpp"
#include "model/download_info.hpp"
#include "platform/text/quoted_list.hpp"
#include "platform/text/text.hpp"

namespace kzo::cli {
namespace {

using platform::equal_ignoring_ascii_case;
using platform::trim_unicode_space;

// The spellings a status filter can resolve to; the same list is offered to the user as the
// choices when a word fits none of them.
constexpr std::array<std::string_view, 5> kStatusNames = {"Queued", "Downloading", "Stopped", "Complete",
                                                          "Error"};

CommandFailure not_running(const std::string& why) {
    return CommandFailure::ordinary(i18n::format_named(
        i18n::translate("Kivo Download Manager isn't running ({reason})"), {{"reason", why}}));
}

// Decodes the text one code point at a time and encodes each again, so what goes into the request
// is UTF-8 even when a path holds other bytes. The index moves by the decoder's `length`, so the
// loop ends only if that is at least 1.
std::string replace_invalid_utf8(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        auto cp = platform::next_code_point(text, i);
        platform::append_utf8(out, cp.value);
        i += cp.length;
    }
    return out;
}

// Gives the raw answer text; telling an ErrorAnswer from a good answer is left to the callers. An
// empty answer fails a request that is not a query, but for a query it is handed on as an empty
// string.
std::expected<std::string, CommandFailure> send(const ipc::IpcRequest& request, CommandIo& io) {
    // The exchange empties `io.carried` as it is used, so a carried answer serves one request. A
    // second `send` with the same CommandIo goes through the endpoint file.
    auto answer = io.carried ? ipc::carried_cli_answer(request, *std::exchange(io.carried, std::nullopt))
                             : ipc::send_cli_request(request, io.endpoint_file);
    if (!answer) return std::unexpected(not_running(answer.error()));
    // A connection closed without a word took nothing: an add is not reported as done.
    if (answer->empty() && !ipc::is_query(request)) return std::unexpected(not_running("refused: no answer"));
    return std::move(*answer);
}

}  // namespace

CommandOutcome send_automation_request(const ipc::IpcRequest& request, CommandIo& io) {
    auto answer = send(request, io);
    if (!answer) return std::unexpected(answer.error());
    io.out << *answer << '\n' << std::flush;
    if (ipc::read_error_answer(*answer)) return std::unexpected(CommandFailure::reported());
    return {};
}

// The ids go out as given: an empty list or a repeated id is not checked here.
CommandOutcome send_download_action(const std::string& action, const std::vector<std::uint64_t>& ids,
                                    CommandIo& io) {
    ipc::IpcRequest r;
    r.action = action;
    r.ids = ids;
    return send_automation_request(r, io);
}

// Fills the request without sending it; options that were not given stay unset. The only failures
// come from reading the cookie from standard input.
std::expected<ipc::IpcRequest, CommandFailure> build_add_request(const Add& add, CommandIo& io) {
    ipc::IpcRequest r;
    r.url = add.url;
    if (add.output) {
        std::filesystem::path dir = *add.output;
        // A relative folder is resolved against this console's working directory, because the
        // running program may have another one: `files` given in /home/user becomes
        // /home/user/files. An empty path stays empty, and one that cannot be resolved is sent as
        // typed.
        if (!dir.empty()) {
            std::error_code ec;
            auto absolute = std::filesystem::absolute(dir, ec);
            if (!ec) dir = absolute;
        }
        r.dir = replace_invalid_utf8(dir.string());
    }
    r.name = add.name;
    r.category = add.category;
    r.queue = add.queue;
    r.checksum = add.checksum;
    r.referer = add.referer;
    r.user_agent = add.user_agent;
    // A cookie of `-` stands for standard input, which is read to its end before the request can
    // be sent.
    if (add.cookie && *add.cookie == "-") {
        std::string all((std::istreambuf_iterator<char>(io.in)), std::istreambuf_iterator<char>());
        if (io.in.bad())
            return std::unexpected(
                CommandFailure::ordinary(std::string(i18n::translate("reading cookie from standard input")),
                                         {std::string(i18n::translate("read error"))}));
        if (!platform::is_valid_utf8(all))
            return std::unexpected(CommandFailure::ordinary(
                std::string(i18n::translate("reading cookie from standard input")),
                {std::string(i18n::translate("stream did not contain valid UTF-8"))}));
        std::string_view cookie = trim_unicode_space(all);
        // Trimming drops the line end that piped text usually carries. Input that is blank after
        // it leaves the cookies unset, while a cookie given directly on the command line goes out
        // untrimmed.
        if (!cookie.empty()) r.cookies = std::string(cookie);
    } else {
        r.cookies = add.cookie;
    }
    r.later = add.later;
    r.silent = add.silent;
    r.is_private = add.is_private;
    r.client = std::string(ipc::kConsoleClient);
    return r;
}

ipc::IpcRequest queue_request(const std::string& action, const std::optional<std::string>& queue,
                              const std::optional<std::string>& name) {
    ipc::IpcRequest r;
    r.action = action;
    // Only presence is tested, so a `--queue` that is given but empty still hides the name. With
    // neither given, the request's queue stays unset.
    r.queue = queue ? queue : name;
    return r;
}

namespace {

// The status filter by its known name, whatever the case; none when blank.
std::expected<std::optional<std::string>, CommandFailure> known_status(
    const std::optional<std::string>& given) {
    if (!given) return std::nullopt;
    std::string_view t = trim_unicode_space(*given);
    if (t.empty()) return std::nullopt;
    // The listed spelling is returned, not the user's: ` complete ` becomes `Complete`.
    for (auto name : kStatusNames)
        if (equal_ignoring_ascii_case(t, name)) return std::string(name);
    return std::unexpected(CommandFailure::ordinary(i18n::format_named(
        i18n::translate("Unknown status {status}: use one of {choices}."),
        {{"status", platform::debug_quoted(t)}, {"choices", platform::debug_quoted_list(kStatusNames)}})));
}

// The ids of the queue named, whatever the case; none when blank.
std::expected<std::optional<std::vector<std::uint64_t>>, CommandFailure> known_queue_ids(
    const std::optional<std::string>& given, const ipc::ListAnswer& list) {
    if (!given) return std::nullopt;
    std::string_view t = trim_unicode_space(*given);
    if (t.empty()) return std::nullopt;
    // The first match wins if two names differ only in case. A queue without downloads gives an
    // empty vector, which is not the same as none: `keeps` then drops every download.
    for (const auto& q : list.queues)
        if (equal_ignoring_ascii_case(q.name, t)) return q.ids;
    std::vector<std::string> names;
    for (const auto& q : list.queues) names.push_back(q.name);
    return std::unexpected(CommandFailure::ordinary(i18n::format_named(
        i18n::translate("Unknown queue {queue}: the app has queues {queues}."),
        {{"queue", platform::debug_quoted(t)}, {"queues", platform::debug_quoted_list(names)}})));
}

// What `status` keeps of the list, its texts trimmed and checked.
struct StatusFilter {
    // An unset field lets every download pass; the fields that are set must all hold.
    std::optional<std::uint64_t> id;
    std::optional<std::string> status;
    std::optional<std::string> search;  // lower-cased
    std::optional<std::string> category;
    std::optional<std::vector<std::uint64_t>> queue_ids;
};

// Queue names can only be checked against the list the program sent, so this runs after the answer
// is parsed. Blank texts mean no filter, but an unknown status or queue is a failure, so a typing
// mistake is not taken for an empty result.
std::expected<StatusFilter, CommandFailure> read_status_filter(const Status& s, const ipc::ListAnswer& list) {
    StatusFilter filter;
    filter.id = s.id;
    auto status = known_status(s.status);
    if (!status) return std::unexpected(status.error());
    filter.status = std::move(*status);
    if (s.search) {
        std::string t = model::search_lower(trim_unicode_space(*s.search));
        if (!t.empty()) filter.search = std::move(t);
    }
    if (s.category) {
        std::string_view t = trim_unicode_space(*s.category);
        if (!t.empty()) filter.category = std::string(t);
    }
    auto queue_ids = known_queue_ids(s.queue, list);
    if (!queue_ids) return std::unexpected(queue_ids.error());
    filter.queue_ids = std::move(*queue_ids);
    return filter;
}

// A category matches by its key or by its shown name.
bool keeps(const StatusFilter& f, const ipc::DownloadInfo& d, const ipc::ListAnswer& list) {
    if (f.id && d.id != *f.id) return false;
    if (f.status && !equal_ignoring_ascii_case(d.status, *f.status)) return false;
    // A plain substring test; a hit in either the file name or the address is enough. Both go
    // through the same `search_lower` as the filter text, without which the case would matter.
    if (f.search && model::search_lower(d.file).find(*f.search) == std::string::npos &&
        model::search_lower(d.url).find(*f.search) == std::string::npos)
        return false;
    if (f.category) {
        bool match = equal_ignoring_ascii_case(d.category, *f.category);
        // The download is compared by key, so a shown name has to be looked up. With key `video`
        // and name `Films`, a download marked `video` is kept by both `video` and `films`.
        for (const auto& c : list.categories)
            match = match || (equal_ignoring_ascii_case(c.key, d.category) &&
                              equal_ignoring_ascii_case(c.name, *f.category));
        if (!match) return false;
    }
    if (f.queue_ids && std::find(f.queue_ids->begin(), f.queue_ids->end(), d.id) == f.queue_ids->end())
        return false;
    return true;
}

}  // namespace

CommandOutcome print_status(const Status& s, CommandIo& io) {
    ipc::IpcRequest request;
    request.query = "list";
    auto answer = send(request, io);
    if (!answer) return std::unexpected(answer.error());
    if (ipc::read_error_answer(*answer)) {
        io.out << *answer << '\n' << std::flush;
        return std::unexpected(CommandFailure::reported());
    }
    // Presence alone counts: a blank `--search` still takes the parsing path and the list is
    // written anew, whereas with no option at all the answer is printed as received.
    bool filtered = s.id || s.status || s.search || s.category || s.queue || s.limit;
    if (!filtered) {
        io.out << *answer << '\n' << std::flush;
        return {};
    }
    auto list = ipc::read_list_answer(*answer);
    if (!list)
        return std::unexpected(CommandFailure::ordinary(
            i18n::format_named(i18n::translate("unreadable answer: {error}"), {{"error", list.error()}})));
    auto filter = read_status_filter(s, *list);
    if (!filter) return std::unexpected(filter.error());

    ipc::ListAnswer out;
    for (const auto& d : list->downloads)
        if (keeps(*filter, d, *list)) out.downloads.push_back(d);
    // Sorting has to come before the limit, so that the highest ids are kept: ids 3, 9 and 5 with
    // a limit of 2 give 9 and 5. A limit of 0 leaves no downloads.
    std::stable_sort(out.downloads.begin(), out.downloads.end(),
                     [](const ipc::DownloadInfo& a, const ipc::DownloadInfo& b) { return a.id > b.id; });
    if (s.limit && out.downloads.size() > *s.limit) out.downloads.resize(static_cast<std::size_t>(*s.limit));
    // These are copied as received and not worked out again for the downloads kept, so the speed
    // is still the one the program reported.
    out.speed = list->speed;
    out.queues = list->queues;
    out.categories = list->categories;
    out.free = list->free;
    io.out << ipc::write_list_answer(out) << '\n' << std::flush;
    return {};
}

CommandOutcome send_pair_request(bool json, CommandIo& io) {
    ipc::IpcRequest request;
    request.pair = true;
    // In JSON mode an ErrorAnswer goes to `out` as received; in the text mode below, only its
    // message is printed, and to `err`.
    if (json) return send_automation_request(request, io);
    auto answer = send(request, io);
    if (!answer) return std::unexpected(answer.error());
    if (auto error = ipc::read_error_answer(*answer)) {
        io.err << error->error << '\n' << std::flush;
        return std::unexpected(CommandFailure::reported());
    }
    auto pair = ipc::read_pair_answer(*answer);
    if (!pair)
        return std::unexpected(CommandFailure::ordinary(
            i18n::format_named(i18n::translate("unexpected answer ({error}): {answer}"),
                               {{"error", pair.error()}, {"answer", *answer}})));
    std::string urls;
    const std::string separator = "  " + std::string(i18n::translate("or")) + "  ";
    for (std::size_t i = 0; i < pair->urls.size(); ++i) urls += (i ? separator : "") + pair->urls[i];
    // The code is digits; split after the fourth so it reads in two groups.
    std::string first, rest;
    const std::string& code = pair->code;
    // Byte 4 must not be a UTF-8 continuation byte (binary 10xxxxxx), or the cut would fall inside
    // a character. `12345678` gives `1234` and `5678`; a code of four bytes leaves `rest` empty.
    bool splits =
        code.size() >= 4 && (code.size() == 4 || (static_cast<unsigned char>(code[4]) & 0xC0) != 0x80);
    if (splits) {
        first = code.substr(0, 4);
        rest = code.substr(4);
    }
    io.out << pair->qr << '\n'
           << i18n::format_named(i18n::translate("Open {address} on the phone (or scan the code above),"),
                                 {{"address", urls}})
           << '\n'
           << i18n::format_named(
                  i18n::translate("then enter the code {first} {rest} (it works once, for {minutes} "
                                  "minutes)."),
                  {{"first", first}, {"rest", rest}, {"minutes", std::to_string(pair->minutes)}})
           << '\n'
           << std::flush;
    return {};
}

}  // namespace kzo::cli
