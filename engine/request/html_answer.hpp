#pragma once
// Whether an answer is an HTML page: the one rule the file-host handlers, the folder walk and the answer
// checks of link resolution share.

#include <string_view>

#include "engine/net/http/cookie_jar.hpp"

namespace kzo::engine {

// Only visible ASCII and tabs: a header value that may be compared as text.
bool visible_ascii(std::string_view text);
// True when the Content-Type is visible ASCII (and tabs) and an HTML type.
bool content_type_of(const net::HeaderPairs& headers);

}  // namespace kzo::engine
