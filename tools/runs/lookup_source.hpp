#pragma once
// The request data of a second look-up that carries on from a first one (a video a page declares): the
// browser's cookies, user agent and private flag go along; the referring page is the given one; the
// Origin and the Cookie header stay behind, being the first page's.

#include <string>

#include "tools/runs/cookie_file.hpp"

namespace kzo::tools {

LookupSource lookup_source(std::string referrer, const LookupSource& source);

}  // namespace kzo::tools
