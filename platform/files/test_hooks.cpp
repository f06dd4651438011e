/*
 * Both gates are decided from one pair of variables, held in a function-local static, so a later
 * change of either leaves them as they were. The wider gate contains the narrower one: whatever
 * lets a crash hook through also lets an ordinary hook through. A hook's own value is looked up at
 * each call and passed on only after its gate agreed.
 */
#include "platform/files/test_hooks.hpp"

#include "platform/files/known_folders.hpp"

namespace kzo::platform {
namespace {

// Read once: the environment is the process's from its start (a test program's mark is set before main).
const TestModeFacts& process_facts() {
    static const TestModeFacts facts{env_var("KZO_OFFSCREEN"), env_var("KZO_TEST_PROGRAM")};
    return facts;
}

}  // namespace

bool crash_hooks_count(const TestModeFacts& facts) {
    return facts.offscreen == "1";
}

bool test_variables_count(const TestModeFacts& facts) {
    return crash_hooks_count(facts) || facts.program == "1";
}

bool offscreen_test_mode() {
    return crash_hooks_count(process_facts());
}

bool offscreen_test_mode_now() {
    return env_var("KZO_OFFSCREEN") == std::optional<std::string>("1");
}

bool test_variables_count() {
    return test_variables_count(process_facts());
}

std::optional<std::string> test_hook(const char* name) {
    if (!test_variables_count()) return std::nullopt;
    return env_var(name);
}

bool test_hook_set(const char* name) {
    return test_hook(name).has_value();
}

bool test_hook_is(const char* name, std::string_view value) {
    // Compared as optionals, so a hook that is absent or shut off differs even from an empty
    // `value`.
    return test_hook(name) == std::optional<std::string>(value);
}

std::optional<std::string> test_screen_variable() {
    return env_var("KZO_TEST_SCREEN");
}

std::optional<std::string> crash_hook(const char* name) {
    if (!offscreen_test_mode()) return std::nullopt;
    return env_var(name);
}

}  // namespace kzo::platform
