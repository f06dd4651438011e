#pragma once
// Whether the browsers find our native-messaging host, condensed into one outcome for the status lines,
// the extension page and the decision to offer "Set it up". Each browser reads the user's manifest first,
// the machine-wide one only when the user has none; one broken manifest of any browser outweighs a working
// one of another. Blocking (files, and the slow-read test hook): callers run it off the window thread. It
// changes nothing and keeps no state.

#include <filesystem>
#include <span>

#include "app/core/setup/host_registration.hpp"

namespace kzo::app {

struct Registration {
    enum class Kind : std::uint8_t { Found, NotFound, HelperMissing, CopyGone };
    Kind kind = Kind::NotFound;
    std::filesystem::path path;  // HelperMissing: the host program; CopyGone: the manifest
    bool operator==(const Registration&) const = default;
};

// The outcome over rows in the browsers' order.
Registration registration_of(std::span<const BrowserRegistration> rows);

// The outcome of what is registered now; in the test mode KZO_TEST_SLOW_REGISTRATION (seconds, at most 600)
// makes it wait first.
Registration check_host_registration();

// The test hook's wait: none unless the text is a positive finite number of seconds; capped at 600.
std::optional<double> slow_read_seconds(const std::optional<std::string>& hook);

}  // namespace kzo::app
