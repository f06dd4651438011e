#pragma once
// Whether an address that came over the network may be opened in the user's browser as a page of one of the
// program's own places: https only, on the host a configured base address names.

#include <string_view>

namespace kzo::net {

// True when `address` is an https address on the host of `base` (letter case aside, the default port or the
// one `base` gives).
bool https_on_host_of(std::string_view address, std::string_view base);

}  // namespace kzo::net
