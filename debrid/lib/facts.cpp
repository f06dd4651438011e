#include "debrid/lib/facts.hpp"

#include <utility>

#include "debrid/lib/alldebrid.hpp"
#include "debrid/lib/megadebrid.hpp"
#include "debrid/lib/premiumize.hpp"
#include "debrid/lib/readers.hpp"
#include "debrid/lib/tokens.hpp"
#include "debrid/lib/torbox.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/error_texts.hpp"
#include "json/writer.hpp"

namespace kzo::debrid {

namespace {

using Kind = engine::ServiceFaultKind;
using Facts = std::expected<AccountFacts, DebridError>;

std::int64_t unix_now(const DebridClient& client) {
    return std::chrono::duration_cast<std::chrono::seconds>(client.clock().system_now().time_since_epoch())
        .count();
}

std::optional<std::int64_t> positive(std::int64_t left) {
    return left > 0 ? std::optional<std::int64_t>(left) : std::nullopt;
}

// The bearer GET of an account question, its answer or the sending's fault.
asio::awaitable<std::expected<ServiceAnswer, DebridError>> ask(ServiceAccount& account, const net::Url& base,
                                                               std::string_view path,
                                                               const std::string& token) {
    DebridRequest request = get_request(endpoint(base, path));
    bearer_auth(request, token);
    auto sending = send_answer(*account.client, account.service, std::move(request));
    co_return co_await std::move(sending);
}

asio::awaitable<std::expected<realdebrid::User, DebridError>> fetch_rd_user(ServiceAccount& account,
                                                                            std::string token) {
    auto asking = ask(account, account.client->endpoints().real_debrid_rest, "user", token);
    auto answer = co_await std::move(asking);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    co_return read_realdebrid_json<realdebrid::User>(*account.client, *answer);
}

asio::awaitable<Facts> realdebrid_facts(std::shared_ptr<ServiceAccount> account) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return std::unexpected(std::move(token.error()));
    auto first = fetch_rd_user(*account, *token);
    auto user = co_await std::move(first);
    if (!user && user.error().is(Kind::SignIn) &&
        !std::holds_alternative<TokenCredential>(account->credential)) {
        auto renewing = ensure_token(account, *token);
        auto renewed = co_await std::move(renewing);
        if (!renewed) co_return std::unexpected(std::move(renewed.error()));
        auto second = fetch_rd_user(*account, *renewed);
        user = co_await std::move(second);
    }
    if (!user) co_return std::unexpected(std::move(user.error()));
    co_return AccountFacts{user->username, user->type == "premium" && user->premium > 0,
                           positive(user->premium)};
}

asio::awaitable<Facts> alldebrid_facts(std::shared_ptr<ServiceAccount> account) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return std::unexpected(std::move(token.error()));
    auto sending = ask(*account, account->client->endpoints().all_debrid, "v4/user", *token);
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto data = read_alldebrid_answer<alldebrid::UserData>(*answer);
    if (!data) co_return std::unexpected(std::move(data.error()));
    const alldebrid::User& user = data->user;
    const std::int64_t left = user.premiumUntil - unix_now(*account->client);
    co_return AccountFacts{user.username, user.isPremium, user.isPremium ? positive(left) : std::nullopt};
}

std::string customer_name(const json::Value& id) {
    if (const std::string* text = id.if_string()) return *text;
    if (id.is_number()) return json::to_text(id);
    return {};
}

asio::awaitable<Facts> premiumize_facts(std::shared_ptr<ServiceAccount> account) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return std::unexpected(std::move(token.error()));
    auto sending = ask(*account, account->client->endpoints().premiumize, "account/info", *token);
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    auto info = read_premiumize_answer<premiumize::Account>(*answer);
    if (!info) co_return std::unexpected(std::move(info.error()));
    AccountFacts facts{customer_name(info->customer_id), false, std::nullopt};
    if (info->premium_until) {
        facts.seconds_left = positive(*info->premium_until - unix_now(*account->client));
        facts.premium = facts.seconds_left.has_value();
    }
    co_return facts;
}

