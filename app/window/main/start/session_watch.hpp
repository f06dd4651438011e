#pragma once
// The desktop session around the window program, through logind on the system bus: a delay inhibitor held
// for the whole run, so a shutdown waits until the list is saved; PrepareForShutdown, and our session
// removed or closing (a sign-out), end the loop like Exit (downloads stopped, the list saved within 4 s); the
// session's Lock and Unlock tell the popup hold that the screen is locked, and so does the session's
// LockedHint read at start (the screen saver's GetActive where logind has no session of ours). Without logind
// the program runs on without any of it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_face.hpp"
#include "app/window/frames/secondary_windows.hpp"

namespace kzo::window {

// Why the session ends: the system goes down, the user signs out (logind closes our session), or another
// program, such as an installer, ends ours with SIGTERM while neither is under way.
enum class EndReason : std::uint8_t { ShutDown, SignOut, Closed };
std::string_view end_reason_text(EndReason reason);

// The session's end as first told, shared by the session watch (bus thread) and the stop signals (runtime
// thread): the first reason stays, a later one changes nothing.
class SessionEnd {
  public:
    // True when `reason` is the first: then the question, the end and the stop are logged.
    bool begin(EndReason reason);
    std::optional<EndReason> reason() const;
    // What SIGTERM means: SignOut while `signing_out` says the session is closing, else Closed.
    void set_sign_out_check(std::function<bool()> signing_out);
    EndReason reason_of_termination() const;

  private:
    mutable std::mutex lock_;
    std::optional<EndReason> reason_;
    std::function<bool()> signing_out_;
};

// Whether the screen is locked now: logind's LockedHint of this process's session, else the screen saver's
// GetActive on the session bus; none when neither answers. `bus_address` as for SessionWatch::start.
std::optional<bool> session_locked_now(std::string bus_address = {});

class SessionWatch {
  public:
    // `bus_address` empty: the system bus (in the test mode KZO_TEST_LOGIND_BUS names another).
    // logind's shutdown and the removal or closing of our session go into `end`, which also learns how to
    // tell a sign-out from another program's SIGTERM.
    static std::unique_ptr<SessionWatch> start(std::shared_ptr<WindowFace> face,
                                               std::shared_ptr<std::atomic<bool>> stop,
                                               std::shared_ptr<SessionEnd> end, std::string bus_address = {});
    ~SessionWatch();
    SessionWatch(const SessionWatch&) = delete;
    SessionWatch& operator=(const SessionWatch&) = delete;

    // Window thread: the lock state into the popup hold.
    void apply(WindowsState& windows);
    bool locked() const { return locked_->load(); }
    bool inhibited() const;

    struct Bus;

  private:
    SessionWatch() = default;
    std::unique_ptr<Bus> bus_;
    std::shared_ptr<std::atomic<bool>> locked_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace kzo::window
