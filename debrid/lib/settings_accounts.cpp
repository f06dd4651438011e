/*
 * Turns the saved debrid accounts into sign-in configs, and picks the service addresses that go
 * with them.
 */
#include "debrid/lib/settings_accounts.hpp"

#include "model/secrets.hpp"
#include "platform/desktop/test_hooks.hpp"

namespace kzo::debrid {

DebridEndpoints debrid_endpoints() {
    // The environment hook wins over the real hosts, so a test run asks one base address for all
    // services.
    if (auto base = platform::test_hook("KZO_TEST_DEBRID")) return endpoints_below(*base);
    return build_debrid_endpoints();
}

std::vector<AccountConfig> debrid_configs(const model::Settings& settings) {
    std::vector<AccountConfig> configs;
    for (const model::DebridAccount& a : settings.debrid_accounts) {
        if (!a.enabled) continue;
        auto credential = parse_credential(model::resolve_sign_in_secret(a.secret));
        if (!credential) continue;
        // Settings order is kept; `a` is const, so only the parsed credential is moved.
        configs.push_back(AccountConfig{std::move(*credential), a.id, static_cast<ServiceKind>(a.service)});
    }
    return configs;
}

}  // namespace kzo::debrid
