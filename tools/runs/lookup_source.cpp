/*
 * Starts a new LookupSource and copies by name, so a field not listed here isn't carried over.
 */
#include "tools/runs/lookup_source.hpp"

namespace kzo::tools {

LookupSource lookup_source(std::string referrer, const LookupSource& source) {
    LookupSource next;
    next.cookie_jar = source.cookie_jar;
    next.user_agent = source.user_agent;
    next.private_window = source.private_window;
    next.referer = std::move(referrer);
    return next;
}

}  // namespace kzo::tools
