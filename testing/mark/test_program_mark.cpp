// Linked into every test program: it marks the process as one (KZO_TEST_PROGRAM=1), so the program's test
// hooks count in it as in the off-screen test mode (platform/test_hooks.hpp), and the programs it starts
// inherit the mark.
#include <cstdlib>

namespace {

[[maybe_unused]] const bool kMarked = ::setenv("KZO_TEST_PROGRAM", "1", 1) == 0;

}  // namespace
