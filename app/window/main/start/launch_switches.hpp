#pragma once
// A start of the window program turns its command line into one launch request and then either becomes the
// running instance (holding the data folder's lock) or hands the request to the instance that runs.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/face.hpp"
#include "app/window/base/window_namespace.hpp"
#include "ipc/instance_lock.hpp"
#include "ipc/request.hpp"

namespace kzo::window {

// The switches read after stripping every leading "/" and "-" (any letter case): d, p, f take a value (url,
// dir, name); a, n, s set later, silent, start_queue; h and q count without an effect; "exit", "startup",
// "fromhost" set exit, startup, hidden; "show" takes a window name (lower-cased). A bare magnet link or a
// path ending in ".torrent" becomes url as given. None when nothing was recognised.
std::optional<ipc::IpcRequest> parse_launch_switches(const std::vector<std::string>& arguments);

// "/updated" anywhere (any letter case): the program started itself again and the old process may still
// hold the lock.
bool updated_flag(const std::vector<std::string>& arguments);

// WithSession for startup, FromHost for hidden, else Shown.
app::StartMode start_mode_of(const std::optional<ipc::IpcRequest>& launch);

// What the hand-over needs from outside, so tests can stand in for the channel, the lock and the clock.
struct HandOverPorts {
    std::function<bool(const ipc::IpcRequest&, const std::string& id)> send;  // true on "ok"
    std::function<std::optional<ipc::InstanceLock>()> lock;
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<std::chrono::steady_clock::time_point()> now;
};
HandOverPorts real_hand_over_ports();

// The lock to run with, or none when this start ends here (handed over, an exit with nothing running, or
// an instance that holds the lock and never answers): every ending is a quiet success.
std::optional<ipc::InstanceLock> hand_over_or_lock(const std::optional<ipc::IpcRequest>& launch, bool updated,
                                                   const HandOverPorts& ports);

}  // namespace kzo::window
