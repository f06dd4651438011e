#include "platform/test_hooks.hpp"

#include "platform/known_folders.hpp"
#include "platform/open_address.hpp"

namespace kzo::platform {
namespace {

bool hooks_open() {
    // Read once: the environment is the process's from its start.
    static const bool open = offscreen_test_mode() || env_var("KZO_TEST_PROGRAM") == "1";
    return open;
}

}  // namespace

std::optional<std::string> test_hook(const char* name) {
    if (!hooks_open()) return std::nullopt;
    return env_var(name);
}

bool test_hook_set(const char* name) {
    return test_hook(name).has_value();
}

}  // namespace kzo::platform
