#pragma once
// Which kind of network trouble a request's failure was, for the places that react to the kind rather
// than to the text (the family fallback, the failure statistics, the notices).

#include <cstdint>

#include "engine/net/transport_error.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::net {

enum class NetworkClass : std::uint8_t {
    NameNotFound = 0,
    Refused = 1,
    Cut = 2,
    Unreachable = 3,
    TimedOut = 4,
    SecureFailed = 5,
    Status = 6,
    CutShort = 7,
    Other = 8,
};
using NetFailureKind = NetworkClass;

struct NetworkFailure {
    NetworkClass kind = NetworkClass::Other;
    std::uint16_t status = 0;  // the HTTP status, for Status only

    bool operator==(const NetworkFailure&) const = default;
};

// An HTTP status answer gives Status with its code. Otherwise the causes decide, outermost first, the first
// one recognised: a TLS or certificate failure, a name that could not be looked up (Unreachable when the
// resolver itself could not reach the network), or a system error by its kind. With no cause recognised,
// what the client was doing decides: a time-out, a body cut short, a connect failure, else Other.
// A site's bot wall counts as a 403 answer and a system error as its kind: the engine's failure says so
// (engine/failure/network_failure.hpp).
NetworkFailure classify_network_error(const TransportError& error);

// A system error by its kind, else by its text as a cause; Other when neither tells.
NetworkClass classify_system_error(const platform::IoError& error);

}  // namespace kzo::net
