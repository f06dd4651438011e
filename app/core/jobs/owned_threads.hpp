#pragma once
// The core's name for the program's thread owner (platform/runtime/owned_threads.hpp).

#include "platform/runtime/owned_threads.hpp"

namespace kzo::app {

using platform::OwnedThreads;

}  // namespace kzo::app
