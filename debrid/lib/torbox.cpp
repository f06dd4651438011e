/*
 * Turns calls to the TorBox API into typed results or a DebridError. Requests go out through
 * send_torbox, where read_torbox_answer strips the answer envelope and map_torbox_code sorts its
 * error codes into fault kinds, so callers see the payload or a fault. An unlock runs in a fixed
 * order: get a token, create a web download, poll its item until it is ready, pick its single
 * file, then ask for that file's address. The id from the creation drives the polling, and the
 * finished item supplies the file id for the last request.
 */
#include "debrid/lib/torbox.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "debrid/lib/frame.hpp"
#include "debrid/lib/tokens.hpp"
#include "engine/failure/records.hpp"
#include "i18n/message_format.hpp"
#include "i18n/text_case.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::debrid {

namespace {

using Kind = engine::ServiceFaultKind;

// Longest time tb_wait_ready follows one web download; with a poll every 5 s that is about 720
// queries before it gives up.
constexpr auto kFetchBudget = std::chrono::seconds(3600);
constexpr auto kPollStep = std::chrono::seconds(5);

// The view points at a string literal, so a row owns nothing and the table can be constexpr.
struct Code {
    std::string_view code;
    std::optional<Kind> kind;  // none: Unsupported
};

// Codes are compared exactly, case included. The array size must follow the rows: too small does
// not compile, too large leaves rows with an empty code and no kind.
constexpr std::array<Code, 18> kCodes{{
    {"NO_AUTH", Kind::SignIn},
    {"BAD_TOKEN", Kind::SignIn},
    {"AUTH_ERROR", Kind::SignIn},
    {"PLAN_RESTRICTED_FEATURE", Kind::NotPremium},
    {"TEMPORARILY_DISABLED", Kind::HostDown},
    {"MONTHLY_LIMIT", Kind::LimitReached},
    {"COOLDOWN_LIMIT", Kind::LimitReached},
    {"DOWNLOAD_TOO_LARGE", Kind::LimitReached},
    {"ACTIVE_LIMIT", Kind::TooManyActive},
    {"LINK_OFFLINE", Kind::FileUnavailable},
    {"INVALID_LINK", Kind::FileUnavailable},
    {"ITEM_NOT_FOUND", Kind::FileUnavailable},
    {"BOZO_TORRENT", Kind::TorrentUnavailable},
    {"INVALID_HASH", Kind::TorrentUnavailable},
    {"UNKNOWN_ERROR", Kind::ServiceDown},
    {"DATABASE_ERROR", Kind::ServiceDown},
    {"DOWNLOAD_SERVER_ERROR", Kind::ServiceDown},
    {"UNSUPPORTED_SITE", std::nullopt},
}};

// Text made of spaces alone counts as missing, so such an error does not fail an item and such a
// short name is not shown.
bool blank(std::string_view text) {
    return platform::trim_unicode_space(text).empty();
}

// An item's error is free text with no code to look up in kCodes, so it goes under Kind::Other
// with the service's wording kept.
torbox::Failed failed_with(std::string text) {
    return torbox::Failed{engine::ServiceFault{Kind::Other, std::move(text), std::nullopt}};
}

// The one file of a web download, or the fault when there is none or several.
std::expected<torbox::File, DebridError> only_file(const torbox::Item& item) {
    // An unlock ends in one address, so several files are refused like none at all instead of
    // picking the first.
    if (item.files.size() != 1) return std::unexpected(reason_error(ServiceReason::NoFile));
    return item.files.front();
}

// The web download's item once the service has the file; reports each new state.
asio::awaitable<std::expected<torbox::Item, DebridError>> tb_wait_ready(ServiceAccount& account,
                                                                        const std::string& token,
                                                                        std::uint64_t id,
                                                                        engine::UnlockStatus& status,
                                                                        platform::CancelToken cancel) {
    DebridClient& client = *account.client;
    // Set once, ahead of the loop, so slow answers use up the budget as well as the pauses between
    // polls.
    const auto deadline = client.clock().steady_now() + kFetchBudget;
    std::string last;
    for (;;) {
        // The account, token and status are references that must outlive this coroutine;
        // torbox_unlock keeps them in its own frame while it waits. The cancel token is copied
        // because the pause below needs it again.
        auto asking = tb_item_query(account, token, torbox::ItemKind::WebDownload, id, cancel);
        auto item = co_await std::move(asking);
        if (!item) co_return std::unexpected(std::move(item.error()));
        torbox::State state = tb_transfer_state(*item);
        // Failed and Ready both leave the loop here, so the std::get below can only meet Waiting
        // and cannot throw.
        if (auto* failed = std::get_if<torbox::Failed>(&state))
            co_return std::unexpected(DebridError::service(std::move(failed->fault)));
        if (std::holds_alternative<torbox::Ready>(state)) co_return std::move(*item);
        const auto& waiting = std::get<torbox::Waiting>(state);
        std::string text = torbox_wait_text(waiting);
        // The text changes with the state word or with a new step of ten percent: 41% followed by
        // 47% reports nothing, as both read 40%.
        if (text != last) {
            status.report(text, waiting.fraction);
            last = std::move(text);
        }
        // Checked after the state, so an item found ready on the last poll still succeeds and at
        // least one query is made.
        if (client.clock().steady_now() >= deadline)
            co_return std::unexpected(fault_error(Kind::ServiceDown));
        auto sleeping = client.sleeper()(kPollStep, cancel);
        // A false result means the pause was cut short by the cancel token, not that five seconds
        // have passed.
        if (!co_await std::move(sleeping)) co_return std::unexpected(cancelled_error());
    }
}

}  // namespace

