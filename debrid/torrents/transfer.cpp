/*
 * Hands a magnet or a .torrent's bytes to a debrid service, removes a transfer again, and works
 * out which of its files to keep and under what path. The three public coroutines branch on the
 * account's service: Mega-Debrid is refused as unsupported, Real-Debrid runs its requests as steps
 * inside with_token, and the others share routines that get a token first and then choose the
 * request. An upload ends in the service's id as text, whatever JSON type it arrived in, and
 * remove_transfer takes such an id back. Failures travel as DebridError values. The other public
 * functions do no network work.
 */
#include "debrid/torrents/transfer.hpp"

#include <algorithm>
#include <system_error>

#include "debrid/lib/alldebrid.hpp"
#include "debrid/lib/premiumize.hpp"
#include "debrid/lib/readers.hpp"
#include "debrid/lib/torbox.hpp"
#include "debrid/lib/unlock.hpp"
#include "debrid/torrents/records.hpp"
#include "engine/failure/records.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/task/download.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::debrid {

namespace fs = std::filesystem;

namespace {

using Kind = engine::ServiceFaultKind;
template <class T>
using Result = std::expected<T, DebridError>;

// Real-Debrid answers a magnet and a .torrent's bytes alike: the new torrent's id.
asio::awaitable<Result<std::string>> rd_send_added(std::shared_ptr<ServiceAccount> account,
                                                   DebridRequest request, platform::CancelToken cancel) {
    // The token arrives as an argument and the captured request is copied on each send, so running
    // the step again with another token sends the same body. The captures live in the closure and
    // not in the coroutine's frame, so the closure has to outlive every run; it is moved into
    // with_token for that reason.
    DebridStep<std::string> step =
        [account, request, cancel](const std::string& token) -> asio::awaitable<Result<std::string>> {
        auto sending = send_with_token(*account, request, token, cancel);
        auto answer = co_await std::move(sending);
        if (!answer) co_return std::unexpected(std::move(answer.error()));
        auto added = read_realdebrid_json<realdebrid::Added>(*account->client, *answer);
        if (!added) co_return std::unexpected(std::move(added.error()));
        co_return std::move(added->id);
    };
    co_return co_await with_token<std::string>(account, std::move(step));
}

asio::awaitable<Result<std::string>> rd_add(std::shared_ptr<ServiceAccount> account, std::string magnet,
                                            platform::CancelToken cancel) {
    auto request = form_post(endpoint(account->client->endpoints().real_debrid_rest, "torrents/addMagnet"),
                             {{"magnet", magnet}});
    co_return co_await rd_send_added(std::move(account), std::move(request), std::move(cancel));
}

// AllDebrid answers with a list, and since one item is sent per request only the first entry is
// read. An id wins over an error in the same entry, so id 123 gives "123". An empty list, or an
// entry with neither id nor error, counts as the service being down.
Result<std::string> ad_first_id(const std::vector<alldebrid::One>& entries) {
    if (entries.empty()) return std::unexpected(fault_error(Kind::ServiceDown));
    const alldebrid::One& first = entries.front();
    if (first.id) return std::to_string(*first.id);
    if (first.error) return std::unexpected(map_alldebrid_code(first.error->code, first.error->message));
    return std::unexpected(fault_error(Kind::ServiceDown));
}

Result<std::string> ad_uploaded(const ServiceAnswer& answer) {
    auto uploaded = read_alldebrid_answer<alldebrid::Uploaded>(answer);
    if (!uploaded) return std::unexpected(std::move(uploaded.error()));
    return ad_first_id(uploaded->magnets);
}

// Same as ad_uploaded except for the list: a file upload is answered under files, a magnet under
// magnets, so the two readers are not interchangeable.
Result<std::string> ad_uploaded_file(const ServiceAnswer& answer) {
    auto uploaded = read_alldebrid_answer<alldebrid::UploadedFiles>(answer);
    if (!uploaded) return std::unexpected(std::move(uploaded.error()));
    return ad_first_id(uploaded->files);
}

// Premiumize's id is accepted as a string or as a number: "42" and 42 both come back as "42". Any
// other JSON type is reported as the service being down, because without an id the transfer could
// not be followed or removed.
Result<std::string> pm_created(const ServiceAnswer& answer) {
    auto id = read_created_answer(answer);
    if (!id) return std::unexpected(std::move(id.error()));
    if (const std::string* text = id->if_string()) return *text;
    if (const std::uint64_t* number = id->if_u64()) return std::to_string(*number);
    if (const std::int64_t* negative = id->if_i64()) return std::to_string(*negative);
    return std::unexpected(fault_error(Kind::ServiceDown));
}

// The service's own upload for the three that answer with a plain form post.
asio::awaitable<Result<std::string>> form_upload(std::shared_ptr<ServiceAccount> account, std::string magnet,
                                                 platform::CancelToken cancel) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return std::unexpected(std::move(token.error()));
    const DebridEndpoints& endpoints = account->client->endpoints();
    // TorBox leaves early because torbox_create already yields a numeric id. The two services
    // below return a raw answer that still has to be parsed.
    if (account->service == ServiceKind::TorBox) {
        auto creating =
            torbox_create(*account, *token, {"magnet", magnet}, torbox::ItemKind::Torrent, cancel);
        auto id = co_await std::move(creating);
        if (!id) co_return std::unexpected(std::move(id.error()));
        co_return std::to_string(*id);
    }
    // This flag picks the request here and the matching parser at the end, and the two must stay
    // paired. Whatever is neither TorBox nor AllDebrid is handled as Premiumize, so a new service
    // needs its own branch before this point.
    const bool all = account->service == ServiceKind::AllDebrid;
    DebridRequest request =
        all ? form_post(endpoint(endpoints.all_debrid, "v4/magnet/upload"), {{"magnets[]", magnet}})
            : form_post(endpoint(endpoints.premiumize, "transfer/create"), {{"src", magnet}});
    auto sending = send_with_token(*account, std::move(request), *token, cancel);
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    co_return all ? ad_uploaded(*answer) : pm_created(*answer);
}

