#pragma once
// The server facts a download keeps, made from what its connections found out: the address, the fastest
// connect time in whole milliseconds (a time past 2^32 - 1 ms stays at that, it never wraps round), the
// CDN and whether a proxy carried it.

#include "engine/net/dns/server_memory.hpp"
#include "model/item.hpp"

namespace kzo::geo {

model::ServerFacts server_facts_from(const net::ServerDetails& details);

}  // namespace kzo::geo
