#pragma once
// The one gate for the program's test hooks: a KZO_TEST_* variable counts only in the off-screen test mode
// (KZO_OFFSCREEN exactly "1") or in a test program (KZO_TEST_PROGRAM exactly "1", which the build's test
// runs and the tests' own servers carry), each read once per process, so a stray variable in a user's
// session changes nothing.

#include <optional>
#include <string>

namespace kzo::platform {

// The hook's value in the test mode; none outside it or when the variable is not set.
std::optional<std::string> test_hook(const char* name);
// The hook is set (to anything) in the test mode.
bool test_hook_set(const char* name);

}  // namespace kzo::platform
