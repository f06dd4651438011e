/*
 * Words an UpdateFailure twice over: update_failure_text in the interface language and
 * update_failure_log_text in English. Both try the variant's alternatives one by one and pass the
 * value to the wording of its own kind; the install's refusals are worded here, from one table of
 * patterns. Equality is built on these two texts.
 */
#include "app/core/view/setup/update_failure.hpp"

#include "app/core/view/jobs/error_texts.hpp"
#include "engine/failure/json_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::app {

namespace {

// Each refusal's source text and the name of its value; the English is the log's.
struct RefusalWords {
    // Both the catalogue's key and the log's sentence, so changing it changes the log and loses
    // the translation until the catalogue follows.
    std::string_view source;
    // The placeholder's name without its braces, which must match the one in the source; empty
    // when the pattern has none.
    std::string_view value;
};

// Disk leaves the switch for the return below it, which also gives a value outside the enum a
// sentence.
RefusalWords refusal_words(UpdateRefusalKind kind) {
    switch (kind) {
        case UpdateRefusalKind::BuiltFromSource:
            return {"built from source: update it from the repository", {}};
        case UpdateRefusalKind::FolderNotWritable:
            return {"the program folder {folder} can't be written", "folder"};
        case UpdateRefusalKind::Cancelled:
            return {"cancelled", {}};
        case UpdateRefusalKind::NoDataFolder:
            return {"no data folder", {}};
        case UpdateRefusalKind::NoProgramPath:
            return {"the program's own path is unknown", {}};
        case UpdateRefusalKind::NoProgramFolder:
            return {"no program folder", {}};
        case UpdateRefusalKind::BadRelease:
            return {"unexpected release data: {detail}", "detail"};
        case UpdateRefusalKind::Disk:
            break;
    }
    return {"disk: {error}", "error"};
}

// FolderNotWritable with "/opt/kivo/lib" gives "the program folder /opt/kivo/lib can't be
// written". A pattern without a placeholder is returned as it is, and any detail is dropped.
std::string refusal_text(const UpdateRefusal& refusal, bool english) {
    const RefusalWords w = refusal_words(refusal.kind);
    const std::string_view pattern = english ? w.source : i18n::translate(w.source);
    if (w.value.empty()) return std::string(pattern);
    return i18n::format_named(pattern, {{w.value, refusal.detail}});
}

}  // namespace

// not_a_directory with "/opt/kivo/lib" gives "Not a directory: /opt/kivo/lib"; without a path no
// colon is added.
UpdateRefusal disk_refusal(const std::error_code& ec, std::string_view path) {
    std::string words = ec.message();
    if (!path.empty()) words += ": " + std::string(path);
    return {UpdateRefusalKind::Disk, std::move(words)};
}

std::string update_failure_text(const UpdateFailure& failure) {
    if (const auto* job = std::get_if<JobFailure>(&failure.detail)) return job_failure_text(*job);
    // A step names no proxy: the update's requests that failed in a step are worded without one; a fetch
    // that failed keeps the client's own words.
    if (const auto* step = std::get_if<FetchStepFailure>(&failure.detail))
        return step->error.kind == tools::InstallKind::Http ? install_error_words(step->error)
                                                            : install_error_text(step->error, std::nullopt);
    if (const auto* refusal = std::get_if<UpdateRefusal>(&failure.detail))
        return refusal_text(*refusal, false);
    if (const auto* refused = std::get_if<json::Error>(&failure.detail))
        return engine::json_error_text(*refused);
    // InstallFailure is the one alternative left. A new one needs a branch of its own above, here
    // and in the log's function, or std::get throws.
    return install_failure_text(std::get<InstallFailure>(failure.detail));
}

// Of an InstallFailure only the error is logged; its other values reach the shown text alone.
std::string update_failure_log_text(const UpdateFailure& failure) {
    if (const auto* job = std::get_if<JobFailure>(&failure.detail)) return job_failure_log_text(*job);
    if (const auto* step = std::get_if<FetchStepFailure>(&failure.detail))
        return tools::fmt_install_error(step->error);
    if (const auto* refusal = std::get_if<UpdateRefusal>(&failure.detail))
        return refusal_text(*refusal, true);
    if (const auto* refused = std::get_if<json::Error>(&failure.detail)) return refused->text();
    return tools::fmt_install_error(std::get<InstallFailure>(failure.detail).error);
}

// The index comes first, so a job's failure and a refusal with the same words stay different. The
// shown text is compared too because the log's leaves out part of an InstallFailure.
bool UpdateFailure::operator==(const UpdateFailure& other) const {
    return detail.index() == other.detail.index() &&
           update_failure_log_text(*this) == update_failure_log_text(other) &&
           update_failure_text(*this) == update_failure_text(other);
}

}  // namespace kzo::app
