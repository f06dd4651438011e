/*
 * Sorts failures of a link check into row states and words them for the user. Control takes two
 * separate steps: error_advice or hub_failure reduces an error to a LinkFailure, which
 * link_check_of turns into the link's state; later link_problem_words makes title and text from
 * the problem kept in that state. Errors are kept whole until the second step, so the words follow
 * the language in force at drawing. A download failure wrapped in a hub error is unwrapped in both
 * steps and treated like a plain one.
 */
#include "app/core/view/links/link_advice.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/error_texts.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/overloaded.hpp"

namespace kzo::app {

namespace {

// A code outside these six gives none, and the caller goes on to its other tests: 404 becomes
// offline with 404 kept for the row, while 500 stays an ordinary failure.
std::optional<LinkFailure> status_state(std::uint16_t code) {
    if (code == 401 || code == 403) return FailureNeedsLogin{};
    if (code == 404 || code == 410) return FailureOffline{code};
    if (code == 429 || code == 503) return FailureBusy{};
    return std::nullopt;
}

// The short advice of the failures that have one.
std::optional<std::string_view> advice_of(const engine::DownloadFailure& error) {
    using K = engine::FailureKind;
    // The texts returned are untranslated keys; download_words translates them. A changed wording
    // here must be changed in the translations too.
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
            // get() can be dereferenced here because kind() has already said which failure is
            // held.
            if (error.get<engine::fail::Refused>()->error.kind == engine::SiteErrorKind::NeedsBrowser)
                return "Open in browser";
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

LinkProblemWords download_words(const engine::DownloadFailure& error) {
    LinkProblemWords words;
    words.text = engine::failure_text(error);
    const std::optional<std::string_view> advice = advice_of(error);
    // Without advice the title repeats the full text, so a row has something to show as its title.
    words.title = advice ? std::string(i18n::translate(*advice)) : words.text;
    return words;
}

LinkProblemWords hub_words(const engine::HubError& error) {
    using namespace engine::hub;
    const auto site = [](engine::HubSite s) { return std::string(engine::hub_site_name(s)); };
    // Fills {site} in the text; an empty title means the filled text serves as title too. Title
    // and text come in already translated.
    const auto words = [](std::string_view title, std::string_view text, std::string_view name) {
        std::string filled = i18n::format_named(text, {{"site", name}});
        return LinkProblemWords{title.empty() ? filled : std::string(title), filled};
    };
    // Handled first, since a listing that failed on the transfer itself has no site wording of its
    // own.
    if (const auto* e = error.get<engine::DownloadFailure>()) return download_words(*e);
    if (const auto* e = error.get<RateLimited>()) {
        const std::string_view later = i18n::translate("Try again later");
        // Google Drive gets its own text whatever wait_seconds holds: the other two speak of
        // limits for use without an account.
        if (e->site == engine::HubSite::GoogleDrive)
            return words(
                later,
                i18n::translate("{site} is getting too many requests from this computer: try again later."),
                site(e->site));
        if (!e->wait_seconds)
            return words(
                later,
                i18n::translate(
                    "{site} lets only so many requests through without an account: try again later."),
                site(e->site));
        // Rounds up so that the user is not sent back too early: 60 seconds give 1 minute, 61 give
        // (61 + 59) / 60 = 2. A wait of 0 would give 0, which max lifts to 1.
        const std::uint64_t minutes = std::max<std::uint64_t>(1, (*e->wait_seconds + 59) / 60);
        return words(
            later,
            i18n::plural_text(
                minutes,
                "{site} lets only so many requests through without an account: try again in {n} minute.",
                "{site} lets only so many requests through without an account: try again in {n} minutes."),
            site(e->site));
    }
    if (const auto* e = error.get<NotFound>())
        return words(
            i18n::translate("Not found"),
            i18n::translate(e->site == engine::HubSite::GoogleDrive
                                ? "{site} has no such folder, or it isn't shared with you."
                                : "{site} has no such repository, folder, release or tag, or it is private."),
            site(e->site));
    // Filled in two passes: {status} here, then {site} by the words helper, so the first pass has
    // to leave {site} standing.
    if (const auto* e = error.get<Refused>())
        return words({},
                     i18n::format_named(i18n::translate("{site} refused to list its files ({status})."),
                                        {{"status", std::to_string(e->status)}}),
                     site(e->site));
    if (const auto* e = error.get<Unreadable>())
        return words({}, i18n::translate("{site}'s list of files couldn't be read."), site(e->site));
    // Reached by whatever the tests above did not match. A new kind of hub error needs its own
    // branch before this, or it would be shown as a Google sign-in. The text has no {site}, hence
    // the empty name.
    return words(i18n::translate("Needs a sign-in"),
                 i18n::translate("This Google Drive folder needs you to sign in: sign in to Google in your "
                                 "browser, then right-click the folder's link there and choose Download with "
                                 "Kivo Download Manager."),
                 "");
}

// Both texts go through translate below, so they are translation keys as well.
LinkProblemWords refusal_words(CheckRefusal refusal) {
    const std::string_view text = refusal == CheckRefusal::NoRuntimeToList ? "no runtime to list folders on"
                                                                           : "no runtime to look links up on";
    return {std::string(i18n::translate("Check failed")), std::string(i18n::translate(text))};
}

}  // namespace

// The status is looked at first; one without a state of its own, such as 500, falls through to the
// throttling test and then keeps the whole error for link_problem_words.
LinkFailure error_advice(const engine::DownloadFailure& error) {
    if (const auto* status = error.get<net::fail::Status>())
        if (auto state = status_state(status->code)) return *state;
    if (error.get<net::fail::Throttled>() != nullptr) return FailureBusy{};
    return FailureReason{error};
}

// A site's own rate limit stays a FailureReason and not FailureBusy, which keeps the site and the
// waiting time for the row's text.
LinkFailure hub_failure(const engine::HubError& error) {
    if (const auto* e = error.get<engine::DownloadFailure>()) return error_advice(*e);
    return FailureReason{error};
}

// The last return stands for FailureBusy. Another alternative added to LinkFailure would compile
// and end up as "try later" unless it gets a test here.
LinkCheck link_check_of(const LinkFailure& failure) {
    if (const auto* reason = std::get_if<FailureReason>(&failure)) return LinkCheckFailed{reason->problem};
    if (const auto* offline = std::get_if<FailureOffline>(&failure)) return LinkOffline{offline->status};
    if (std::holds_alternative<FailureNeedsLogin>(failure)) return LinkLoginNeeded{};
    return LinkTryLater{};
}

LinkProblemWords link_problem_words(const LinkProblem& problem) {
    return std::visit(platform::Overloaded{[](const engine::DownloadFailure& e) { return download_words(e); },
                                           [](const engine::HubError& e) { return hub_words(e); },
                                           [](CheckRefusal r) { return refusal_words(r); }},
                      problem);
}

}  // namespace kzo::app
