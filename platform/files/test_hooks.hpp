#pragma once
// The one gate for the variables that switch on test behaviour. The off-screen test mode is KZO_OFFSCREEN
// exactly "1"; a test program marks itself, and what it starts, with KZO_TEST_PROGRAM "1"
// (testing/mark/test_program_mark.cpp, linked into every test program). A KZO_TEST_* variable (and
// KZO_CRASH_TEST) counts only in either, so a stray variable in a user's session changes nothing; the one
// exception is KZO_TEST_SCREEN, a screen size to lay the windows out on, which counts in every run. The hooks
// that crash the program on purpose need the off-screen mode itself: a test program's own servers keep them
// shut. Each variable of the gate is read once per process; every reader goes through these functions.

#include <optional>
#include <string>
#include <string_view>

namespace kzo::platform {

// What the gate decides from: the values of KZO_OFFSCREEN and KZO_TEST_PROGRAM.
struct TestModeFacts {
    std::optional<std::string> offscreen;
    std::optional<std::string> program;
};
bool test_variables_count(const TestModeFacts& facts);
bool crash_hooks_count(const TestModeFacts& facts);

// KZO_OFFSCREEN exactly "1", read once per process.
bool offscreen_test_mode();
// The same as the environment says now, for the readers whose tests switch the mode within one process.
bool offscreen_test_mode_now();
// The gate of this process: the off-screen test mode or a test program.
bool test_variables_count();

// The hook's value when the gate is open; none when it is shut or the variable is not set.
std::optional<std::string> test_hook(const char* name);
// The hook is set (to anything) and the gate is open.
bool test_hook_set(const char* name);
// The hook's value when it is exactly `value` and the gate is open.
bool test_hook_is(const char* name, std::string_view value);
// KZO_TEST_SCREEN's value whether the gate is open or not; none when it is not set.
std::optional<std::string> test_screen_variable();
// A hook that crashes the program on purpose: its value in the off-screen test mode only.
std::optional<std::string> crash_hook(const char* name);

}  // namespace kzo::platform
