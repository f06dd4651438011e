// The crash and panic hooks, and the start routine that sets crash reports up for a process.
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cxxabi.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <thread>
#include <typeinfo>

#include "crash/client.hpp"
#include "crash/crash_context.hpp"
#include "crash/logging.hpp"
#include "ipc/data_folder.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/runtime/version.hpp"
#include "safesave/safe_save.hpp"

#ifndef KZO_COMMIT
#define KZO_COMMIT "00000000"
#endif
#ifndef KZO_INSTALL_PREFIX
#define KZO_INSTALL_PREFIX "/usr/local"
#endif

extern char** environ;

namespace kzo::crash {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "kzo_crash::client";
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kHandlerWaitMs = 30'000;

// Process-wide: a signal handler reaches only globals, and the crash handlers are the process's.
CrashContext g_block;
std::atomic<int> g_socket{-1};
std::atomic<bool> g_dumped{false};
// Process-wide: set as crash reports start, read by the crash log writer from any thread.
fs::path g_data_folder;

std::mutex& slot_mutex() {
    // Process-wide: the crash handlers are the process's and reach their client through this slot.
    static std::mutex m;
    return m;
}
std::shared_ptr<CrashClient>& slot() {
    // Process-wide with its lock above: the crash handlers' client.
    static std::shared_ptr<CrashClient> client;
    return client;
}

long monotonic_ms() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000 + ts.tv_nsec / 1'000'000;
}

void put_u32(char* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}

// Async-signal-safe: the request goes out in one send, then the handler waits for the monitor's answer
// (or for the connection to go, or 30 s).
void request_dump_from_here(int fd, std::uint32_t signal) {
    char frame[kFrameHeader + kDumpRequestSize];
    put_u32(frame, kDumpRequestKind);
    put_u32(frame + 4, kDumpRequestSize);
    DumpRequest r{static_cast<std::uint32_t>(::getpid()), static_cast<std::uint32_t>(::syscall(SYS_gettid)),
                  signal, reinterpret_cast<std::uintptr_t>(&g_block)};
    std::memcpy(frame + 8, &r.pid, 4);
    std::memcpy(frame + 12, &r.tid, 4);
    std::memcpy(frame + 16, &r.signal, 4);
    std::memcpy(frame + 20, &r.context_address, 8);
    if (::send(fd, frame, sizeof frame, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof frame)) return;
    long deadline = monotonic_ms() + kHandlerWaitMs;
    char header[kFrameHeader];
    std::size_t have = 0;
    std::uint32_t skip = 0;
    for (;;) {
        long left = deadline - monotonic_ms();
        if (left <= 0) return;
        pollfd p{fd, POLLIN, 0};
        int n = ::poll(&p, 1, static_cast<int>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        char buf[512];
        ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got <= 0) return;
        for (ssize_t i = 0; i < got; ++i) {
            if (skip > 0) {
                --skip;
                continue;
            }
            header[have++] = buf[i];
            if (have < kFrameHeader) continue;
            std::uint32_t kind = 0, length = 0;
            std::memcpy(&kind, header, 4);
            std::memcpy(&length, header + 4, 4);
            if (kind == kDumpDoneKind) return;
            skip = length;
            have = 0;
        }
    }
}

void fill_block(int signal, const siginfo_t* info, const void* uc, bool simulated) {
    g_block.tid = static_cast<std::int32_t>(::syscall(SYS_gettid));
    g_block.signal = signal;
    g_block.simulated = simulated ? 1 : 0;
    if (info) std::memcpy(&g_block.info, info, sizeof g_block.info);
    if (uc) std::memcpy(&g_block.context, uc, sizeof g_block.context);
    g_block.magic = kCrashContextMagic;
}

void on_crash_signal(int signal, siginfo_t* info, void* uc) {
    if (!g_dumped.exchange(true)) {
        int fd = g_socket.load();
        if (fd >= 0) {
            fill_block(signal, info, uc, false);
            request_dump_from_here(fd, static_cast<std::uint32_t>(signal));
        }
    }
    // The default action keeps the exit status and the system's own core file.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(signal, &dfl, nullptr);
    if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

std::string thread_name_for_reports() {
    // Linux gives the main thread the program's own short name: that is no name of ours.
    if (::syscall(SYS_gettid) == ::getpid()) return "main";
    std::string name = platform::current_thread_name();
    return name.empty() ? "unnamed" : name;
}

std::string backtrace_text() {
    void* frames[64];
    int n = ::backtrace(frames, 64);
    char** names = ::backtrace_symbols(frames, n);
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += names ? names[i] : "?";
        out += '\n';
    }
    std::free(names);
    return out;
}

