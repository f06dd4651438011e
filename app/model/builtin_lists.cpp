#include "app/model/builtin_lists.hpp"

#include <algorithm>
#include <string>

#include "ipc/capture_lists.hpp"

namespace kzo::model {

// Three Windows Update download hosts, a certificate authority's site-seal host and two software-delivery
// hosts: what a system or a launcher fetches through the browser's stack is left to it.
const std::string_view kBuiltinExcludedSites =
    "*.download.windowsupdate.com *.update.microsoft.com dl.delivery.mp.microsoft.com seal.digicert.com "
    "*.steamcontent.com dl.google.com";

void upgrade_builtin_lists(Settings& s) {
    for (std::string_view name : kBuiltinBrowsers) {
        bool present = std::any_of(s.browsers.begin(), s.browsers.end(),
                                   [&](const NamedSwitch& b) { return b.first == name; });
        if (!present) s.browsers.emplace_back(std::string(name), true);
    }
    // A list that is one of the earlier built-in lists (whatever its case, order or repeats) was never
    // changed by the user, so it follows the current one.
    if (ipc::is_earlier_default_type_list(s.auto_types)) s.auto_types = std::string(kBuiltinAutoTypes);
}

}  // namespace kzo::model
