/*
 * Sorts a failure by testing its record: transport first, then bot check, then disk error, with
 * Other for the rest.
 */
#include "engine/failure/network_failure.hpp"

namespace kzo::engine {

net::NetworkFailure classify_network_failure(const DownloadFailure& failure) {
    if (const auto* transport = std::get_if<net::TransportError>(&failure.detail))
        return net::classify_network_error(*transport);
    if (failure.get<fail::BotCheck>()) return net::NetworkFailure{net::NetworkClass::Status, 403};
    // `error` may be null; such a disk failure ends as Other.
    if (const auto* io = failure.get<fail::Io>(); io && io->error)
        return net::NetworkFailure{net::classify_system_error(*io->error), 0};
    return net::NetworkFailure{net::NetworkClass::Other, 0};
}

}  // namespace kzo::engine
