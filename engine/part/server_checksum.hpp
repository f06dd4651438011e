#pragma once
// A checksum the server announces for the file in its answer headers: Repr-Digest, Digest, Content-MD5 or
// x-goog-hash. It is kept with the origin "server", so a mismatch only warns.

#include <cstdint>
#include <optional>

#include "engine/net/http/cookie_jar.hpp"
#include "engine/part/checksum.hpp"

namespace kzo::engine {

// The strongest digest the headers give for the whole representation. None unless the answer carries
// all of it (a 200, or a 206 from byte 0 to the total) as sent, without a Content-Encoding; a digest
// whose Base64 does not read or whose length does not fit its algorithm is skipped.
std::optional<Hash> server_checksum(std::uint16_t status, const net::HeaderPairs& headers);

}  // namespace kzo::engine
