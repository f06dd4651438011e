/*
 * Shows the latest check's lines each frame while the check itself runs on another thread. A frame
 * compares the stored lines' generation and switch with the request's and starts a check when they
 * differ and none runs. The thread then stores its lines, releases any waiting frame and asks for
 * a new one. The state's mutex guards everything the two sides share.
 */
#include "app/core/view/setup/browser_test.hpp"

#include <algorithm>

#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::string_view kTarget = "kzo_app::setup";

bool current(const BrowserTestState& s, std::uint64_t generation, bool advanced) {
    return s.lines && s.generation == generation && s.advanced == advanced;
}

void store(BrowserTestState& s, std::vector<IntegrationLine> lines, std::uint64_t generation, bool advanced,
           const std::function<void()>& wake) {
    bool same = false;
    {
        std::lock_guard lock(s.mutex);
        // Compared before the old lines are overwritten, so a repeat of the same result wakes no
        // frame.
        same = current(s, generation, advanced) && *s.lines == lines;
        s.lines = std::move(lines);
        s.generation = generation;
        s.advanced = advanced;
        s.running = false;
    }
    s.changed.notify_all();
    if (!same && wake) wake();
}

// Under the state's lock: the check on an "asked" thread; one that cannot start is a failed line.
void start_check(BrowserTestRequest& r, BrowserTestState& s, std::uint64_t generation) {
    s.running = true;
    CheckNotStarted why;
    if (r.threads != nullptr && r.check) {
        // The thread gets its own copies and a share of the state, so it can finish after the
        // request is gone.
        auto started = r.threads->start(
            "asked", [held = r.state, check = r.check, advanced = r.advanced, generation, wake = r.wake] {
                store(*held, check(advanced), generation, advanced, wake);
            });
        if (started) return;
        why.refused = started.error();
    }
    log::warn(kTarget, "asked: no thread to ask on: " + check_not_started_words(why));
    IntegrationLine failed;
    failed.not_started = why;
    // The failure is stored as a current result, so later frames show it and do not try again
    // until the generation or the switch changes.
    s.lines = std::vector<IntegrationLine>{failed};
    s.generation = generation;
    s.advanced = r.advanced;
    s.running = false;
}

}  // namespace

BrowserTestView browser_test_frame(BrowserTestRequest& r, std::chrono::milliseconds budget) {
    const std::uint64_t generation = r.generation ? r.generation() : 0;
    BrowserTestState& s = *r.state;
    std::unique_lock lock(s.mutex);
    // Read before start_check, which changes both conditions. Lines from generation 1 at
    // generation 2 give a zero wait: the old ones are returned while the new check runs.
    const auto wait = !s.lines && !s.running ? budget : std::chrono::milliseconds(0);
    if (!current(s, generation, r.advanced) && !s.running) start_check(r, s, generation);
    const auto until = Clock::now() + wait;
    while (!current(s, generation, r.advanced) && s.running && Clock::now() < until)
        s.changed.wait_until(lock, until);
    BrowserTestView view;
    view.checking = !s.lines;
    if (s.lines) view.lines = *s.lines;
    return view;
}

float browser_test_height(const BrowserTestView& view, float grown) {
    const auto details =
        std::ranges::count_if(view.lines, [](const IntegrationLine& l) { return l.detail.has_value(); });
    const std::size_t rows = view.checking ? 1 : view.lines.size();
    // Two lines, one with a detail, give 120 + 44 + 18 = 182; a negative growth counts as 0.
    return 120 + 22 * static_cast<float>(rows) + 18 * static_cast<float>(details) + std::max(grown, 0.0f);
}

}  // namespace kzo::app
