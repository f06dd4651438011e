/*
 * Turns a stored failure into a sentence when asked, through one visitor shared by the interface
 * and the log; a flag picks the translated or the English wording.
 */
#include "app/core/jobs/job_failure.hpp"

#include "engine/failure/failure_texts.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

namespace {

// Both the text looked up for translation and the log's English, so rewording it changes both;
// {address} must match the name given to format_named.
constexpr std::string_view kNotAnAddress = "not a download address: {address}";

// Keeps a right-to-left sentence from reordering the address's slashes and dots.
std::string isolated(std::string_view address) {
    return i18n::isolate_text(U'\u2066', address);
}

}  // namespace

std::string not_an_address_text(std::string_view address) {
    return i18n::format_named(i18n::translate(kNotAnAddress), {{"address", isolated(address)}});
}

namespace {

// The failure's text in the interface language, or in English for the log.
std::string job_failure_text_in(const JobFailure& failure, bool english) {
    return std::visit(
        [english](const auto& f) -> std::string {
            using F = std::decay_t<decltype(f)>;
            // A new alternative of Detail without its own branch lands in the last one, and
            // compiles only if it has a fitting text member.
            if constexpr (std::is_same_v<F, engine::DownloadFailure>)
                return english ? engine::failure_log_text(f) : engine::failure_text(f);
            else if constexpr (std::is_same_v<F, NotAnAddress>)
                return i18n::format_named(english ? kNotAnAddress : i18n::translate(kNotAnAddress),
                                          {{"address", isolated(f.address)}});
            else if constexpr (std::is_same_v<F, CatalogueText>)
                return std::string(english ? f.source : i18n::translate(f.source));
            else
                return f.text;
        },
        failure.detail);
}

}  // namespace

std::string job_failure_text(const JobFailure& failure) {
    return job_failure_text_in(failure, false);
}

std::string job_failure_log_text(const JobFailure& failure) {
    return job_failure_text_in(failure, true);
}

}  // namespace kzo::app
