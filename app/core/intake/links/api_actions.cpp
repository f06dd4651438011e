/*
 * Carries out what requests ask of the download list: pausing, starting and removing downloads by
 * id, and adding a web address, magnet or torrent. An add passes its checks first and changes the
 * list only after them; torrents then leave through the torrent port, while a web address goes on
 * through the duplicate rule, its name and its destination to the list, and is queued or started.
 * Refusals travel up as a code and a message, and check_add_request turns either outcome into the
 * answer's text. A removal that can't finish at once leaves a flag in the intake state, which
 * holds the answer back.
 */
#include "app/core/intake/links/api_actions.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <set>

#include "app/core/commands/download_places.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/links/download_rows.hpp"
#include "app/core/view/categories/categories.hpp"
#include "app/core/view/links/entered_address.hpp"
#include "app/core/view/links/link_helpers.hpp"
#include "app/core/view/list/address_login.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/mime.hpp"
#include "engine/naming/name_for.hpp"
#include "engine/net/addresses/url.hpp"
#include "json/writer.hpp"
#include "model/download_info.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// The words are matched exactly. A word added here also needs a branch in api_download_action, or
// its ids would end up neither done nor skipped.
constexpr std::array<std::string_view, 4> kActions = {"pause", "start", "remove", "delete"};

// The returned std::unexpected converts to an expected of any value type, so functions with
// different results can share this.
std::unexpected<RequestRefusal> refuse(std::string code, std::string message) {
    return std::unexpected(RequestRefusal{std::move(code), std::move(message)});
}

// Text of nothing but spaces counts as not given. The trimming serves the test alone; callers go
// on with the text as sent.
bool given(const std::optional<std::string>& text) {
    return text && !platform::trim_unicode_space(*text).empty();
}

// The folder a local request names, checked here for every kind of address before anything is queued; none
// when it names none. Phones never choose.
std::expected<std::optional<fs::path>, RequestRefusal> requested_folder(
    const std::optional<std::string>& downloads_folder_override, const model::Settings& settings,
    const std::filesystem::path& default_download_folder, const ipc::IpcRequest& request) {
    // A folder sent by a remote is passed over, not refused, so its request goes on to the usual
    // folder.
    if (request.from_remote || !given(request.dir)) return std::nullopt;
    const DownloadFolders folders{downloads_folder_override, default_download_folder};
    if (auto refused = folder_refusal(*request.dir, request.assistant, folders, settings))
        return std::unexpected(std::move(*refused));
    return fs::path(*request.dir);
}

// Compares whole phrases, and whatever matches none becomes CommandLine. The text comes from
// request_source, so a change of wording there has to be made here too.
SourceLabel source_label_of(const std::string& text) {
    if (text == "from a paired device") return SourceLabel::PairedDevice;
    if (text == "from the browser") return SourceLabel::Browser;
    if (text == kAddUrlSource) return SourceLabel::AddUrl;
    return SourceLabel::CommandLine;
}

// An item that isn't a torrent is never busy, and the torrent port isn't asked about it.
bool is_busy(const CorePorts& ports, const model::Item& item) {
    return item.torrent && ports.torrents->torrent_in_use(item);
}

// The first download of the list whose address text is this one, byte for byte.
std::optional<std::uint64_t> first_with_address(ListState& list, const std::string& url) {
    const model::Item* same = list.first_with_url(url);
    return same ? std::optional<std::uint64_t>(same->id) : std::nullopt;
}

// A writer that failed gives an empty answer, not a half-written one.
std::string text_of(json::Writer& w) {
    return w.failed() ? std::string() : w.take_text();
}

}  // namespace

