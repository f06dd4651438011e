/*
 * Runs a proxy auto-config script in a spawned runner and serves it over one socket pair.
 * run_pac_script starts the child, sends the script and its inputs as frames, then loops: lookup
 * frames are answered by answer_lookup, while the first frame of another kind, or a read fault,
 * ends the run. Small owners close the sockets and kill the child on each return path. The
 * runner's path is process-wide state behind a mutex, and a path in the run's options takes
 * precedence over it.
 */
#include "engine/net/proxy/pac_run.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "engine/net/proxy/pac_frame.hpp"
#include "engine/net/proxy/pac_lookup.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::net {
namespace {

constexpr std::string_view kLog = "kzo_net::pac";
// Limit given to the reader of the runner's frames; going past it is reported as the script's
// failure, not the runner's.
constexpr std::size_t kMaxAnswer = 1024 * 1024;

using Clock = std::chrono::steady_clock;

// Sole owner of a descriptor, with -1 for none. Copying is deleted because two owners would close
// the same number twice, and the second close could hit a descriptor opened meanwhile.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

// Kills and reaps the runner however the run ends.
class Child {
  public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // A signal can interrupt the wait; stopping there would leave the dead runner as a zombie.
        // SIGKILL cannot be caught, so the wait does not depend on the script's cooperation.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }

  private:
    pid_t pid_;
};

PacError error(PacErrorKind kind, std::string message) {
    return PacError{kind, std::move(message)};
}

// Finds the address this computer would send from: after the connect, the kernel has bound the
// socket to the source address of the chosen route, and getsockname reads it. None when the family
// is unsupported or has no route, as with IPv6 on an IPv4-only network.
std::optional<std::string> route_source(int family) {
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    Fd guard(fd);
    sockaddr_storage target{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&target);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(80);
        ::inet_pton(AF_INET, "192.0.2.1", &v4->sin_addr);
        length = sizeof(sockaddr_in);
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&target);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(80);
        ::inet_pton(AF_INET6, "2001:db8::1", &v6->sin6_addr);
        length = sizeof(sockaddr_in6);
    }
    // A datagram connect only picks the route; nothing is sent.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), length) != 0) return std::nullopt;
    sockaddr_storage local{};
    socklen_t local_length = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) != 0) return std::nullopt;
    // INET6_ADDRSTRLEN has room for the longer of the two families, so one buffer serves both.
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = family == AF_INET
                          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(&local)->sin_addr)
                          : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr);
    if (::inet_ntop(family, raw, text, sizeof text) == nullptr) return std::nullopt;
    return std::string(text);
}

std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out.push_back(';');
        out += item;
    }
    return out;
}

bool is_ipv4_text(std::string_view text) {
    in_addr unused{};
    return ::inet_pton(AF_INET, std::string(text).c_str(), &unused) == 1;
}

// The child's whole environment: only the time zone, so local times match ours.
std::vector<std::string> child_environment(const PacRunOptions& options) {
    std::vector<std::string> out;
    // The option wins over our own TZ. With neither, the environment is empty and the child uses
    // the system's local time.
    if (options.time_zone) {
        out.push_back("TZ=" + *options.time_zone);
    } else if (const char* tz = std::getenv("TZ")) {
        out.push_back(std::string("TZ=") + tz);
    }
    return out;
}

// Starts the program with the socket as both standard input and output, and returns its pid. The
// caller must reap that pid; a failed start returns the path and the system's reason.
std::expected<pid_t, std::string> spawn_runner(const std::filesystem::path& program, int child_end,
                                               const PacRunOptions& options) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The socket was made close-on-exec, but the copies made by dup2 are not, so descriptors 0 and
    // 1 survive into the runner.
    posix_spawn_file_actions_adddup2(&actions, child_end, 0);
    posix_spawn_file_actions_adddup2(&actions, child_end, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // File actions run in the order added, so this must stay last: it closes child_end itself
    // along with whatever else this process has open.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const std::string path = program.string();
    std::vector<std::string> env = child_environment(options);
    std::vector<char*> envp;
    // These pointers lead into the strings of env, so env must not change or go away before the
    // spawn.
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string arg0 = path;
    char* argv[] = {arg0.data(), nullptr};
    // The runner starts with default signal handling and nothing blocked, whatever this thread has.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags posix_spawn ignores the mask and the default set stored above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno, so the message is made from
    // rc.
    if (rc != 0) return std::unexpected(path + ": " + std::generic_category().message(rc));
    return pid;
}