// Written also before crash reports start: the data folder is found the way the program finds it. A panic
// without a text gives its place alone.
void write_crash_log(std::string_view text, std::string_view backtrace, std::string_view file_place) {
    fs::path folder = g_data_folder;
    if (folder.empty()) {
        std::optional<fs::path> found = ipc::data_folder();
        if (!found) return;
        folder = *found;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string whole = "panicked at " + std::string(file_place);
    if (!text.empty()) whole += ":\n" + std::string(text);
    whole += "\n\n" + std::string(backtrace);
    (void)safesave::save_file(folder / "crash.log", whole);
}

void on_terminate() {
    std::string text = "terminate called without an active exception";
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            text = std::string("uncaught exception: ") + ex.what();
        } catch (...) {
            text = "uncaught exception of an unknown type";
        }
    }
    panic(text, std::source_location::current());
}

std::string os_release_name() {
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        std::string v = line.substr(12);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return v;
    }
    return "Linux";
}

std::string install_kind(const std::optional<fs::path>& exe) {
    // A portable copy may sit anywhere, also in a build tree: its "data" folder decides first.
    if (ipc::portable_data_folder()) return "The portable zip";
    if (!exe) return "Built from source";
    fs::path prefix = KZO_INSTALL_PREFIX;
    std::string e = exe->string();
    if (e.rfind(prefix.string() + "/", 0) == 0) return "Installed";
    std::error_code ec;
    for (fs::path at = exe->parent_path(); !at.empty(); at = at.parent_path()) {
        if (fs::exists(at / "CMakeCache.txt", ec)) return "Built from source";
        if (at == at.parent_path()) break;
    }
    return "A copied folder";
}

pid_t spawn_monitor(const fs::path& exe, const fs::path& socket_path, const fs::path& data_folder,
                    std::string& error) {
    std::string parent = std::to_string(::getpid());
    std::vector<std::string> args = {exe.string(), "--crash-monitor",    socket_path.string(),
                                     "--data",     data_folder.string(), "--parent",
                                     parent};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // Its own process group: a Ctrl+C to ours does not reach it; the program says goodbye instead.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Nothing of ours is held open by the monitor: the data folder's lock above all.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addclosefrom_np(&files, 3);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, exe.c_str(), &files, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        error = std::strerror(rc);
        return -1;
    }
    return pid;
}

}  // namespace

void add_alternate_signal_stack() {
    // Enough for the handler after a stack overflow. It goes with its thread: a thread of our own ends
    // with no signal stack left behind.
    constexpr std::size_t kSize = 64 * 1024;
    struct Owned {
        void* memory = nullptr;
        ~Owned() {
            if (!memory) return;
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack(&off, nullptr);
            std::free(memory);
        }
    };
    // Per thread: each thread's own signal stack, freed as the thread ends.
    thread_local Owned owned;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    stack_t st{};
    st.ss_sp = std::malloc(kSize);
    st.ss_size = kSize;
    if (!st.ss_sp) return;
    if (::sigaltstack(&st, nullptr) == 0) {
        owned.memory = st.ss_sp;
    } else {
        std::free(st.ss_sp);
    }
}

void install_crash_handlers() {
    // Every thread we start is named as it starts; the runtime's threads too.
    platform::set_thread_start_hook(add_alternate_signal_stack);
    add_alternate_signal_stack();
    struct sigaction sa {};
    sa.sa_sigaction = on_crash_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int s : kCrashSignals) ::sigaction(s, &sa, nullptr);
    std::set_terminate(on_terminate);
}

namespace {

// A source file as the repository names it: the compiler's path from the build folder
// ("../../crash/x.cpp") without its leading "../" and "./" steps.
std::string_view repository_path(std::string_view file) {
    for (;;) {
        if (file.starts_with("../"))
            file.remove_prefix(3);
        else if (file.starts_with("./"))
            file.remove_prefix(2);
        else
            return file;
    }
}

}  // namespace

[[noreturn]] void panic(std::string_view text, std::source_location where) {
    // A panic inside this one on the same thread cannot be told apart from a loop: it ends at once.
    thread_local bool inside = false;
    if (inside) std::abort();
    inside = true;
    Panic p;
    p.message = text.empty() ? "(a panic without a message)" : std::string(text);
    std::string place = std::string(repository_path(where.file_name())) + ":" + std::to_string(where.line()) +
                        ":" + std::to_string(where.column());
    p.location = place;
    p.thread = thread_name_for_reports();
    p.backtrace = backtrace_text();
    log::error("kzo_crash::client", "panic: " + p.message + " at " + p.location + " (" + p.thread + ")");
    flush_logs(1);
    write_crash_log(text, p.backtrace, place);
    std::fprintf(stderr, "thread '%s' panicked at %s:\n%s\n", p.thread.c_str(), place.c_str(),
                 p.message.c_str());
    // Only the first panic is reported; a later one, on another thread, is logged and written above, then
    // waits for the first to end the process with its report.
    static std::atomic<bool> once{false};
    if (once.exchange(true)) {
        std::this_thread::sleep_for(std::chrono::seconds(kHandlerWaitMs / 1000));
        std::abort();
    }
    int fd = g_socket.load();
    // The runtime's threads may still fail while the program closes normally: that is no crash to report.
    std::shared_ptr<CrashClient> client = current_crash_client();
    if (client && client->closed() && p.thread.starts_with("kzo-rt")) fd = -1;
    if (fd >= 0 && !g_dumped.exchange(true)) {
        if (auto body = panic_body(p))
            send_message(fd, static_cast<std::uint32_t>(MessageKind::Panic), *body);
        send_last_log_lines(fd);
        (void)ping_monitor(fd, std::chrono::seconds(5));
        ucontext_t uc;
        ::getcontext(&uc);
        fill_block(0, nullptr, &uc, true);
        request_dump_from_here(fd, 0);
    }
    // No second dump for the abort that follows.
    g_dumped.store(true);
    std::abort();
}