// An unknown action is refused before any id is touched. After that each id is judged by itself
// and lands in done or in skipped, so one bad id doesn't stop the others.
std::expected<ActionOutcome, ipc::ErrorAnswer> api_download_action(IntakeState& intake, const Starter& st,
                                                                   const Tell& tell, std::string_view action,
                                                                   const std::vector<std::uint64_t>& ids) {
    if (std::find(kActions.begin(), kActions.end(), action) == kActions.end())
        return std::unexpected(ipc::ErrorAnswer{"unknown action " + std::string(action), std::nullopt});
    const bool removing = action == "remove" || action == "delete";
    ActionOutcome outcome;
    std::vector<std::uint64_t> to_remove;
    std::set<std::uint64_t> removed;
    auto skip = [&](std::string why, std::uint64_t id) { outcome.skipped.push_back({std::move(why), id}); };
    for (std::uint64_t id : ids) {
        const model::Item* item = st.store.list.find_item(id);
        // Removals happen after the loop, so the list still holds an id already taken for removal;
        // the set makes its repeat look gone. Removing 7 and 7 gives done 7, then skipped 7 with
        // "no such download".
        if (!item || removed.contains(id)) {
            skip("no such download", id);
            continue;
        }
        const bool busy = is_busy(st.ports, *item);
        const bool running = st.store.jobs.has_task(id);
        if (action == "pause") {
            if (!running) {
                skip("not running", id);
                continue;
            }
            stop_download(st.store, id, false);
            // Noted as stopped so that a later remove is accepted while the run is still ending;
            // without the note it would answer "running: pause it first".
            st.store.commands.starting.stopped_ids.insert(id);
            outcome.done.push_back(id);
        } else if (action == "start") {
            // Takes in the Downloading status as well, so it is tested after running: a download
            // with a task is told "already running", not "complete". A complete gallery doesn't
            // count as finished and may be started again.
            const bool finished = item->status == model::DownloadStatus::Downloading ||
                                  (item->status == model::DownloadStatus::Complete && !item->gallery);
            if (busy)
                skip("busy", id);
            else if (running)
                skip("already running", id);
            else if (finished)
                skip("complete", id);
            else {
                start_download(st, id, false);
                outcome.done.push_back(id);
            }
        } else if (removing) {
            // A download whose files are being moved stays, like a torrent other work holds; a running one
            // stays until the caller pauses it (a paused run still ending goes once it has ended).
            if (busy || item->move_from)
                skip("busy", id);
            else if (running && !st.store.commands.starting.stopped_ids.contains(id))
                skip("running: pause it first", id);
            else {
                to_remove.push_back(id);
                removed.insert(id);
                outcome.done.push_back(id);
            }
        }
    }
    // One batch for the deleter; the answer waits until it has left the list.
    if (!to_remove.empty()) {
        // The last argument is the only thing that sets delete apart from remove here. The
        // returned flag goes up when the work is done.
        auto gone = remove_after_stopping(st.store, st.settings.now(), st.ports, tell, std::move(to_remove),
                                          action == "delete");
        // A flag that is already up leaves nothing to wait for, and the answer can go out at once.
        if (!*gone) intake.answer_after = std::move(gone);
    }
    return outcome;
}

// Both arrays are written even when empty. With 7 done and 9 busy, done holds 7 and skipped holds
// one object with id 9 and why "busy".
std::string write_action_answer(const ActionOutcome& outcome) {
    json::Writer w;
    w.begin_object();
    w.key("done");
    w.begin_array();
    for (std::uint64_t id : outcome.done) w.unsigned_value(id);
    w.end_array();
    w.key("skipped");
    w.begin_array();
    for (const SkippedId& s : outcome.skipped) {
        w.begin_object();
        w.key("id");
        w.unsigned_value(s.id);
        w.key("why");
        w.string_value(s.why);
        w.end_object();
    }
    w.end_array();
    w.end_object();
    return text_of(w);
}

// The id key is left out when there is no id yet: a magnet still being looked up gives only
// pending true, while a listed download 12 gives id 12 and pending false.
std::string write_added_answer(const AddedAnswer& answer) {
    json::Writer w;
    w.begin_object();
    if (answer.id) {
        w.key("id");
        w.unsigned_value(*answer.id);
    }
    w.key("pending");
    w.bool_value(answer.pending);
    w.end_object();
    return text_of(w);
}

