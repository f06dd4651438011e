#pragma once
// Why a grabber link's look-up or listing failed, as the link's row shows it: three failures get a state of
// their own (offline with the status, needs a login, busy), a few others a short advice on what to do, and
// every other failure its own text. Pure; window thread or task alike.

#include <cstdint>
#include <string>
#include <variant>

#include "app/core/grabber/packages.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/net/failure.hpp"

namespace kzo::app {

struct FailureMessage {
    std::string title;  // the advice, else a copy of the text
    std::string text;   // the failure's user text
    bool operator==(const FailureMessage&) const = default;
};
struct FailureOffline {
    std::uint16_t status = 0;
    bool operator==(const FailureOffline&) const = default;
};
struct FailureNeedsLogin {
    bool operator==(const FailureNeedsLogin&) const = default;
};
struct FailureBusy {
    bool operator==(const FailureBusy&) const = default;
};
using LinkFailure = std::variant<FailureMessage, FailureOffline, FailureNeedsLogin, FailureBusy>;

// The failure as the row shows it; texts translated.
LinkFailure error_advice(const engine::DownloadFailure& error);

// The link's state for a failure.
LinkCheck link_check_of(const LinkFailure& failure);

}  // namespace kzo::app
