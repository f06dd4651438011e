#include "model/builtin_lists.hpp"

#include <algorithm>
#include <string>

#include "ipc/capture_lists.hpp"

namespace kzo::model {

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
