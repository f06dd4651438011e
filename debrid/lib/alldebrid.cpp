/*
 * Unlocks links through AllDebrid and fetches the list of hosts it supports. An unlock gets a
 * token, posts the link and, if the service answers with a delayed id, asks again until the link
 * is prepared, then checks the address and returns it with name and size. Answers pass through
 * read_alldebrid_answer, which opens the envelope and has error codes mapped to the program's
 * fault kinds. Only an unlock error of Unsupported turns into NotHandled; other failures reach the
 * caller as errors.
 */
#include "debrid/lib/alldebrid.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "debrid/lib/frame.hpp"
#include "debrid/lib/tokens.hpp"
#include "engine/failure/records.hpp"
#include "i18n/message_format.hpp"

namespace kzo::debrid {

namespace {

using Kind = engine::ServiceFaultKind;

// A preparation the service announces is waited out this long at most.
constexpr auto kDelayedBudget = std::chrono::seconds(600);

// A row with no kind is a known code saying that the service does not take the link. That differs
// from a code missing from the table, which becomes Other.
struct Code {
    std::string_view code;
    std::optional<Kind> kind;  // none: Unsupported
};

// The count must equal the number of rows. A larger one would leave blank rows at the end, and an
// answer with an empty code would then match one and pass for Unsupported.
constexpr std::array<Code, 28> kCodes{{
    {"AUTH_BAD_AGENT", Kind::SignIn},
    {"AUTH_BAD_APIKEY", Kind::SignIn},
    {"AUTH_MISSING_AGENT", Kind::SignIn},
    {"AUTH_MISSING_APIKEY", Kind::SignIn},
    {"AUTH_BLOCKED", Kind::NeedsApproval},
    {"ACCOUNT_INVALID", Kind::AccountBlocked},
    {"AUTH_USER_BANNED", Kind::AccountBlocked},
    {"MUST_BE_PREMIUM", Kind::NotPremium},
    {"MAGNET_MUST_BE_PREMIUM", Kind::NotPremium},
    {"FREE_TRIAL_LIMIT_REACHED", Kind::NotPremium},
    {"LINK_HOST_FULL", Kind::HostDown},
    {"LINK_HOST_UNAVAILABLE", Kind::HostDown},
    {"LINK_TEMPORARY_UNAVAILABLE", Kind::HostDown},
    {"MAGNET_TOO_MANY", Kind::LimitReached},
    {"LINK_HOST_LIMIT_REACHED", Kind::LimitReached},
    {"MAGNET_TOO_MANY_ACTIVE", Kind::TooManyActive},
    {"LINK_TOO_MANY_DOWNLOADS", Kind::TooManyActive},
    {"NO_SERVER", Kind::IpRefused},
    {"MAGNET_NO_SERVER", Kind::IpRefused},
    {"LINK_DOWN", Kind::FileUnavailable},
    {"MAGNET_INVALID_ID", Kind::FileUnavailable},
    {"LINK_PASS_PROTECTED", Kind::PasswordNeeded},
    {"GENERIC", Kind::ServiceDown},
    {"LINK_ERROR", Kind::ServiceDown},
    {"MAINTENANCE", Kind::ServiceDown},
    {"DELAYED_INVALID_ID", Kind::ServiceDown},
    {"LINK_NOT_SUPPORTED", std::nullopt},
    {"LINK_HOST_NOT_SUPPORTED", std::nullopt},
}};

// Posts the pairs as a form with the token as bearer. The coroutine keeps references to the
// account and the token and a view of the path, so the caller must keep all three alive until it
// has finished.
asio::awaitable<std::expected<ServiceAnswer, DebridError>> ad_post(ServiceAccount& account,
                                                                   std::string_view path, FormPairs pairs,
                                                                   const std::string& token,
                                                                   platform::CancelToken cancel) {
    DebridClient& client = *account.client;
    DebridRequest request = form_post(endpoint(client.endpoints().all_debrid, path), pairs);
    bearer_auth(request, token);
    auto sending = send_answer(client, ServiceKind::AllDebrid, std::move(request), std::move(cancel));
    co_return co_await std::move(sending);
}

// The address text of a prepared link, once the service has it.
asio::awaitable<std::expected<std::string, DebridError>> ad_wait_delayed(ServiceAccount& account,
                                                                         const std::string& token,
                                                                         std::int64_t id,
                                                                         engine::UnlockStatus& status,
                                                                         platform::CancelToken cancel) {
    DebridClient& client = *account.client;
    // Measured on the steady clock, so a change of the system time neither shortens nor stretches
    // the budget.
    const auto deadline = client.clock().steady_now() + kDelayedBudget;
    for (;;) {
        auto asking = ad_post(account, "v4/link/delayed", {{"id", std::to_string(id)}}, token, cancel);
        auto answer = co_await std::move(asking);
        if (!answer) co_return std::unexpected(std::move(answer.error()));
        auto delayed = read_alldebrid_answer<alldebrid::Delayed>(*answer);
        if (!delayed) co_return std::unexpected(std::move(delayed.error()));
        // Status 2 means ready. A missing link comes back as empty text and is left for the
        // caller's address check to judge.
        if (delayed->status == 2) co_return delayed->link.value_or(std::string());
        // Status 3 ends the wait as a failure. Any other number counts as still preparing and
        // leads to another round.
        if (delayed->status == 3) co_return std::unexpected(fault_error(Kind::FileUnavailable));
        // Tested after the answer is read, so the service is asked at least once and a link that
        // is ready in a late round is still taken.
        if (client.clock().steady_now() >= deadline)
            co_return std::unexpected(fault_error(Kind::ServiceDown));
        // A negative time counts as 0, for the message as well as for the pause.
        const std::int64_t left = std::max<std::int64_t>(delayed->time_left, 0);
        status.report(i18n::format_named("AllDebrid is preparing the link (about {seconds} s)",
                                         {{"seconds", std::to_string(left)}}));
        // Waits a quarter of the announced time but no less than 5 seconds: 100 seconds left gives
        // a pause of 25, while 8 left gives 2, raised to 5. Rounds thus come closer together as
        // the link nears completion, without flooding the service.
        auto sleeping = client.sleeper()(std::chrono::seconds(std::max<std::int64_t>(5, left / 4)), cancel);
        // A false result from the sleeper is taken as a cancelled wait and ends the unlock.
        if (!co_await std::move(sleeping)) co_return std::unexpected(cancelled_error());
    }
}

}  // namespace

// Codes must match exactly, case included. For a listed code the service's message is dropped,
// since the kind says enough.
DebridError map_alldebrid_code(std::string_view code, std::string_view message) {
    for (const Code& listed : kCodes) {
        if (listed.code != code) continue;
        if (!listed.kind) return DebridError::unsupported();
        return fault_error(*listed.kind);
    }
    // An unlisted code keeps the service's words, or the code itself when there are none: code
    // "NEW_CODE" with an empty message gives the text "NEW_CODE".
    return other_error(std::string(message.empty() ? code : message));
}

std::expected<json::Value, DebridError> read_alldebrid_envelope(const ServiceAnswer& answer) {
    // Decided on the HTTP status before the body is parsed, so a busy answer that is no JSON at
    // all is not reported as unreadable.
    if (answer.status == 503 || answer.status == 429) {
        DebridError error = fault_error(Kind::TooManyRequests);
        // fault_error has just filled the fault, so the arrow is valid. The wait stays empty if
        // the answer named none.
        error.fault->wait_seconds = answer.retry_after;
        return std::unexpected(std::move(error));
    }
    auto envelope = read_answer_record<alldebrid::Envelope>(answer.body);
    if (!envelope) return std::unexpected(unreadable_error(answer.status));
    // "success" without data does not count as success: it falls through to the error body if
    // there is one, and to ServiceDown if not.
    if (envelope->status == "success" && envelope->data) return std::move(*envelope->data);
    if (envelope->error)
        return std::unexpected(map_alldebrid_code(envelope->error->code, envelope->error->message));
    return std::unexpected(fault_error(Kind::ServiceDown));
}

// Holds the account and the status by shared pointer for the whole run, which keeps valid the
// references it hands to ad_post and ad_wait_delayed.
asio::awaitable<UnlockResult> alldebrid_unlock(std::shared_ptr<ServiceAccount> account, net::Url link,
                                               std::shared_ptr<engine::UnlockStatus> status,
                                               platform::CancelToken cancel) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return token.error();
    auto posting = ad_post(*account, "v4/link/unlock", {{"link", link.serialize()}}, *token, cancel);
    auto answer = co_await std::move(posting);
    if (!answer) co_return answer.error();
    auto unlocked = read_alldebrid_answer<alldebrid::Unlock>(*answer);
    if (!unlocked) {
        // Unsupported is no failure of the account here; NotHandled tells the caller that this
        // service does not take the link.
        if (unlocked.error().is_unsupported()) co_return engine::NotHandled{};
        co_return unlocked.error();
    }
    std::string address_text = unlocked->link;
    // A delayed id takes precedence: the text from the wait replaces whatever link the first
    // answer held.
    if (unlocked->delayed) {
        auto waiting = ad_wait_delayed(*account, *token, *unlocked->delayed, *status, cancel);
        auto ready = co_await std::move(waiting);
        if (!ready) co_return ready.error();
        address_text = std::move(*ready);
    }
    // Both the direct and the prepared link go through this check, and text that yields no address
    // ends as NoFile.
    auto address = service_address(address_text);
    if (!address) co_return reason_error(ServiceReason::NoFile);
    engine::UnlockedLink out;
    out.address = std::move(*address);
    // Name and size come from the first answer even after a wait, because the delayed answer
    // carries neither.
    out.name = unlock_name(unlocked->filename);
    out.size = unlock_size(unlocked->filesize);
    co_return out;
}

// Needs no token: the request goes out without the account's credentials, and the account only
// supplies the client. It takes no cancel token either. The names are returned as the service sent
// them; match_service_host evens them out when it compares.
asio::awaitable<std::expected<std::vector<std::string>, DebridError>> alldebrid_hosts(
    ServiceAccount& account) {
    DebridClient& client = *account.client;
    auto sending = send_answer(client, ServiceKind::AllDebrid,
                               get_request(endpoint(client.endpoints().all_debrid, "v4/hosts/domains")));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto domains = read_alldebrid_answer<alldebrid::Domains>(*answer);
    if (!domains) co_return std::unexpected(std::move(domains.error()));
    co_return std::move(domains->hosts);
}

}  // namespace kzo::debrid
