#pragma once
// Records held for a log that opens later: a program whose log opens only once it knows its data folder
// keeps what it said before (the instance lock's warning) for the log instead of dropping it. The next
// log::set_sink gets the held records first, in order.

#include <cstddef>

namespace kzo::log {

// The most records held before a sink comes; those past it are counted, and the sink told how many.
inline constexpr std::size_t kMostHeldRecords = 1000;

// Until the next set_sink, records are held for it instead of written anywhere.
void hold_until_sink();

}  // namespace kzo::log
