#pragma once
// Why a program update's check or install failed, kept as the value it was until the update window words it
// (the interface language) or the log does (English): a job's failure (words as they came, a catalogue
// text), a step of the helper fetch in its own words, the feed's refusal with the proxy the check went out
// through (an InstallFailure without a name: its sentence names no helper), the JSON reader's refusal of the
// feed's answer, or the install's own refusal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

#include "app/core/view/jobs/install_failure.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "json/error.hpp"
#include "tools/helpers/install_error.hpp"

namespace kzo::app {

// A fetch step's failure: shown in the helper fetch's translated words, logged in its English.
struct FetchStepFailure {
    tools::InstallError error;
};

// Why the install step would not or could not go on.
enum class UpdateRefusalKind : std::uint8_t {
    BuiltFromSource,
    FolderNotWritable,  // detail: the folder
    Cancelled,
    NoDataFolder,
    NoProgramPath,
    NoProgramFolder,
    BadRelease,  // detail: the archive reader's words
    Disk,        // detail: the system's words
};

struct UpdateRefusal {
    UpdateRefusalKind kind = UpdateRefusalKind::Cancelled;
    std::string detail;
    bool operator==(const UpdateRefusal&) const = default;
};

// A file step's failure, in the system's words (after them the path it names, if any).
UpdateRefusal disk_refusal(const std::error_code& ec, std::string_view path = {});

struct UpdateFailure {
    // InstallFailure: the feed's host refused and its pages failed too; json::Error: the JSON reader refused
    // the feed's answer.
    using Detail = std::variant<JobFailure, FetchStepFailure, InstallFailure, UpdateRefusal, json::Error>;
    Detail detail;

    UpdateFailure(JobFailure failure) : detail(std::move(failure)) {}  // NOLINT(google-explicit-constructor)
    UpdateFailure(PlainText text)
        : detail(JobFailure(std::move(text))) {}                     // NOLINT(google-explicit-constructor)
    UpdateFailure(CatalogueText text) : detail(JobFailure(text)) {}  // NOLINT(google-explicit-constructor)
    UpdateFailure(FetchStepFailure failure)                          // NOLINT(google-explicit-constructor)
        : detail(std::move(failure)) {}
    UpdateFailure(InstallFailure failure)  // NOLINT(google-explicit-constructor)
        : detail(std::move(failure)) {}
    UpdateFailure(UpdateRefusal refusal)  // NOLINT(google-explicit-constructor)
        : detail(std::move(refusal)) {}
    UpdateFailure(json::Error error)  // NOLINT(google-explicit-constructor)
        : detail(std::move(error)) {}

    // Two are equal when both their texts are.
    bool operator==(const UpdateFailure& other) const;
};

// The text shown, in the active interface language.
std::string update_failure_text(const UpdateFailure& failure);
// The English text the log takes.
std::string update_failure_log_text(const UpdateFailure& failure);

}  // namespace kzo::app
