#pragma once
// Which debrid account, if any, takes a download's link: the lookup the start-up supplies, and the choice
// `get` and `resume` make with it before the download starts.

#include <expected>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "debrid/lib/accounts.hpp"
#include "engine/request/link_source.hpp"
#include "engine/request/options.hpp"
#include "model/settings.hpp"

namespace kzo::cli {

// A signed-in debrid account: the link source that unlocks a file host's link for the download.
using AccountHandle = std::shared_ptr<engine::LinkUnlocker>;

// A service that gave no host list, so none of the accounts could be said to take the address.
struct NoHostList {
    debrid::ServiceKind service = debrid::ServiceKind::RealDebrid;
    debrid::DebridError error;
    bool operator==(const NoHostList&) const = default;
};
// "{service} didn't say which file hosts it takes ({error})" in the console's language.
std::string no_host_list_text(const NoHostList& failure);

// An account, none (no account takes the address), or why the accounts could not be set up.
using AccountAnswer = std::expected<std::optional<AccountHandle>, NoHostList>;

// Takes the download's address and its options. Empty: the start-up supplied none.
using AccountLookup =
    std::function<AccountAnswer(std::string_view address, const engine::DownloadOptions& options)>;

// The answer of the settings: the first enabled account whose service serves the address's host (their
// host lists fetched first, with the download's connection options), none when debrid use is off or no
// account takes it; the service that gave no host list when no account takes it.
AccountAnswer account_from_settings(const std::optional<model::Settings>& settings, std::string_view address,
                                    const engine::DownloadOptions& options);
AccountAnswer account_from_settings(const std::optional<model::Settings>& settings, std::string_view address);

// The command line's lookup: the settings read from the list file (or its backups) at each call.
AccountLookup settings_account_lookup();

// The account that will unlock the link, if any. With `direct` or without a lookup there is none. A
// failed lookup is only a warning on `err` (in both modes); a chosen account is announced on `out`, as
// "through {service}" or as a `through` event.
std::optional<AccountHandle> choose_debrid_account(const engine::DownloadOptions& options,
                                                   std::string_view address,
                                                   const AccountLookup& account_lookup, bool direct,
                                                   bool json, std::ostream& out, std::ostream& err);

}  // namespace kzo::cli
