#pragma once
// The Options window's browser-integration test: its lines shared between the window and a short-lived
// "asked" thread that runs the check, started when the lines are missing, made under an older host set-up
// or for the other advanced switch. The window thread never runs the check: a window's first frame waits
// for it at most 100 ms, later frames take what is there (the previous lines while a new check runs).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/setup/integration_lines.hpp"

namespace kzo::app {

struct BrowserTestState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::vector<IntegrationLine>> lines;  // the latest finished check's
    std::uint64_t generation = 0;                       // the set-ups ended when that check began
    bool advanced = false;                              // the switch it checked
    bool running = false;
};

using IntegrationCheck = std::function<std::vector<IntegrationLine>(bool advanced)>;

// One opening of the window: its state and what it runs, set by whoever makes it.
struct BrowserTestRequest {
    std::shared_ptr<BrowserTestState> state = std::make_shared<BrowserTestState>();
    IntegrationCheck check;
    bool advanced = false;
    // "Set it up" is offered: an installed copy, not run from a temporary folder.
    bool setup_offered = false;
    std::function<std::uint64_t()> generation;  // the host set-ups ended so far
    std::function<void()> start_setup;
    std::function<void()> wake;       // a frame, from the checking thread
    OwnedThreads* threads = nullptr;  // where the check runs; its owner outlives the window and joins it
    bool operator==(const BrowserTestRequest& other) const { return state == other.state; }
};

struct BrowserTestView {
    bool checking = true;  // no lines yet
    std::vector<IntegrationLine> lines;
};

// One frame's look at the test: starts a check when due, waits up to `budget` for a first one.
BrowserTestView browser_test_frame(BrowserTestRequest& request,
                                   std::chrono::milliseconds budget = std::chrono::milliseconds(100));

// The window's content height: 120 + 22 a line (one while checking) + 18 a detail line, plus what the
// body grew by.
float browser_test_height(const BrowserTestView& view, float grown);

}  // namespace kzo::app
