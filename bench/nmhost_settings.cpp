// The browser host's settings answer over a download list of 100,000 items: the time per message of the
// real host process, its ratio to the program's own full read of the same list, and the host's peak memory.
// Run build/release/bench/kzo_bench_nmhost_settings (the host is found beside it in ../bin).

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCount = 100'000;
constexpr int kMessages = 20;
constexpr const char* kOrigin = "chrome-extension://kjbmfhagjcmejpclhfpobdpmkclphamp/";

std::string list_text() {
    std::vector<kzo::model::Item> items(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        kzo::model::Item& it = items[i];
        it.id = i + 1;
        it.url = "https://files.example.test/folder/file-" + std::to_string(i) + ".zip";
        it.file_name = "file-" + std::to_string(i) + ".zip";
        it.dest = "/home/user/Downloads/" + it.file_name;
        it.size = 1'000'000 + i;
        it.status = kzo::model::DownloadStatus::Complete;
        it.log = {{1741356000, "Added from the clipboard"}, {1741356309, "Complete"}};
    }
    kzo::model::ListView view;
    view.next_id = kCount + 1;
    for (const auto& i : items) view.items.push_back(&i);
    return kzo::model::write_list_file(view).value_or("");
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool read_exact(int fd, char* out, std::size_t n) {
    while (n > 0) {
        ssize_t got = ::read(fd, out, n);
        if (got <= 0) return false;
        out += got;
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

// Starts the host on pipes, as a browser does; its id, and the ends the bench writes to and reads from.
struct HostRun {
    pid_t pid = 0;
    int to = -1;
    int from = -1;
};

std::optional<HostRun> start_host(const std::string& host, const fs::path& data) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string data_env = "KZO_DATA_DIR=" + data.string();
    std::vector<char*> envp = {data_env.data(), nullptr};
    std::string program = host, origin = kOrigin;
    std::vector<char*> args = {program.data(), origin.data(), nullptr};
    HostRun run;
    if (::posix_spawn(&run.pid, host.c_str(), &actions, nullptr, args.data(), envp.data()) != 0)
        return std::nullopt;
    ::close(in[0]);
    ::close(out[1]);
    run.to = in[1];
    run.from = out[0];
    return run;
}

// One hello and its answer.
bool ask(const HostRun& run) {
    const std::string body = R"({"hello":true})";
    std::string frame = {static_cast<char>(body.size()), 0, 0, 0};
    frame += body;
    if (::write(run.to, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) return false;
    unsigned char length[4];
    if (!read_exact(run.from, reinterpret_cast<char*>(length), 4)) return false;
    std::string answer(length[0] | (length[1] << 8) | (length[2] << 16), '\0');
    return read_exact(run.from, answer.data(), answer.size());
}

// Ends the host and waits for it; whether it exited well.
bool end_host(const HostRun& run) {
    ::close(run.to);
    int status = 0;
    ::waitpid(run.pid, &status, 0);
    ::close(run.from);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int, char** argv) {
    const std::string text = list_text();
    const fs::path data = fs::temp_directory_path() / ("kzo-bench-nmhost-" + std::to_string(::getpid()));
    fs::create_directories(data);
    if (!kzo::platform::write_text_file(data / "downloads.json", text)) return 1;

    auto start = std::chrono::steady_clock::now();
    auto full = kzo::model::read_list_file(text);
    const double program_s = seconds_since(start);
    if (!full) return 1;

    const std::string host = (fs::path(argv[0]).parent_path() / "../bin/kivodownloadmanager-nmhost").string();
    start = std::chrono::steady_clock::now();
    auto run = start_host(host, data);
    if (!run) return 1;
    double first_s = 0;
    for (int i = 0; i < kMessages; ++i) {
        if (i == 1) first_s = seconds_since(start);
        if (!ask(*run)) return 1;
    }
    const double per_message_s = seconds_since(start) / kMessages;
    const double later_s = (seconds_since(start) - first_s) / (kMessages - 1);
    // Read while the host lives: a spawned child's own rusage would also count this process's peak.
    std::string peak = "?";
    auto proc = kzo::platform::read_file("/proc/" + std::to_string(run->pid) + "/status").value_or("");
    if (auto at = proc.find("VmHWM:"); at != std::string::npos)
        peak = std::string(
            kzo::platform::trim_ascii_whitespace(proc.substr(at + 6, proc.find('\n', at) - at - 6)));
    const bool ended_well = end_host(*run);

    // The browser starts a host for each connection: the next one finds the list as the first left it.
    start = std::chrono::steady_clock::now();
    auto next = start_host(host, data);
    if (!next || !ask(*next)) return 1;
    const double next_s = seconds_since(start);
    const bool next_ended_well = end_host(*next);
    fs::remove_all(data);

    std::printf("list of %zu items, %zu bytes\n", kCount, text.size());
    std::printf("host settings answer: %.4f s per message (%d messages)\n", per_message_s, kMessages);
    std::printf(
        "  the first (the host's start and the list read): %.4f s; each later one (the list unchanged): "
        "%.4f s\n",
        first_s, later_s);
    std::printf("program's full list read: %.4f s; host's first / program: %.2f\n", program_s,
                first_s / program_s);
    std::printf("host peak RSS: %s\n", peak.c_str());
    std::printf("the next host on the unchanged list: started and answered in %.4f s\n", next_s);
    return ended_well && next_ended_well ? 0 : 1;
}
