/*
 * Words an error from its reason and renders it with its key and place.
 */
#include "json/error.hpp"

#include <utility>

#include "json/error_reason.hpp"

namespace kzo::json {

Error Error::because(ErrorReason reason, std::optional<Position> at) {
    // Worded first, since the return below moves the reason's strings away.
    std::string message = reason_english(reason);
    return Error{std::move(message), at, std::move(reason)};
}

std::string Error::text() const {
    std::string out = message;
    if (!key.empty()) out += " at `" + key + "`";
    if (at)
        out += (key.empty() ? " at line " : ", line ") + std::to_string(at->line) + " column " +
               std::to_string(at->column);
    return out;
}

}  // namespace kzo::json
