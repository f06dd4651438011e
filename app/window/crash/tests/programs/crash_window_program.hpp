#pragma once
// The crash test program's body, shared by the programs that differ in how their monitor sees the user busy:
//   <program> <data folder> segv|stuck
// "stuck" reports its window thread frozen and then hangs for ever. Started with no arguments (as the
// window's restart starts it) it leaves the file "restarted" in $KZO_DATA_DIR. With --crash-monitor it is
// its own monitor, whose issue form opens at $KZO_TEST_CRASH_WEB and which asks `busy` before the report.

#include "app/window/crash/crash_window.hpp"

namespace kzo::crash_testing {

int crash_window_program(int argc, char** argv, window::BusyProbe busy);

}  // namespace kzo::crash_testing
