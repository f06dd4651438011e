/*
 * Looks up a download's package password by the package's id; an item without a package does not
 * reach the keychain, and a missing keychain handle reads as no password.
 */
#include "app/core/jobs/package_passwords.hpp"

#include "model/secrets.hpp"
#include "model/settings_file/settings_secrets.hpp"

namespace kzo::app {

std::optional<std::string> package_password_of(const model::Item& item) {
    if (!item.package) return std::nullopt;
    auto handle = model::keychain_handle();
    if (!handle) return std::nullopt;
    return model::package_password(*handle, item.package->id);
}

}  // namespace kzo::app