// One file part: the services take a .torrent's bytes as a multipart form, under a boundary the bytes
// do not hold.
DebridRequest file_post(net::Url address, std::string_view field, const std::string& bytes) {
    std::string boundary = "KzoTorrentUpload";
    // Tries KzoTorrentUpload, then KzoTorrentUpload0, KzoTorrentUpload1 and so on. The number is
    // replaced and not appended to, and the loop ends because finite bytes can hold only finitely
    // many of these names.
    for (int n = 0; bytes.find(boundary) != std::string::npos; ++n)
        boundary = "KzoTorrentUpload" + std::to_string(n);
    DebridRequest r;
    r.method = "POST";
    r.address = std::move(address);
    r.headers = {{"User-Agent", std::string(kUserAgent)},
                 {"Content-Type", "multipart/form-data; boundary=" + boundary}};
    // The blank line ends the part's headers and the bytes follow untouched, embedded zeros
    // included. The line break before the closing boundary belongs to the boundary, so the
    // receiver does not count it as file content. The field name is inserted without escaping,
    // which suits the fixed names passed by file_upload.
    r.body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + std::string(field) +
             "\"; filename=\"upload.torrent\"\r\nContent-Type: application/x-bittorrent\r\n\r\n" + bytes +
             "\r\n--" + boundary + "--\r\n";
    return r;
}

// Real-Debrid takes the .torrent as the bare body of a PUT, so no multipart wrapper or boundary is
// needed here.
asio::awaitable<Result<std::string>> rd_add_file(std::shared_ptr<ServiceAccount> account, std::string bytes,
                                                 platform::CancelToken cancel) {
    DebridRequest request;
    request.method = "PUT";
    request.address = endpoint(account->client->endpoints().real_debrid_rest, "torrents/addTorrent");
    request.headers = {{"User-Agent", std::string(kUserAgent)}, {"Content-Type", "application/x-bittorrent"}};
    request.body = std::move(bytes);
    co_return co_await rd_send_added(std::move(account), std::move(request), std::move(cancel));
}