// Has three results: a refusal, a name to use, or none, which tells the caller to take the name
// from the address. A remote's name counts as none.
std::expected<std::optional<std::string>, RequestRefusal> proposed_file_name(const ipc::IpcRequest& request) {
    if (request.from_remote || !given(request.name)) return std::nullopt;
    // Judged on the name as sent, before it is made safe below.
    if (auto refused = file_name_refusal(*request.name)) return std::unexpected(std::move(*refused));
    // Made safe as a server's name is; one that leaves nothing gives way to the address's name.
    std::string name = engine::safe_name_keeping_extension_or_empty(*request.name);
    if (name.empty()) return std::nullopt;
    return name;
}

// Settles the full path of a web download without touching the list. The folder is the request's
// own if it names one, else the override, else the category's; the name is the proposed one or the
// address's.
std::expected<fs::path, RequestRefusal> request_destination(
    const std::optional<std::string>& downloads_folder_override, const model::Settings& settings,
    const std::filesystem::path& default_download_folder, const ipc::IpcRequest& request,
    const net::Url& address, const model::CategoryKind& category) {
    auto proposed = proposed_file_name(request);
    if (!proposed) return std::unexpected(proposed.error());
    const std::string name =
        proposed->has_value() ? **proposed : engine::safe_file_name(engine::file_name_for(address));
    auto asked = requested_folder(downloads_folder_override, settings, default_download_folder, request);
    if (!asked) return std::unexpected(asked.error());
    fs::path folder;
    if (*asked) {
        folder = std::move(**asked);
    } else if (downloads_folder_override) {
        folder = fs::path(*downloads_folder_override);
    } else {
        // With one_folder set an empty category is passed, so the download's own category has no
        // say in the folder.
        folder = category_folder(settings, settings.one_folder ? model::CategoryKind{} : category,
                                 default_download_folder);
    }
    // Catches an empty or relative folder from any of the three sources, since such a path would
    // depend on the program's working directory.
    if (!folder.is_absolute())
        return refuse("bad-request", "there is no download folder: name a full folder");
    // The name is fitted last because the fitting takes the folder it goes into.
    return folder / engine::fitted_name(folder, name);
}

