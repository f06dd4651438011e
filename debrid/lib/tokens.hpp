#pragma once
// The text that proves an account to its service: the stored token, or a Real-Debrid access token renewed
// from the refresh token, fetched at most once at a time per account.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "debrid/lib/accounts.hpp"
#include "debrid/lib/frame.hpp"
#include "json/record.hpp"

namespace kzo::debrid {

namespace realdebrid {
struct Token {
    std::string access_token;
    std::uint64_t expires_in = 0;
    std::string refresh_token;
};
}  // namespace realdebrid

// The OAuth device grant Real-Debrid's token endpoint takes.
inline constexpr std::string_view kDeviceGrant = "http://oauth.net/grant_type/device/1.0";

// `refused`: the token the service has just refused for this account, so that a new one is fetched.
asio::awaitable<std::expected<std::string, DebridError>> ensure_token(std::shared_ptr<ServiceAccount> account,
                                                                      std::optional<std::string> refused);

asio::awaitable<std::expected<realdebrid::Token, DebridError>> request_rd_token(DebridClient& client,
                                                                                std::string client_id,
                                                                                std::string client_secret,
                                                                                std::string code);

// expires_in less 300 s, at least 60 s.
std::chrono::seconds rd_token_lifetime(std::uint64_t expires_in);

}  // namespace kzo::debrid

template <>
struct kzo::json::Record<kzo::debrid::realdebrid::Token> {
    using T = kzo::debrid::realdebrid::Token;
    static constexpr std::string_view name = "Token";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::access_token>("access_token").required(),
        json::field<&T::expires_in>("expires_in").required(),
        json::field<&T::refresh_token>("refresh_token").required(),
    });
};
