/*
 * Reads a hook's environment variable only after the off-screen test mode check has passed.
 */
#include "platform/test_hooks.hpp"

#include "platform/known_folders.hpp"
#include "platform/open_address.hpp"

namespace kzo::platform {

std::optional<std::string> test_hook(const char* name) {
    if (!offscreen_test_mode()) return std::nullopt;
    return env_var(name);
}

}  // namespace kzo::platform
