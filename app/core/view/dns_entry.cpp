#include "app/core/view/options.hpp"

#include <algorithm>
#include <string>

namespace kzo::app {

std::size_t dns_entry_of(const model::Settings& settings) {
    if (settings.dns_mode == 0) return 0;
    const auto it = std::ranges::find(kDnsPresetKeys, settings.dns_provider);
    return it == kDnsPresetKeys.end() ? 6 : static_cast<std::size_t>(it - kDnsPresetKeys.begin()) + 1;
}

bool choose_dns_entry(model::Settings& settings, std::size_t entry) {
    if (entry == 0) {
        // The provider stays for the next time a DNS of one's own is chosen.
        settings.dns_mode = 0;
        return false;
    }
    settings.dns_provider =
        entry <= kDnsPresetKeys.size() ? std::string(kDnsPresetKeys[entry - 1]) : "custom";
    if (settings.dns_mode == 0) settings.dns_mode = 3;
    // NextDNS answers over TLS or HTTPS only.
    if (settings.dns_provider == "nextdns" && settings.dns_mode == 1) settings.dns_mode = 3;
    return true;
}

}  // namespace kzo::app