// Answers one question of the runner: "4 example.com" asks for the first IPv4 address, "*
// example.com" for the whole list joined with ';'. An empty reply means no address. A caller's
// resolver gets no time limit and blocks this thread; the system's is given the time left until
// cap.
std::string answer_lookup(const PacRunOptions& options, std::string_view request, Clock::time_point cap) {
    const bool all = request.starts_with("*");
    // The name starts after the kind and a space. "4 " has nothing beyond them, so an empty name
    // is answered with no address and no lookup.
    const std::string host(request.size() > 2 ? request.substr(2) : std::string_view{});
    if (host.empty()) return {};
    std::vector<std::string> addresses =
        options.resolve
            ? options.resolve(host)
            : system_host_addresses(
                  host, std::chrono::duration_cast<std::chrono::milliseconds>(cap - Clock::now()));
    if (all) return join(addresses);
    for (const auto& address : addresses) {
        if (is_ipv4_text(address)) return address;
    }
    return {};
}

}  // namespace

std::vector<std::string> pac_local_addresses() {
    std::vector<std::string> out;
    if (auto v4 = route_source(AF_INET)) out.push_back(std::move(*v4));
    if (auto v6 = route_source(AF_INET6)) out.push_back(std::move(*v6));
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (const ifaddrs* item = list; item != nullptr; item = item->ifa_next) {
            // An interface can be listed without an address, and reading its family through the
            // null pointer would crash.
            if (item->ifa_addr == nullptr || (item->ifa_flags & IFF_LOOPBACK) != 0) continue;
            const int family = item->ifa_addr->sa_family;
            if (family != AF_INET && family != AF_INET6) continue;
            char text[INET6_ADDRSTRLEN] = {};
            const void* raw = family == AF_INET
                                  ? static_cast<const void*>(
                                        &reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr)
                                  : static_cast<const void*>(
                                        &reinterpret_cast<const sockaddr_in6*>(item->ifa_addr)->sin6_addr);
            // A link-local address has meaning only together with its interface, which the plain
            // text does not carry.
            if (family == AF_INET6 && IN6_IS_ADDR_LINKLOCAL(static_cast<const in6_addr*>(raw))) continue;
            if (::inet_ntop(family, raw, text, sizeof text) == nullptr) continue;
            // The route sources normally turn up again on their adapters; the earlier place in the
            // list is kept.
            if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
        }
        ::freeifaddrs(list);
    }
    // IPv4 first, as myIpAddress answers with the first IPv4 one.
    std::stable_partition(out.begin(), out.end(), [](const std::string& a) { return is_ipv4_text(a); });
    if (out.empty() || !is_ipv4_text(out.front())) out.insert(out.begin(), "127.0.0.1");
    return out;
}

namespace {

std::mutex& runner_mutex() {
    // Process-wide: the script runner is chosen once for the process.
    static std::mutex mutex;
    return mutex;
}

std::optional<std::filesystem::path>& chosen_runner() {
    // Process-wide with its lock above.
    static std::optional<std::filesystem::path> runner;
    return runner;
}

}  // namespace

// Affects runs that ask for the default afterwards; a run that already took its copy of the path
// keeps it.
void use_pac_runner(std::optional<std::filesystem::path> runner) {
    std::lock_guard lock(runner_mutex());
    chosen_runner() = std::move(runner);
}

std::filesystem::path default_pac_runner() {
    {
        // The lock covers only the choice and its copy, and is released before the file system is
        // read.
        std::lock_guard lock(runner_mutex());
        if (chosen_runner()) return *chosen_runner();
    }
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "kivodownloadmanager-pac";
    return self.parent_path() / "kivodownloadmanager-pac";
}

