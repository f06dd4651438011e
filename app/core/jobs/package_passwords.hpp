#pragma once
// The archive password of a download's grabber package, as the credential store keeps it.

#include <optional>
#include <string>

#include "model/item.hpp"

namespace kzo::app {

// None for a download outside a package, or a package without a password.
std::optional<std::string> package_password_of(const model::Item& item);

}  // namespace kzo::app
