#pragma once
// Running the update's tasks to their end in a test, on a strand of a small runtime.

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/use_future.hpp>

#include "platform/runtime/runtime.hpp"

namespace kzo::app::testing {

template <class Awaitable>
auto run_to_end(platform::Runtime& runtime, Awaitable task) {
    return asio::co_spawn(asio::make_strand(runtime.executor()), std::move(task), asio::use_future).get();
}

}  // namespace kzo::app::testing
