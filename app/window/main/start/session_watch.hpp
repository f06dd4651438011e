#pragma once
// The desktop session around the window program, through logind on the system bus: a delay inhibitor held
// for the whole run, so a shutdown waits until the list is saved; PrepareForShutdown ends the loop like
// Exit (downloads stopped, the list saved within 4 s); the session's Lock and Unlock tell the popup hold that
// the screen is locked, and so does the session's LockedHint read at start (the screen saver's GetActive
// where logind has no session of ours). Without logind the program runs on without any of it.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_face.hpp"
#include "app/window/frames/secondary_windows.hpp"

namespace kzo::window {

// Whether the screen is locked now: logind's LockedHint of this process's session, else the screen saver's
// GetActive on the session bus; none when neither answers. `bus_address` as for SessionWatch::start.
std::optional<bool> session_locked_now(std::string bus_address = {});

class SessionWatch {
  public:
    // `bus_address` empty: the system bus (in the test mode KZO_TEST_LOGIND_BUS names another).
    static std::unique_ptr<SessionWatch> start(std::shared_ptr<WindowFace> face,
                                               std::shared_ptr<std::atomic<bool>> stop,
                                               std::string bus_address = {});
    ~SessionWatch();
    SessionWatch(const SessionWatch&) = delete;
    SessionWatch& operator=(const SessionWatch&) = delete;

    // Window thread: the lock state into the popup hold.
    void apply(WindowsState& windows);
    bool locked() const { return locked_->load(); }
    // logind said the system goes down.
    bool session_ends() const { return ending_->load(); }
    bool inhibited() const;

    struct Bus;

  private:
    SessionWatch() = default;
    std::unique_ptr<Bus> bus_;
    std::shared_ptr<std::atomic<bool>> locked_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<bool>> ending_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kzo::window