asio::awaitable<Result<std::string>> file_upload(std::shared_ptr<ServiceAccount> account, std::string bytes,
                                                 platform::CancelToken cancel) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return std::unexpected(std::move(token.error()));
    const DebridEndpoints& endpoints = account->client->endpoints();
    if (account->service == ServiceKind::TorBox) {
        DebridRequest request = file_post(torbox_url(endpoints, "torrents/createtorrent"), "file", bytes);
        // send_torbox is given no token, so the authorization has to be put on the request
        // beforehand. The other services get theirs through send_with_token.
        bearer_auth(request, *token);
        auto sending = send_torbox(*account->client, std::move(request), std::move(cancel));
        auto data = co_await std::move(sending);
        if (!data) co_return std::unexpected(std::move(data.error()));
        // An answer that is not an object, lacks torrent_id, or holds something other than an
        // unsigned number there ends in the same ServiceDown error.
        const json::Value* id = data->is_object() ? data->find("torrent_id") : nullptr;
        const std::uint64_t* number = id ? id->if_u64() : nullptr;
        if (!number) co_return std::unexpected(fault_error(Kind::ServiceDown));
        co_return std::to_string(*number);
    }
    const bool all = account->service == ServiceKind::AllDebrid;
    DebridRequest request =
        all ? file_post(endpoint(endpoints.all_debrid, "v4/magnet/upload/file"), "files[0]", bytes)
            : file_post(endpoint(endpoints.premiumize, "transfer/create"), "file", bytes);
    auto sending = send_with_token(*account, std::move(request), *token, cancel);
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    co_return all ? ad_uploaded_file(*answer) : pm_created(*answer);
}

// The returned optional is inverted compared with Result: a value is the failure and an empty one
// means the service agreed. The answer's data is dropped, since a deletion has nothing to read
// from it.
std::optional<DebridError> ad_refusal(const ServiceAnswer& answer) {
    auto data = read_alldebrid_envelope(answer);
    if (!data) return std::move(data.error());
    return std::nullopt;
}

// The id is pasted straight into the request's path, so it must have passed check_service_id
// before this call; remove_transfer does that.
asio::awaitable<std::optional<DebridError>> rd_remove(std::shared_ptr<ServiceAccount> account, std::string id,
                                                      platform::CancelToken cancel) {
    DebridStep<bool> step = [account, id, cancel](const std::string& token) -> asio::awaitable<Result<bool>> {
        DebridClient& client = *account->client;
        DebridRequest request =
            get_request(endpoint(client.endpoints().real_debrid_rest, "torrents/delete/" + id));
        request.method = "DELETE";
        auto sending = send_with_token(*account, std::move(request), token, cancel);
        auto answer = co_await std::move(sending);
        if (!answer) co_return std::unexpected(std::move(answer.error()));
        // Receiving an answer does not yet mean the deletion was accepted, so the answer itself is
        // checked for a refusal. The true returned afterwards is only a filler, because with_token
        // needs a value type.
        if (auto refused = realdebrid_refusal(client, *answer))
            co_return std::unexpected(std::move(*refused));
        co_return true;
    };
    auto removing = with_token<bool>(account, std::move(step));
    auto removed = co_await std::move(removing);
    if (!removed) co_return std::move(removed.error());
    co_return std::nullopt;
}

asio::awaitable<std::optional<DebridError>> other_remove(std::shared_ptr<ServiceAccount> account,
                                                         std::string id, platform::CancelToken cancel) {
    // The id is checked before a token is requested, so a bad one fails without any request being
    // sent. TorBox wants the id as a JSON number and therefore parses it; the others send it as
    // text and only check it.
    std::optional<std::uint64_t> number;
    if (account->service == ServiceKind::TorBox) {
        auto parsed = parse_service_id_number(id);
        if (!parsed) co_return reason_error(ServiceReason::BadId);
        number = *parsed;
    } else if (check_service_id(id)) {
        co_return reason_error(ServiceReason::BadId);
    }
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return std::move(token.error());
    const DebridEndpoints& endpoints = account->client->endpoints();
    // The number is set for TorBox alone, so its presence stands in for the service test. It is
    // the optional that is tested and not its value, so an id of 0 would still take this branch.
    if (number) {
        json::Members members;
        members.push_back(json::Member{"torrent_id", json::Value(*number), {}});
        members.push_back(json::Member{"operation", json::Value("delete"), {}});
        DebridRequest request = json_post(torbox_url(endpoints, "torrents/controltorrent"),
                                          json::Value::object(std::move(members)));
        bearer_auth(request, *token);
        auto sending = send_torbox(*account->client, std::move(request), cancel);
        auto sent = co_await std::move(sending);
        if (!sent) co_return std::move(sent.error());
        co_return std::nullopt;
    }
    // One flag selects the host, the path and the refusal reader, which have to agree with each
    // other.
    const bool all = account->service == ServiceKind::AllDebrid;
    DebridRequest request = form_post(endpoint(all ? endpoints.all_debrid : endpoints.premiumize,
                                               all ? "v4/magnet/delete" : "transfer/delete"),
                                      {{"id", id}});
    auto sending = send_with_token(*account, std::move(request), *token, cancel);
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::move(answer.error());
    co_return all ? ad_refusal(*answer) : premiumize_refusal(*answer);
}

