/*
 * Words a core job's failure twice: translated for the window and in English for the log. Both
 * functions test the variant's alternatives one by one and end with the address that is none, so a
 * new alternative needs a branch in each.
 */
#include "app/core/view/jobs/job_failure.hpp"

#include "engine/net/addresses/lookup_error.hpp"
#include "engine/net/error_texts.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

namespace {

// Serves as the catalogue's key when shown and as the finished English pattern when logged, so
// both texts take the same {address} value.
constexpr std::string_view kNotAnAddress = "not a download address: {address}";
// The system's words of a thread it did not give, in the sentence the helpers window uses for its jobs.
constexpr std::string_view kNotStarted = "The job couldn't start: {error}";

std::string isolated(std::string_view address) {
    // U+2066 opens a left-to-right isolate, which keeps the address readable inside a
    // right-to-left sentence.
    return i18n::isolate_text(U'\u2066', address);
}

}  // namespace

std::string not_an_address_text(std::string_view address) {
    return i18n::format_named(i18n::translate(kNotAnAddress), {{"address", isolated(address)}});
}

std::string job_failure_text(const JobFailure& failure) {
    if (const auto* run = std::get_if<engine::RunError>(&failure.detail)) return engine::run_error_text(*run);
    // An adapter's refusal has its own translated words; the look-up's frame alone would say it in English.
    if (const auto* lookup = std::get_if<net::LookupError>(&failure.detail))
        return net::lookup_failure_text(*lookup);
    if (const auto* thread = std::get_if<platform::ThreadStartFailure>(&failure.detail))
        return i18n::format_named(i18n::translate(kNotStarted),
                                  {{"error", platform::thread_start_failure_text(*thread)}});
    if (const auto* reason = std::get_if<net::NetReason>(&failure.detail))
        return net::net_reason_user_text(*reason);
    // The last alternative left; std::get would throw for any other not handled above.
    return not_an_address_text(std::get<NotAnAddress>(failure.detail).address);
}

std::string job_failure_log_text(const JobFailure& failure) {
    if (const auto* run = std::get_if<engine::RunError>(&failure.detail))
        return engine::run_error_log_text(*run);
    if (const auto* lookup = std::get_if<net::LookupError>(&failure.detail)) return net::to_text(*lookup);
    // The log takes the system's words alone, without the sentence the window puts round them.
    if (const auto* thread = std::get_if<platform::ThreadStartFailure>(&failure.detail))
        return platform::thread_start_failure_text(*thread);
    if (const auto* reason = std::get_if<net::NetReason>(&failure.detail))
        return net::net_reason_log_text(*reason);
    // The pattern is formatted without translate, which keeps the log in English whatever the
    // interface language.
    return i18n::format_named(kNotAnAddress,
                              {{"address", isolated(std::get<NotAnAddress>(failure.detail).address)}});
}

}  // namespace kzo::app
