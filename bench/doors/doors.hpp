#pragma once
// The program's doors, as the doors benchmark measures them: one function per door starts its real server
// and says how a good client asks it one thing and how its bad clients speak.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "testing/held_connections.hpp"

namespace kzo::bench {

struct Door {
    std::string name;
    std::uint16_t port = 0;
    // One request of a good client; true when it got the answer it should.
    std::function<bool()> ask;
    // How its bad clients speak (what a slow one sends first, TLS or not); the bench sets port and counts.
    testing::HeldConnections::Spec bad;
    // The server's process, for its descriptors; none when it runs in this process.
    std::optional<pid_t> pid;
    // The server and what it needs, alive as long as the door.
    std::shared_ptr<void> keep;
};

// The IPC listener of a real headless server on a data folder under `scratch`: a "list" query.
std::optional<Door> ipc_door(const std::filesystem::path& scratch);
// The phone remote's HTTPS door of a real headless program on a loopback port: the app's texts.
std::optional<Door> remote_door(const std::filesystem::path& scratch);
// The Click'n'Load receiver (the headless mode runs none, so it runs here): the preflight of a post.
std::optional<Door> cnl_door();

}  // namespace kzo::bench
