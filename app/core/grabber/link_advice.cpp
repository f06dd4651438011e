/*
 * Sorts a download failure into what a link's row can show. An HTTP status with a state of its own
 * is tried first, then throttling, and the rest becomes a message whose title is a short advice
 * where there is one. link_check_of then turns that result into the link's check state, so
 * look-ups and listings report failures the same way.
 */
#include "app/core/grabber/link_advice.hpp"

#include <optional>
#include <string_view>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/error_texts.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

namespace {

// Other codes give nothing, so a 500 goes on to the advice and the failure's own text. The offline
// state keeps its code, since 404 and 410 share it.
std::optional<LinkFailure> status_state(std::uint16_t code) {
    if (code == 401 || code == 403) return FailureNeedsLogin{};
    if (code == 404 || code == 410) return FailureOffline{code};
    if (code == 429 || code == 503) return FailureBusy{};
    return std::nullopt;
}

// The short advice of the failures that have one.
std::optional<std::string_view> advice_of(const engine::DownloadFailure& error) {
    using K = engine::FailureKind;
    switch (error.kind()) {
        case K::BotCheck:
            return "Alt+click the link";
        case K::NoRanges:
        case K::RangesUnavailable:
            return "Can't resume";
        case K::GotWebPage:
            return "Open in browser";
        case K::LinkExpired:
            return "Refresh the address";
        case K::ChecksumMismatch:
            return "Download it again";
        case K::Refused:
            // A site's refusal has advice just for the kind that needs a browser; other refusals
            // show their own text.
            if (error.get<engine::fail::Refused>()->error.kind == engine::SiteErrorKind::NeedsBrowser)
                return "Open in browser";
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

LinkFailure error_advice(const engine::DownloadFailure& error) {
    if (const auto* status = error.get<net::fail::Status>())
        if (auto state = status_state(status->code)) return *state;
    if (error.get<net::fail::Throttled>() != nullptr) return FailureBusy{};
    FailureMessage message;
    message.text = engine::failure_text(error);
    const std::optional<std::string_view> advice = advice_of(error);
    // Only the advice is translated here, and the full text is kept beside it. Without advice both
    // fields hold the same text.
    message.title = advice ? std::string(i18n::translate(*advice)) : message.text;
    return message;
}

LinkCheck link_check_of(const LinkFailure& failure) {
    if (const auto* message = std::get_if<FailureMessage>(&failure))
        return LinkCheckFailed{message->title, message->text};
    if (const auto* offline = std::get_if<FailureOffline>(&failure)) return LinkOffline{offline->status};
    if (std::holds_alternative<FailureNeedsLogin>(failure)) return LinkLoginNeeded{};
    // The three other alternatives are handled above, so what is left is FailureBusy. A new
    // alternative in LinkFailure would also end up here unless it gets its own test.
    return LinkTryLater{};
}

}  // namespace kzo::app
