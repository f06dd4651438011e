#pragma once
// What a service says about an account (its name, premium and the time left), the line the options
// window shows for it, and the user text of a debrid failure.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "debrid/lib/accounts.hpp"
#include "debrid/lib/frame.hpp"
#include "engine/request/running.hpp"
#include "json/record.hpp"
#include "model/account_standing.hpp"

namespace kzo::debrid {

struct AccountFacts {
    std::string name;
    std::optional<bool> premium;
    std::optional<std::int64_t> seconds_left;  // only above 0
    bool operator==(const AccountFacts&) const = default;
};

namespace realdebrid {
struct User {
    std::string username;
    std::int64_t premium = 0;
    std::string type;
};
}  // namespace realdebrid

namespace alldebrid {
struct User {
    std::string username;
    bool isPremium = false;
    std::int64_t premiumUntil = 0;
};
struct UserData {
    User user;
};
}  // namespace alldebrid

namespace premiumize {
struct Account {
    json::Value customer_id;
    std::optional<std::int64_t> premium_until;
};
}  // namespace premiumize

namespace torbox {
struct User {
    std::string email;
    std::int64_t plan = 0;
    std::optional<std::string> premium_expires_at;
};
}  // namespace torbox

// Asks on a copy of the client with budgets of its own, for an account of its own (id 0).
asio::awaitable<std::expected<AccountFacts, DebridError>> fetch_account_info(
    Credential credential, ServiceKind service, std::shared_ptr<DebridClient> client);
model::AccountStanding account_standing(const AccountFacts& facts);
// The standing in the interface language.
std::string describe_premium(const AccountFacts& facts);
// An account check's failure, kept as a run's until it is shown or logged: the service's fault, or "not
// supported by this service".
engine::RunError debrid_failure(ServiceKind service, const DebridError& error);
// The same in the interface language.
std::string debrid_error_text(ServiceKind service, const DebridError& error);

}  // namespace kzo::debrid

template <>
struct kzo::json::Record<kzo::debrid::realdebrid::User> {
    using T = kzo::debrid::realdebrid::User;
    static constexpr std::string_view name = "User";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::username>("username").required(),
        json::field<&T::premium>("premium"),
        json::field<&T::type>("type").required(),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::alldebrid::User> {
    using T = kzo::debrid::alldebrid::User;
    static constexpr std::string_view name = "User";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::username>("username").required(),
        json::field<&T::isPremium>("isPremium"),
        json::field<&T::premiumUntil>("premiumUntil"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::alldebrid::UserData> {
    using T = kzo::debrid::alldebrid::UserData;
    static constexpr std::string_view name = "UserData";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::user>("user").required(),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::premiumize::Account> {
    using T = kzo::debrid::premiumize::Account;
    static constexpr std::string_view name = "Account";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::customer_id>("customer_id"),
        json::field<&T::premium_until>("premium_until"),
    });
};

template <>
struct kzo::json::Record<kzo::debrid::torbox::User> {
    using T = kzo::debrid::torbox::User;
    static constexpr std::string_view name = "User";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::email>("email"),
        json::field<&T::plan>("plan"),
        json::field<&T::premium_expires_at>("premium_expires_at"),
    });
};