namespace {

// The queue a request names (the first when it names none).
std::expected<std::size_t, RequestRefusal> requested_queue(const ListState& list,
                                                           const ipc::IpcRequest& request) {
    // The result is a position in the list's queues: with queues "Main" and "Night", the name
    // "Night" gives 1. The name has to match exactly.
    if (!request.queue) return 0;
    auto found = std::ranges::find(list.queues(), *request.queue, &model::Queue::name);
    if (found == list.queues().end()) return refuse("unknown-queue", "no such queue");
    return static_cast<std::size_t>(found - list.queues().begin());
}

// A torrent request's file, data or magnet and how it is added; the caller sets where it goes.
TorrentRequest torrent_request_of(const ipc::IpcRequest& request, const std::string& trimmed) {
    // Only one source is used, even if the request carries several: data goes before a file, and a
    // file before the address.
    TorrentRequest torrent;
    if (request.torrent_data)
        torrent.torrent_data = request.torrent_data;
    else if (request.torrent_file)
        torrent.torrent_file = request.torrent_file;
    else
        torrent.magnet = trimmed;
    // Nobody waits on a magnet's look-up: its failure is told in a notice.
    torrent.show_failure = torrent.magnet.has_value();
    torrent.later = request.later;
    torrent.assistant = request.assistant;
    return torrent;
}

// `given`: the request's address as the intake read it; none: read here.
std::expected<AddedAnswer, RequestRefusal> add_download(const Starter& st, const Tell& tell,
                                                        const DownloadFolders& folders,
                                                        ipc::IpcRequest request, std::optional<Login> login,
                                                        bool torrent_to_debrid_only,
                                                        const std::optional<net::Url>* given) {
    // Every check that can refuse a web address comes before the first change, so a refused
    // request leaves the list as it was. Keep new checks above the replacing of a duplicate.
    auto checksum = request_checksum(request);
    if (!checksum) return std::unexpected(checksum.error());
    // Stays empty when the request names no category, so that the file name can choose one further
    // down. A name that isn't known is refused, not ignored.
    std::optional<model::CategoryKind> category;
    if (request.category) {
        category = category_named(st.settings.now(), *request.category);
        if (!category) return refuse("unknown-category", "no such category");
    }
    auto asked_queue = requested_queue(st.store.list, request);
    if (!asked_queue) return std::unexpected(asked_queue.error());
    const std::size_t queue = *asked_queue;
    // The folder is checked before anything else acts on the request, whatever its address.
    auto folder = requested_folder(folders.downloads_folder_override, st.settings.now(),
                                   folders.default_download_folder, request);
    if (!folder) return std::unexpected(folder.error());
    // A request without an address gives empty text here, which is fine for a torrent's file or
    // data and is otherwise refused as unsupported.
    const std::string trimmed(request.url ? platform::trim_unicode_space(*request.url) : std::string_view());
    // A torrent is looked up first; its addition follows on a later pass. Without the torrent services,
    // say so rather than add something that cannot run.
    if (request.torrent_file || request.torrent_data || model::is_magnet(trimmed)) {
        // An upload the listing would refuse is refused in the answer, not after it.
        if (request.torrent_data)
            if (auto why = st.ports.torrents->torrent_bytes_refusal(*request.torrent_data))
                return refuse("not-a-torrent", *why);
        TorrentRequest torrent = torrent_request_of(request, trimmed);
        torrent.folder = std::move(*folder);
        torrent.queue = queue;
        torrent.category = category;
        torrent.debrid_only = torrent_to_debrid_only;
        // The result is read in order: false as a whole means no torrent services, a refusal code
        // means this torrent was turned down, and only then does the id count.
        const TorrentTaken taken = st.ports.torrents->add_torrent_request(std::move(torrent));
        if (!taken) return refuse("unsupported", "torrents are not supported yet");
        if (!taken.refusal_code.empty()) return refuse(taken.refusal_code, taken.refusal);
        // Bytes in hand are listed at once; a look-up's torrent joins the list later.
        return AddedAnswer{taken.id, !taken.id};
    }
    // A null pointer means nobody has read the address yet. A pointer to an empty optional means
    // the intake read it and found none, so it is refused below and not parsed a second time.
    const std::optional<net::Url> address = given ? *given : net::Url::parse(trimmed);
    if (!address || !engine::is_supported_scheme(address->scheme()))
        return refuse("unsupported", "not an address KZO downloads");
    // When the intake has read the address and there is a login, the address is stored without the
    // login inside it, and the login goes separately into the new download.
    const std::string url = given && login ? split_address_login(*address).url : address->serialize();

    // Looks for the text that would be stored, not the text as sent, so both sides of the
    // comparison have the same form.
    const std::optional<std::uint64_t> same = first_with_address(st.store.list, url);
    const model::DuplicateAction rule = model::effective_duplicate_action(st.settings.now());
    // Answers with the id of the download already listed, before name and destination are checked,
    // and adds nothing. Overwrite is handled further down; under any other rule a second entry is
    // added beside the first.
    if (same && rule == model::DuplicateAction::ResumeOrShowComplete) return AddedAnswer{*same, false};

    auto proposed = proposed_file_name(request);
    if (!proposed) return std::unexpected(proposed.error());
    const bool own_name = proposed->has_value();
    // Used to choose the category, so a proposed "report.pdf" decides it even when the address
    // ends in something else. The name on disk is worked out in request_destination.
    const std::string named_file = own_name ? **proposed : engine::file_name_for(*address);
    const model::CategoryKind chosen =
        category ? *category
                 : st.ports.system->category_for_file_name(named_file).value_or(model::CategoryKind{});
    auto dest = request_destination(folders.downloads_folder_override, st.settings.now(),
                                    folders.default_download_folder, request, *address, chosen);
    if (!dest) return std::unexpected(dest.error());
    // Replaced only once the new download is sure to be added: a refused add leaves the old one and its file.
    if (same && rule == model::DuplicateAction::Overwrite)
        replace_existing_download(st.store, st.settings.now(), st.ports, tell, *same, true);

    // These values are copied out first because the request is moved into the new download below.
    const bool later = request.later;
    const bool assistant = request.assistant;
    const std::string source = request_source(request);
    // Cleared only now: request_destination has to see the flag, or a remote's folder and name
    // would be followed. The source is read before this for the same reason, as it describes the
    // request as it came.
    request.from_remote = false;
    const std::optional<std::uint64_t> size = request.size;
    NewDownload download{
        url, *dest, chosen, {}, size, std::move(login), std::move(request), source_label_of(source)};
    // The callback sets fields of the new item that NewDownload isn't given. A name the request
    // proposed is marked as not coming from the address.
    const std::uint64_t id = add_to_list(st.store, st.settings, std::move(download), [&](model::Item& item) {
        item.name_from_url = !own_name;
        item.number_at_start = true;
        item.assistant = assistant;
    });
    // The queue counts only for a web download kept for later; one started at once isn't put in a
    // queue here.
    if (later) {
        // An add alone: the change the journal can take.
        st.store.list.append_to_queue(queue, id);
        return AddedAnswer{id, false};
    }
    // The start may leave no task behind, so the window is opened only if one exists afterwards.
    // The answer carries the id either way, since the download is in the list.
    start_download(st, id, false);
    // Handed over from outside: its progress window, when shown, leaves the keys where the user types.
    if (st.settings.now().show_progress && st.store.jobs.has_task(id))
        open_progress_window(st.store.commands, st.settings.now(), id, true);
    return AddedAnswer{id, false};
}

}  // namespace

