/*
 * Stores fetched proxy scripts under their trimmed address and finds the one for the system's
 * address last seen. Texts are handed out as shared pointers, so replacing an entry leaves earlier
 * readers with the text they hold.
 */
#include "engine/net/proxy/pac_scripts.hpp"

#include "engine/net/proxy/proxy_system.hpp"
#include "platform/text/text.hpp"

namespace kzo::net {

void PacScriptCache::store(std::string_view address, std::string text) {
    auto shared = std::make_shared<const std::string>(std::move(text));
    const std::string_view key = platform::trim_unicode_space(address);
    std::lock_guard lock(mutex_);
    // The map compares views directly, so only a new entry needs its own copy of the key.
    if (auto found = scripts_.find(key); found != scripts_.end()) {
        found->second = std::move(shared);
    } else {
        scripts_.emplace(std::string(key), std::move(shared));
    }
}

std::shared_ptr<const std::string> PacScriptCache::find(std::string_view address) const {
    const std::string_view key = platform::trim_unicode_space(address);
    std::lock_guard lock(mutex_);
    auto found = scripts_.find(key);
    return found == scripts_.end() ? nullptr : found->second;
}

std::optional<std::string> ProxyScripts::system_address() {
    std::lock_guard lock(system.mutex);
    return system.state.url;
}

std::shared_ptr<const std::string> ProxyScripts::system_script() {
    // The address is a copy and its lock is already released here, so the two locks are never held
    // together.
    auto address = system_address();
    return address ? scripts.find(*address) : nullptr;
}

std::optional<std::string> system_pac_url() {
    auto address = current_system_proxy_rules().script_address;
    if (!address) return std::nullopt;
    std::string_view trimmed = platform::trim_unicode_space(*address);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace kzo::net
