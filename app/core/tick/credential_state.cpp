/*
 * Keeps the state of the credential store's work behind one mutex and turns it into frames and a
 * list save on the tick. Whoever does the work reports it through the small setters, and
 * credential_state_step takes one consistent Reading per tick.
 */
#include "app/core/tick/credential_state.hpp"

#include <chrono>

#include "app/core/tick/background_tick.hpp"
#include "app/core/tick/tick_context.hpp"

namespace kzo::app {

void CredentialState::work_queued() {
    std::lock_guard lock(mutex_);
    ++queued_;
}

void CredentialState::work_done() {
    std::lock_guard lock(mutex_);
    // The count is unsigned, so an unmatched call at zero would otherwise wrap to a huge number
    // and leave work pending for good.
    if (queued_ > 0) --queued_;
}

void CredentialState::set_busy(bool busy) {
    std::lock_guard lock(mutex_);
    busy_ = busy;
}

void CredentialState::references_changed() {
    std::lock_guard lock(mutex_);
    ++generation_;
}

CredentialState::Reading CredentialState::read() const {
    std::lock_guard lock(mutex_);
    return {queued_ > 0, busy_, generation_};
}

CredentialState& credential_state() {
    // Process-wide: the system key store is one, so its queue of asks is one.
    static CredentialState state;
    return state;
}

void credential_state_step(ListState& list, TickState& tick) {
    const CredentialState::Reading now = credential_state().read();
    if (now.queued || now.busy) ask_frame_after(tick, std::chrono::milliseconds(250));
    // Several changes between two ticks raise the counter more than once but lead to a single
    // call.
    if (now.generation != tick.keychain_generation_seen) {
        tick.keychain_generation_seen = now.generation;
        list.secret_references_changed();
    }
}

}  // namespace kzo::app
