/*
 * Builds the one-line English reason for a failed set-up of the browser integration from the
 * values kept in an IntegrationFailure. The kind picks the pattern, and exit_text and waited_text
 * word its numbers.
 */
#include "app/core/view/setup/integration_failure.hpp"

#include <sstream>

namespace kzo::app {

namespace {

// A negative code is printed as its unsigned bit pattern: -1 gives "0xffffffff", while 1 stays
// "1".
std::string exit_text(int code) {
    if (code < 0) {
        std::ostringstream hex;
        hex << "0x" << std::hex << static_cast<unsigned>(code);
        return hex.str();
    }
    return std::to_string(code);
}

}  // namespace

// 20000 ms gives "20s" and 1500 ms "1500ms"; zero divides evenly, so it gives "0s".
std::string waited_text(std::chrono::milliseconds waited) {
    return waited.count() % 1000 == 0 ? std::to_string(waited.count() / 1000) + "s"
                                      : std::to_string(waited.count()) + "ms";
}

std::string integration_failure_text(const IntegrationFailure& failure) {
    using Kind = IntegrationFailure::Kind;
    switch (failure.kind) {
        case Kind::NotStarted:
            return failure.command + ": " + failure.words;
        case Kind::NoAnswer:
            return failure.command + ": no answer in " + waited_text(failure.waited);
        case Kind::Exited:
            return failure.command + ": exit code: " + exit_text(failure.code) + ": " + failure.words;
        case Kind::Signalled:
            return failure.command + ": signal: " + std::to_string(failure.code) + ": " + failure.words;
        case Kind::NoThread:
            return "no thread to set it up on: " + failure.words;
    }
    // Reached only by a value outside the enum.
    return {};
}

}  // namespace kzo::app
