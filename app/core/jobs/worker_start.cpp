#include "app/core/jobs/worker_start.hpp"

#include <utility>

#include "platform/runtime/log.hpp"

namespace kzo::app {

std::expected<void, std::string> start_named_thread(OwnedThreads& owner, std::string_view name,
                                                    std::function<void()> body) {
    return owner.start(name, std::move(body));
}

WorkerStart thread_starter(OwnedThreads& owner) {
    return [&owner](std::string_view name, std::function<void()> body) {
        return owner.start(name, std::move(body));
    };
}

void log_no_thread(std::string_view name, std::string_view error) {
    log::warn("kzo_app::jobs", std::string(name) + ": no thread to run it on: " + std::string(error));
}

}  // namespace kzo::app
