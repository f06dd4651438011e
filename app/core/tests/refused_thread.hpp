#pragma once
// A start the system refuses as it does once no thread is left: the failure, and a starter that gives it.

#include <expected>
#include <system_error>

#include "app/core/jobs/worker_start.hpp"

namespace kzo::app {

inline ThreadStartFailure no_thread_left() {
    return {std::make_error_code(std::errc::resource_unavailable_try_again)};
}

inline WorkerStart refusing_start() {
    return [](std::string_view, std::function<void()>) -> ThreadStarted {
        return std::unexpected(no_thread_left());
    };
}

}  // namespace kzo::app
