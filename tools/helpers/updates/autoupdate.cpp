/*
 * Decides when a helper is due for a check, runs the installation, and records how it went.
 * update_helper claims the check in the saved state, registers a job, awaits the installer, then
 * judges and records the result. update_all_helpers does this for each helper in turn, and
 * install_own_copy installs without asking whether a check is due. The list of running jobs,
 * guarded by one mutex, allows one job per tools folder and helper within the process. A HelperJob
 * stands for its entry in that list, so it has to live as long as the work does.
 */
#include "tools/helpers/updates/autoupdate.hpp"

#include <mutex>
#include <vector>

#include "platform/runtime/log.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/js_runtime.hpp"
#include "tools/helpers/updates/recheck.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_tools::autoupdate";

// `progress` is shared with the HelperJob, so whoever asks for it sees the numbers the job is
// writing.
struct JobEntry {
    fs::path tools;
    ToolKind kind;
    std::shared_ptr<HelperProgress> progress;
};

// The running jobs in the order they began; the lock is held for the list operation only.
std::mutex g_jobs_mutex;
std::vector<JobEntry> g_jobs;

std::unique_lock<std::mutex> lock_helper_jobs() {
    return std::unique_lock(g_jobs_mutex);
}

// Component by component: "tools/./" is "tools".
fs::path job_folder(const fs::path& tools) {
    // "tools/./" normalises to "tools/", which has no file name, and its parent is "tools". The
    // root "/" has no relative part and stays as it is. The disk is not asked, so a link to the
    // folder counts as a different folder.
    fs::path n = tools.lexically_normal();
    return !n.has_filename() && n.has_relative_path() ? n.parent_path() : n;
}

bool same_job(const JobEntry& entry, const fs::path& tools, ToolKind kind) {
    return entry.kind == kind && job_folder(entry.tools) == job_folder(tools);
}

std::string key_of(ToolKind kind) {
    return std::string(state_key(kind));
}

// Whether the check is due; moves `next` ahead by at most an hour when it is.
bool claim_check(const fs::path& tools, ToolKind kind, std::int64_t now, UpdateMode mode, UpdateState& seen) {
    bool due = false;
    // An automatic check is due when no time is set, when the time has come, or when it lies
    // further ahead than one interval, as after the clock was set back. With an interval of 21600
    // and now at 100000, a next time of 110000 waits, while 200000 is due at once.
    const std::int64_t interval = update_interval(kind);
    seen = change_update_state(tools, [&](UpdateState& state) {
        ToolState& t = state.tools[key_of(kind)];
        // A requested check and one after a failure ignore both the timetable and the auto_updates
        // switch.
        if (mode != UpdateMode::Automatic)
            due = true;
        else if (state.auto_updates)
            due = !t.next || *t.next - now <= 0 || *t.next - now > interval;
        // Set before the download begins, so a check that is cut off is tried again in an hour,
        // neither at once nor a whole interval later. record_check puts the full interval in its
        // place.
        if (due) t.next = now + std::min<std::int64_t>(interval, 3600);
        if (mode == UpdateMode::AfterFailure) t.healed = now;
    });
    return due;
}

void record_check(const fs::path& tools, ToolKind kind, std::int64_t now, const std::string& latest,
                  const UpdateOutcome& result, UpdateMode mode) {
    // Runs after a successful check, including one that found nothing new. It clears the last
    // failure, and a check the user requested also forgets the skipped version.
    change_tool_state(tools, key_of(kind), [&](ToolState& t) {
        t.next = now + update_interval(kind);
        t.checked = now;
        t.latest = latest;
        t.failed.reset();
        if (mode == UpdateMode::Requested) t.skip.reset();
        // Reading result.now relies on judge filling it in for each Updated outcome.
        if (result.kind == UpdateKind::Updated) t.updated = Updated{result.from, result.now->version, now};
    });
}

