#include "json/error.hpp"

namespace kzo::json {

std::string Error::text() const {
    if (!at) return message;
    return message + " at line " + std::to_string(at->line) + " column " + std::to_string(at->column);
}

}  // namespace kzo::json
