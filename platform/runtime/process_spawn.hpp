#pragma once
// How a child is started, shared by the process's files: the plan built before fork (the child may not
// allocate), the fork and exec with their report, and the parent's ends of the child's streams.

#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/runtime/process.hpp"

namespace kzo::platform::process_parts {

class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool open() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// Everything the child needs, built before fork: between fork and exec the child may not allocate.
struct ChildPlan {
    std::string path;
    std::vector<std::string> arg_store;
    std::vector<char*> argv;
    std::vector<std::string> env_store;
    std::vector<char*> envp;
    std::string folder;
    bool detached = false;  // a session of its own, not ended with us
    bool let_go = false;    // detached, and the system's child: a middle child forks it and ends at once
};

struct Started {
    pid_t pid = -1;
    Fd pidfd;  // closed when the kernel has none: then we poll for the exit
    Fd in;     // parent ends, open only when piped
    Fd out;
    Fd err;
};

IoError os_error(int code, const std::string& what);

// The program found, its arguments, environment and folder, ready for the child.
IoResult<ChildPlan> make_plan(const ProcessSpec& spec);
// Forks and executes the plan; the child's streams piped as asked, else /dev/null or inherited.
IoResult<Started> spawn_child(const ProcessSpec& spec, ChildPlan& plan, bool pipe_out, bool pipe_err);

}  // namespace kzo::platform::process_parts