std::optional<Installed> current_of(const fs::path& tools, ToolKind kind) {
    if (auto current = installed_version(tools, kind)) return current;
    // With a chosen runtime there is no copy here to update. Otherwise a managed Deno counts as
    // the installed runtime, so that the update can replace it.
    if (kind != ToolKind::JsRuntime || chosen_runtime(tools)) return std::nullopt;
    // The word in front keeps this text from equalling a Node.js version, so a Node.js put in its
    // place is judged as Updated.
    if (auto deno = managed_deno(tools)) return Installed{"Deno " + deno->version, deno->exe};
    return std::nullopt;
}

UpdateOutcome judge(const fs::path& tools, ToolKind kind, const Installed& current,
                    const InstallResult& result, const std::optional<std::string>& skip) {
    const InstallOutcome& o = result.outcome;
    // A staged copy is looked at first: the old one is still in use, so it stays `now` and the new
    // one goes into `ready`.
    if (o.new_version && o.placed.staged)
        return UpdateOutcome{UpdateKind::Ready, current, o.placed.record, {}, {}};
    if (o.new_version && o.placed.record.version != current.version)
        return UpdateOutcome{UpdateKind::Updated, o.placed.record, {}, current.version, {}};
    // Skipped means the latest version is newer than the installed one but not newer than the
    // skipped one. With 7.0 installed and 7.1 skipped, a latest of 7.1 is Skipped; a latest of 7.0
    // is UpToDate.
    if (skip && !version_newer(result.latest, *skip) && version_newer(result.latest, current.version))
        return UpdateOutcome{UpdateKind::Skipped, current, {}, {}, result.latest};
    // The record is read from disk again, with the copy seen before the check as a fallback.
    return UpdateOutcome{
        UpdateKind::UpToDate, installed_version(tools, kind).value_or(current), {}, {}, result.latest};
}

InstallContext install_context(const UpdateContext& context, HelperJob& job, std::optional<std::string> skip,
                               std::optional<std::string> floor) {
    InstallContext c;
    c.runtime = context.runtime;
    c.tools = context.tools;
    c.options = context.options;
    c.sources = context.sources;
    // A bare pointer into the job, so the job must outlive the installation. Both callers keep it
    // in their coroutine until they return.
    c.progress = &job.progress();
    c.skip = std::move(skip);
    c.not_older_than = std::move(floor);
    return c;
}

}  // namespace

// In seconds: seven days for ffmpeg, one day for the JavaScript runtime, six hours for the others.
std::int64_t update_interval(ToolKind kind) {
    switch (kind) {
        case ToolKind::Ffmpeg:
            return 604800;
        case ToolKind::JsRuntime:
            return 86400;
        default:
            return 21600;
    }
}

std::string outcome_debug_text(const UpdateOutcome& o) {
    // A missing record reads as an empty version instead of being dereferenced.
    auto v = [](const std::optional<Installed>& i) { return i ? i->version : std::string(); };
    switch (o.kind) {
        case UpdateKind::NotOurs:
            return "NotOurs";
        case UpdateKind::NotDue:
            return "NotDue";
        case UpdateKind::UpToDate:
            return "UpToDate { now: " + v(o.now) + ", latest: " + o.latest + " }";
        case UpdateKind::Updated:
            return "Updated { from: " + o.from + ", now: " + v(o.now) + " }";
        case UpdateKind::Ready:
            return "Ready { now: " + v(o.now) + ", ready: " + v(o.ready) + " }";
        case UpdateKind::Skipped:
            return "Skipped { now: " + v(o.now) + ", latest: " + o.latest + " }";
        case UpdateKind::Busy:
            return "Busy";
    }
    return {};
}

HelperJob::HelperJob(fs::path tools, ToolKind kind, std::shared_ptr<HelperProgress> progress)
    : tools_(std::move(tools)), kind_(kind), progress_(std::move(progress)) {}

