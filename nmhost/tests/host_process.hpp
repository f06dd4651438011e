/*
 * Spawns a program with pipes on its standard input and output, writes framed messages to it and
 * reads framed answers back under a time limit. The constructor throws nothing on a failed start;
 * that shows in started(). Bytes that arrive beyond one answer wait in a buffer for the next call.
 * Whichever method collects the ended process also forgets its pid, so the destructor kills and
 * waits only for one not yet collected.
 */
#pragma once
// The host as a real process, the test playing the browser on its pipes.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nmhost/tests/loop_fixture.hpp"

namespace kzo::nmhost::testing {

inline const std::string kHost = std::string(KZO_BIN_DIR) + "/kivodownloadmanager-nmhost";
inline const std::string kOrigin = "chrome-extension://kjbmfhagjcmejpclhfpobdpmkclphamp/";

class HostProcess {
  public:
    HostProcess(const std::string& program, const std::vector<std::string>& env) {
        int in[2], out[2];
        // Close-on-exec leaves the child just the two copies that dup2 makes. If it inherited
        // in[1], its own input would never reach an end.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> args = {program, kOrigin};
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn wants mutable char pointers; they point into this copy, which must live
        // until the call returns.
        std::vector<std::string> env_copy = env;
        for (auto& e : env_copy) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~HostProcess() {
        close_input();
        if (from_ >= 0) ::close(from_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // One message, then its answer; none when no whole answer came in time.
    std::optional<std::string> ask(std::string_view body,
                                   std::chrono::seconds limit = std::chrono::seconds(40)) {
        std::string bytes = frame(body);
        if (::write(to_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return std::nullopt;
        return answer(limit);
    }

    std::optional<std::string> answer(std::chrono::seconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (true) {
            auto frames = frames_of(buffer_);
            if (!frames.empty()) {
                // A frame is a 4-byte length and its body: for {"ok":true}, 11 bytes, 15 are
                // removed.
                buffer_.erase(0, 4 + frames[0].size());
                return frames[0];
            }
            // Worked out anew each round, so bytes that trickle in cannot stretch the limit.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{from_, POLLIN, 0};
            // A timeout or an interrupted poll goes round again; the check above ends the loop.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[65536];
            ssize_t n = ::read(from_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    void close_input() {
        if (to_ >= 0) ::close(to_);
        to_ = -1;
    }
    // The exit status once the host ended after its input closed.
    std::optional<int> finish() {
        // The wait below has no time limit, so the input must be closed first: its end is what
        // tells the host to stop.
        close_input();
        int status = 0;
        if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
        pid_ = -1;
        return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
    }

    // SIGTERM while its input stays open; whether it ended within `limit`.
    bool ends_on_sigterm(std::chrono::milliseconds limit) {
        // kill() with pid -1 would signal every process it may reach, hence the check before it.
        if (pid_ <= 0 || ::kill(pid_, SIGTERM) != 0) return false;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            ::usleep(10000);
        }
        // pid_ stays set, so the destructor still kills and collects the host.
        return false;
    }

  private:
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    // Kept between calls: one read may bring several frames, or half of one.
    std::string buffer_;
};

}  // namespace kzo::nmhost::testing
