#pragma once
// Why a program update's check or install failed, kept as the value it was until the update window words it
// (the interface language) or the log does (English): a job's failure (words as they came, a catalogue
// text), a step of the helper fetch in its own words, or the feed's refusal, worded with its advice and the
// proxy the check went out through.

#include <optional>
#include <string>
#include <variant>

#include "app/core/jobs/job_failure.hpp"
#include "tools/helpers/installers/install_error.hpp"

namespace kzo::app {

// A fetch step's failure, shown in the helper fetch's words.
struct FetchStepFailure {
    tools::InstallError error;
};

// The feed's host refused and its pages failed too: the refusal, shown as a sentence with its advice.
struct FeedRefused {
    tools::InstallError refusal;
    std::optional<std::string> proxy;  // the proxy the check went out through, which the sentence names
};

struct UpdateFailure {
    using Detail = std::variant<JobFailure, FetchStepFailure, FeedRefused>;
    Detail detail;

    UpdateFailure(JobFailure failure) : detail(std::move(failure)) {}  // NOLINT(google-explicit-constructor)
    UpdateFailure(PlainText text)
        : detail(JobFailure(std::move(text))) {}                     // NOLINT(google-explicit-constructor)
    UpdateFailure(CatalogueText text) : detail(JobFailure(text)) {}  // NOLINT(google-explicit-constructor)
    UpdateFailure(FetchStepFailure failure)                          // NOLINT(google-explicit-constructor)
        : detail(std::move(failure)) {}
    UpdateFailure(FeedRefused failure) : detail(std::move(failure)) {}  // NOLINT(google-explicit-constructor)

    // Two are equal when both their texts are.
    bool operator==(const UpdateFailure& other) const;
};

// The text shown, in the active interface language.
std::string update_failure_text(const UpdateFailure& failure);
// The English text the log takes.
std::string update_failure_log_text(const UpdateFailure& failure);

}  // namespace kzo::app