HelperJob::HelperJob(HelperJob&& other) noexcept
    : tools_(std::move(other.tools_)),
      kind_(other.kind_),
      progress_(std::move(other.progress_)),
      owner_(other.owner_) {
    // Without this the moved-from object would take the entry off the list while the job is still
    // running.
    other.owner_ = false;
}

HelperJob::~HelperJob() {
    if (!owner_) return;
    {
        auto lock = lock_helper_jobs();
        std::erase_if(g_jobs, [&](const JobEntry& e) { return same_job(e, tools_, kind_); });
    }
    // Noted after the entry is gone and the lock released, so a reader who sees the new count no
    // longer finds the job.
    note_helper_change();
}

std::optional<HelperJob> begin_helper_job(const fs::path& tools, ToolKind kind) {
    auto progress = std::make_shared<HelperProgress>();
    {
        // Looking and adding happen under one lock, so two callers at the same moment can't both
        // get the job. The loser gets none and nothing is noted.
        auto lock = lock_helper_jobs();
        for (const JobEntry& e : g_jobs)
            if (same_job(e, tools, kind)) return std::nullopt;
        g_jobs.push_back(JobEntry{tools, kind, progress});
    }
    note_helper_change();
    return HelperJob(tools, kind, std::move(progress));
}

// Null when no such job runs. The returned pointer keeps the progress alive even if the job ends
// straight afterwards.
std::shared_ptr<HelperProgress> helper_job_progress(const fs::path& tools, ToolKind kind) {
    auto lock = lock_helper_jobs();
    for (const JobEntry& e : g_jobs)
        if (same_job(e, tools, kind)) return e.progress;
    return nullptr;
}

// `context` is held by reference across the await, so the caller must keep it alive until the
// coroutine ends.
asio::awaitable<std::expected<UpdateOutcome, InstallError>> update_helper(const UpdateContext& context,
                                                                          ToolKind kind, UpdateMode mode) {
    const fs::path& tools = context.tools;
    std::optional<Installed> current = current_of(tools, kind);
    if (!current) co_return UpdateOutcome{};
    UpdateState seen;
    if (!claim_check(tools, kind, context.now, mode, seen))
        co_return UpdateOutcome{UpdateKind::NotDue, {}, {}, {}, {}};
    std::optional<HelperJob> job = begin_helper_job(tools, kind);
    // The check is already claimed by now, so a helper found busy keeps the next time that
    // claim_check set.
    if (!job) co_return UpdateOutcome{UpdateKind::Busy, {}, {}, {}, {}};
    const ToolState state = tool_state(seen, kind);
    // A request from the user goes past the skipped version; the other modes hand it to the
    // installer.
    std::optional<std::string> skip = mode == UpdateMode::Requested ? std::nullopt : state.skip;
    // The latest version recorded so far goes along as the lower bound.
    InstallContext install = install_context(context, *job, skip, state.latest);
    auto installing = install_helper(kind, install);
    auto installed = co_await std::move(installing);
    if (!installed) {
        // The installer may be busy even though this process had no such job. That is an answer,
        // not a failure, so nothing is logged or recorded.
        if (installed.error().kind == InstallKind::Busy)
            co_return UpdateOutcome{UpdateKind::Busy, {}, {}, {}, {}};
        // The text is made first, because the error itself is moved into the return value below.
        const std::string text = fmt_install_error(installed.error());
        log::warn(kLogTarget, key_of(kind) + " update check failed: " + text);
        record_failure(tools, key_of(kind), text);
        co_return std::unexpected(std::move(installed.error()));
    }
    UpdateOutcome result = judge(tools, kind, *current, *installed, skip);
    record_check(tools, kind, context.now, installed->latest, result, mode);
    // Only after the installation succeeded: a failed one returns above and leaves the old Deno in
    // place.
    if (kind == ToolKind::JsRuntime) remove_own_deno(tools);
    if (result.kind == UpdateKind::Updated)
        log::info(kLogTarget, key_of(kind) + " updated: " + result.from + " -> " + result.now->version);
    if (result.kind == UpdateKind::Ready)
        log::info(kLogTarget, key_of(kind) + " " + result.ready->version +
                                  " downloaded and verified: in use once the runs using it end");
    co_return result;
}

