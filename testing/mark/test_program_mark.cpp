// Linked into every test program: it marks the process as one (KZO_TEST_PROGRAM=1) before main, so the
// test variables count in it and in the programs it starts (platform/files/test_hooks.hpp); the hooks that
// crash a program on purpose still need the off-screen test mode.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool kMarked = ::setenv("KZO_TEST_PROGRAM", "1", 1) == 0;

}  // namespace
