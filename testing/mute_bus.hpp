#pragma once
// A session bus that is there and never answers, for tests: a Unix socket in a folder of its own that takes
// every connection and reads what comes, and writes nothing back (not even the sign-in's answer). It runs on
// a thread of its own until the object goes.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/temp_dir.hpp"

namespace kzo::testing {

class MuteBus {
  public:
    MuteBus();
    ~MuteBus();
    MuteBus(const MuteBus&) = delete;
    MuteBus& operator=(const MuteBus&) = delete;

    // Whether the socket listens; false when it could not be made.
    bool listening() const { return listen_fd_ >= 0; }
    // The D-Bus address to hand a program ("unix:path=...").
    std::string address() const { return "unix:path=" + socket_.string(); }
    // The connections it took so far.
    std::size_t taken() const { return taken_.load(); }

  private:
    void serve(std::stop_token stop);

    TempDir folder_{"mute-bus"};
    std::filesystem::path socket_ = folder_.path() / "bus";
    int listen_fd_ = -1;
    std::atomic<std::size_t> taken_{0};
    std::jthread thread_;
};

}  // namespace kzo::testing