// Every kind but WebDownload yields "torrents", so a new ItemKind needs a branch here and at the
// WebDownload tests in tb_request_link and torbox_create.
std::string_view torbox::kind_word(ItemKind kind) {
    return kind == ItemKind::WebDownload ? "webdl" : "torrents";
}

// Looks the code up in kCodes. A row without a kind becomes the unsupported error, which
// torbox_unlock turns into NotHandled when the creation meets it.
DebridError map_torbox_code(std::string_view error, std::string_view detail) {
    for (const Code& listed : kCodes) {
        if (listed.code != error) continue;
        if (!listed.kind) return DebridError::unsupported();
        return fault_error(*listed.kind);
    }
    // An unlisted code keeps the service's explanation, or the code itself when there is none:
    // "NEW_CODE" with an empty detail gives the text "NEW_CODE".
    return other_error(std::string(detail.empty() ? error : detail));
}

// Of the HTTP statuses only 429 decides by itself, before the body is read. Otherwise the envelope
// decides, so a 500 with a readable envelope is judged by its error code.
std::expected<json::Value, DebridError> read_torbox_answer(const ServiceAnswer& answer) {
    if (answer.status == 429) {
        DebridError error = fault_error(Kind::TooManyRequests);
        // The service's retry time travels with the fault, so the caller can tell how long to hold
        // off.
        error.fault->wait_seconds = answer.retry_after;
        return std::unexpected(std::move(error));
    }
    auto envelope = read_answer_record<torbox::Envelope>(answer.body);
    if (!envelope) return std::unexpected(unreadable_error(answer.status));
    // A named error wins over the success flag: success true with "DATABASE_ERROR" is still
    // ServiceDown. An empty error string counts as none.
    if (envelope->error && !envelope->error->empty())
        return std::unexpected(map_torbox_code(*envelope->error, envelope->detail));
    if (envelope->success) return std::move(envelope->data);
    return std::unexpected(other_error(envelope->detail));
}

// The one way out for the requests in this namespace's TorBox calls: failures to get an answer
// pass through unchanged, and an answer is unwrapped to its data.
asio::awaitable<std::expected<json::Value, DebridError>> send_torbox(DebridClient& client,
                                                                     DebridRequest request,
                                                                     platform::CancelToken cancel) {
    auto sending = send_answer(client, ServiceKind::TorBox, std::move(request), std::move(cancel));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    co_return read_torbox_answer(*answer);
}

net::Url torbox_url(const DebridEndpoints& endpoints, std::string_view path) {
    return endpoint(endpoints.torbox, path);
}

// Asks for one item by id and accepts the data either as the object itself or as a list, of which
// the first element is taken. An empty list, null or a plain value means that the item is gone:
// FileUnavailable.
asio::awaitable<std::expected<torbox::Item, DebridError>> tb_item_query(ServiceAccount& account,
                                                                        const std::string& token,
                                                                        torbox::ItemKind kind,
                                                                        std::uint64_t id,
                                                                        platform::CancelToken cancel) {
    DebridClient& client = *account.client;
    const std::string path = std::string(torbox::kind_word(kind)) + "/mylist";
    // tb_wait_ready polls through here to see changes, hence the request to bypass the service's
    // cache.
    DebridRequest request = get_request(with_query(torbox_url(client.endpoints(), path),
                                                   {{"id", std::to_string(id)}, {"bypass_cache", "true"}}));
    bearer_auth(request, token);
    auto sending = send_torbox(client, std::move(request), std::move(cancel));
    auto data = co_await std::move(sending);
    if (!data) co_return std::unexpected(std::move(data.error()));
    // Points into the answer held by data, so data must stay alive and unmoved until the codec has
    // read the item.
    const json::Value* item = nullptr;
    if (data->is_object()) {
        item = &*data;
    } else if (const json::Elements* list = data->if_array(); list && !list->empty()) {
        item = &list->front();
    }
    if (!item) co_return std::unexpected(fault_error(Kind::FileUnavailable));
    auto read = json::Codec<torbox::Item>::read(*item, json::ReadOptions{});
    if (!read) co_return std::unexpected(reason_error(ServiceReason::Unreadable));
    co_return std::move(*read);
}

