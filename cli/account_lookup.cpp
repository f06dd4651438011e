#include "cli/account_lookup.hpp"

#include <algorithm>
#include <ostream>

#include "app/model/list_file.hpp"
#include "app/model/load_at_start.hpp"
#include "cli/dispatch.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "json/value.hpp"

namespace kzo::cli {

AccountAnswer account_from_settings(const std::optional<model::Settings>& settings,
                                    std::string_view address) {
    (void)address;  // which hosts a service takes is the services' own knowledge
    if (!settings || !settings->debrid_on) return std::optional<AccountHandle>{};
    const auto& accounts = settings->debrid_accounts;
    bool any = std::any_of(accounts.begin(), accounts.end(),
                           [](const model::DebridAccount& a) { return a.enabled; });
    if (!any) return std::optional<AccountHandle>{};
    return std::unexpected(
        std::string(i18n::translate("this build of Kivo Download Manager has no debrid services yet")));
}

AccountLookup settings_account_lookup() {
    return [](std::string_view address, const engine::DownloadOptions&) {
        return account_from_settings(model::load_settings_at_start(model::list_file_path()), address);
    };
}

std::optional<AccountHandle> choose_debrid_account(const engine::DownloadOptions& options,
                                                   std::string_view address,
                                                   const AccountLookup& account_lookup, bool direct,
                                                   bool json, std::ostream& out, std::ostream& err) {
    if (direct || !account_lookup) return std::nullopt;
    AccountAnswer answer = account_lookup(address, options);
    if (!answer) {
        err << i18n::format_named(i18n::translate("warning: {text}; downloading the address itself"),
                                  {{"text", answer.error()}})
            << '\n'
            << std::flush;
        return std::nullopt;
    }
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
