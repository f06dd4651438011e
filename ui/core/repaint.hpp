#pragma once
// When the next pass is due. Any thread may ask for one now or after a delay; the window loop sleeps until
// the earliest deadline and does nothing while none is set, so an idle program draws nothing.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/runtime/clock.hpp"
#include "ui/core/id.hpp"

namespace kzo::ui {

// What a pass that came due is for: every window, or only the windows that asked for their own.
struct DuePass {
    bool whole = false;
    std::vector<ViewportId> windows;
};

class RepaintScheduler {
  public:
    using SteadyTime = platform::Clock::SteadyTime;

    explicit RepaintScheduler(const platform::Clock& clock) : clock_(&clock) {}

    void request() { request_after(std::chrono::nanoseconds{0}); }
    // Keeps the earlier of an existing deadline and now + delay, and wakes the loop when that moved earlier.
    void request_after(std::chrono::nanoseconds delay);
    // A pass for one window's sake (its animation): when nothing else is due by then, the others keep their
    // last frame.
    void request_window_after(ViewportId window, std::chrono::nanoseconds delay);
    std::optional<SteadyTime> next_deadline() const;
    bool due() const;
    // True, and the deadline cleared, when it has passed: a pass is about to run and fulfils it.
    bool take_due();
    // The same, saying which requests came due: the whole pass's, else those of the windows named.
    DuePass take_due_pass();
    // Wakes the loop without asking for a pass (work of its own waits for it).
    void wake();
    // Called (from the requesting thread, under the scheduler's lock) when a request moves the deadline
    // earlier; it must not call back into the scheduler.
    void set_wake(std::function<void()> wake);
    // The context ends: its clock and wake target go, and later requests (from workers that still hold the
    // shared state) do nothing.
    void detach();

    // Only while the context lives (the window thread's own calls).
    const platform::Clock& clock() const { return *clock_; }

  private:
    std::optional<SteadyTime> earliest() const;  // under the lock

    mutable std::mutex mutex_;
    const platform::Clock* clock_;  // null once detached
    std::optional<SteadyTime> deadline_;
    std::map<ViewportId, SteadyTime> windows_;
    std::function<void()> wake_;
};

}  // namespace kzo::ui
