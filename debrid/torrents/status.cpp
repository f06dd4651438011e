/*
 * Asks an account's service once where a torrent transfer stands and answers waiting, failed, or
 * ready with its file links. transfer_status picks the service's step and runs it through
 * with_token, which supplies the token. Each step checks the id where it needs to, sends its
 * requests one after another, reads the answer strictly and maps the service's own status words or
 * codes to the common result. An unexpected DebridError ends a step at once, while TransferFailed
 * is a normal result that tells of the transfer itself. No state is kept here between calls, so a
 * caller sees progress by asking again.
 */
#include "debrid/torrents/status.hpp"

#include <algorithm>
#include <utility>

#include "debrid/lib/alldebrid.hpp"
#include "debrid/lib/premiumize.hpp"
#include "debrid/lib/readers.hpp"
#include "debrid/lib/torbox.hpp"
#include "debrid/torrents/records.hpp"
#include "engine/failure/records.hpp"
#include "i18n/text_case.hpp"

namespace kzo::debrid {

namespace {

using Kind = engine::ServiceFaultKind;
using Status = std::expected<TransferStatus, DebridError>;

// Builds a failure that is returned as a value, not as an unexpected error. The text is optional
// and carries the service's own words.
TransferFailed failed(Kind kind, std::string text = {}) {
    return TransferFailed{engine::ServiceFault{kind, std::move(text), std::nullopt}};
}

DebridError bad_id() {
    return reason_error(ServiceReason::BadId);
}

// Run before an id is put into an address or a form, including ids that came from the service's
// own answers.
std::optional<DebridError> id_refusal(std::string_view id) {
    if (check_service_id(id)) return bad_id();
    return std::nullopt;
}

// Maps Real-Debrid's status word to a result without any request. A word not named here counts as
// waiting, so a new state of the service shows up as its own text instead of as an error.
TransferStatus rd_decide(const realdebrid::RdInfo& info) {
    if (info.status == "downloaded") {
        TransferReady ready{info.filename, {}, false};
        // Points into info.files, which is only read while these pointers are in use.
        std::vector<const realdebrid::RdFile*> selected;
        for (const auto& file : info.files)
            if (file.selected == 1) selected.push_back(&file);
        // Links carry no file id, so they can be paired only by position, and only when the counts
        // agree. Two selected files with two links give each link its path and size; two selected
        // files with one link give a single entry with an empty path and size 0.
        if (selected.size() == info.links.size()) {
            for (std::size_t i = 0; i < selected.size(); ++i)
                ready.files.push_back(FileLink{selected[i]->path, info.links[i], selected[i]->bytes});
        } else {
            for (const std::string& link : info.links) ready.files.push_back(FileLink{{}, link, 0});
        }
        return ready;
    }
    if (info.status == "dead" || info.status == "magnet_error") return failed(Kind::TorrentUnavailable);
    if (info.status == "virus") return failed(Kind::FileRefused);
    if (info.status == "error") return failed(Kind::ServiceDown);
    std::string text = info.status;
    // Makes the word readable in the interface: "magnet_conversion" becomes "magnet conversion".
    std::replace(text.begin(), text.end(), '_', ' ');
    return TransferWaiting{std::move(text), static_cast<float>(info.progress / 100.0)};
}

// One round for Real-Debrid: reads the torrent's info and, if the service waits for a file choice,
// sends it. The account and id are held by value so they last across the awaits; the token is a
// reference and must outlive the coroutine.
asio::awaitable<Status> rd_step(std::shared_ptr<ServiceAccount> account, std::string id,
                                std::optional<std::vector<std::string>> chosen, const std::string& token,
                                platform::CancelToken cancel) {
    if (auto refused = id_refusal(id)) co_return std::unexpected(std::move(*refused));
    DebridClient& client = *account->client;
    const net::Url& base = client.endpoints().real_debrid_rest;
    auto asking =
        send_with_token(*account, get_request(endpoint(base, "torrents/info/" + id)), token, cancel);
    auto answer = co_await std::move(asking);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto info = read_realdebrid_json<realdebrid::RdInfo>(client, *answer);
    if (!info) co_return std::unexpected(std::move(info.error()));
    // A choice is sent only in this state, so asking again later does not select the files a
    // second time.
    if (info->status != "waiting_files_selection") co_return rd_decide(*info);
    // The chosen paths can be matched only now, because the ids to send come from this info
    // answer. A path that matches nothing ends the step before anything is selected.
    auto selection = rd_file_selection(*info, chosen);
    if (!selection)
        co_return std::unexpected(fault_error(Kind::ChosenFileMissing, std::move(selection.error().path)));
    auto selecting = send_with_token(
        *account, form_post(endpoint(base, "torrents/selectFiles/" + id), {{"files", *selection}}), token,
        cancel);
    auto selected = co_await std::move(selecting);
    if (!selected) co_return std::unexpected(std::move(selected.error()));
    // Only the HTTP status matters here; the body of an accepted selection is not read.
    if (auto refused = realdebrid_refusal(client, *selected)) co_return std::unexpected(std::move(*refused));
    // The info read above is out of date once the choice is sent, so a fixed waiting line is given
    // and the next call reads the new state.
    co_return TransferWaiting{"files chosen", 0.0f};
}

// Walks AllDebrid's file tree depth first and appends every file with its full path: the file
// "a.mkv" in folder "S1" in folder "Show" becomes "Show/S1/a.mkv". Null counts as an empty folder;
// any other value that is not a list, or a node that does not read, clears readable. The entries
// in out are then partial, so the caller must check readable before using them.
void flatten_ad_nodes(const json::Value& nodes, const std::string& prefix, std::vector<FileLink>& out,
                      bool& readable) {
    const json::Elements* items = nodes.if_array();
    if (!items) {
        if (!nodes.is_null()) readable = false;
        return;
    }
    for (const json::Value& value : *items) {
        auto node = json::Codec<alldebrid::AdNode>::read(value, json::ReadOptions{});
        if (!node) {
            readable = false;
            return;
        }
        std::string path = prefix.empty() ? node->n : prefix + "/" + node->n;
        if (node->l) {
            out.push_back(FileLink{std::move(path), *node->l, node->s});
        } else {
            flatten_ad_nodes(node->e, path, out, readable);
        }
        // Ends this level as well when a deeper one could not be read, so the whole recursion
        // unwinds.
        if (!readable) return;
    }
}

// Maps AllDebrid's status code to a result. None comes back only for code 4, which means the
// magnet is ready and its files must still be fetched.
std::optional<TransferStatus> ad_decide(const alldebrid::AdMagnet& magnet) {
    const std::int64_t code = magnet.statusCode;
    if (code >= 0 && code <= 3) {
        std::optional<float> progress;
        // Without a known size there is no fraction to give, and the division by zero is avoided.
        if (magnet.size != 0)
            progress =
                static_cast<float>(static_cast<double>(magnet.downloaded) / static_cast<double>(magnet.size));
        return TransferWaiting{i18n::lower_text(magnet.status), progress};
    }
    if (code == 4) return std::nullopt;
    if (code == 11) return failed(Kind::FileUnavailable);
    if (code == 15) return failed(Kind::TorrentUnavailable);
    // The text is never empty: code 7 without a status text gives "error 7".
    return failed(Kind::Other, magnet.status.empty() ? "error " + std::to_string(code) : magnet.status);
}

// The address and form are built inside the coroutine, when it is awaited, so the account, the
// path's text and the token must still be alive then.
asio::awaitable<std::expected<ServiceAnswer, DebridError>> ad_post(ServiceAccount& account,
                                                                   std::string_view path, FormPairs pairs,
                                                                   const std::string& token,
                                                                   platform::CancelToken cancel) {
    DebridRequest request = form_post(endpoint(account.client->endpoints().all_debrid, path), pairs);
    co_return co_await send_with_token(account, std::move(request), token, std::move(cancel));
}

// One round for AllDebrid: the magnet's status first, and a second request for the file tree only
// when that status says ready.
asio::awaitable<Status> ad_step(std::shared_ptr<ServiceAccount> account, std::string id,
                                const std::string& token, platform::CancelToken cancel) {
    if (auto refused = id_refusal(id)) co_return std::unexpected(std::move(*refused));
    auto asking = ad_post(*account, "v4.1/magnet/status", {{"id", id}}, token, cancel);
    auto answer = co_await std::move(asking);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto status = read_alldebrid_answer<alldebrid::Magnets>(*answer);
    if (!status) co_return std::unexpected(std::move(status.error()));
    auto magnets = alldebrid::read_magnets(status->magnets);
    if (!magnets) co_return std::unexpected(unreadable_error(answer->status));
    // An empty list reads well but holds no magnet, and front() on it would be undefined.
    if (magnets->empty()) co_return std::unexpected(fault_error(Kind::FileUnavailable));
    // Refers into the local magnets, which stays in the coroutine's frame, so the filename can
    // still be read after the second request.
    const alldebrid::AdMagnet& magnet = magnets->front();
    if (auto decided = ad_decide(magnet)) co_return std::move(*decided);
    auto listing = ad_post(*account, "v4/magnet/files", {{"id[]", id}}, token, cancel);
    auto listed = co_await std::move(listing);
    if (!listed) co_return std::unexpected(std::move(listed.error()));
    auto files = read_alldebrid_answer<alldebrid::Files>(*listed);
    if (!files) co_return std::unexpected(std::move(files.error()));
    if (files->magnets.empty()) co_return std::unexpected(fault_error(Kind::FileUnavailable));
    const alldebrid::FilesOf& first = files->magnets.front();
    if (first.error) co_return std::unexpected(map_alldebrid_code(first.error->code, first.error->message));
    // The files are appended to ready directly, and ready is returned only if the whole tree could
    // be read.
    TransferReady ready{magnet.filename, {}, false};
    bool readable = true;
    flatten_ad_nodes(first.files, "", ready.files, readable);
    if (!readable) co_return std::unexpected(unreadable_error(listed->status));
    co_return ready;
}

// Sends a GET to Premiumize and reads the answer as T, so that transport errors and the service's
// refusals reach callers through the same error type.
template <class T>
asio::awaitable<std::expected<T, DebridError>> pm_get(ServiceAccount& account, std::string_view path,
                                                      FormPairs query, const std::string& token,
                                                      platform::CancelToken cancel) {
    net::Url address = with_query(endpoint(account.client->endpoints().premiumize, path), query);
    auto asking = send_with_token(account, get_request(std::move(address)), token, std::move(cancel));
    auto answer = co_await std::move(asking);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    co_return read_premiumize_answer<T>(*answer);
}

// Collects the files below a finished transfer's folder, one listing request per folder. The
// transfer must have a folder_id, which is dereferenced unchecked; pm_step tests it first.
asio::awaitable<Status> pm_walk(ServiceAccount& account, const premiumize::PmTransfer& transfer,
                                const std::string& token, platform::CancelToken cancel) {
    TransferReady ready{transfer.name, {}, false};
    // Folders still to list, each as its id and the path that leads to it. The root's path is
    // empty, so file paths start below the transfer's folder. The last one added is listed first.
    std::vector<std::pair<std::string, std::string>> stack{{*transfer.folder_id, ""}};
    std::size_t listings = 0;
    while (!stack.empty()) {
        // Bounds the requests for a huge or circular folder tree. The files found so far are still
        // returned, marked incomplete; a tree that needs exactly kMaxFolderListings listings is
        // complete.
        if (++listings > kMaxFolderListings) {
            ready.incomplete = true;
            break;
        }
        // Moved out before pop_back destroys the element, and held as locals because the pushes
        // below may reallocate the stack.
        auto [id, prefix] = std::move(stack.back());
        stack.pop_back();
        if (auto refused = id_refusal(id)) co_return std::unexpected(std::move(*refused));
        auto listing = pm_get<premiumize::Folder>(account, "folder/list", {{"id", id}}, token, cancel);
        auto folder = co_await std::move(listing);
        if (!folder) co_return std::unexpected(std::move(folder.error()));
        for (premiumize::Item& item : folder->content) {
            std::string path = prefix.empty() ? item.name : prefix + "/" + item.name;
            if (item.type == "folder") {
                // A folder without an id cannot be listed and is passed over, as is a file without
                // a link.
                if (!item.id.empty()) stack.emplace_back(item.id, std::move(path));
            } else if (!item.link.empty()) {
                ready.files.push_back(FileLink{std::move(path), std::move(item.link), item.size});
            }
        }
    }
    co_return ready;
}

// One round for Premiumize: finds the transfer in the account's full list, then resolves its file
// or folder. The id is only compared, never sent, so it needs no check here.
asio::awaitable<Status> pm_step(std::shared_ptr<ServiceAccount> account, std::string id,
                                const std::string& token, platform::CancelToken cancel) {
    auto asking = pm_get<premiumize::List>(*account, "transfer/list", {}, token, cancel);
    auto list = co_await std::move(asking);
    if (!list) co_return std::unexpected(std::move(list.error()));
    auto it = std::find_if(list->transfers.begin(), list->transfers.end(),
                           [&](const premiumize::PmTransfer& t) { return t.id == id; });
    // A transfer gone from the list is an answer about the transfer, so it is a failure value and
    // not an error.
    if (it == list->transfers.end()) co_return failed(Kind::FileUnavailable);
    const premiumize::PmTransfer& transfer = *it;
    if (transfer.status == "error" || transfer.status == "banned" || transfer.status == "deleted" ||
        transfer.status == "timeout")
        co_return failed(Kind::Other, transfer.message && !transfer.message->empty() ? *transfer.message
                                                                                     : transfer.status);
    // "seeding" counts as finished, since the content is complete by then. Any other word that is
    // not a failure above is shown as waiting text.
    if (transfer.status != "finished" && transfer.status != "seeding") {
        std::optional<float> progress;
        if (transfer.progress) progress = static_cast<float>(*transfer.progress);
        co_return TransferWaiting{transfer.status, progress};
    }
    // A single file needs one details request instead of a folder walk, so file_id is tried before
    // folder_id.
    if (transfer.file_id) {
        if (auto refused = id_refusal(*transfer.file_id)) co_return std::unexpected(std::move(*refused));
        auto reading =
            pm_get<premiumize::Item>(*account, "item/details", {{"id", *transfer.file_id}}, token, cancel);
        auto item = co_await std::move(reading);
        if (!item) co_return std::unexpected(std::move(item.error()));
        co_return TransferReady{transfer.name, {FileLink{item->name, item->link, item->size}}, false};
    }
    if (!transfer.folder_id) co_return TransferReady{transfer.name, {}, false};
    co_return co_await pm_walk(*account, transfer, token, std::move(cancel));
}

// One round for TorBox: reads the item's state and, once it is neither failed nor waiting,
// requests a link for each file in turn. If one link is refused, the whole step ends with that
// error and the links already received are dropped.
asio::awaitable<Status> tb_step(std::shared_ptr<ServiceAccount> account, std::uint64_t id,
                                const std::string& token, platform::CancelToken cancel) {
    auto asking = tb_item_query(*account, token, torbox::ItemKind::Torrent, id, cancel);
    auto item = co_await std::move(asking);
    if (!item) co_return std::unexpected(std::move(item.error()));
    torbox::State state = tb_transfer_state(*item);
    if (auto* no = std::get_if<torbox::Failed>(&state)) co_return TransferFailed{std::move(no->fault)};
    if (auto* waiting = std::get_if<torbox::Waiting>(&state))
        co_return TransferWaiting{std::move(waiting->state), waiting->fraction};
    TransferReady ready{item->name, {}, false};
    for (const torbox::File& file : item->files) {
        auto requesting = tb_request_link(*account, token, torbox::ItemKind::Torrent, id, file.id, cancel);
        auto link = co_await std::move(requesting);
        if (!link) co_return std::unexpected(std::move(link.error()));
        ready.files.push_back(FileLink{file.name, link->serialize(), file.size});
    }
    co_return ready;
}

}  // namespace

// Adds the token to the request just before it is sent, so callers build requests without it. The
// account and token are references and must live until the send completes.
asio::awaitable<std::expected<ServiceAnswer, DebridError>> send_with_token(ServiceAccount& account,
                                                                           DebridRequest request,
                                                                           const std::string& token,
                                                                           platform::CancelToken cancel) {
    bearer_auth(request, token);
    co_return co_await send_answer(*account.client, account.service, std::move(request), std::move(cancel));
}

// None for a status from 200 to 299, else the mapped error. It also has an effect on the client:
// an error that carries a fault pauses Real-Debrid there, so call it once per answer.
std::optional<DebridError> realdebrid_refusal(DebridClient& client, const ServiceAnswer& answer) {
    if (answer.status >= 200 && answer.status <= 299) return std::nullopt;
    DebridError error = map_realdebrid_error(answer.status, answer.body, answer.retry_after);
    if (error.fault) client.pause_service(ServiceKind::RealDebrid, *error.fault);
    return error;
}

// The entry point. The chosen paths are used for Real-Debrid only. Each step captures copies, so
// it can run after these parameters have been moved from or are gone, and each run starts a fresh
// coroutine with the token it is given.
asio::awaitable<std::expected<TransferStatus, DebridError>> transfer_status(
    std::shared_ptr<ServiceAccount> account, std::string transfer,
    std::optional<std::vector<std::string>> chosen, platform::CancelToken cancel) {
    switch (account->service) {
        case ServiceKind::MegaDebrid:
            co_return std::unexpected(DebridError::unsupported());
        case ServiceKind::TorBox: {
            // TorBox takes numeric ids, so other text is refused here before a token is asked for.
            auto number = parse_service_id_number(transfer);
            if (!number) co_return std::unexpected(bad_id());
            DebridStep<TransferStatus> step = [account, id = *number, cancel](const std::string& token) {
                return tb_step(account, id, token, cancel);
            };
            co_return co_await with_token<TransferStatus>(account, std::move(step));
        }
        case ServiceKind::RealDebrid: {
            DebridStep<TransferStatus> step = [account, transfer, chosen, cancel](const std::string& token) {
                return rd_step(account, transfer, chosen, token, cancel);
            };
            co_return co_await with_token<TransferStatus>(account, std::move(step));
        }
        case ServiceKind::AllDebrid: {
            DebridStep<TransferStatus> step = [account, transfer, cancel](const std::string& token) {
                return ad_step(account, transfer, token, cancel);
            };
            co_return co_await with_token<TransferStatus>(account, std::move(step));
        }
        // Leaves the switch for the Premiumize step below. A new service needs a case that
        // returns, as one without a case would also reach that step.
        case ServiceKind::Premiumize:
            break;
    }
    DebridStep<TransferStatus> step = [account, transfer, cancel](const std::string& token) {
        return pm_step(account, transfer, token, cancel);
    };
    co_return co_await with_token<TransferStatus>(account, std::move(step));
}

}  // namespace kzo::debrid
