/*
 * Decides whether a download goes through a debrid account or straight to its address. The lookup
 * loads the settings, fetches the services' host lists and searches them for an account that takes
 * the link. Its answer has three forms: an account, an empty optional when none applies, or a
 * NoHostList error. The chooser turns that answer into a plain optional and tells the user, so a
 * failed lookup costs a warning and not the download.
 */
#include "cli/account_lookup.hpp"

#include <algorithm>
#include <ostream>

#include "cli/dispatch.hpp"
#include "debrid/lib/frame.hpp"
#include "debrid/lib/hosts.hpp"
#include "debrid/lib/settings_accounts.hpp"
#include "debrid/lib/unlock.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/failure.hpp"
#include "engine/request/running.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "json/value.hpp"
#include "model/list_file.hpp"
#include "model/load_at_start.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::cli {

std::string no_host_list_text(const NoHostList& failure) {
    // The unsupported case is tested first because the other branch dereferences the fault.
    const std::string reason =
        failure.error.is_unsupported()
            ? std::string(i18n::translate("unsupported"))
            : engine::run_error_text(engine::service_fault_error(*failure.error.fault));
    return i18n::format_named(i18n::translate("{service} didn't say which file hosts it takes ({error})"),
                              {{"service", debrid::display_name(failure.service)}, {"error", reason}});
}

// Debrid switched off, an address that doesn't parse and an empty account list all give an empty
// optional, before any runtime starts or host list is fetched.
AccountAnswer account_from_settings(const std::optional<model::Settings>& settings, std::string_view address,
                                    const engine::DownloadOptions& options) {
    if (!settings || !settings->debrid_on) return std::optional<AccountHandle>{};
    auto link = net::Url::parse(address);
    if (!link) return std::optional<AccountHandle>{};
    std::vector<debrid::AccountConfig> configs = debrid::debrid_configs(*settings);
    if (configs.empty()) return std::optional<AccountHandle>{};
    const debrid::DebridEndpoints endpoints = debrid::debrid_endpoints();
    debrid::DebridAccounts accounts;
    std::optional<debrid::HostsFailure> failed;
    {
        // The host lists come first, on a runtime of their own that ends with their client.
        platform::Runtime rt("kzo-debrid", 0);
        debrid::set_debrid_accounts(accounts, configs, debrid::build_debrid_client(endpoints, options));
        auto fetched = rt.run_on_this_thread(debrid::fetch_hosters(accounts));
        if (fetched) failed = std::move(*fetched);
        // Puts a new client in place of the one used on this runtime, and has to run before the
        // closing brace destroys the runtime.
        debrid::set_debrid_accounts(accounts, configs, debrid::build_debrid_client(endpoints, options));
    }
    // The match is tried before the failure is looked at: if one service's list failed but another
    // account takes the link, that account is used and the failure goes unreported.
    if (auto unlocker = debrid::find_unlocker(accounts, *link)) return std::optional<AccountHandle>(unlocker);
    if (failed) return std::unexpected(NoHostList{failed->first, std::move(failed->second)});
    return std::optional<AccountHandle>{};
}

AccountAnswer account_from_settings(const std::optional<model::Settings>& settings,
                                    std::string_view address) {
    return account_from_settings(settings, address, engine::DownloadOptions{});
}

// Settings are loaded on each call, not when the lookup is made.
AccountLookup settings_account_lookup() {
    return [](std::string_view address, const engine::DownloadOptions& options) {
        return account_from_settings(model::load_settings_at_start(model::list_file_path()), address,
                                     options);
    };
}

std::optional<AccountHandle> choose_debrid_account(const engine::DownloadOptions& options,
                                                   std::string_view address,
                                                   const AccountLookup& account_lookup, bool direct,
                                                   bool json, std::ostream& out, std::ostream& err) {
    if (direct || !account_lookup) return std::nullopt;
    AccountAnswer answer = account_lookup(address, options);
    if (!answer) {
        // The warning goes to err, so with json set, out doesn't get a line of plain text.
        err << i18n::format_named(i18n::translate("warning: {text}; downloading the address itself"),
                                  {{"text", no_host_list_text(answer.error())}})
            << '\n'
            << std::flush;
        return std::nullopt;
    }
    // Two empties to rule out: no account applies, or the handle itself is null.
    if (!*answer || !**answer) return std::nullopt;
    const AccountHandle& account = **answer;
    const std::string service = account->service_name();
    if (json) {
        json::Members members;
        members.push_back(json::Member{"event", json::Value("through"), {}});
        members.push_back(json::Member{"service", json::Value(service), {}});
        print_json_line(out, json::Value::object(std::move(members)));
    } else {
        out << i18n::format_named(i18n::translate("through {service}"), {{"service", service}}) << '\n'
            << std::flush;
    }
    return account;
}

}  // namespace kzo::cli
