/*
 * Supplies the token that requests to a service are made with, and renews it when it has run out
 * or was refused. A plain token is handed out as stored; the other two credentials go through a
 * token kept in the account, which is fetched from the service when needed. Checking, fetching and
 * storing happen under the account's `token_lock`, so callers that were refused together cause one
 * renewal and the rest pick up its result. For that to work, a caller must pass back the very
 * token that was refused.
 */
#include "debrid/lib/tokens.hpp"

#include <algorithm>

#include "debrid/lib/megadebrid.hpp"
#include "debrid/lib/readers.hpp"

namespace kzo::debrid {

namespace {

std::chrono::steady_clock::time_point until_after(std::chrono::steady_clock::time_point now,
                                                  std::chrono::seconds lifetime) {
    if (std::chrono::steady_clock::time_point::max() - now <= lifetime)
        return std::chrono::steady_clock::time_point::max();
    return now + lifetime;
}

// `oauth` refers into the account, so the account is taken by value to keep it alive while the
// coroutine is suspended.
asio::awaitable<std::expected<std::string, DebridError>> oauth_token(std::shared_ptr<ServiceAccount> account,
                                                                     const OauthCredential& oauth,
                                                                     std::optional<std::string> refused) {
    auto locking = account->token_lock.acquire();
    // The guard lasts to the end of the coroutine, across the request to the service, so a second
    // caller waits here and then finds the new token.
    auto guard = co_await std::move(locking);
    TokenState& state = account->token_state;
    const auto now = account->client->clock().steady_now();
    // A refused token that differs from the stored one was already replaced. If two callers are
    // refused with "old" and the first stores "new", the second gets "new" without a request.
    if (state.token && (!refused || *refused != *state.token) && now < state.until) co_return *state.token;
    auto asking =
        request_rd_token(*account->client, oauth.client_id, oauth.client_secret, oauth.refresh_token);
    auto got = co_await std::move(asking);
    // A failure leaves the stored state as it was, so the next call that needs a new token asks
    // again.
    if (!got) co_return std::unexpected(std::move(got.error()));
    state.token = got->access_token;
    // The clock is read again because the request took time; the lifetime counts from the arrival
    // of the answer.
    state.until = until_after(account->client->clock().steady_now(), rd_token_lifetime(got->expires_in));
    co_return std::move(got->access_token);
}

// A Mega-Debrid login token has no lifetime: it is used until the service refuses it.
asio::awaitable<std::expected<std::string, DebridError>> login_token(std::shared_ptr<ServiceAccount> account,
                                                                     const LoginCredential& login,
                                                                     std::optional<std::string> refused) {
    auto locking = account->token_lock.acquire();
    auto guard = co_await std::move(locking);
    TokenState& state = account->token_state;
    if (state.token && (!refused || *refused != *state.token)) co_return *state.token;
    auto connecting = md_connect(*account->client, login);
    auto got = co_await std::move(connecting);
    if (!got) co_return std::unexpected(std::move(got.error()));
    state.token = got->token;
    {
        // The facts have their own mutex, held only for these writes and never across a
        // suspension. An unreadable `vip_end` is stored as 0.
        std::lock_guard facts(account->facts_mutex);
        account->facts.vip_end = lenient_i64(got->vip_end);
        account->facts.email = got->email;
    }
    co_return std::move(got->token);
}

}  // namespace

// Ends a token's use 300 seconds early but keeps it for at least 60: 3600 becomes 3300, and 200
// becomes 60. Values below 300 are caught before the subtraction, which would wrap in unsigned
// arithmetic.
std::chrono::seconds rd_token_lifetime(std::uint64_t expires_in) {
    const std::uint64_t less = expires_in < 300 ? 0 : expires_in - 300;
    const std::uint64_t capped = std::min<std::uint64_t>(less, std::uint64_t{1} << 40);
    return std::chrono::seconds(std::max<std::uint64_t>(capped, 60));
}

asio::awaitable<std::expected<std::string, DebridError>> ensure_token(std::shared_ptr<ServiceAccount> account,
                                                                      std::optional<std::string> refused) {
    // The refused token is ignored here, so the caller may get the same one back and must not
    // retry on it without end.
    if (const auto* token = std::get_if<TokenCredential>(&account->credential)) co_return token->token;
    if (const auto* oauth = std::get_if<OauthCredential>(&account->credential)) {
        auto fetching = oauth_token(account, *oauth, std::move(refused));
        co_return co_await std::move(fetching);
    }
    auto logging_in =
        login_token(account, std::get<LoginCredential>(account->credential), std::move(refused));
    co_return co_await std::move(logging_in);
}

// For a renewal, `code` is the stored refresh token, sent under the same device grant. Failed
// requests and unreadable answers both come back as errors.
asio::awaitable<std::expected<realdebrid::Token, DebridError>> request_rd_token(DebridClient& client,
                                                                                std::string client_id,
                                                                                std::string client_secret,
                                                                                std::string code) {
    DebridRequest request = form_post(endpoint(client.endpoints().real_debrid_oauth, "token"),
                                      {{"client_id", std::move(client_id)},
                                       {"client_secret", std::move(client_secret)},
                                       {"code", std::move(code)},
                                       {"grant_type", std::string(kDeviceGrant)}});
    request.sensitive = true;
    auto sending = client.send_with_retry(ServiceKind::RealDebrid, std::move(request));
    auto answer = co_await std::move(sending);
    if (!answer) co_return std::unexpected(DebridError::service(std::move(answer.error())));
    co_return read_realdebrid_json<realdebrid::Token>(client, *answer);
}

}  // namespace kzo::debrid
