#pragma once
// Starting the short named threads that do slow work beside the owning thread. A start can fail (the system
// has no thread to give); the caller then keeps the work and reports it instead of waiting for it.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/view/jobs/owned_threads.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

// Wakes the owning thread after a worker has reported; may be empty.
using Wake = std::function<void()>;

// Starts `body` on a thread with the given name that an owner joins.
using WorkerStart = std::function<ThreadStarted(std::string_view name, std::function<void()> body)>;

ThreadStarted start_named_thread(OwnedThreads& owner, std::string_view name, std::function<void()> body);

// Real named threads kept by `owner`, which must outlive the starter's use and joins them.
WorkerStart thread_starter(OwnedThreads& owner);

// The warning for a worker that could not start: "<name>: no thread to run it on: <the system's words>".
void log_no_thread(std::string_view name, const ThreadStartFailure& failure);

// The failure as a file job's error, for a job whose result is one: the system's words, of no file kind.
platform::IoError no_thread_io_error(const ThreadStartFailure& failure);

// Runs `work` once on a named thread, sends its result to `reply` and wakes the owner. A result whose
// receiver is gone is dropped without a word.
template <class Result>
ThreadStarted start_reporting_worker(const WorkerStart& start, std::string_view name,
                                     std::function<Result()> work, platform::Sender<Result> reply,
                                     Wake wake) {
    return start(name, [work = std::move(work), reply = std::move(reply), wake = std::move(wake)] {
        Result result = work();
        if (!reply.send(std::move(result))) return;
        if (wake) wake();
    });
}

// Reads `inputs` in order on a named thread, sending each result as it comes and waking the owner after
// each one, so results show up one by one. Once the receiver is gone the rest is not read.
template <class Input, class Result>
ThreadStarted start_reporting_reader(const WorkerStart& start, std::string_view name,
                                     std::vector<Input> inputs, std::function<Result(const Input&)> read,
                                     platform::Sender<Result> reply, Wake wake) {
    return start(name, [inputs = std::move(inputs), read = std::move(read), reply = std::move(reply),
                        wake = std::move(wake)] {
        for (const Input& input : inputs) {
            if (!reply.receiver_alive()) return;
            if (!reply.send(read(input))) return;
            if (wake) wake();
        }
    });
}

}  // namespace kzo::app
