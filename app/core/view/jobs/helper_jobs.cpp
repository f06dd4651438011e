/*
 * Words helper job failures for the windows and turns running downloads into progress text.
 * Progress starts at the record tools::helper_job_progress gives for a folder and kind;
 * helper_job_percent makes one number of its two counters, and the two line builders put that
 * number in a translated sentence or fall back to one without it. Nothing is kept between calls,
 * so each call shows the counters as they stand at that moment.
 */
#include "app/core/view/jobs/helper_jobs.hpp"

#include <cmath>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/helpers/updates/autoupdate.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

using tools::ToolKind;

std::string helper_failure_text(const HelperFailure& failure) {
    if (const auto* install = std::get_if<InstallFailure>(&failure.detail)) {
        std::string text = install_failure_text(*install);
        return install->name ? *install->name + ": " + text : text;
    }
    if (const auto* thread = std::get_if<platform::ThreadStartFailure>(&failure.detail))
        return engine::run_error_text(helper_job_not_started(platform::thread_start_failure_text(*thread)));
    // The other two alternatives are ruled out above, so only a RunError is left; a new
    // alternative in the variant needs its own branch first, or std::get throws.
    return engine::run_error_text(std::get<engine::RunError>(failure.detail));
}

engine::RunError helper_job_not_started(std::string why) {
    return engine::RunError::Message{"The job couldn't start: {error}", {{"error", std::move(why)}}};
}

std::string_view helper_short_name(ToolKind kind) {
    return tools::tool_folder_name(kind);
}

std::string_view helper_display_name(ToolKind kind) {
    return kind == ToolKind::JsRuntime ? "Node.js" : tools::tool_folder_name(kind);
}

std::optional<int> helper_job_percent(const std::optional<fs::path>& tools, ToolKind kind) {
    if (!tools) return std::nullopt;
    std::shared_ptr<tools::HelperProgress> progress = tools::helper_job_progress(*tools, kind);
    if (!progress) return std::nullopt;
    const std::uint64_t total = progress->total.load();
    // A zero total means the size isn't known yet; leaving here also keeps the division below from
    // dividing by zero.
    if (total == 0) return std::nullopt;
    const float fraction = static_cast<float>(progress->written.load()) / static_cast<float>(total);
    // Rounded to the nearest whole number: 2 of 3 gives 67, and 999 of 1000 already gives 100.
    return static_cast<int>(std::lround(fraction * 100.0f));
}

std::string own_copy_progress(const std::optional<fs::path>& tools, ToolKind kind) {
    if (std::optional<int> percent = helper_job_percent(tools, kind))
        return i18n::format_named(i18n::translate("Downloading KZO's own copy... {percent}%"),
                                  {{"percent", std::to_string(*percent)}});
    return std::string(i18n::translate("Downloading KZO's own copy..."));
}

std::optional<std::string> update_progress_line(const std::optional<fs::path>& tools, ToolKind kind) {
    // helper_job_percent gives none both without a job and without a size, so the job is looked up
    // here first to tell the two apart.
    if (!tools || !tools::helper_job_progress(*tools, kind)) return std::nullopt;
    if (std::optional<int> percent = helper_job_percent(tools, kind))
        return i18n::format_named(i18n::translate("Downloading the update... {percent}%"),
                                  {{"percent", std::to_string(*percent)}});
    return std::string(i18n::translate("Checking for updates..."));
}

bool any_install_running(const std::optional<fs::path>& tools) {
    if (!tools) return false;
    for (ToolKind kind : {ToolKind::YtDlp, ToolKind::Ffmpeg, ToolKind::GalleryDl, ToolKind::JsRuntime})
        if (tools::helper_job_progress(*tools, kind)) return true;
    return false;
}

}  // namespace kzo::app