// Splits at both kinds of slash and trims each piece. Empty pieces are kept: "/a//b" gives "",
// "a", "", "b", and empty text gives a single empty piece, so callers must skip them.
std::vector<std::string> split_pieces(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The index runs one past the end so that the end of the text closes the last piece just as a
    // slash would. The size test comes first in the condition below to avoid reading beyond the
    // text.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '/' && text[i] != '\\') continue;
        out.emplace_back(platform::trim_unicode_space(text.substr(start, i - start)));
        start = i + 1;
    }
    return out;
}

}  // namespace

// Takes the state's mutex itself, so the caller must not already hold it. The time is read under
// the lock, which makes the stamps follow the order of the lines as long as the system clock is
// not set back.
void log_transfer_line(TransferState& state, std::string text) {
    std::lock_guard lock(state.mutex);
    state.log.push_back(TransferLogLine{std::chrono::system_clock::now(), std::move(text)});
}

asio::awaitable<std::expected<std::string, DebridError>> upload_magnet(
    std::shared_ptr<ServiceAccount> account, std::string magnet, platform::CancelToken cancel) {
    if (account->service == ServiceKind::MegaDebrid) co_return std::unexpected(DebridError::unsupported());
    if (account->service == ServiceKind::RealDebrid)
        co_return co_await rd_add(std::move(account), std::move(magnet), std::move(cancel));
    co_return co_await form_upload(std::move(account), std::move(magnet), std::move(cancel));
}

asio::awaitable<std::expected<std::string, DebridError>> upload_torrent_file(
    std::shared_ptr<ServiceAccount> account, std::string bytes, platform::CancelToken cancel) {
    if (account->service == ServiceKind::MegaDebrid) co_return std::unexpected(DebridError::unsupported());
    if (account->service == ServiceKind::RealDebrid)
        co_return co_await rd_add_file(std::move(account), std::move(bytes), std::move(cancel));
    co_return co_await file_upload(std::move(account), std::move(bytes), std::move(cancel));
}

asio::awaitable<std::optional<DebridError>> remove_transfer(std::shared_ptr<ServiceAccount> account,
                                                            std::string transfer,
                                                            platform::CancelToken cancel) {
    switch (account->service) {
        case ServiceKind::MegaDebrid:
            co_return DebridError::unsupported();
        case ServiceKind::RealDebrid:
            // Checked here because rd_remove puts the id into a path without looking at it. The
            // default branch needs no check at this level, as other_remove does its own for each
            // service.
            if (check_service_id(transfer)) co_return reason_error(ServiceReason::BadId);
            co_return co_await rd_remove(std::move(account), std::move(transfer), std::move(cancel));
        default:
            co_return co_await other_remove(std::move(account), std::move(transfer), std::move(cancel));
    }
}

