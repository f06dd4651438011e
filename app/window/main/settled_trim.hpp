#pragma once
// The start frees what it read and parsed once the list shows (the list file's text, its records as read,
// the first layouts), but glibc keeps those pages in its heaps until asked, and it ran code (reading the
// list, the first layouts, the fonts) it will not run again. A few seconds after the first frame the
// working set is given back once (platform/runtime/working_set.hpp), on a thread of its own, so the window
// at rest holds only what it uses and runs no pass for it; what the next frames need comes back from the
// page cache. Going before then ends the wait at once, giving nothing back.

#include <atomic>
#include <chrono>

#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/owned_threads.hpp"

namespace kzo::window {

class SettledTrim {
  public:
    static constexpr std::chrono::seconds kAfter{3};

    explicit SettledTrim(const platform::Clock& clock = platform::default_clock()) : clock_(&clock) {}
    SettledTrim(const SettledTrim&) = delete;
    SettledTrim& operator=(const SettledTrim&) = delete;
    ~SettledTrim();

    // The first call starts the wait; later ones do nothing.
    void first_frame_shown();
    // Whether the memory was given back.
    bool given_back() const { return given_back_.load(); }

  private:
    const platform::Clock* clock_;
    platform::CancelToken going_;
    bool started_ = false;
    std::atomic<bool> given_back_{false};
    platform::OwnedThreads thread_;  // last: joined first as it goes
};

}  // namespace kzo::window
