#pragma once
// How many texts the address parser has read on the calling thread: what shows a link handed in read once.

#include <cstdint>

namespace kzo::net {

std::uint64_t addresses_parsed_on_this_thread();

}  // namespace kzo::net