// The order of the tests matters: an error text or a failed state beats the finished flags, and
// what is neither failed nor ready is waiting.
torbox::State tb_transfer_state(const torbox::Item& item) {
    if (item.error && !blank(*item.error)) return failed_with(*item.error);
    const std::string state = i18n::lower_text(item.download_state);
    // Any state containing "fail" is a failure, while "error" must be the whole word. "Download
    // FAILED" matches once lowered, and the fault keeps the original spelling.
    if (state.find("fail") != std::string::npos || state == "error") return failed_with(item.download_state);
    // Both flags are needed: a download that is finished but not yet present keeps waiting.
    if (item.download_finished && item.download_present) return torbox::Ready{};
    // std::clamp would let NaN through, and torbox_wait_text converts the fraction to an integer,
    // which is undefined for NaN. Out-of-range values are pinned: 1.7 becomes 1.0.
    const double progress = std::isnan(item.progress) ? 0.0 : std::clamp(item.progress, 0.0, 1.0);
    return torbox::Waiting{state.empty() ? std::nullopt : std::optional(state), static_cast<float>(progress)};
}

std::string torbox_wait_text(const torbox::Waiting& waiting) {
    // Integer division drops the last digit: a fraction of 0.375 gives 37, then 30; 1.0 gives 100.
    const auto whole = static_cast<std::uint32_t>(waiting.fraction * 100.0f);
    const std::string percent = std::to_string(whole / 10 * 10);
    if (!waiting.state)
        return i18n::format_named(i18n::translate("TorBox is fetching the file: queued, {percent}%"),
                                  {{"percent", percent}});
    return i18n::format_named(i18n::translate("TorBox is fetching the file: {state}, {percent}%"),
                              {{"state", *waiting.state}, {"percent", percent}});
}

// Asks for the address of one file of an item. Here the token goes in the query instead of a
// bearer header, and redirect=false asks for the address as data instead of a redirect to it.
asio::awaitable<std::expected<net::Url, DebridError>> tb_request_link(ServiceAccount& account,
                                                                      const std::string& token,
                                                                      torbox::ItemKind kind, std::uint64_t id,
                                                                      std::uint64_t file_id,
                                                                      platform::CancelToken cancel) {
    DebridClient& client = *account.client;
    const std::string path = std::string(torbox::kind_word(kind)) + "/requestdl";
    const char* id_key = kind == torbox::ItemKind::WebDownload ? "web_id" : "torrent_id";
    DebridRequest request =
        get_request(with_query(torbox_url(client.endpoints(), path), {{"token", token},
                                                                      {id_key, std::to_string(id)},
                                                                      {"file_id", std::to_string(file_id)},
                                                                      {"redirect", "false"}}));
    // The request's own address contains the account token, so it is marked sensitive.
    request.sensitive = true;
    auto sending = send_torbox(client, std::move(request), std::move(cancel));
    auto data = co_await std::move(sending);
    if (!data) co_return std::unexpected(std::move(data.error()));
    const std::string* text = data->if_string();
    // A payload that is no string, or a string that service_address rejects, ends as BadLink, so
    // callers get a parsed http or https address.
    auto address = text ? service_address(*text) : std::nullopt;
    if (!address) co_return std::unexpected(reason_error(ServiceReason::BadLink));
    co_return std::move(*address);
}

// Registers a link or magnet with the service and returns the id for later queries. The kind
// selects both the path and the name of the id in the answer, so the field passed in must suit
// that kind.
asio::awaitable<std::expected<std::uint64_t, DebridError>> torbox_create(
    ServiceAccount& account, const std::string& token, std::pair<std::string, std::string> field,
    torbox::ItemKind kind, platform::CancelToken cancel) {
    DebridClient& client = *account.client;
    const bool web = kind == torbox::ItemKind::WebDownload;
    DebridRequest request = form_post(
        torbox_url(client.endpoints(), web ? "webdl/createwebdownload" : "torrents/createtorrent"), {field});
    bearer_auth(request, token);
    auto sending = send_torbox(client, std::move(request), std::move(cancel));
    auto data = co_await std::move(sending);
    if (!data) co_return std::unexpected(std::move(data.error()));
    const json::Value* id = data->is_object() ? data->find(web ? "webdownload_id" : "torrent_id") : nullptr;
    const std::uint64_t* number = id ? id->if_u64() : nullptr;
    // A success without a usable id leaves nothing to poll, so it is reported as a service fault.
    if (!number) co_return std::unexpected(fault_error(Kind::ServiceDown));
    co_return *number;
}

