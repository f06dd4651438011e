#include "json/error.hpp"

#include <utility>

#include "json/error_reason.hpp"

namespace kzo::json {

Error Error::because(ErrorReason reason, std::optional<Position> at) {
    std::string message = reason_english(reason);
    return Error{std::move(message), at, std::move(reason)};
}

std::string Error::text() const {
    if (!at) return message;
    return message + " at line " + std::to_string(at->line) + " column " + std::to_string(at->column);
}

}  // namespace kzo::json