bool report_freeze(const Freeze& freeze, bool with_dump) {
    const int fd = g_socket.load();
    if (fd < 0) return false;
    auto body = freeze_body(freeze);
    if (!body) return false;
    send_message(fd, static_cast<std::uint32_t>(MessageKind::Freeze), *body);
    send_last_log_lines(fd);
    // The monitor has read both once it answers: the dump's report then carries them.
    if (!ping_monitor(fd, std::chrono::seconds(5))) {
        log::warn(kTarget, "freeze report: received invalid response to ping");
        return true;
    }
    // A crash that already asked for a dump keeps the crash's context.
    if (with_dump && !g_dumped.load()) {
        ucontext_t uc;
        ::getcontext(&uc);
        fill_block(0, nullptr, &uc, true);
        request_dump_from_here(fd, 0);
    }
    return true;
}

std::string_view build_commit() {
    return KZO_COMMIT;
}

Session session_for_this_process(std::string_view language, bool dark) {
    Session s;
    s.version = kVersion;
    s.commit = std::string(build_commit());
    std::optional<fs::path> exe = platform::program_path();
    s.install = install_kind(exe);
    s.os = "Linux";
    utsname u{};
    std::string kernel = ::uname(&u) == 0 ? u.release : "";
    s.os_version = os_release_name() + (kernel.empty() ? "" : " (kernel " + kernel + ")");
    s.arch = "x86_64";
    s.language = language.empty() ? "system" : std::string(language);
    s.dark = dark;
    s.pid = static_cast<std::uint32_t>(::getpid());
    s.exe = exe ? exe->string() : "";
    s.started =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    return s;
}

Session session_for_window(std::string_view language, bool dark) {
    Session s = session_for_this_process(language, dark);
    s.window = true;
    return s;
}

std::shared_ptr<CrashClient> current_crash_client() {
    std::lock_guard lock(slot_mutex());
    return slot();
}

std::shared_ptr<CrashClient> start_crash_reports(const fs::path& data_folder, const Session& session) {
    g_data_folder = data_folder;
    std::optional<fs::path> exe = platform::program_path();
    std::optional<fs::path> socket_path = monitor_socket_path(::getpid());
    if (!exe || !socket_path) {
        log::warn(kTarget, "crash monitor didn't start: no program file or socket folder");
        return nullptr;
    }
    std::error_code ec;
    fs::remove(*socket_path, ec);
    std::string error;
    pid_t child = spawn_monitor(*exe, *socket_path, data_folder, error);
    if (child < 0) {
        log::warn(kTarget, "crash monitor didn't start: " + error);
        return nullptr;
    }
    // The monitor reads our threads after a crash.
    ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(child), 0, 0, 0);
    auto client = std::make_shared<CrashClient>(child);
    store_session(*client, session);
    {
        std::lock_guard lock(slot_mutex());
        slot() = client;
    }
    install_crash_handlers();
    auto retry = std::make_shared<ConnectRetry>();
    bool later = connect_crash_monitor(*client, *socket_path, retry->started + kFirstConnectWindow, *retry);
    if (!later) {
        g_socket.store(client->socket());
    } else {
        try {
            // The client joins it, so it holds the client by address.
            client->keep_connector(std::thread([c = client.get(), path = *socket_path, retry] {
                platform::set_thread_name("monitor connector");
                if (connect_crash_monitor(*c, path, retry->started + kWholeConnectWindow, *retry))
                    note_crash_reports_off(*c, "crash monitor didn't start: " + retry->last_error);
                g_socket.store(c->socket());
            }));
        } catch (const std::system_error& e) {
            note_crash_reports_off(*client, std::string("no thread to connect with (") + e.what() + ")");
        }
    }
    if (!client->reports_off()) log::info(kTarget, "crash reports on, connecting to the monitor");
    return client;
}

}  // namespace kzo::crash
