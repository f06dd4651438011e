/*
 * Alternates passes and bounded sleeps on the real clock until a test's condition holds or its
 * time is up.
 */
#include "ui/testing/pump.hpp"

#include <algorithm>

namespace kzo::ui::testing {

bool pump_until(Context& ctx, const std::function<void(Ui&)>& ui, const std::function<bool()>& done,
                std::chrono::milliseconds limit, const std::function<void()>& after_pass) {
    using std::chrono::steady_clock;
    const auto until = steady_clock::now() + limit;
    for (;;) {
        // Checked before the time limit, so a condition met by the last pass still counts.
        if (done()) return true;
        if (ctx.pass_wanted()) {
            ctx.run_pass(ui);
            if (after_pass) after_pass();
            continue;
        }
        const auto now = steady_clock::now();
        // Reached only when no pass is wanted; a ui that always wants one is not stopped by the
        // limit.
        if (now >= until) return false;
        // Sleeps at most 50 ms, so a condition that changes without any event is still noticed; an
        // earlier repaint deadline shortens the sleep.
        auto deadline = std::min(until, now + std::chrono::milliseconds(50));
        if (auto due = ctx.next_deadline()) deadline = std::min(deadline, *due);
        ctx.platform().wait_events(deadline);
    }
}

}  // namespace kzo::ui::testing
