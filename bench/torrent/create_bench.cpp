// torrent-create against mktorrent on the same large file, one after the other in the same run: with the
// file in the page cache (best of five each) and read from the disk (its pages dropped before each run,
// best of three). Both use 2 MiB pieces and every core the machine has.
//
//   kzo_bench_torrent_create [MiB] [folder]     (2048 MiB in a temporary folder unless given)
//
// Prints each program's wall and CPU time and the ratio the torrent work is held to (at most 1.0).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "bench/torrent/bench_lab.hpp"
#include "testing/temp_dir.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kCli = std::string(KZO_BIN_DIR) + "/kivodownloadmanager-cli";
constexpr const char* kPeer = "/usr/bin/mktorrent";

struct Cost {
    double wall = 0;  // seconds
    double cpu = 0;   // user and system seconds of the program
    bool ok = false;
};

// Runs `argv` to its end with `env` and counts what it cost.
Cost run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> vars;
    for (const auto& v : env) vars.push_back(const_cast<char*>(v.c_str()));
    vars.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    Cost cost;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), vars.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return cost;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return cost;
    cost.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

struct Round {
    Cost ours, theirs;
};

// The best wall time of `runs` alternating runs of each program; `cold` drops the file's pages first.
Round best_of(int runs, bool cold, const fs::path& file, const fs::path& out) {
    const std::vector<std::string> env = kzo::bench::bench_environment(out / "home");
    const std::vector<std::string> ours{kCli, "torrent-create", file.string(), "-o",
                                        (out / "ours.torrent").string()};
    const std::vector<std::string> theirs{kPeer,        "-l", "21", "-o", (out / "theirs.torrent").string(),
                                          file.string()};
    Round best;
    const auto keep = [](Cost& kept, const Cost& c) {
        if (!c.ok) return;
        if (!kept.ok || c.wall < kept.wall) kept = c;
    };
    for (int i = 0; i < runs; ++i) {
        if (cold) kzo::bench::drop_cached(file);
        keep(best.ours, run(ours, env));
        if (cold) kzo::bench::drop_cached(file);
        // It refuses to replace its output.
        fs::remove(out / "theirs.torrent");
        keep(best.theirs, run(theirs, env));
    }
    return best;
}

void print(const char* title, const Round& r, double gib) {
    std::printf("%s\n", title);
    const auto line = [gib](const char* who, const Cost& c) {
        std::printf("  %-15s %7.3f s  %7.3f s CPU (%.0f MiB/s)%s\n", who, c.wall, c.cpu, gib * 1024 / c.wall,
                    c.ok ? "" : "  FAILED");
    };
    line("torrent-create", r.ours);
    line("mktorrent", r.theirs);
    if (r.ours.ok && r.theirs.ok)
        std::printf("  time / mktorrent %.3f (at most 1.0)\n", r.ours.wall / r.theirs.wall);
}

}  // namespace

int main(int argc, char** argv) {
    if (!fs::exists(kPeer)) {
        std::fprintf(stderr, "no %s here (Debian package mktorrent)\n", kPeer);
        return 2;
    }
    const std::uint64_t mib = argc > 1 ? std::stoull(argv[1]) : 2048;
    kzo::testing::TempDir temp;
    const fs::path dir = argc > 2 ? fs::path(argv[2]) / "kzo-torrent-create-bench" : temp.path();
    fs::create_directories(dir / "home");
    const fs::path file = dir / "payload.bin";
    if (!kzo::bench::write_pattern(file, mib << 20)) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 1;
    }
    const double gib = static_cast<double>(mib) / 1024;
    std::printf("one file of %llu MiB, %u cores\n", static_cast<unsigned long long>(mib),
                std::thread::hardware_concurrency());
    print("in the page cache (best of 5):", best_of(5, false, file, dir), gib);
    print("from the disk (best of 3):", best_of(3, true, file, dir), gib);
    if (argc > 2) fs::remove_all(dir);
    return 0;
}
