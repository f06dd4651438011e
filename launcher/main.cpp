// kivodownloadmanager-cli: starts the console program (for `get` and `resume` the download program; else
// the main program) beside it in command-line mode, waits, and ends with its status. It reads no settings;
// only a lone `--version` it answers itself, exactly as the console would, and a plain add it sends to the
// running program itself
// (launcher/handoff.hpp), starting the console only for an answer other than "ok" or a program that is not
// there.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/handoff.hpp"
#include "platform/runtime/launcher_exchange.hpp"
#include "platform/runtime/version.hpp"

namespace {

constexpr const char* kNotBeside =
    "the app's program (kivodownloadmanager) isn't next to kivodownloadmanager-cli";

// {"error":"..."}: quotes and backslashes escaped, every other control character as \u00XX.
std::string json_error_line(std::string_view text) {
    std::string out = "{\"error\":\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"}\n";
}

[[noreturn]] void fail(bool json, const std::string& text) {
    if (json) {
        std::string line = json_error_line(text);
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    } else {
        std::fprintf(stderr, "Error: %s\n", text.c_str());
    }
    std::exit(1);
}

bool names_regular_file(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// `get` and `resume` as the first word: the download program's two commands.
bool download_command(const std::vector<std::string>& arguments) {
    return !arguments.empty() && (arguments[0] == "get" || arguments[0] == "resume");
}

// In the launcher's folder as it was called (a link's own folder), then in its resolved folder: for a
// download, the download program, which links nothing but a download's code; the console program, which
// carries nothing of the window and so starts faster; else the main program, which has the same
// command-line mode.
std::vector<std::filesystem::path> candidate_programs(const char* argv0, bool download) {
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    if (argv0 && std::strchr(argv0, '/')) {
        auto called = std::filesystem::absolute(argv0, ec);
        if (!ec) folders.push_back(called.parent_path());
    }
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0)
        folders.push_back(std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))).parent_path());
    std::vector<std::filesystem::path> out;
    for (const auto& folder : folders) {
        if (download) out.push_back(folder / "kivodownloadmanager-get");
        out.push_back(folder / "kivodownloadmanager-console");
        out.push_back(folder / "kivodownloadmanager");
    }
    return out;
}

// SIGTERM and SIGHUP (a service manager, `timeout`, a closed terminal) are meant for the command: they go on
// to the child, which pauses its download, and the launcher waits on to end with the child's status.
volatile sig_atomic_t child_pid = 0;

void forward_signal(int signal_number) {
    const int saved = errno;
    if (child_pid > 0) ::kill(static_cast<pid_t>(child_pid), signal_number);
    errno = saved;
}

// The console and download programs' libraries carry gnutls (libcurl's RTMP and LDAP support bring it),
// whose set-up at load reads its configuration and the system's token modules: half a MiB and a few
// milliseconds of every command, for a library whose users each set it up themselves when they need it. So
// those programs start with that set-up off, unless the user chose either way; told by the second entry that
// the switch is the launcher's, they take both out again for the programs they start. The main program
// (which has other users of it) starts as it is.
constexpr const char* kGnutlsSetUpOff = "GNUTLS_NO_IMPLICIT_INIT=1";
constexpr const char* kGnutlsSetUpOffByLauncher = "KZO_LAUNCHER_GNUTLS_OFF=1";

// The exchange the launcher made itself, in an open file the child reads ("a" and the answer line, or "e"
// and the errno); its variable in `entry`. False when the file could not be made.
bool carry_exchange(const kzo::launcher::Exchange& exchange, std::string& entry) {
    const int fd = ::memfd_create("kzo-exchange", 0);
    if (fd < 0) return false;
    const std::string content = exchange.line ? "a" + *exchange.line : "e" + std::to_string(exchange.error);
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    entry = std::string(kzo::platform::kCarriedExchangeVariable) + "=" + std::to_string(fd);
    return true;
}

