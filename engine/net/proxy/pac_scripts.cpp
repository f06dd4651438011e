#include "engine/net/proxy/pac_scripts.hpp"

#include "engine/net/proxy/proxy_system.hpp"
#include "platform/text/text.hpp"

namespace kzo::net {

void PacScriptCache::store(std::string_view address, std::string text) {
    auto shared = std::make_shared<const std::string>(std::move(text));
    const std::string_view key = platform::trim_unicode_space(address);
    std::lock_guard lock(mutex_);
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

PacScriptCache& process_pac_scripts() {
    // Process-wide: one fetch of a script serves every request of the process.
    static PacScriptCache cache;
    return cache;
}

std::shared_ptr<const std::string> cached_pac_script(std::string_view address) {
    return process_pac_scripts().find(address);
}

SystemPacSlot& system_pac_slot() {
    // Process-wide: the system has one script address, checked for the whole process.
    static SystemPacSlot slot;
    return slot;
}

std::optional<std::string> system_pac_address() {
    SystemPacSlot& slot = system_pac_slot();
    std::lock_guard lock(slot.mutex);
    return slot.state.url;
}

std::shared_ptr<const std::string> system_pac_script() {
    auto address = system_pac_address();
    return address ? cached_pac_script(*address) : nullptr;
}

std::optional<std::string> system_pac_url() {
    auto address = current_system_proxy_rules().script_address;
    if (!address) return std::nullopt;
    std::string_view trimmed = platform::trim_unicode_space(*address);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace kzo::net
