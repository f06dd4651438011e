/*
 * Finds the account that can handle a link and runs that service's unlock flow. find_unlocker
 * wraps the matching account in an AccountUnlocker, whose unlock races unlock_link against the
 * cancel token and converts the result for the engine. Real-Debrid's flow lives here: it posts the
 * link, waits out busy answers within a time budget and renews a refused token once. The other
 * services' flows are called from unlock_link, and the small name, size and address helpers are
 * shared with them.
 */
#include "debrid/lib/unlock.hpp"

#include <asio/experimental/awaitable_operators.hpp>

#include <cmath>
#include <random>

#include "debrid/lib/alldebrid.hpp"
#include "debrid/lib/frame.hpp"
#include "debrid/lib/megadebrid.hpp"
#include "debrid/lib/premiumize.hpp"
#include "debrid/lib/readers.hpp"
#include "debrid/lib/tokens.hpp"
#include "debrid/lib/torbox.hpp"
#include "engine/failure/failure_texts.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::debrid {

namespace {

using Kind = engine::ServiceFaultKind;

// Returns the raw answer without judging its status, because rd_unrestrict must first tell a busy
// service from a real refusal.
asio::awaitable<std::expected<ServiceAnswer, DebridError>> rd_post_unrestrict(ServiceAccount& account,
                                                                              const std::string& token,
                                                                              const net::Url& link,
                                                                              platform::CancelToken cancel) {
    DebridClient& client = *account.client;
    DebridRequest request = form_post(endpoint(client.endpoints().real_debrid_rest, "unrestrict/link"),
                                      {{"link", link.serialize()}, {"remote", "0"}});
    bearer_auth(request, token);
    auto sending = client.send_with_retry(ServiceKind::RealDebrid, std::move(request), std::move(cancel));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(DebridError::service(std::move(answer.error())));
    co_return std::move(*answer);
}

// None: a busy answer to wait out; else the answer that decides.
bool rd_busy(const ServiceAnswer& answer) {
    // A 503 alone is not enough: when its body carries an error code, the service has decided and
    // asking again is pointless. A 503 with an unreadable body counts as busy.
    if (answer.status != 503) return false;
    auto body = read_answer_record<realdebrid::ErrorBody>(answer.body);
    return !(body && body->error_code);
}

// Repeats the request while the service is busy. The budget runs from the first request and
// includes the time spent on answers; a second call from realdebrid_flow starts a fresh one.
asio::awaitable<std::expected<realdebrid::Unrestricted, DebridError>> rd_unrestrict(
    const std::string& token, ServiceAccount& account, const net::Url& link, engine::UnlockStatus& status,
    platform::CancelToken cancel) {
    DebridClient& client = *account.client;
    const auto start = client.clock().steady_now();
    for (;;) {
        auto posting = rd_post_unrestrict(account, token, link, cancel);
        auto answer = co_await std::move(posting);
        if (!answer) co_return std::unexpected(std::move(answer.error()));
        if (!rd_busy(*answer)) co_return read_realdebrid_json<realdebrid::Unrestricted>(client, *answer);
        const auto remaining = client.endpoints().busy_retry_budget - (client.clock().steady_now() - start);
        // A service busy for the whole hour is down, not the file.
        if (remaining <= std::chrono::steady_clock::duration::zero())
            co_return std::unexpected(fault_error(Kind::ServiceDown));
        // The last pause is cut to what is left: with a step of 60 s and 20 s remaining it waits
        // 20 s, asks once more, and gives up if still busy. Naming the duration type lets both
        // arguments convert to it.
        const auto wait =
            std::min<std::chrono::steady_clock::duration>(client.endpoints().busy_retry_step, remaining);
        status.report(busy_line(wait));
        auto sleeping = client.sleeper()(wait, cancel);
        if (!co_await std::move(sleeping)) co_return std::unexpected(cancelled_error());
    }
}

// Only the address is essential. A missing name or size leaves its field empty, while a missing or
// unusable address fails the unlock.
UnlockResult unlocked_from(const realdebrid::Unrestricted& r) {
    auto address = r.download ? service_address(*r.download) : std::nullopt;
    if (!address) return reason_error(ServiceReason::NoFile);
    engine::UnlockedLink link;
    link.address = std::move(*address);
    link.name = unlock_name(r.filename);
    link.size = unlock_size(r.filesize);
    // Zero or less sets no connection limit. The cap keeps the narrowing cast from wrapping:
    // 4294967297 would otherwise become 1.
    if (r.chunks > 0)
        link.max_connections = static_cast<std::uint32_t>(std::min<std::int64_t>(r.chunks, UINT32_MAX));
    return link;
}

// Gets a token, asks for the link and, if the token is refused, asks once more with a renewed one.
// A second refusal is final, so a bad account cannot loop.
asio::awaitable<UnlockResult> realdebrid_flow(std::shared_ptr<ServiceAccount> account, net::Url link,
                                              std::shared_ptr<engine::UnlockStatus> status,
                                              platform::CancelToken cancel) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return token.error();
    auto first = rd_unrestrict(*token, *account, link, *status, cancel);
    auto got = co_await std::move(first);
    // A TokenCredential is left out of the renewal: its sign-in error goes straight back to the
    // caller.
    if (!got && got.error().is(Kind::SignIn) &&
        !std::holds_alternative<TokenCredential>(account->credential)) {
        // Naming the refused token makes ensure_token fetch a new one instead of handing back the
        // same text.
        auto renewing = ensure_token(account, *token);
        auto renewed = co_await std::move(renewing);
        if (!renewed) co_return renewed.error();
        auto second = rd_unrestrict(*renewed, *account, link, *status, cancel);
        got = co_await std::move(second);
    }
    if (!got) {
        // An unsupported link is reported as not handled, apart from the errors of a link the
        // service does cover.
        if (got.error().is_unsupported()) co_return engine::NotHandled{};
        co_return got.error();
    }
    co_return unlocked_from(*got);
}