// Files are flagged first and copied afterwards, so the result keeps the order of the input and
// holds a file once even if several choices match it: files a, b, c with choices b, a, b give a,
// b. A choice that matches nothing fails the whole call and names that path. An empty choice list
// gives an empty result, not all files.
std::expected<std::vector<FileLink>, DebridError> keep_chosen_files(const std::vector<FileLink>& files,
                                                                    std::string_view torrent_name,
                                                                    const std::vector<std::string>& chosen) {
    std::vector<bool> kept(files.size(), false);
    for (const std::string& path : chosen) {
        bool found = false;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (!chosen_path_matches(files[i].name, torrent_name, path)) continue;
            // The loop goes on after a match, so one choice keeps every file it matches.
            found = kept[i] = true;
        }
        if (!found) return std::unexpected(fault_error(Kind::ChosenFileMissing, path));
    }
    std::vector<FileLink> out;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (kept[i]) out.push_back(files[i]);
    return out;
}

// Turns a service's file name into a relative path, or nullopt if any piece is unacceptable. Empty
// and "." pieces vanish, so "/a/./b//c" becomes a/b/c, while a single ".." rejects the whole text
// instead of being resolved.
std::optional<fs::path> safe_relative_path(std::string_view text) {
    fs::path out;
    for (const std::string& piece : split_pieces(text)) {
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") return std::nullopt;
        std::string safe = engine::safe_file_name_or_empty(piece);
        const fs::path name(safe);
        // Cleaning can change a piece, so the result is tested again and not just the input. The
        // root test matters because appending a path with a root, such as a drive name on Windows,
        // can replace what has been built so far instead of extending it.
        if (safe.empty() || safe == "." || safe == ".." || name.has_root_path() || name.has_parent_path())
            return std::nullopt;
        out /= name;
    }
    // Text made only of slashes, dots and spaces leaves nothing to name a file with.
    if (out.empty()) return std::nullopt;
    return out;
}

// With the torrent name "Show", the name "/Show/S1/e1.mkv" gives "S1/e1.mkv" in folder mode and
// "e1.mkv" otherwise. The pieces are not cleaned here, so ".." can still be in the result;
// safe_relative_path is what turns that away.
std::string file_path_in_transfer(std::string_view name, bool folder_mode, std::string_view torrent_name) {
    while (!name.empty() && (name.front() == '/' || name.front() == '\\')) name.remove_prefix(1);
    const std::size_t cut = name.find_first_of("/\\");
    if (folder_mode) {
        // Only the first folder is dropped, and only if it equals the torrent's name after
        // trimming: "Show/Show/e1.mkv" keeps its second "Show". A name without any slash stays
        // whole even when it equals the torrent's name.
        if (cut != std::string_view::npos &&
            platform::trim_unicode_space(name.substr(0, cut)) == platform::trim_unicode_space(torrent_name))
            return std::string(name.substr(cut + 1));
        return std::string(name);
    }
    // Outside folder mode only the part after the last slash remains, so a name that ends in a
    // slash gives an empty string.
    const std::size_t last = name.find_last_of("/\\");
    return std::string(last == std::string_view::npos ? name : name.substr(last + 1));
}

// Progress and text can each be missing, and each of the four combinations has a complete sentence
// of its own to translate. Missing progress leaves the percentage out, whereas a progress of 0
// shows 0%.
std::string torrent_wait_line(std::string_view service, const TransferWaiting& waiting) {
    const std::string name(service);
    if (!waiting.progress) {
        if (!waiting.text)
            return i18n::format_named(i18n::translate("{service} is downloading the torrent: queued"),
                                      {{"service", name}});
        return i18n::format_named(i18n::translate("{service} is downloading the torrent: {text}"),
                                  {{"service", name}, {"text", *waiting.text}});
    }
    // Values outside 0 to 1 are pulled into range, then cut down to a multiple of ten: 0.37
    // becomes 3.7, then 3, then 30, and 0.99 still shows 90. The line therefore stays the same
    // within each ten-percent band.
    const float fraction = std::clamp(*waiting.progress, 0.0f, 1.0f);
    const std::string percent = std::to_string(static_cast<int>(fraction * 10.0f) * 10);
    if (!waiting.text)
        return i18n::format_named(i18n::translate("{service} is downloading the torrent: queued, {percent}%"),
                                  {{"service", name}, {"percent", percent}});
    return i18n::format_named(i18n::translate("{service} is downloading the torrent: {text}, {percent}%"),
                              {{"service", name}, {"text", *waiting.text}, {"percent", percent}});
}

}  // namespace kzo::debrid