// Blocks the calling thread until the script has answered or the run has failed. The runner
// collects the frames and evaluates nothing before the go frame, so that one is sent last, after
// the optional clock.
std::expected<std::string, PacError> run_pac_script(std::string_view script, std::string_view address,
                                                    std::string_view host, const PacRunOptions& options) {
    int ends[2] = {-1, -1};
    // One stream socket carries both directions. Close-on-exec keeps other programs started by
    // this process from inheriting an end and holding the connection open.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return std::unexpected(
            error(PacErrorKind::RunnerFailed, "socketpair: " + std::generic_category().message(errno)));
    }
    Fd ours(ends[0]);
    Fd theirs(ends[1]);
    const auto program = options.runner.value_or(default_pac_runner());
    auto pid = spawn_runner(program, theirs.get(), options);
    if (!pid) {
        log::warn(kLog, "cannot start the proxy script runner: " + pid.error());
        return std::unexpected(error(PacErrorKind::RunnerFailed, pid.error()));
    }
    // Declared after the sockets, so it is destroyed before them: the runner is killed and reaped
    // first, then our end closes.
    Child child(*pid);
    // While we held a copy of the child's end, the runner's death would not show as a closed
    // stream and the read would wait out the deadline.
    theirs.reset();

    const auto start = Clock::now();
    // With the defaults the deadline starts at 2 s and cap lies at 32 s. Lookups move the
    // deadline, cap stays fixed.
    const auto cap = start + options.deadline + options.lookup_allowance;
    auto deadline = start + options.deadline;

    std::vector<std::string> mine = options.my_addresses ? options.my_addresses() : pac_local_addresses();
    std::stable_partition(mine.begin(), mine.end(), [](const std::string& a) { return is_ipv4_text(a); });
    if (mine.empty() || !is_ipv4_text(mine.front())) mine.insert(mine.begin(), "127.0.0.1");

    bool sent = write_frame(ours.get(), kFrameScript, script) &&
                write_frame(ours.get(), kFrameAddress, address) &&
                write_frame(ours.get(), kFrameHost, host) && write_frame(ours.get(), kFrameMyIp, join(mine));
    if (sent && options.clock) {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(options.clock->time_since_epoch());
        // Sent as decimal milliseconds since the epoch, which the runner parses back into a
        // number. Without this frame it defines no clock override.
        sent = write_frame(ours.get(), kFrameClock, std::to_string(ms.count()));
    }
    sent = sent && write_frame(ours.get(), kFrameGo, {});
    if (!sent) return std::unexpected(error(PacErrorKind::RunnerFailed, "the runner closed its input"));

    FrameReader reader(ours.get(), kMaxAnswer);
    while (true) {
        auto frame = reader.next(deadline);
        if (!frame) {
            switch (frame.error()) {
                case FrameFault::TimedOut:
                    return std::unexpected(error(PacErrorKind::TimedOut, "the script ran past its deadline"));
                case FrameFault::TooLarge:
                    return std::unexpected(
                        error(PacErrorKind::ScriptFailed, "the script's answer is too long"));
                // Both mean that no usable answer can follow, so they share the error below the
                // switch.
                case FrameFault::Malformed:
                case FrameFault::Closed:
                    break;
            }
            return std::unexpected(error(PacErrorKind::RunnerFailed, "the runner stopped without an answer"));
        }
        if (frame->tag == kFrameLookup) {
            const auto asked = Clock::now();
            const std::string reply = answer_lookup(options, frame->payload, cap);
            // Gives back the time spent on the lookup. A question asked at 0.5 s and answered
            // after 3 s moves a 2 s deadline to 5 s, so the script still has its 1.5 s; a very
            // long lookup is cut off at cap.
            deadline = std::min(cap, deadline + (Clock::now() - asked));
            if (!write_frame(ours.get(), kFrameLookupAnswer, reply)) {
                return std::unexpected(
                    error(PacErrorKind::RunnerFailed, "the runner stopped without an answer"));
            }
            continue;
        }
        // Returns the text as the script gave it, without checking that it names a proxy.
        if (frame->tag == kFrameAnswer) return std::move(frame->payload);
        if (frame->tag == kFrameNoEntry)
            return std::unexpected(error(PacErrorKind::NoEntryPoint, frame->payload));
        if (frame->tag == kFrameNoMemory)
            return std::unexpected(error(PacErrorKind::OutOfMemory, frame->payload));
        if (frame->tag == kFrameFailed)
            return std::unexpected(error(PacErrorKind::ScriptFailed, frame->payload));
        return std::unexpected(error(PacErrorKind::RunnerFailed, "unexpected message from the runner"));
    }
}

}  // namespace kzo::net
