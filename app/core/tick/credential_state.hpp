#pragma once
// What the window thread sees of the work handed to the credential store: whether some is queued or
// running, and a counter that grows whenever the stored references of the secrets change, so the list is
// saved again with the new references. One per process, made on first use; any thread may touch it.

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace kzo::app {

struct ListState;
struct TickState;

class CredentialState {
  public:
    struct Reading {
        bool queued = false;
        bool busy = false;
        std::uint64_t generation = 0;
    };

    // A piece of store work was handed over; its end is reported with work_done.
    void work_queued();
    void work_done();
    void set_busy(bool busy);
    // The references kept for the secrets changed (an entry stored, replaced or removed).
    void references_changed();
    // One read under the lock.
    Reading read() const;

  private:
    mutable std::mutex mutex_;
    std::size_t queued_ = 0;
    bool busy_ = false;
    std::uint64_t generation_ = 0;
};

CredentialState& credential_state();

// The tick's look at it: frames while store work is pending, a list save after the references changed.
void credential_state_step(ListState& list, TickState& tick);

}  // namespace kzo::app
