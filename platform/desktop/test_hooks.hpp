#pragma once
// The one gate for the program's test hooks: a KZO_TEST_* variable counts only in the off-screen test mode
// (KZO_OFFSCREEN exactly "1", read once per process), so a stray variable in a user's session changes
// nothing.

#include <optional>
#include <string>

namespace kzo::platform {

// The hook's value in the test mode; none outside it or when the variable is not set.
std::optional<std::string> test_hook(const char* name);

}  // namespace kzo::platform