// The operation, or none once the token fires; which is looked at first is chosen at random. The result
// travels boxed: the operators would spread a variant's alternatives into their own.
template <class T>
struct Boxed {
    T value;
};

template <class T>
asio::awaitable<Boxed<T>> boxed(asio::awaitable<T> operation) {
    T value = co_await std::move(operation);
    co_return Boxed<T>{std::move(value)};
}

template <class T>
asio::awaitable<std::optional<T>> unless_cancelled(asio::awaitable<T> operation,
                                                   platform::CancelToken token) {
    using namespace asio::experimental::awaitable_operators;
    // An asio awaitable does not start until it is awaited, so returning here means the operation
    // sends nothing.
    if (token.is_cancelled()) co_return std::nullopt;
    // Per thread: a generator is not shared across threads.
    thread_local std::minstd_rand coin{std::random_device{}()};
    auto waiting = token.wait();
    auto working = boxed(std::move(operation));
    // The left operand is started first, and its result has index 0. The two branches therefore
    // test different indexes for the operation, and swapping operands means changing the index
    // too. The generator is used before any suspension, while still on the thread it belongs to.
    if (coin() & 1) {
        auto race = std::move(working) || std::move(waiting);
        auto outcome = co_await std::move(race);
        if (outcome.index() == 0) co_return std::optional<T>(std::move(std::get<0>(outcome).value));
        co_return std::nullopt;
    }
    auto race = std::move(waiting) || std::move(working);
    auto outcome = co_await std::move(race);
    if (outcome.index() == 1) co_return std::optional<T>(std::move(std::get<1>(outcome).value));
    co_return std::nullopt;
}

}  // namespace

// Shared by the pauses of the flows and the race in AccountUnlocker::unlock, so a cancelled unlock
// gives the same fault wherever it was stopped.
DebridError cancelled_error() {
    return reason_error(ServiceReason::Cancelled);
}

// Blank names become none, but a usable name is returned as it came, surrounding spaces included.
std::optional<std::string> unlock_name(const std::optional<std::string>& name) {
    if (!name || platform::trim_unicode_space(*name).empty()) return std::nullopt;
    return name;
}

// Zero and negative sizes mean unknown; the test also keeps a negative number from turning into a
// huge unsigned one.
std::optional<std::uint64_t> unlock_size(std::int64_t size) {
    return size > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(size)) : std::nullopt;
}

