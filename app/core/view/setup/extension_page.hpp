#pragma once
// What a window showing the browser extension page keeps between frames, and its per-frame refresh: the
// installed browsers (a probe thread delivers them once) and the integration's status, asked again on a
// short-lived thread "asked" about once a second, or at once after a host set-up. The window thread never
// runs the check: it polls the channel, takes the slot's newest answer and waits only for the very first
// answer, at most 100 ms. Each asking thread holds its own handles to the slot and ends after one answer.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/jobs/owned_threads.hpp"
#include "platform/desktop/browsers.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

struct ExtensionStatus {
    std::vector<std::string> connected_browsers;  // sorted, no duplicates
    bool extension_seen = false;
    bool host_ready = false;
    bool operator==(const ExtensionStatus&) const = default;
};

struct StatusSlot {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<ExtensionStatus> answer;
    std::uint64_t generation = 0;  // the status generation when the answer's asking began
    std::chrono::steady_clock::time_point made_at;
    bool busy = false;  // an "asked" thread runs for this slot
};

using StatusFunction = std::function<ExtensionStatus()>;
using BrowserList = std::vector<platform::InstalledBrowser>;

// How the refresh reaches the window: a frame now (from any thread), or one after a while.
struct PageWake {
    std::function<void()> now;
    std::function<void(std::chrono::milliseconds)> after;
};

// What the page's buttons do, set by whoever makes the state (the program's own, or a test's recorders).
struct PageActions {
    std::function<void()> start_setup;
    // The browser's program started with the address as its one argument, on a thread "open browser".
    std::function<void(const std::filesystem::path&, const std::string&)> open_in_program;
    // The address opened by the desktop's default handler.
    std::function<void(const std::string&)> open_address;
};

struct ExtensionPageState {
    std::optional<platform::Receiver<BrowserList>> browsers_receiver;
    BrowserList browsers;  // one unnamed row until the probe's list arrives
    std::optional<ExtensionStatus> status;
    std::shared_ptr<StatusSlot> status_slot = std::make_shared<StatusSlot>();
    StatusFunction status_function;
    std::function<std::uint64_t()> generation;  // the count of host set-ups that ended
    PageActions actions;
    OwnedThreads* threads = nullptr;  // where the status is asked; its owner outlives the page and joins it
};

// A state over the given browser list's channel: waits up to 100 ms for the list, else keeps the channel
// and shows one unnamed row. The status is asked with `status`; `generation` counts the host set-ups that
// ended (none: never asked again for one).
ExtensionPageState extension_page_state(OwnedThreads& threads, platform::Receiver<BrowserList> browsers,
                                        StatusFunction status, std::function<std::uint64_t()> generation);

void refresh_extension_page(ExtensionPageState& state, const PageWake& wake);

}  // namespace kzo::app
