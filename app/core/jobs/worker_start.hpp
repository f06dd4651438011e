#pragma once
// Starting the short named threads that do slow work beside the owning thread. A start can fail (the system
// has no thread to give); the caller then keeps the work and reports it instead of waiting for it.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace kzo::app {

// Wakes the owning thread after a worker has reported; may be empty.
using Wake = std::function<void()>;

// Starts `body` on a detached thread with the given name; the error is the system's text.
using WorkerStart = std::function<std::expected<void, std::string>(std::string_view name, std::function<void()> body)>;

std::expected<void, std::string> start_named_thread(std::string_view name, std::function<void()> body);

// The default starter: real named threads.
WorkerStart thread_starter();

// The warning for a worker that could not start: "<name>: no thread to run it on: <error>".
void log_no_thread(std::string_view name, std::string_view error);

}  // namespace kzo::app
