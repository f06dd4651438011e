// The crash test program whose monitor asks the program's own busy probe (the desktop's active window on
// its own X connection, the session's lock):
//   kzo_crash_busy_program <data folder> segv|stuck
#include "app/window/crash/tests/programs/crash_window_program.hpp"
#include "app/window/main/start/busy_watch.hpp"

int main(int argc, char** argv) {
    return kzo::crash_testing::crash_window_program(argc, argv, kzo::window::crash_busy_probe());
}
