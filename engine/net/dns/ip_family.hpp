#pragma once
// The address families and lists a download's connection settings carry, apart from the resolvers that use
// them: the download's options are included nearly everywhere, the resolvers bring the runtime and TLS.

#include <asio/ip/address.hpp>

#include <string>
#include <utility>
#include <vector>

namespace kzo::net {

enum class IpFamily { V4, V6 };

inline IpFamily family_of(const asio::ip::address& address) {
    return address.is_v4() ? IpFamily::V4 : IpFamily::V6;
}
inline const char* family_name(IpFamily family) {
    return family == IpFamily::V4 ? "IPv4" : "IPv6";
}

using IpList = std::vector<asio::ip::address>;

// A host and the addresses the user fixed for it, used instead of any lookup.
using FixedAddresses = std::vector<std::pair<std::string, IpList>>;

}  // namespace kzo::net
