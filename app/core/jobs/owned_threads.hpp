#pragma once
// The core's name for the program's thread owner (platform/owned_threads.hpp).

#include "platform/owned_threads.hpp"

namespace kzo::app {

using platform::OwnedThreads;

}  // namespace kzo::app