// For callers that haven't read the address: the null pointer makes add_download parse it from the
// request.
std::expected<AddedAnswer, RequestRefusal> add_requested_download(const Starter& st, const Tell& tell,
                                                                  const DownloadFolders& folders,
                                                                  ipc::IpcRequest request,
                                                                  std::optional<Login> login,
                                                                  bool torrent_to_debrid_only) {
    return add_download(st, tell, folders, std::move(request), std::move(login), torrent_to_debrid_only,
                        nullptr);
}

// Runs the checks that need only the request, the settings and the folders, and changes nothing.
// No refusal means that checksum, folder and name passed; the add can still be refused for its
// category, queue or address.
std::optional<RequestRefusal> add_refusal(const std::optional<std::string>& downloads_folder_override,
                                          const model::Settings& settings,
                                          const std::filesystem::path& default_download_folder,
                                          const ipc::IpcRequest& request) {
    if (auto checksum = request_checksum(request); !checksum) return checksum.error();
    if (auto folder = requested_folder(downloads_folder_override, settings, default_download_folder, request);
        !folder)
        return folder.error();
    if (auto name = proposed_file_name(request); !name) return name.error();
    return std::nullopt;
}

// Success and refusal both come back as text ready to send, so the caller has no error path of its
// own.
std::string check_add_request(const Starter& st, const Tell& tell, const DownloadFolders& folders,
                              ipc::IpcRequest request, std::optional<Login> login) {
    auto added = add_requested_download(st, tell, folders, std::move(request), std::move(login));
    if (!added) return answer_error_with_code(added.error().code, added.error().message);
    return write_added_answer(*added);
}

// Passes on the address the intake has read, even when it is empty. The pointer is used only
// during the call, so the caller's optional need not live longer.
std::string check_add_request(const Starter& st, const Tell& tell, const DownloadFolders& folders,
                              ipc::IpcRequest request, const std::optional<net::Url>& address,
                              std::optional<Login> login) {
    auto added = add_download(st, tell, folders, std::move(request), std::move(login), false, &address);
    if (!added) return answer_error_with_code(added.error().code, added.error().message);
    return write_added_answer(*added);
}

}  // namespace kzo::app
