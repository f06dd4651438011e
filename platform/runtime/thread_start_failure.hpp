#pragma once
// Why the system gave no thread to start (most often EAGAIN: no resources left, or a limit on threads
// reached). Kept as the system's code up to where it is logged or shown, which word it then.

#include <string>
#include <system_error>

namespace kzo::platform {

struct ThreadStartFailure {
    std::error_code code;
    bool operator==(const ThreadStartFailure&) const = default;
};

// The system's words for it ("Resource temporarily unavailable"), as the log takes them and as a message
// embeds them: no catalogue row words them otherwise.
inline std::string thread_start_failure_text(const ThreadStartFailure& failure) {
    return failure.code.message();
}

}  // namespace kzo::platform
