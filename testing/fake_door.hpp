#pragma once
// What may hold the port an ipc.json names: the running program played by the test, or after a crash
// anything else. A loopback listener that keeps every byte it is sent and answers each connection as told
// (a line, an endless stream, one byte a second, nothing, a close, a reset), and the processes such a file
// may name (one that has ended, one alive that listens nowhere).

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kzo::testing {

class FakeDoor {
  public:
    enum class Mode {
        Answer,   // the answer and a line feed
        Flood,    // 128 MiB without a line feed, then the close
        Trickle,  // one byte a second, never a line feed, for two minutes
        Silent,   // nothing until the client goes
        Close,    // nothing: the connection closes once the request line is read
        Reset,    // the connection is reset once the request line is read
    };
    explicit FakeDoor(Mode mode, std::string answer = {});
    ~FakeDoor();
    FakeDoor(const FakeDoor&) = delete;
    FakeDoor& operator=(const FakeDoor&) = delete;

    std::uint16_t port() const { return port_; }
    // Every byte received on every connection so far.
    std::string received();
    std::size_t connections();
    // The request line of each connection so far, without its line feed, in the order they came.
    std::vector<std::string> lines();
    void clear();
    // ipc.json in `data` naming this door's port, `pid` and a token of 64 "a".
    void publish(const std::filesystem::path& data, std::uint32_t pid) const;
    static std::string token() { return std::string(64, 'a'); }

  private:
    void serve();
    void answer(int fd);

    Mode mode_;
    std::string answer_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::string received_;
    std::vector<std::string> lines_;
    std::size_t connections_ = 0;
};

// The id of a process that has ended (and was reaped).
pid_t ended_process_id();

// A child that sleeps, listening nowhere, until the object goes.
class IdleProcess {
  public:
    IdleProcess();
    ~IdleProcess();
    IdleProcess(const IdleProcess&) = delete;
    IdleProcess& operator=(const IdleProcess&) = delete;
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

}  // namespace kzo::testing