std::vector<char*> child_environment(const std::filesystem::path& program, std::string* carried) {
    std::vector<char*> env;
    const std::string_view own = kzo::platform::kCarriedExchangeVariable;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry = *e;
        // Only this launcher hands an exchange on.
        if (entry.starts_with(own) && entry.size() > own.size() && entry[own.size()] == '=') continue;
        env.push_back(*e);
    }
    if (carried) env.push_back(carried->data());
    const bool console_side = program.filename() == "kivodownloadmanager-console" ||
                              program.filename() == "kivodownloadmanager-get";
    if (console_side && !std::getenv("GNUTLS_NO_IMPLICIT_INIT")) {
        env.push_back(const_cast<char*>(kGnutlsSetUpOff));
        env.push_back(const_cast<char*>(kGnutlsSetUpOffByLauncher));
    }
    env.push_back(nullptr);
    return env;
}

// Runs the child with the standard handles inherited; gives its status, or the reason it could not run.
int run_app_child(const std::filesystem::path& program, const std::vector<std::string>& arguments, bool json,
                  const kzo::launcher::Exchange* exchange) {
    std::vector<std::string> args{program.string(), "--cli=" + std::to_string(::getpid())};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string carried;
    if (exchange && !carry_exchange(*exchange, carried))
        fail(json, "can't start " + program.string() + " (" + std::strerror(errno) + ")");
    std::vector<char*> env = child_environment(program, exchange ? &carried : nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        fail(json, "can't start " + program.string() + " (" + std::strerror(errno) + ")");
    // Ctrl+C reaches the whole foreground group; the child decides what it means (a download pauses).
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction old_int {};
    ::sigaction(SIGINT, &ignore, &old_int);
    // Held back until the child's id is known, so that none is lost or taken by the launcher itself.
    sigset_t forwarded, old_mask;
    sigemptyset(&forwarded);
    sigaddset(&forwarded, SIGTERM);
    sigaddset(&forwarded, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &forwarded, &old_mask);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::sigaction(SIGINT, &old_int, nullptr);
        ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        ::execve(program.c_str(), argv.data(), env.data());
        int e = errno;
        ssize_t ignored = ::write(report[1], &e, sizeof e);
        (void)ignored;
        ::_exit(127);
    }
    ::close(report[1]);
    if (pid > 0) {
        child_pid = pid;
        struct sigaction forward {};
        forward.sa_handler = forward_signal;
        sigemptyset(&forward.sa_mask);
        ::sigaction(SIGTERM, &forward, nullptr);
        ::sigaction(SIGHUP, &forward, nullptr);
    }
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    if (pid < 0) fail(json, "can't start " + program.string() + " (" + std::strerror(errno) + ")");
    int exec_errno = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &exec_errno, sizeof exec_errno);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    int status = 0;
    pid_t w;
    do {
        w = ::waitpid(pid, &status, 0);
    } while (w < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof exec_errno))
        fail(json, "can't start " + program.string() + " (" + std::strerror(exec_errno) + ")");
    if (w < 0) fail(json, "can't start " + program.string() + " (" + std::strerror(errno) + ")");
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--version" || arguments[0] == "-V")) {
        std::printf("kivodownloadmanager-cli %s\n", kzo::kVersion);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    bool json = false;
    for (const auto& a : arguments) json = json || a == "--json";
    std::optional<std::filesystem::path> program;
    for (const auto& candidate :
         candidate_programs(argc > 0 ? argv[0] : nullptr, download_command(arguments)))
        if (names_regular_file(candidate)) {
            program = candidate;
            break;
        }
    if (!program) fail(json, kNotBeside);
    // A plain add costs the running program a millisecond; the console's start would cost ten.
    if (const std::optional<kzo::launcher::PlainAdd> add = kzo::launcher::plain_add(arguments))
        if (const auto endpoint = kzo::launcher::endpoint_file(*program)) {
            const kzo::launcher::Exchange exchange = kzo::launcher::send_add(*add, *endpoint);
            if (exchange.sent && exchange.line && (*exchange.line == "ok\n" || *exchange.line == "ok")) {
                std::fputs("ok\n", stdout);
                std::fflush(stdout);
                return 0;
            }
            if (exchange.sent) return run_app_child(*program, arguments, json, &exchange);
        }
    return run_app_child(*program, arguments, json, nullptr);
}
