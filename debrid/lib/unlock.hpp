#pragma once
// Unlocking a file host's link through a debrid account: the direct address the engine then fetches.

#include <asio/awaitable.hpp>

#include <memory>
#include <string>
#include <variant>

#include "debrid/lib/accounts.hpp"
#include "engine/request/link_source.hpp"
#include "json/record.hpp"

namespace kzo::debrid {

using UnlockResult = std::variant<engine::UnlockedLink, engine::NotHandled, DebridError>;

namespace realdebrid {
struct Unrestricted {
    std::optional<std::string> download;
    std::optional<std::string> filename;
    std::int64_t filesize = 0;
    std::int64_t chunks = 0;
};
}  // namespace realdebrid

DebridError cancelled_error();
// The name as the service gave it, unless it is blank.
std::optional<std::string> unlock_name(const std::optional<std::string>& name);
// A size above 0, else none.
std::optional<std::uint64_t> unlock_size(std::int64_t size);
// The part of a service's path after its last "/", the whole path without one.
std::string after_last_slash(std::string_view path);

// Real-Debrid's busy answer as the unlock's status line in the interface language: the wait in seconds
// below a minute, else in minutes, rounded up.
std::string busy_line(std::chrono::steady_clock::duration wait);
// An absolute http or https address, else none: a service's answer decides no other scheme.
std::optional<net::Url> service_address(std::string_view text);

asio::awaitable<UnlockResult> unlock_link(std::shared_ptr<ServiceAccount> account, net::Url link,
                                          std::shared_ptr<engine::UnlockStatus> status,
                                          platform::CancelToken cancel);

class AccountUnlocker final : public engine::LinkUnlocker {
  public:
    explicit AccountUnlocker(std::shared_ptr<ServiceAccount> account) : account_(std::move(account)) {}

    std::string debug_text() const override;
    std::string service_name() const override;
    asio::awaitable<engine::UnlockOutcome> unlock(net::Url link, std::shared_ptr<engine::UnlockStatus> status,
                                                  platform::CancelToken cancel) override;
    engine::CatalogueMessage unlocked_note(const engine::UnlockedLink& link) const override;

    const std::shared_ptr<ServiceAccount>& account() const { return account_; }

  private:
    std::shared_ptr<ServiceAccount> account_;
};

std::shared_ptr<AccountUnlocker> find_unlocker(const DebridAccounts& accounts, const net::Url& link);

}  // namespace kzo::debrid

template <>
struct kzo::json::Record<kzo::debrid::realdebrid::Unrestricted> {
    using T = kzo::debrid::realdebrid::Unrestricted;
    static constexpr std::string_view name = "Unrestricted";
    static constexpr auto fields = std::to_array<json::Field<T>>({
        json::field<&T::download>("download"),
        json::field<&T::filename>("filename"),
        json::field<&T::filesize>("filesize"),
        json::field<&T::chunks>("chunks"),
    });
};
