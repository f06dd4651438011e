#pragma once
// Transfer rates as the list, the status strip and the tray show them.

#include <cstdint>
#include <string>

namespace kzo::app {

// KB/sec, or MB/sec once the KB figure would round to 1024.000; three decimals (1 KB = 1024 bytes).
std::string format_speed(double bytes_per_second);
// Whole KB/sec rounded down, at least 1.
std::string format_speed_kb(std::uint64_t bytes_per_second);

}  // namespace kzo::app