// Runs the whole web-download unlock. The shared pointers and the token live in this frame, which
// keeps the references handed to the steps below valid across every suspension.
asio::awaitable<UnlockResult> torbox_unlock(std::shared_ptr<ServiceAccount> account, net::Url link,
                                            std::shared_ptr<engine::UnlockStatus> status,
                                            platform::CancelToken cancel) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return token.error();
    auto creating =
        torbox_create(*account, *token, {"link", link.serialize()}, torbox::ItemKind::WebDownload, cancel);
    auto id = co_await std::move(creating);
    if (!id) {
        // A site the service does not support is no failure of the link: NotHandled says so, and
        // this is decided at the creation step alone.
        if (id.error().is_unsupported()) co_return engine::NotHandled{};
        co_return id.error();
    }
    auto waiting = tb_wait_ready(*account, *token, *id, *status, cancel);
    auto item = co_await std::move(waiting);
    if (!item) co_return item.error();
    auto file = only_file(*item);
    if (!file) co_return file.error();
    auto requesting = tb_request_link(*account, *token, torbox::ItemKind::WebDownload, *id, file->id, cancel);
    auto address = co_await std::move(requesting);
    if (!address) co_return address.error();
    engine::UnlockedLink out;
    out.address = std::move(*address);
    // With a blank short name, "folder/film.mkv" gives "film.mkv"; unlock_name then turns a still
    // blank result into no name.
    out.name = unlock_name(blank(file->short_name) ? after_last_slash(file->name) : file->short_name);
    // Zero is the field's default, so it is taken as unknown and the size stays unset.
    if (file->size > 0) out.size = file->size;
    co_return out;
}

// Lists the web downloads and deletes the matching ones one after another, duplicates included. It
// stops at the first failure, and entries deleted by then stay deleted; no match at all counts as
// success.
asio::awaitable<std::optional<DebridError>> torbox_remove_web_downloads(
    std::shared_ptr<ServiceAccount> account, net::Url link) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return std::move(token.error());
    DebridClient& client = *account->client;
    DebridRequest listing =
        get_request(with_query(torbox_url(client.endpoints(), "webdl/mylist"), {{"bypass_cache", "true"}}));
    bearer_auth(listing, *token);
    auto sending = send_torbox(client, std::move(listing));
    auto data = co_await std::move(sending);
    if (!data) co_return std::move(data.error());
    auto items = json::Codec<std::vector<torbox::Item>>::read(*data, json::ReadOptions{});
    if (!items) co_return reason_error(ServiceReason::Unreadable);
    const std::string wanted = link.serialize();
    for (const torbox::Item& item : *items) {
        // The service keeps the address as it was sent; compare the parsed forms so case in the scheme or
        // host does not keep an entry.
        auto original = net::Url::parse(item.original_url);
        // An entry whose address does not parse cannot equal the link and is left alone.
        if (!original || original->serialize() != wanted) continue;
        json::Value body = json::Value::object({json::Member{"webdl_id", json::Value(item.id), {}},
                                                json::Member{"operation", json::Value("delete"), {}}});
        DebridRequest request = json_post(torbox_url(client.endpoints(), "webdl/controlwebdownload"), body);
        bearer_auth(request, *token);
        auto deleting = send_torbox(client, std::move(request));
        auto done = co_await std::move(deleting);
        if (!done) co_return std::move(done.error());
    }
    co_return std::nullopt;
}

// Flattens the domains of all hosters into one list in the service's order, without removing
// duplicates. The request carries no token.
asio::awaitable<std::expected<std::vector<std::string>, DebridError>> torbox_hosts(ServiceAccount& account) {
    DebridClient& client = *account.client;
    auto sending = send_torbox(client, get_request(torbox_url(client.endpoints(), "webdl/hosters")));
    auto data = co_await std::move(sending);
    if (!data) co_return std::unexpected(std::move(data.error()));
    auto hosters = json::Codec<std::vector<Hoster>>::read(*data, json::ReadOptions{});
    if (!hosters) co_return std::unexpected(reason_error(ServiceReason::Unreadable));
    std::vector<std::string> out;
    for (Hoster& hoster : *hosters)
        for (std::string& domain : hoster.domains) out.push_back(std::move(domain));
    co_return out;
}

}  // namespace kzo::debrid
