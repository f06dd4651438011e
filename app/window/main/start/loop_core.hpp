#pragma once
// The program's core as the window's start and loop reach it, without knowing what it is: built once the
// first window exists, reached through a door for each frame, its requests taken between passes, stopped at
// the end. The windowed program implements it over the application object and owns it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/view/face.hpp"
#include "app/window/base/window_namespace.hpp"
#include "ipc/server.hpp"
#include "model/load_at_start.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::window {

class WindowFace;
class WindowModel;

// What the start made before the window that the core takes over.
struct LoopCoreParts {
    std::shared_ptr<WindowFace> face;
    std::shared_ptr<platform::Runtime> runtime;
    platform::Receiver<ipc::IpcItem> requests;
    platform::Sender<ipc::IpcItem> request_tx;
    model::LoadedList store;
    app::StartMode mode = app::StartMode::Shown;
};

// What the crash monitor keeps of the core: the list's items, those with a running task, the queues.
struct CoreCounts {
    std::uint64_t downloads = 0;
    std::uint64_t running = 0;
    std::uint64_t queues = 0;
};

class LoopCore {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    virtual ~LoopCore() = default;
    // The core built from `parts` with the program's services, and the saved look applied before the first
    // frame draws.
    virtual void build(LoopCoreParts parts) = 0;
    // `use` run with the door over the core, handing `face`'s requests and notices on.
    virtual void with_door(WindowFace* face, const std::function<void(WindowModel&)>& use) = 0;
    // The requests waiting in the core's channel taken in (between passes).
    virtual void run_loop_pass() = 0;
    virtual bool exit_requested() const = 0;
    virtual CoreCounts counts() const = 0;
    // What puts a file on the desktop's clipboard for pasting (a failure in the display's words), for the
    // core's file asks; an empty one takes it back once nothing copies any more.
    using FileClipboard = std::function<std::expected<void, std::string>(const std::filesystem::path&)>;
    virtual void set_file_clipboard(FileClipboard writer) = 0;
    // The list saved first (a session's end finds it written), then the services and the core stopped
    // within `deadline` (none: the usual waits), and the core dropped.
    virtual void stop(std::optional<Deadline> deadline) = 0;
};

}  // namespace kzo::window
