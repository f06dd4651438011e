/*
 * Keeps the page's browser list and integration status fresh without running either query on the
 * window's thread. Building the state waits briefly for the list; each refresh then polls for a
 * late one, starts a status check when one is due and copies the newest answer out of the slot.
 * The slot's busy flag allows one check at a time, and its mutex covers all that the checking
 * thread writes.
 */
#include "app/core/view/setup/extension_page.hpp"

#include <thread>

#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::app {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kTarget = "kzo_app::setup";
constexpr auto kFirstWait = std::chrono::milliseconds(100);

void ask_on_thread_body(const StatusFunction& ask, std::uint64_t generation, StatusSlot& slot,
                        const std::function<void()>& wake) {
    ExtensionStatus answer = ask();
    bool changed = true;
    {
        std::lock_guard lock(slot.mutex);
        // Decided before the old answer is replaced; an unchanged answer under the same generation
        // asks for no frame.
        changed = !(slot.answer && slot.generation == generation && *slot.answer == answer);
        slot.answer = std::move(answer);
        slot.generation = generation;
        slot.made_at = Clock::now();
        slot.busy = false;
    }
    slot.changed.notify_all();
    if (changed && wake) wake();
}

void take_browsers(ExtensionPageState& state, const PageWake& wake) {
    if (!state.browsers_receiver) return;
    auto [got, list] = state.browsers_receiver->recv_for(std::chrono::milliseconds(0));
    if (got == platform::RecvStatus::Value) {
        state.browsers = std::move(*list);
        state.browsers_receiver.reset();
    } else if (got == platform::RecvStatus::Disconnected) {
        // The sender ended without a list, so polling stops and the unnamed row stays.
        state.browsers_receiver.reset();
    } else if (wake.after) {
        // No list yet: another frame is asked for in 50 ms to poll again.
        wake.after(std::chrono::milliseconds(50));
    }
}

// Under the slot's lock: starts an "asked" thread when the answer is missing, older than a set-up or a
// second old, and none runs yet.
void ask_when_due(ExtensionPageState& state, StatusSlot& slot, std::uint64_t g, const PageWake& wake) {
    // The cast drops fractions, so an answer 999 ms old is still fresh and one of 1000 ms is due.
    // Age counts from when the answer was stored, not from when it was asked.
    const bool due =
        !slot.answer || slot.generation != g ||
        std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - slot.made_at).count() != 0;
    if (!due || slot.busy) return;
    if (state.threads == nullptr) return;
    slot.busy = true;
    auto started =
        state.threads->start("asked", [ask = state.status_function, g, held = state.status_slot,
                                       woken = wake.now] { ask_on_thread_body(ask, g, *held, woken); });
    if (started) return;
    log::warn(kTarget, "asked: no thread to ask on: " + platform::thread_start_failure_text(started.error()));
    // Clearing the flag ends the caller's wait at once and lets the next refresh try again.
    slot.busy = false;
}

}  // namespace

ExtensionPageState extension_page_state(OwnedThreads& threads, platform::Receiver<BrowserList> browsers,
                                        StatusFunction status, std::function<std::uint64_t()> generation) {
    ExtensionPageState state;
    state.threads = &threads;
    state.status_function = std::move(status);
    state.generation = std::move(generation);
    auto [got, list] = browsers.recv_for(kFirstWait);
    if (got == platform::RecvStatus::Value) {
        state.browsers = std::move(*list);
    } else {
        state.browsers = {platform::InstalledBrowser{}};
        // Only a timeout can still bring a list; after a disconnect there is nothing to poll.
        if (got == platform::RecvStatus::Timeout) state.browsers_receiver = std::move(browsers);
    }
    return state;
}

void refresh_extension_page(ExtensionPageState& state, const PageWake& wake) {
    take_browsers(state, wake);
    const std::uint64_t g = state.generation ? state.generation() : 0;
    StatusSlot& slot = *state.status_slot;
    std::unique_lock lock(slot.mutex);
    // Must be read before ask_when_due sets busy, or the first refresh would never wait. Once any
    // answer exists the wait is zero, and an older one is shown until its successor arrives.
    const auto wait = !slot.answer && !slot.busy ? kFirstWait : std::chrono::milliseconds(0);
    ask_when_due(state, slot, g, wake);
    const auto until = Clock::now() + wait;
    while (!(slot.answer && slot.generation == g) && slot.busy && Clock::now() < until)
        slot.changed.wait_until(lock, until);
    if (slot.answer) state.status = slot.answer;
}

}  // namespace kzo::app
