/*
 * Asks for the test mode before reading the environment, so outside it a set variable looks unset.
 */
#include "platform/desktop/test_hooks.hpp"

#include "platform/desktop/open_address.hpp"
#include "platform/files/known_folders.hpp"

namespace kzo::platform {

std::optional<std::string> test_hook(const char* name) {
    if (!offscreen_test_mode()) return std::nullopt;
    return env_var(name);
}

}  // namespace kzo::platform
