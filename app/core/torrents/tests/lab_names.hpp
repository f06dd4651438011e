#pragma once
// The names the torrent tests over the lab use bare: paths, waits written as 5s, and the polled check.

#include <chrono>
#include <filesystem>

#include "testing/eventually.hpp"

namespace kzo::app::lab_names {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kzo::testing::eventually;

}  // namespace kzo::app::lab_names