// "a/b.mkv" gives "b.mkv", a path without a slash is returned whole, and "a/" gives an empty
// string.
std::string after_last_slash(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

namespace {

// The wait rounded up: seconds below a minute, else minutes.
std::pair<std::uint64_t, bool> wait_count(std::chrono::steady_clock::duration wait) {
    const float seconds = std::chrono::duration<float>(wait).count();
    const auto n = static_cast<std::uint64_t>(std::ceil(seconds));
    // The flag is true for minutes. 59.2 s rounds up to 60 and becomes 1 min; 61 s becomes (61 +
    // 59) / 60 = 2 min.
    return n < 60 ? std::pair{n, false} : std::pair{(n + 59) / 60, true};
}

}  // namespace

std::string busy_line(std::chrono::steady_clock::duration wait) {
    // Seconds and minutes have a full sentence each, so a translation never has to be pieced
    // together from a unit.
    const auto [count, minutes] = wait_count(wait);
    return i18n::format_named(
        i18n::translate(minutes ? "Real-Debrid answers 503 (down or busy): asking again in {n} min"
                                : "Real-Debrid answers 503 (down or busy): asking again in {n} s"),
        {{"n", std::to_string(count)}});
}

std::optional<net::Url> service_address(std::string_view text) {
    auto url = net::Url::parse(text);
    if (!url || (url->scheme() != "https" && url->scheme() != "http") || url->host().empty())
        return std::nullopt;
    return url;
}

// Picks the flow by the account's service. The switch reads the service before the account is
// moved into a flow. Premiumize and Mega-Debrid are not given the status, so they cannot report
// through it.
asio::awaitable<UnlockResult> unlock_link(std::shared_ptr<ServiceAccount> account, net::Url link,
                                          std::shared_ptr<engine::UnlockStatus> status,
                                          platform::CancelToken cancel) {
    switch (account->service) {
        case ServiceKind::RealDebrid: {
            auto flow =
                realdebrid_flow(std::move(account), std::move(link), std::move(status), std::move(cancel));
            co_return co_await std::move(flow);
        }
        case ServiceKind::AllDebrid: {
            auto flow =
                alldebrid_unlock(std::move(account), std::move(link), std::move(status), std::move(cancel));
            co_return co_await std::move(flow);
        }
        case ServiceKind::Premiumize: {
            auto flow = premiumize_unlock(std::move(account), std::move(link), std::move(cancel));
            co_return co_await std::move(flow);
        }
        case ServiceKind::TorBox: {
            auto flow =
                torbox_unlock(std::move(account), std::move(link), std::move(status), std::move(cancel));
            co_return co_await std::move(flow);
        }
        case ServiceKind::MegaDebrid: {
            auto flow = megadebrid_unlock(std::move(account), std::move(link), std::move(cancel));
            co_return co_await std::move(flow);
        }
    }
    // Reached only by a service value outside the cases above.
    co_return engine::NotHandled{};
}

std::string AccountUnlocker::debug_text() const {
    return "AccountUnlocker(" + std::string(display_name(account_->service)) + ")";
}

std::string AccountUnlocker::service_name() const {
    return std::string(display_name(account_->service));
}

asio::awaitable<engine::UnlockOutcome> AccountUnlocker::unlock(net::Url link,
                                                               std::shared_ptr<engine::UnlockStatus> status,
                                                               platform::CancelToken cancel) {
    // The cancel token is copied, since it is used twice: the flow stops its own requests and
    // pauses with it, and the race also covers steps such as ensure_token that take no cancel
    // token.
    auto flow = unlock_link(account_, std::move(link), std::move(status), cancel);
    auto raced = unless_cancelled(std::move(flow), cancel);
    auto result = co_await std::move(raced);
    // An empty result means that cancellation won the race or came before the start.
    if (!result) co_return *cancelled_error().fault;
    if (auto* unlocked = std::get_if<engine::UnlockedLink>(&*result)) co_return std::move(*unlocked);
    if (std::holds_alternative<engine::NotHandled>(*result)) co_return engine::NotHandled{};
    // With the link and NotHandled ruled out, the DebridError is what remains.
    co_return to_service_fault(std::get<DebridError>(*result));
}

// The size is the engine's own size text, as the download's other log lines give it.
engine::CatalogueMessage AccountUnlocker::unlocked_note(const engine::UnlockedLink& link) const {
    const std::string host = link.address.host().empty() ? std::string("?") : link.address.host();
    // The text and its values are kept apart, so every placeholder needs a value of the same name.
    // The text starts without {size} and is replaced below only when a size is known and added.
    engine::CatalogueMessage note{"Unlocked through {service}: {name} (size unknown), from {host}",
                                  {{"service", service_name()}, {"name", link.name.value_or("?")}}};
    if (link.size) {
        note.source = "Unlocked through {service}: {name} ({size}), from {host}";
        note.values.emplace_back("size", engine::human_size(*link.size));
    }
    note.values.emplace_back("host", host);
    return note;
}

// Null means that no account covers the link's host, or that the matched id no longer leads to an
// account. The unlocker takes shared ownership of the account it is given.
std::shared_ptr<AccountUnlocker> find_unlocker(const DebridAccounts& accounts, const net::Url& link) {
    auto match = match_service_host(accounts, link);
    if (!match) return nullptr;
    auto account = account_by_id(accounts, match->id);
    if (!account) return nullptr;
    return std::make_shared<AccountUnlocker>(std::move(account));
}

}  // namespace kzo::debrid
