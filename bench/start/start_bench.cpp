// The start of the programs that run without a window, against curl and aria2c answering --version in the
// same run: the median wall time and the peak resident memory of each.
//
//   kzo_bench_start [runs]
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The numbers mean something only when ran is true; a program that is absent or failed leaves them
// at zero.
struct Cost {
    double median_ms = 0;
    double peak_mib = 0;
    bool ran = false;
};

// Runs `argv` `runs` times with its output thrown away.
Cost measure(const std::vector<std::string>& argv, int runs) {
    Cost c;
    // A program that isn't installed is told apart here, before any fork, and comes back with ran
    // false.
    if (!std::filesystem::exists(argv.front())) return c;
    std::vector<double> walls;
    long peak_kib = 0;
    for (int i = 0; i < runs; ++i) {
        std::fflush(nullptr);  // the child must not write what the parent has buffered
        const auto start = std::chrono::steady_clock::now();
        // The child points its output at /dev/null and becomes the program. If execv fails it
        // leaves through _exit with 127, so it runs none of the parent's exit handlers, and the
        // parent sees a failed run.
        const pid_t pid = ::fork();
        if (pid == 0) {
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            (void)std::freopen("/dev/null", "w", stdout);
            (void)std::freopen("/dev/null", "w", stderr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        // wait4 gives the resource use of just this child, so one program's peak can't hide in
        // another's. A single run that fails, is killed or exits with anything but 0 ends the
        // whole measurement with ran still false.
        int status = 0;
        rusage usage{};
        if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return c;
        walls.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Linux gives ru_maxrss in KiB, hence the division by 1024 below for MiB. The highest of
        // all runs is kept, while the time is a median.
        peak_kib = std::max(peak_kib, usage.ru_maxrss);
    }
    std::sort(walls.begin(), walls.end());
    // Needs at least one run, which main makes sure of. With the default 40 runs this is index 20,
    // the 21st smallest time.
    c.median_ms = walls[walls.size() / 2];
    c.peak_mib = static_cast<double>(peak_kib) / 1024.0;
    c.ran = true;
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is no number, and the lower bound of 1 turns that and negative
    // counts into a single run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const std::string bin = KZO_BIN_DIR;
    const Cost curl = measure({"/usr/bin/curl", "--version"}, runs);
    const Cost aria2 = measure({"/usr/bin/aria2c", "--version"}, runs);
    struct Case {
        const char* name;
        std::vector<std::string> argv;
    };
    // Where --cli takes a value, it is this bench's own process id.
    const std::vector<Case> cases = {
        {"kivodownloadmanager-cli --version", {bin + "/kivodownloadmanager-cli", "--version"}},
        {"kivodownloadmanager-console --cli --version",
         {bin + "/kivodownloadmanager-console", "--cli=" + std::to_string(::getpid()), "--version"}},
        {"kivodownloadmanager --cli --version",
         {bin + "/kivodownloadmanager", "--cli=" + std::to_string(::getpid()), "--version"}},
        {"kivodownloadmanager-nmhost --version", {bin + "/kivodownloadmanager-nmhost", "--version"}},
        {"kivodownloadmanager-mcp --version", {bin + "/kivodownloadmanager-mcp", "--version"}},
    };
    // The line is left open here; either branch below ends it.
    fmt::print("{} runs each; yardsticks: curl {:.1f} ms {:.1f} MiB", runs, curl.median_ms, curl.peak_mib);
    if (aria2.ran)
        fmt::print(", aria2c {:.1f} ms {:.1f} MiB\n", aria2.median_ms, aria2.peak_mib);
    else
        fmt::print(" (aria2c not installed)\n");
    for (const Case& c : cases) {
        const Cost ours = measure(c.argv, runs);
        if (!ours.ran) {
            fmt::print("{}: did not run\n", c.name);
            continue;
        }
        // The ratio is our median over curl's: 12 ms against 8 ms prints 1.5x. Without a curl time
        // it prints 0.0x and so avoids dividing by zero.
        fmt::print("{}: {:.1f} ms ({:.1f}x curl), {:.1f} MiB (goal 15 ms, 12 MiB)\n", c.name, ours.median_ms,
                   curl.ran && curl.median_ms > 0 ? ours.median_ms / curl.median_ms : 0.0, ours.peak_mib);
    }
    return 0;
}
