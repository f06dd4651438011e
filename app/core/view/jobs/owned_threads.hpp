#pragma once
// The core's names for the thread owner and its start (platform/runtime/owned_threads.hpp).

#include <expected>

#include "platform/runtime/owned_threads.hpp"

namespace kzo::app {

using platform::OwnedThreads;
using platform::ThreadStartFailure;
// A thread's start: done, or why the system gave none.
using ThreadStarted = std::expected<void, ThreadStartFailure>;

}  // namespace kzo::app
