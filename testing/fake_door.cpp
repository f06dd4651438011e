/*
 * Listens on a loopback port and gives each connection its own worker thread. serve() accepts and
 * starts the workers; answer() reads the request line, records it and then behaves as the mode
 * says. The mutex guards the record that tests read meanwhile, and stop_ ends the loops when the
 * door is destroyed. Two helpers at the end fork children, one already reaped and one that stays
 * alive.
 */
#include "testing/fake_door.hpp"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>

namespace kzo::testing {

namespace {

constexpr std::size_t kFloodBytes = std::size_t{128} << 20;
constexpr auto kTrickleFor = std::chrono::minutes(2);

// Waits up to `ms` for the socket to be readable; false when the door stops first.
bool readable(int fd, int ms, const std::atomic<bool>& stop) {
    // Waiting in slices of 50 ms lets a stop be noticed soon: 1000 ms is up to 20 polls. A hangup
    // also counts as readable, and the recv that follows reports it.
    for (int waited = 0; waited < ms && !stop; waited += 50) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) return true;
    }
    return false;
}

}  // namespace

// Port 0 in the address lets the kernel choose a free one, which getsockname reads back. If a step
// fails, port() stays 0 and no thread starts.
FakeDoor::FakeDoor(Mode mode, std::string answer) : mode_(mode), answer_(std::move(answer)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return;
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
}

FakeDoor::~FakeDoor() {
    // The order matters: serve() is what adds to workers_, so it must have ended before they are
    // joined. The mutex is not held, since a worker may still need it to record its request.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (std::thread& worker : workers_) worker.join();
    if (fd_ >= 0) ::close(fd_);
}

std::string FakeDoor::received() {
    const std::lock_guard lock(mutex_);
    return received_;
}

std::size_t FakeDoor::connections() {
    const std::lock_guard lock(mutex_);
    return connections_;
}

std::vector<std::string> FakeDoor::lines() {
    const std::lock_guard lock(mutex_);
    return lines_;
}

// Empties the request lines only; received() and connections() keep what they have.
void FakeDoor::clear() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
}

void FakeDoor::publish(const std::filesystem::path& data, std::uint32_t pid) const {
    std::filesystem::create_directories(data);
    std::ofstream(data / "ipc.json", std::ios::binary | std::ios::trunc)
        << "{\"port\":" << port_ << ",\"token\":\"" << token() << "\",\"pid\":" << pid << "}";
}

void FakeDoor::serve() {
    while (!stop_) {
        if (!readable(fd_, 50, stop_)) continue;
        const int conn = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (conn < 0) continue;
        const std::lock_guard lock(mutex_);
        // Counted before the worker starts, so connections() is never behind lines().
        ++connections_;
        workers_.emplace_back([this, conn] { answer(conn); });
    }
}

void FakeDoor::answer(int fd) {
    // The request line, or whatever comes within a second.
    std::string got;
    char buf[64 * 1024];
    while (got.find('\n') == std::string::npos && readable(fd, 1000, stop_)) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    {
        const std::lock_guard lock(mutex_);
        // Added as one block, so requests of parallel connections do not mix. A client that sent
        // nothing still adds an empty line.
        received_ += got;
        lines_.push_back(got.substr(0, got.find('\n')));
    }
    // Close has no branch: it goes straight to the close at the end.
    if (mode_ == Mode::Reset) {
        // Lingering for zero seconds makes close() send a reset instead of an orderly end.
        const linger now{1, 0};
        (void)::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    } else if (mode_ == Mode::Answer) {
        const std::string line = answer_ + "\n";
        (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    } else if (mode_ == Mode::Flood) {
        const std::string block(1 << 20, 'x');
        for (std::size_t sent = 0; sent < kFloodBytes && !stop_;) {
            const ssize_t n = ::send(fd, block.data(), block.size(), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
    } else if (mode_ == Mode::Trickle) {
        const auto until = std::chrono::steady_clock::now() + kTrickleFor;
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            if (::send(fd, "x", 1, MSG_NOSIGNAL) != 1) break;
            // The client's close ends the wait.
            if (readable(fd, 1000, stop_) && ::recv(fd, buf, sizeof buf, 0) <= 0) break;
        }
    } else if (mode_ == Mode::Silent) {
        // Whatever the client still sends is read and dropped; a recv of 0 or less means it has
        // gone.
        while (!stop_ && !(readable(fd, 1000, stop_) && ::recv(fd, buf, sizeof buf, 0) <= 0)) {
        }
    }
    ::close(fd);
}

pid_t ended_process_id() {
    const pid_t pid = ::fork();
    // _exit skips the exit handlers and stream buffers copied from the test process.
    if (pid == 0) ::_exit(0);
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0) {
    }
    return pid;
}

IdleProcess::IdleProcess() {
    pid_ = ::fork();
    if (pid_ == 0) {
        for (;;) ::pause();
    }
}

IdleProcess::~IdleProcess() {
    // After a failed fork pid_ is -1, and kill(-1) would signal every process the test may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace kzo::testing
