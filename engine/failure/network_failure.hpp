#pragma once
// Which kind of network trouble a download's failure was (engine/net/network_class.hpp), for the places that
// react to the kind rather than to the text.

#include "engine/failure/download_failure.hpp"
#include "engine/net/network_class.hpp"

namespace kzo::engine {

// The transport's failure by its own rule; a site's bot wall as a 403 answer; a disk failure by the system
// error's kind (a reset connection read through a file); anything else is Other.
net::NetworkFailure classify_network_failure(const DownloadFailure& failure);

}  // namespace kzo::engine
