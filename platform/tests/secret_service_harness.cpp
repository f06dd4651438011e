/*
 * Starts a private dbus-daemon and, on request, gnome-keyring-daemon on top of it, each as a
 * forked child that logs into the harness folder. The bus comes first because the address it
 * prints is what the keyring and the harness's own calls connect to. A harness with a keyring is
 * handed out only once the service reports a default collection. Locking and searching then open a
 * short-lived connection of their own for each call. Teardown resumes a paused bus, then stops the
 * keyring before the bus.
 */
#include "platform/tests/secret_service_harness.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gio/gio.h>

extern char** environ;

namespace kzo::platform::test_helpers {

namespace fs = std::filesystem;

namespace {

// Done in the parent because execve takes a path and does no PATH lookup of its own. Empty PATH
// entries are skipped rather than read as the current folder.
std::optional<std::string> find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// The pointers refer into `texts`, which must outlive the result and stay unchanged; the closing
// null is the end mark execve needs.
std::vector<char*> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (const auto& text : texts) out.push_back(const_cast<char*>(text.c_str()));
    out.push_back(nullptr);
    return out;
}

// The test's environment without anything that points at a desktop session, plus `extra`.
std::vector<std::string> child_environment(const std::vector<std::string>& extra) {
    // Compared with the start of each NAME=value entry. The '=' makes "DISPLAY=" match that one
    // name, while "XDG_" without it drops the whole family, XDG_RUNTIME_DIR included.
    static const char* const kDropped[] = {
        "DBUS_SESSION_BUS_ADDRESS=", "DISPLAY=", "WAYLAND_DISPLAY=", "HOME=", "XDG_"};
    std::vector<std::string> env;
    for (char** item = environ; *item != nullptr; ++item) {
        bool dropped = false;
        for (const char* prefix : kDropped)
            dropped = dropped || std::strncmp(*item, prefix, std::strlen(prefix)) == 0;
        if (!dropped) env.emplace_back(*item);
    }
    // Added after the filter, so a HOME or XDG_ value from the caller is kept.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// Owns one bus connection for the length of a scope. A failed connect leaves the pointer null and
// call() then returns null, so callers need to test only the reply.
struct Connection {
    GDBusConnection* connection = nullptr;
    explicit Connection(const std::string& address) {
        // The second flag makes GDBus send the Hello call that a message bus expects before it
        // routes anything.
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        connection =
            g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
        // Keeps the test process alive when the daemon goes away and the connection closes.
        if (connection != nullptr) g_dbus_connection_set_exit_on_close(connection, FALSE);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (connection == nullptr) return;
        g_dbus_connection_close_sync(connection, nullptr, nullptr);
        g_object_unref(connection);
    }

    // A call to the Secret Service; the reply, or none on any error.
    GVariant* call(const char* path, const char* interface, const char* method, GVariant* parameters) const {
        if (connection == nullptr) {
            // A new GVariant carries a floating reference that the call below would consume.
            // Sinking and dropping it frees the parameters on this path too.
            if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
            return nullptr;
        }
        // An absent service, or one silent for 5000 ms, gives null. The caller owns any other
        // reply and must unref it.
        return g_dbus_connection_call_sync(connection, "org.freedesktop.secrets", path, interface, method,
                                           parameters, nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000,
                                           nullptr, nullptr);
    }
};

// The service answers "/" when no collection has the alias; that becomes none, just like a failed
// call.
std::optional<std::string> default_collection_path(const Connection& bus) {
    GVariant* reply = bus.call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "ReadAlias",
                               g_variant_new("(s)", "default"));
    if (reply == nullptr) return std::nullopt;
    const gchar* path = nullptr;
    // '&o' borrows the string from the reply, so it has to be copied into `out` before the unref.
    g_variant_get(reply, "(&o)", &path);
    std::optional<std::string> out;
    if (path != nullptr && std::strcmp(path, "/") != 0) out = path;
    g_variant_unref(reply);
    return out;
}

// A file that cannot be opened gives an empty text, so logs() also works in a run without a
// keyring.
std::string read_file_text(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// True means only that the fork succeeded: a failed execve shows later, as a child that has exited
// or as end of output in read_line(). The death signal follows the thread that called this, so
// that thread must live as long as the child is needed.
bool ChildProcess::start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const fs::path& log, const std::optional<std::string>& stdin_text,
                         bool capture_stdout) {
    const auto program = find_program(argv.at(0));
    if (!program) return false;
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    // Close-on-exec keeps the parent's pipe ends out of the program, which would otherwise hold
    // its own input open and never see its end. dup2 clears the flag on the copies at 0, 1 and 2.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0) return false;
    if (capture_stdout && ::pipe2(out_pipe, O_CLOEXEC) != 0) return false;
    const int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log_fd < 0) return false;
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    auto args = c_strings(argv);
    auto envp = c_strings(env);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A crashed test must not leave daemons behind.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl. A changed parent id means
        // it is already gone, so the child leaves by itself.
        if (::getppid() != parent) ::_exit(127);
        ::dup2(in_pipe[0], 0);
        ::dup2(capture_stdout ? out_pipe[1] : log_fd, 1);
        ::dup2(log_fd, 2);
        ::execve(program->c_str(), args.data(), envp.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(log_fd);
    // While the parent held a copy of the write end, read_line() would not see end of file after
    // the child exits.
    if (capture_stdout) ::close(out_pipe[1]);
    if (pid < 0) {
        ::close(in_pipe[1]);
        if (capture_stdout) ::close(out_pipe[0]);
        return false;
    }
    pid_ = pid;
    // The close that follows ends the child's input: without a text it reads end of file at once,
    // with one it reads the text first.
    if (stdin_text) {
        const ssize_t written = ::write(in_pipe[1], stdin_text->data(), stdin_text->size());
        (void)written;
    }
    ::close(in_pipe[1]);
    if (capture_stdout) stdout_fd_ = out_pipe[0];
    return true;
}

// Each call takes the next line without its newline and keeps the rest: after the bytes "a\nb" it
// returns "a" and "b" stays in buffered_. None on timeout, end of file or uncaptured output; a
// last line without a newline is not returned.
std::optional<std::string> ChildProcess::read_line(int timeout_ms) {
    // One fixed deadline, so output that arrives in small pieces cannot stretch the total wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        if (auto end = buffered_.find('\n'); end != std::string::npos) {
            std::string line = buffered_.substr(0, end);
            buffered_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (stdout_fd_ < 0 || left.count() <= 0) return std::nullopt;
        pollfd fd{stdout_fd_, POLLIN, 0};
        // A timeout and an interrupted poll both go back to the top, where the time left decides.
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[512];
        const ssize_t got = ::read(stdout_fd_, chunk, sizeof chunk);
        if (got <= 0) return std::nullopt;
        buffered_.append(chunk, static_cast<std::size_t>(got));
    }
}

