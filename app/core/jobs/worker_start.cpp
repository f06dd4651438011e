#include "app/core/jobs/worker_start.hpp"

#include <system_error>
#include <thread>

#include "platform/log.hpp"
#include "platform/thread.hpp"

namespace kzo::app {

std::expected<void, std::string> start_named_thread(std::string_view name, std::function<void()> body) {
    try {
        std::thread worker([name = std::string(name), body = std::move(body)] {
            platform::set_thread_name(name);
            body();
        });
        worker.detach();
    } catch (const std::system_error& error) {
        return std::unexpected(std::string(error.what()));
    }
    return {};
}

WorkerStart thread_starter() {
    return &start_named_thread;
}

void log_no_thread(std::string_view name, std::string_view error) {
    log::warn("kzo_app::jobs", std::string(name) + ": no thread to run it on: " + std::string(error));
}

}  // namespace kzo::app