asio::awaitable<std::vector<std::pair<ToolKind, UpdateOutcome>>> update_all_helpers(
    const UpdateContext& context) {
    // Copies that were waiting are given their chance to move into place first, so the checks
    // below compare against what is then installed.
    for (std::string_view folder : {"yt-dlp", "ffmpeg", "gallery-dl", "node"})
        apply_staged(context.tools / folder);
    remove_own_deno(context.tools);
    std::vector<std::pair<ToolKind, UpdateOutcome>> out;
    for (ToolKind kind : {ToolKind::YtDlp, ToolKind::Ffmpeg, ToolKind::GalleryDl, ToolKind::JsRuntime}) {
        auto checking = update_helper(context, kind, UpdateMode::Automatic);
        auto outcome = co_await std::move(checking);
        // A failure of one helper does not stop the rest, and update_helper has already logged it.
        // Busy and UpToDate outcomes stay in the list.
        if (!outcome || outcome->kind == UpdateKind::NotDue || outcome->kind == UpdateKind::NotOurs) continue;
        out.emplace_back(kind, std::move(*outcome));
    }
    co_return out;
}

asio::awaitable<std::expected<Installed, InstallError>> install_own_copy(const UpdateContext& context,
                                                                         ToolKind kind) {
    const fs::path& tools = context.tools;
    // For helpers other than the JavaScript runtime, a usable chosen program is returned straight
    // away, with no job and no download.
    if (kind != ToolKind::JsRuntime)
        // A gallery-dl too old to be run is no choice: the own copy is what the downloads will use.
        if (auto chosen = usable_choice(tools, kind)) co_return std::move(*chosen);
    std::optional<HelperJob> job = begin_helper_job(tools, kind);
    if (!job) co_return std::unexpected(InstallError::plain(InstallKind::Busy, key_of(kind)));
    // With neither a skipped version nor a lower bound, what earlier checks recorded does not
    // limit this installation.
    InstallContext install = install_context(context, *job, std::nullopt, std::nullopt);
    auto installing = install_helper(kind, install);
    auto installed = co_await std::move(installing);
    if (!installed) {
        log::warn(kLogTarget, key_of(kind) + ": installing KZO's own copy failed: " +
                                  fmt_install_error(installed.error()));
        co_return std::unexpected(std::move(installed.error()));
    }
    // Sets the timetable as after a check, but leaves the skipped version and the last update as
    // they were.
    change_tool_state(tools, key_of(kind), [&](ToolState& t) {
        t.next = context.now + update_interval(kind);
        t.checked = context.now;
        t.latest = installed->latest;
        t.failed.reset();
    });
    if (kind == ToolKind::JsRuntime) remove_own_deno(tools);
    // A staged copy counts too, since the new one may still be waiting to take its place.
    std::optional<Installed> record = installed_or_staged(tools, kind);
    if (!record) co_return std::unexpected(absent_after_install(key_of(kind)));
    log::info(kLogTarget, key_of(kind) + " " + record->version + " installed");
    co_return std::move(*record);
}

asio::awaitable<std::optional<Installed>> heal_helper(const UpdateContext& context, ToolKind kind,
                                                      std::string failing_version) {
    auto checking = recheck_helper(context, kind, std::move(failing_version));
    HelperRecheck result = co_await std::move(checking);
    // A recheck that ends in anything but an installed version gives none, whatever the reason
    // was.
    if (auto* newer = std::get_if<Installed>(&result)) co_return std::move(*newer);
    co_return std::nullopt;
}

}  // namespace kzo::tools