// Also reaps a child that has ended. Its id is forgotten then, since the system may reuse it and
// stop() must not signal another process.
bool ChildProcess::running() {
    if (pid_ < 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

// A second call, such as the destructor's, finds both members at -1 and does nothing. SIGCONT goes
// before SIGTERM because a process held by SIGSTOP acts on SIGTERM only once it is continued.
void ChildProcess::stop() {
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
    stdout_fd_ = -1;
    if (pid_ < 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    // A bounded wait, then no more asking.
    for (int i = 0; i < 100; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        // 100 rounds of 50 ms give the child about 5 s to exit before SIGKILL.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid_, SIGKILL);
    // SIGKILL cannot be caught or ignored, so a blocking wait will do here; it reaps the child and
    // leaves no zombie.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

std::optional<std::string> SecretServiceHarness::missing_programs(bool with_keyring) {
    if (!find_program("dbus-daemon")) return "dbus-daemon is not installed (Debian package dbus-daemon)";
    if (with_keyring && !find_program("gnome-keyring-daemon"))
        return "gnome-keyring-daemon is not installed (Debian package gnome-keyring)";
    return std::nullopt;
}

// Each early return destroys the harness, whose destructor stops what was already started; the
// logs are therefore read into the error text first.
std::expected<std::unique_ptr<SecretServiceHarness>, std::string> SecretServiceHarness::start(
    bool with_keyring) {
    std::unique_ptr<SecretServiceHarness> harness(new SecretServiceHarness());
    const fs::path& dir = harness->folder();
    const fs::path socket = dir / "bus";
    {
        // Our own bus configuration: no service folders, so nothing is started on demand behind the test's
        // back.
        std::ofstream config(dir / "bus.conf");
        // Owning a name needs an allow rule; without it the keyring could not take
        // org.freedesktop.secrets on this bus.
        config << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n"
                  "  <type>session</type>\n"
                  "  <listen>unix:path="
               << socket.string()
               << "</listen>\n"
                  "  <auth>EXTERNAL</auth>\n"
                  "  <policy context=\"default\">\n"
                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                  "    <allow eavesdrop=\"true\"/>\n"
                  "    <allow own=\"*\"/>\n"
                  "  </policy>\n"
                  "</busconfig>\n";
    }
    // --nofork keeps the daemon our direct child, so that pid() is the process to pause, stop and
    // reap.
    if (!harness->bus_.start({"dbus-daemon", "--nofork", "--nopidfile",
                              "--config-file=" + (dir / "bus.conf").string(), "--print-address=1"},
                             child_environment({}), dir / "bus.log", std::nullopt, true))
        return std::unexpected("dbus-daemon could not be started");
    // The printed line is also the sign that the bus is listening, so no separate wait is needed
    // before connecting.
    auto address = harness->bus_.read_line(20000);
    if (!address || address->empty())
        return std::unexpected("dbus-daemon printed no address: " + harness->logs());
    harness->bus_address_ = *address;
    if (!with_keyring) return harness;

    // The environment below points at these folders, so they are made before the daemon starts;
    // 0700 is the mode XDG requires of the runtime folder.
    for (const char* sub : {"home", "data", "config", "cache", "runtime"}) {
        fs::create_directories(dir / sub);
        ::chmod((dir / sub).c_str(), 0700);
    }
    const std::vector<std::string> env = child_environment({
        "HOME=" + (dir / "home").string(),
        "XDG_DATA_HOME=" + (dir / "data").string(),
        "XDG_CONFIG_HOME=" + (dir / "config").string(),
        "XDG_CACHE_HOME=" + (dir / "cache").string(),
        "XDG_RUNTIME_DIR=" + (dir / "runtime").string(),
        "DBUS_SESSION_BUS_ADDRESS=" + harness->bus_address_,
    });
    // --unlock reads the login keyring's password from standard input (and makes the keyring with it).
    if (!harness->keyring_.start({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                                 env, dir / "keyring.log", std::string("kzo-test-password"), false))
        return std::unexpected("gnome-keyring-daemon could not be started");
    std::string why;
    if (!harness->wait_for_keyring(why)) return std::unexpected(why + ": " + harness->logs());
    return harness;
}

// A stopped bus would leave the keyring's calls unanswered during its shutdown, hence the resume
// first. folder_ is declared before the two processes and so is destroyed after them.
SecretServiceHarness::~SecretServiceHarness() {
    resume_bus();
    keyring_.stop();
    bus_.stop();
}

bool SecretServiceHarness::wait_for_keyring(std::string& why) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        // A daemon that has died ends the wait at once instead of after the full 30 s.
        if (!keyring_.running()) {
            why = "gnome-keyring-daemon exited";
            return false;
        }
        // A new connection each round, so a failed connect is retried as well.
        Connection bus(bus_address_);
        if (default_collection_path(bus)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why = "gnome-keyring-daemon did not offer an unlocked default collection within 30 s";
    return false;
}

// True means that the Lock call was answered; the content of the reply is not looked at.
bool SecretServiceHarness::lock_default_collection() {
    Connection bus(bus_address_);
    const auto path = default_collection_path(bus);
    if (!path) return false;
    const gchar* paths[] = {path->c_str(), nullptr};
    GVariant* reply = bus.call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "Lock",
                               g_variant_new("(^ao)", paths));
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

// Labels of unlocked items come first, then those of locked ones. An empty list stands for no
// match and for a failed search alike.
std::vector<std::string> SecretServiceHarness::item_labels(const std::string& service,
                                                           const std::string& entry) {
    Connection bus(bus_address_);
    GVariantBuilder* attributes = g_variant_builder_new(G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(attributes, "{ss}", "service", service.c_str());
    g_variant_builder_add(attributes, "{ss}", "entry", entry.c_str());
    GVariant* reply = bus.call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "SearchItems",
                               g_variant_new("(a{ss})", attributes));
    // g_variant_new took the builder's content but not our reference to the builder.
    g_variant_builder_unref(attributes);
    std::vector<std::string> labels;
    if (reply == nullptr) return labels;
    gchar** unlocked = nullptr;
    gchar** locked = nullptr;
    // '^ao' allocates both arrays with copies of the paths, so they are freed separately from the
    // reply.
    g_variant_get(reply, "(^ao^ao)", &unlocked, &locked);
    for (gchar** list : {unlocked, locked}) {
        for (gchar** path = list; path != nullptr && *path != nullptr; ++path) {
            GVariant* got = bus.call(*path, "org.freedesktop.DBus.Properties", "Get",
                                     g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Label"));
            // An item whose label cannot be read is passed over, so there can be fewer labels than
            // items found.
            if (got == nullptr) continue;
            GVariant* value = nullptr;
            // Get wraps the property in a variant; unpacking it gives a reference of its own,
            // released beside the reply.
            g_variant_get(got, "(v)", &value);
            labels.emplace_back(g_variant_get_string(value, nullptr));
            g_variant_unref(value);
            g_variant_unref(got);
        }
    }
    g_strfreev(unlocked);
    g_strfreev(locked);
    g_variant_unref(reply);
    return labels;
}

void SecretServiceHarness::pause_bus() {
    if (bus_.pid() > 0 && !paused_) {
        ::kill(bus_.pid(), SIGSTOP);
        paused_ = true;
    }
}

// The flag makes a resume without a pause do nothing, so the destructor can call this
// unconditionally.
void SecretServiceHarness::resume_bus() {
    if (bus_.pid() > 0 && paused_) {
        ::kill(bus_.pid(), SIGCONT);
        paused_ = false;
    }
}

std::string SecretServiceHarness::logs() const {
    return "[bus] " + read_file_text(folder() / "bus.log") + " [keyring] " +
           read_file_text(folder() / "keyring.log");
}

}  // namespace kzo::platform::test_helpers
