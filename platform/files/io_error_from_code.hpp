#pragma once
// A standard error code as the system's failure value, in the words callers have always shown for it: the
// code's own message, without the " (os error N)" that `IoError::from_errno` adds.

#include <system_error>

#include "platform/files/io_error.hpp"

namespace kzo::platform {

inline IoError io_error_from(const std::error_code& ec) {
    return IoError{kind_from_errno(ec.value()), ec.message(), ec.value()};
}

}  // namespace kzo::platform
