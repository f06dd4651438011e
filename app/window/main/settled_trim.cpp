#include "app/window/main/settled_trim.hpp"

#include <malloc.h>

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
        ::malloc_trim(0);
        given_back_.store(true);
    });
}

}  // namespace kzo::window
