/*
 * One executable plays three roles, picked by its arguments: the monitor process, the restarted
 * window, and the program that fails. The failing role sets up logging, the data folder and the
 * crash client first, because the freeze report or the crash that follows needs them in place.
 * Exit code 2 means wrong arguments or no data folder, and 3 means the crash client did not start.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/window/crash/tests/programs/crash_window_program.hpp"
#include "crash/client.hpp"
#include "crash/logging.hpp"
#include "crash/monitor/monitor.hpp"
#include "ipc/data_folder.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/thread.hpp"

namespace {

// Pointer and target are both volatile, so the compiler has to load the pointer and carry out the
// store; a plain null store could be dropped as undefined behaviour.
volatile int* volatile g_nowhere = nullptr;

// Tries up to 200 times, 50 ms apart, so for about ten seconds, and then hangs whether or not a
// report was taken.
int hang_frozen() {
    kzo::crash::Freeze f;
    f.ui_thread = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    f.main = true;
    f.seconds = 9;
    // The monitor may not have taken the connection yet.
    for (int i = 0; i < 200 && !kzo::crash::report_freeze(f, true); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // pause() returns after a handled signal, so it needs the loop to hang for good.
    for (;;) ::pause();
}

}  // namespace

namespace kzo::crash_testing {

int crash_window_program(int argc, char** argv, window::BusyProbe busy) {
    using namespace kzo;
    if (argc > 1 && std::strcmp(argv[1], "--crash-monitor") == 0) {
        crash::ProjectPlace place;
        if (const char* web = std::getenv("KZO_TEST_CRASH_WEB")) place.web = web;
        // The worker looks for the known issue by itself: never at the public service from a test.
        const char* api = std::getenv("KZO_TEST_CRASH_API");
        place.api = api ? api : "http://127.0.0.1:9";
        window::install_crash_window(place);
        window::set_crash_busy_probe(std::move(busy));
        return crash::crash_monitor_main(std::vector<std::string>(argv + 2, argv + argc));
    }
    if (argc == 1) {
        const char* data = std::getenv("KZO_DATA_DIR");
        if (!data) return 2;
        std::ofstream(std::string(data) + "/restarted") << ::getpid();
        return 0;
    }
    if (argc != 3) return 2;
    const std::string data = argv[1], what = argv[2];
    crash::start_logging(data, "kzo");
    ipc::set_data_folder_override(data);
    crash::Session session = crash::session_for_window("", false);
    // Drawn with OpenGL, so that a freeze is weighed against the driver rule.
    session.renderer = "OpenGL";
    auto client = crash::start_crash_reports(data, session);
    if (!client) return 3;
    if (what == "stuck") return hang_frozen();
    std::thread worker([] {
        platform::set_thread_name("crash worker");
        *g_nowhere = 1;
    });
    // Keeps the process alive until the worker faults; destroying a joinable std::thread would
    // call std::terminate instead.
    worker.join();
    return 0;
}

}  // namespace kzo::crash_testing
