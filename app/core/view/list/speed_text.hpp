#pragma once
// Sizes and transfer rates as the list, the status strip, the tray and the progress window show them, and
// plain numbers with a fixed count of decimals. Three decimals, never bytes; 1 KB = 1024 bytes.

#include <cstdint>
#include <string>

namespace kzo::app {

// KB/sec, or MB/sec once the KB figure would round to 1024.000; three decimals (1 KB = 1024 bytes).
std::string format_speed(double bytes_per_second);
// Whole KB/sec rounded down, at least 1.
std::string format_speed_kb(std::uint64_t bytes_per_second);

// KB, MB or GB with three decimals: MB once the KB figure would round to 1024.000, GB likewise.
std::string size_text(std::uint64_t bytes);
// The number with exactly `decimals` decimals: in English "." and no grouping, else the language's format.
std::string format_decimal(double value, unsigned decimals);

}  // namespace kzo::app
