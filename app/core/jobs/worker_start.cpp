/*
 * Passes thread starts on to an OwnedThreads and turns a failed start into a log warning or an
 * IoError, both built on the same failure text.
 */
#include "app/core/jobs/worker_start.hpp"

#include <utility>

#include "platform/runtime/log.hpp"

namespace kzo::app {

ThreadStarted start_named_thread(OwnedThreads& owner, std::string_view name, std::function<void()> body) {
    return owner.start(name, std::move(body));
}

WorkerStart thread_starter(OwnedThreads& owner) {
    // Holds a reference, not a share in the owner, so a stored starter must not be called after
    // the owner is gone.
    return [&owner](std::string_view name, std::function<void()> body) {
        return owner.start(name, std::move(body));
    };
}

void log_no_thread(std::string_view name, const ThreadStartFailure& failure) {
    log::warn("kzo_app::jobs",
              std::string(name) + ": no thread to run it on: " + thread_start_failure_text(failure));
}

platform::IoError no_thread_io_error(const ThreadStartFailure& failure) {
    return platform::IoError::make(platform::IoErrorKind::Other, thread_start_failure_text(failure));
}

}  // namespace kzo::app