asio::awaitable<Facts> torbox_facts(std::shared_ptr<ServiceAccount> account) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return std::unexpected(std::move(token.error()));
    DebridRequest request = get_request(torbox_url(account->client->endpoints(), "user/me"));
    bearer_auth(request, *token);
    auto sending = send_torbox(*account->client, std::move(request));
    auto data = co_await std::move(sending);
    if (!data) co_return std::unexpected(std::move(data.error()));
    auto user = json::Codec<torbox::User>::read(*data, json::ReadOptions{});
    if (!user) co_return std::unexpected(reason_error(ServiceReason::Unreadable));
    AccountFacts facts{user->email, false, std::nullopt};
    auto until = user->premium_expires_at ? parse_rfc3339_seconds(*user->premium_expires_at) : std::nullopt;
    if (until) {
        facts.seconds_left = positive(*until - unix_now(*account->client));
        facts.premium = user->plan > 0 && facts.seconds_left.has_value();
    }
    co_return facts;
}

asio::awaitable<Facts> megadebrid_login_facts(std::shared_ptr<ServiceAccount> account) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return std::unexpected(std::move(token.error()));
    MegaDebridFacts stored;
    {
        std::lock_guard lock(account->facts_mutex);
        stored = account->facts;
    }
    if (!stored.email) co_return std::unexpected(fault_error(Kind::SignIn));
    const std::int64_t left = stored.vip_end - unix_now(*account->client);
    std::string name =
        stored.email->empty() ? std::get<LoginCredential>(account->credential).user : *stored.email;
    co_return AccountFacts{std::move(name), left > 0, positive(left)};
}

asio::awaitable<Facts> megadebrid_token_facts(std::shared_ptr<ServiceAccount> account) {
    auto asking = ensure_token(account, std::nullopt);
    auto token = co_await std::move(asking);
    if (!token) co_return std::unexpected(std::move(token.error()));
    DebridRequest request =
        md_request(*account->client, "getUserHistory", {{"token", *token}, {"limit", "1"}});
    request.sensitive = true;
    auto sending = send_answer(*account->client, ServiceKind::MegaDebrid, std::move(request));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(std::move(answer.error()));
    if (auto refused = md_refusal(*answer)) co_return std::unexpected(std::move(*refused));
    if (!parse_answer(answer->body)) co_return std::unexpected(reason_error(ServiceReason::Unreadable));
    co_return AccountFacts{};
}

asio::awaitable<Facts> facts_flow(std::shared_ptr<ServiceAccount> account, bool login) {
    switch (account->service) {
        case ServiceKind::RealDebrid:
            return realdebrid_facts(std::move(account));
        case ServiceKind::AllDebrid:
            return alldebrid_facts(std::move(account));
        case ServiceKind::Premiumize:
            return premiumize_facts(std::move(account));
        case ServiceKind::TorBox:
            return torbox_facts(std::move(account));
        case ServiceKind::MegaDebrid:
            break;
    }
    return login ? megadebrid_login_facts(std::move(account)) : megadebrid_token_facts(std::move(account));
}

}  // namespace

asio::awaitable<std::expected<AccountFacts, DebridError>> fetch_account_info(
    Credential credential, ServiceKind service, std::shared_ptr<DebridClient> client) {
    const bool login = std::holds_alternative<LoginCredential>(credential);
    auto account = std::make_shared<ServiceAccount>(AccountConfig{std::move(credential), 0, service},
                                                    client->with_own_budgets());
    auto asking = facts_flow(std::move(account), login);
    co_return co_await std::move(asking);
}

model::AccountStanding account_standing(const AccountFacts& facts) {
    return {facts.premium, facts.seconds_left};
}

std::string describe_premium(const AccountFacts& facts) {
    return model::account_standing_text(account_standing(facts));
}

engine::RunError debrid_failure(ServiceKind service, const DebridError& error) {
    if (!error.fault) return engine::RunError::Message{"not supported by this service", {}};
    return engine::DownloadFailure(engine::fail::Refused{
        engine::SiteError{engine::SiteErrorKind::Service, std::string(display_name(service)), *error.fault}});
}

std::string debrid_error_text(ServiceKind service, const DebridError& error) {
    return engine::run_error_text(debrid_failure(service, error));
}

}  // namespace kzo::debrid
