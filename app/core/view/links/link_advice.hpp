#pragma once
// Why a grabber link's look-up or listing failed, as the link's row shows it: three failures get a state of
// their own (offline with the status, needs a login, busy); every other one stays the failure itself, which
// the row words as it draws: a short advice on what to do for a few, else its own text. Pure; window thread
// or task alike.

#include <cstdint>
#include <string>
#include <variant>

#include "app/core/view/links/packages.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/net/failure.hpp"
#include "engine/resolve/listing.hpp"

namespace kzo::app {

struct FailureReason {
    LinkProblem problem;
    bool operator==(const FailureReason&) const = default;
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
using LinkFailure = std::variant<FailureReason, FailureOffline, FailureNeedsLogin, FailureBusy>;

// The failure as the row shows it.
LinkFailure error_advice(const engine::DownloadFailure& error);
// A listing's failure; a download failure inside it as error_advice has it.
LinkFailure hub_failure(const engine::HubError& error);

// The link's state for a failure.
LinkCheck link_check_of(const LinkFailure& failure);

// What the row of a failed check shows, in the interface language.
struct LinkProblemWords {
    std::string title;  // the advice, else a copy of the text
    std::string text;   // the failure's user text
    bool operator==(const LinkProblemWords&) const = default;
};
LinkProblemWords link_problem_words(const LinkProblem& problem);

}  // namespace kzo::app
