/*
 * Runs the built server as a child process on pipes and plays the main program's side on a
 * loopback socket. The two halves meet in a data directory: the endpoint writes its port and token
 * to ipc.json there, and the child gets its directory through KZO_DATA_DIR. A test sends lines
 * made by the builders at the end, then reads answers against a deadline. The script chooses each
 * endpoint reply on a worker thread, while the received requests are kept under a mutex.
 */
#pragma once
// The program on pipes, and a stand-in for the main program's IPC endpoint, for the MCP server's tests.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kzo::mcp::test {

using namespace std::chrono_literals;

inline std::string program_path() {
    return std::string(KZO_BIN_DIR) + "/kivodownloadmanager-mcp";
}

// A pipe may take fewer bytes than offered, so the loop continues with the rest; a failed write
// ends it without telling the caller.
inline void write_all_fd(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// The program with its three standard streams on pipes.
class Child {
  public:
    Child(std::vector<std::string> args, const std::filesystem::path& data_dir) {
        int in[2], out[2], err[2];
        // Without close-on-exec the program would inherit the write end of its own input and never
        // see that input end. The dup2 copies below don't carry the flag, so streams 0 to 2
        // survive the exec.
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::setenv("KZO_DATA_DIR", data_dir.c_str(), 1);
            std::string path = program_path();
            std::vector<char*> argv{path.data()};
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(path.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        // The child's ends had to be closed here first: while the parent held a write end, reading
        // could never reach the end of the output.
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    // A status already collected means the process is reaped and its pid may belong to another, so
    // only an uncollected child is killed and waited for.
    ~Child() {
        close_input();
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) ::close(out_);
        if (err_ >= 0) ::close(err_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    void send(std::string_view bytes) { write_all_fd(in_, bytes); }
    void send_line(std::string_view line) { send(std::string(line) + "\n"); }
    // Ends the program's input; the -1 makes a second call, such as the destructor's, do nothing.
    void close_input() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }

    // The next output line with its line feed, or none when nothing came in time or the output ended.
    std::optional<std::string> read_line(std::chrono::milliseconds limit = 10s) {
        // Fixed once, so all partial reads share one limit.
        auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // One read may bring several lines: from "a\nb" this returns "a\n" and keeps "b" for
            // the next call.
            if (auto nl = out_buf_.find('\n'); nl != std::string::npos) {
                std::string line = out_buf_.substr(0, nl + 1);
                out_buf_.erase(0, nl + 1);
                return line;
            }
            if (!fill(out_, out_buf_, until)) return std::nullopt;
        }
    }
    // Everything still written until the output closes.
    std::string rest_of_output(std::chrono::milliseconds limit = 10s) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (fill(out_, out_buf_, until)) {
        }
        return std::exchange(out_buf_, {});
    }
    std::string error_output(std::chrono::milliseconds limit = 10s) {
        std::string all;
        auto until = std::chrono::steady_clock::now() + limit;
        while (fill(err_, all, until)) {
        }
        return all;
    }
    // The exit status, or -1 when it did not end in time.
    int wait(std::chrono::milliseconds limit = 10s) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int st = 0;
            pid_t r = ::waitpid(pid_, &st, WNOHANG);
            if (r == pid_) {
                // Death by a signal is told as 128 plus its number, so SIGKILL (9) gives 137; 127
                // can mean that the exec failed.
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            if (std::chrono::steady_clock::now() > until) return -1;
            std::this_thread::sleep_for(10ms);
        }
        return *status_;
    }

  private:
    // False covers a passed deadline, a failure and the end of the stream alike; callers can't
    // tell them apart.
    static bool fill(int fd, std::string& buf, std::chrono::steady_clock::time_point until) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char chunk[65536];
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        buf.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string out_buf_;
    std::optional<int> status_;
};

// What the stand-in answers one request line with.
struct Reply {
    std::string line;  // written with a line feed, unless `silent`
    std::chrono::milliseconds delay{0};
    bool silent = false;  // close without answering
};

// A loopback listener with its ipc.json in `data_dir`, answering each connection by `script`.
class FakeEndpoint {
  public:
    // Connections are answered in parallel, so `script` may run on several threads at once and
    // must guard any state it shares.
    FakeEndpoint(const std::filesystem::path& data_dir, std::function<Reply(const std::string&)> script)
        : script_(std::move(script)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the system picks a free one, which getsockname reads back.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        // Written once the socket listens, and the temporary stream closes at the end of the
        // statement, so whoever finds the complete file can connect.
        std::ofstream(data_dir / "ipc.json") << R"({"port":)" << ntohs(addr.sin_port) << R"(,"token":")"
                                             << std::string(64, 'a') << R"(","pid":)" << ::getpid() << "}";
        thread_ = std::thread([this] { serve(); });
    }
    ~FakeEndpoint() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        // The accepting thread is joined first because it alone adds to `workers_`.
        thread_.join();
        for (std::thread& t : workers_) t.join();
    }
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

  private:
    void serve() {
        while (!stop_) {
            int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            // A thread per connection keeps a delayed reply from holding up the others.
            workers_.emplace_back([this, c] { answer(c); });
        }
    }
    void answer(int c) {
        std::string line;
        char ch;
        while (::read(c, &ch, 1) == 1 && ch != '\n') line += ch;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the script and the delay, so a test can see requests still
            // unanswered or answered with silence.
            requests_.push_back(line);
        }
        Reply reply = script_(line);
        std::this_thread::sleep_for(reply.delay);
        std::string bytes = reply.line + "\n";
        // The client may have hung up during the delay; without the flag, SIGPIPE could end the
        // test process.
        if (!reply.silent) ::send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::close(c);
    }
    std::function<Reply(const std::string&)> script_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

inline std::string initialize_line(std::string_view revision = "2025-06-18", int id = 1) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"initialize","params":{"protocolVersion":")" + std::string(revision) +
           R"(","capabilities":{},"clientInfo":{"name":"harness","version":"1"}}})";
}

// `arguments` is pasted in as JSON text and `tool` unescaped, so both must already be valid in
// their places.
inline std::string call_line(int id, std::string_view tool, std::string_view arguments = "{}") {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" +
           std::string(tool) + R"(","arguments":)" + std::string(arguments) + "}}";
}

}  // namespace kzo::mcp::test
