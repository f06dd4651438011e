#include "app/window/main/settled_trim.hpp"

#include <string>

#include "platform/runtime/log.hpp"
#include "platform/runtime/working_set.hpp"

namespace kzo::window {

SettledTrim::~SettledTrim() {
    going_.cancel();
    thread_.join_all();
}

void SettledTrim::first_frame_shown() {
    if (started_) return;
    started_ = true;
    // Without a thread the memory stays with glibc, as it did before: nothing else depends on it.
    (void)thread_.start("settled trim", [this] {
        if (!clock_->wait_for(kAfter, going_)) return;
        const platform::WorkingSetGiven given = platform::empty_working_set();
        given_back_.store(true);
        log::info("kzo_app::window", "settled: the working set given back (" + given.text() + ")");
    });
}

}  // namespace kzo::window
