/*
 * Gives the IPC tests a client side made of plain sockets and a way to run a second process. The
 * socket helpers build on each other: exchange connects, sends, optionally half-closes and then
 * reads until the server closes or time runs out. Peer starts a program with pipes on its stdin
 * and stdout; the test reads its lines and ends it by closing stdin. Waits for data use a fixed
 * deadline, so a silent peer gives an incomplete result instead of a hanging test.
 */
#pragma once
// Raw loopback sockets and peer processes for the IPC tests.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kzo::ipc::test {

// Returns a connected socket the caller must close, or -1. With "from" the socket is first bound
// to that local address; the port stays 0, so the system picks one.
inline int connect_to(std::uint16_t port, const char* from = nullptr) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from) {
        sockaddr_in src{};
        src.sin_family = AF_INET;
        inet_pton(AF_INET, from, &src.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

inline void send_bytes(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed
        // connection into an error return instead of a SIGPIPE that would end the test program.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

struct Reply {
    std::string bytes;
    bool closed = false;  // the peer closed (rather than our wait running out)
};

// Everything the server sends until it closes, or until `limit` passes.
inline Reply read_until_close(int fd, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    Reply r;
    auto until = std::chrono::steady_clock::now() + limit;
    char buf[65536];
    for (;;) {
        // Worked out anew on each round, so the limit covers the whole reply and not the gap
        // between two pieces.
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return r;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // An error such as a connection reset counts as closed too, not only an orderly end.
        if (n <= 0) {
            r.closed = true;
            return r;
        }
        r.bytes.append(buf, static_cast<std::size_t>(n));
    }
}

// One exchange on a fresh connection: the bytes as given, then read to the end.
inline Reply exchange(std::uint16_t port, std::string_view bytes, bool close_write = false,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    int fd = connect_to(port);
    // A failed connection gives an empty reply with closed still false, the same as a server that
    // stays silent.
    if (fd < 0) return {};
    send_bytes(fd, bytes);
    // Only the sending half is shut: the server sees the end of the input and can still answer.
    if (close_write) ::shutdown(fd, SHUT_WR);
    Reply r = read_until_close(fd, limit);
    ::close(fd);
    return r;
}

// A child process with a pipe to its stdin and from its stdout.
class Peer {
  public:
    Peer(const std::string& program, const std::vector<std::string>& args,
         const std::vector<std::string>& env_changes = {}) {
        int in[2], out[2];
        // Close-on-exec keeps these pipe ends out of peers started later. A copy of the stdin
        // write end in another child would keep this child from seeing the end of its input. The
        // copies that dup2 makes on 0 and 1 do not have the flag.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            // "NAME=value" sets a variable, splitting at the first equals sign; a bare "NAME"
            // removes it.
            for (const auto& kv : env_changes) {
                auto eq = kv.find('=');
                if (eq == std::string::npos)
                    ::unsetenv(kv.c_str());
                else
                    ::setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
            }
            // The pointers refer to the caller's strings, which stay valid until execv replaces
            // the process. If execv fails, the child exits with 127.
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent has closed the child's ends by now; with its own copy of the write end open,
        // read_line would never see the end of the output.
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~Peer() { finish(); }

    // One line of the child's output (without the line feed); none at its end or after `limit`.
    std::optional<std::string> read_line(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // One read may bring several lines, so the buffer is searched before waiting for more.
            auto lf = buffer_.find('\n');
            if (lf != std::string::npos) {
                std::string line = buffer_.substr(0, lf);
                buffer_.erase(0, lf + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{stdout_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(stdout_, buf, sizeof buf);
            // A last piece without a line feed is not returned as a line.
            if (n <= 0) return std::nullopt;
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Closes the child's stdin (the peer's signal to end) and waits for it. Returns its exit status.
    int finish() {
        // Makes a second call harmless, as when the destructor runs after an explicit finish.
        if (pid_ <= 0) return -1;
        // Must come before waitpid: a child that reads stdin to its end would otherwise never
        // exit.
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (stdout_ >= 0) ::close(stdout_);
        stdout_ = -1;
        // A child ended by a signal has no exit status and gives -1, as after kill_hard.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void kill_hard() {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
        finish();
    }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string buffer_;
};

inline std::string peer_program() {
    return std::string(KZO_TEST_BIN_DIR) + "/kzo_ipc_peer";
}

}  // namespace kzo::ipc::test
