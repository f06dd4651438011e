#pragma once
// What a request header line the user or a site rule gives may be: its name and value checks, the names
// the connection layer keeps for itself, and the one-value-per-name map the extra headers form.

#include <string>
#include <string_view>

#include "engine/net/http/cookie_jar.hpp"

namespace kzo::net {

// An RFC 9110 token; what a header name may be.
bool valid_header_name(std::string_view name);
// Visible characters, spaces, tabs and bytes of 0x80 and above; no line breaks, NUL or DEL.
bool valid_header_value(std::string_view value);

// The connection and framing headers (host, range, transfer-encoding, ...) that only the connection layer
// sets; compared without regard to ASCII case.
bool is_reserved_header(std::string_view name);

// Whether a header of that name (ASCII case ignored) is in the list.
bool has_header(const HeaderPairs& headers, std::string_view name);

// Replaces the header of the same name or appends it; names are kept in lower case.
void put_header(HeaderPairs& headers, std::string name, std::string value);

}  // namespace kzo::net
