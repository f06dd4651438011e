// Starts crash reports as the program does, then fails as told:
//   kzo_crash_test_program <data folder> segv|inlined|abort|throw|panic|overflow|exit|vanish|
//   closing-runtime-panic|closing-worker-panic|freeze|main-panic|early-panic|early-silent-panic
// and serves as its own crash monitor when started with --crash-monitor.
#include <signal.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "crash/client.hpp"
#include "crash/freeze_report.hpp"
#include "crash/logging.hpp"
#include "crash/monitor/monitor.hpp"
#include "ipc/data_folder.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::crash_test {

volatile int* volatile g_nowhere = nullptr;

[[gnu::noinline]] void write_through_null() {
    *g_nowhere = 36;  // the line the report names
}

// Inlined into its caller: the report lists it as a frame of its own, above the caller's.
[[gnu::always_inline]] inline void poke_inlined(int value) {
    *g_nowhere = value;  // the inlined line the report names
}

[[gnu::noinline]] void call_inlined() {
    poke_inlined(37);  // the call the report names
}

volatile int g_depth_limit = 1 << 30;

[[gnu::noinline]] int recurse_deeply(int depth) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(depth);
    if (depth > g_depth_limit) return 0;
    return recurse_deeply(depth + 1) + pad[0];
}

void run_case(const std::string& what) {
    if (what == "segv") write_through_null();
    if (what == "inlined") call_inlined();
    if (what == "abort") std::abort();
    if (what == "throw") throw std::runtime_error("nobody catches this");
    if (what == "panic" || what.starts_with("closing-")) crash::panic("the list lost an item");
    if (what == "overflow") recurse_deeply(0);
    if (what == "exit") std::exit(0);
}

// A window thread that waits for ever in one frame; the watchdog, on a made-up clock, finds it stalled
// 8 s into its frame and reports it. The program then ends normally.
int freeze_then_exit(crash::CrashClient& client) {
    std::promise<long> tid;
    std::promise<void> release;
    std::thread window([&] {
        platform::set_thread_name("window");
        tid.set_value(::syscall(SYS_gettid));
        release.get_future().wait();
    });
    const auto ui_thread = static_cast<int>(tid.get_future().get());
    platform::WindowHeartbeat beat;
    beat.step.store(6);
    platform::FreezeWatch watch(false, 1000, 50'000, beat,
                                {[ui_thread] { return platform::sample_thread(ui_thread); },
                                 crash::freeze_reporter(static_cast<std::uint32_t>(ui_thread), true)});
    beat.frame_started.store(1001);
    for (std::uint64_t t = 1500; t <= 10'000; t += 500) watch.tick(t, 50'000 + t);
    const bool reported = beat.freeze_reported.load();
    release.set_value();
    window.join();
    crash::announce_closing(client);
    return reported ? 0 : 4;
}

}  // namespace kzo::crash_test

int main(int argc, char** argv) {
    using namespace kzo;
    if (argc > 1 && std::strcmp(argv[1], "--crash-monitor") == 0)
        return crash::crash_monitor_main(std::vector<std::string>(argv + 2, argv + argc));
    if (argc != 3) return 2;
    std::string data = argv[1], what = argv[2];
    crash::start_logging(data, "kzo");
    log::info("kzo_test", "the test program starts, then " + what);
    ipc::set_data_folder_override(data);
    // Before crash reports start: only the log and crash.log can tell of it.
    if (what == "early-panic") crash::panic("a panic before crash reports");
    if (what == "early-silent-panic") crash::panic("");
    auto client = crash::start_crash_reports(data, crash::session_for_this_process("", false));
    if (!client) return 3;
    if (what == "exit") {
        crash::announce_closing(*client);
        return 0;
    }
    if (what == "freeze") return crash_test::freeze_then_exit(*client);
    if (what == "main-panic") crash::panic("the list lost an item");
    if (what == "vanish") {
        // Ended from outside without a word.
        ::kill(::getpid(), SIGKILL);
    }
    // A panic while the program closes normally: on a thread of the runtime it is not reported.
    if (what.starts_with("closing-")) crash::announce_closing(*client);
    std::string thread = what == "closing-runtime-panic" ? "kzo-rt-0" : "crash worker";
    std::thread worker([what, thread] {
        // Named as all our threads are: that gives it its signal stack for an overflow.
        platform::set_thread_name(thread);
        crash_test::run_case(what);
    });
    worker.join();
    return 0;
}
