#pragma once
// Whether two file errors say the same: the kind, the words, the code and the program's own sentence.

#include "platform/files/io_error.hpp"

namespace kzo::platform {

inline bool same_io_error(const IoError& a, const IoError& b) {
    return a.kind == b.kind && a.text == b.text && a.os_code == b.os_code && a.reason == b.reason;
}

}  // namespace kzo::platform
