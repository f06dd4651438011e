/*
 * Derives the rows of the helpers window from its state: the last scan, the tools folder and the
 * job slots. Each row function first settles which program is in use, then picks one status line,
 * where a running job outranks what the scan found. helper_update_status supplies the update text
 * for both kinds of row, and kinds_to_update reads the same scan to list what an update check
 * covers. The state is only read here; the clock comes in as an argument.
 */
#include "app/core/view/jobs/helpers_window_rows.hpp"

#include <utility>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::app {

namespace {

using tools::ToolKind;
// Three days are 3 * 86400 = 259200 s, and the comparison includes its bound: the text still shows
// at an age of 259199 s and is gone one second later.
constexpr std::int64_t kUpdatedShownFor = 259199;  // s: under three days

// The left-to-right isolate keeps the parts of a path in order when the sentence around it runs
// right to left.
std::string isolated_path(const std::filesystem::path& path) {
    return i18n::isolate_text(i18n::kLri, path.string());
}

std::string named(std::string_view text, std::initializer_list<i18n::NamedValue> values) {
    return i18n::format_named(i18n::translate(text), values);
}

// Any kind other than the first two gets gallery-dl's entry, so JsRuntime must not be passed. The
// reference points into the scan and lives only as long as it does.
const std::optional<tools::Installed>& found_program(const HelpersState& scan, ToolKind kind) {
    if (kind == ToolKind::YtDlp) return scan.ytdlp;
    if (kind == ToolKind::Ffmpeg) return scan.ffmpeg;
    return scan.gallery_dl;
}

bool has_slot(const HelperJobSlot& slot) {
    return slot != nullptr;
}

}  // namespace

// A kind that is set or a slot that is filled counts as a running job, so a finished job must be
// cleared from the state before the buttons come back. The switch's auto_job isn't counted.
bool helpers_busy(const HelpersWindowState& s) {
    return s.pick_job.kind || s.install_job.kind || has_slot(s.runtime_install_job) ||
           has_slot(s.runtime_pick_job) || has_slot(s.update_job);
}

// The first case that applies wins: running job, staged copy, recent update, failed check, newer
// version, up to date.
std::optional<std::string> helper_update_status(const HelpersWindowState& state, ToolKind kind,
                                                std::int64_t now) {
    if (!state.view.scan) return std::nullopt;
    const HelpersState& scan = *state.view.scan;
    // The enum's value is the index here, so the scan must fill its array in the order of
    // ToolKind.
    const OwnCopyState& own = scan.own[static_cast<std::size_t>(kind)];
    if (!own.installed) return std::nullopt;
    if (auto running = update_progress_line(state.view.tools_folder, kind)) return running;
    if (own.staged)
        return named("Version {version} is ready: used once its downloads end",
                     {{"version", own.staged->version}});
    // A recorded update counts only while the installed version is still the one it went to; once
    // another version is in place, the checks further down decide. For the age test, a record 5 s
    // ahead of the clock gives -5, which wraps to a huge unsigned number and fails the limit.
    const tools::ToolState record = tools::tool_state(scan.updates, kind);
    // Unsigned: a time recorded later than the clock never counts as recent.
    if (record.updated && record.updated->to == own.installed->version &&
        static_cast<std::uint64_t>(now - record.updated->at) <= static_cast<std::uint64_t>(kUpdatedShownFor))
        return named("Updated to {version}", {{"version", record.updated->to}});
    // Tested before the latest version, so after a failed check a version learned earlier isn't
    // offered.
    if (record.failed)
        return std::string(i18n::translate("Couldn't check for updates: KZO tries again later"));
    if (!record.latest) return std::nullopt;
    if (tools::version_newer(*record.latest, own.installed->version))
        return named("Version {version} available", {{"version", *record.latest}});
    return std::string(i18n::translate("Up to date"));
}

HelperRowFacts helper_row_facts(const HelpersWindowState& state, ToolKind kind, std::int64_t now) {
    // A lasting empty value, so that the references below can bind to it when there is no scan,
    // without copying an entry.
    static const std::optional<tools::Installed> kNone;
    // The chosen array has three entries, so this function takes only yt-dlp, ffmpeg and
    // gallery-dl; the runtime has runtime_row_facts.
    const auto k = static_cast<std::size_t>(kind);
    const std::optional<tools::Installed>& chosen =
        state.view.scan && state.view.tools_folder ? state.view.scan->chosen[k] : kNone;
    const std::optional<tools::Installed>& found =
        state.view.scan ? found_program(*state.view.scan, kind) : kNone;
    HelperRowFacts facts;
    facts.busy = helpers_busy(state);
    if (chosen)
        facts.program = RowProgram::UsersOwn;
    else if (!found)
        facts.program = RowProgram::Missing;
    else
        facts.program = found->version == "system" ? RowProgram::Systems : RowProgram::OwnCopy;
    // Tests the chosen program rather than the found one, so the reason shows even when the scan
    // found nothing usable.
    const bool too_old = kind == ToolKind::GalleryDl && chosen && tools::gallery_dl_too_old(chosen->version);
    // An empty optional equals no kind, so without a job both comparisons fail and the scan's
    // facts decide.
    if (state.install_job.kind == kind)
        facts.status = own_copy_progress(state.view.tools_folder, kind);
    else if (state.pick_job.kind == kind)
        facts.status = i18n::translate("Checking the program...");
    else if (too_old)
        facts.status = named("Your own program ({version}) is too old: KZO needs {oldest} or newer",
                             {{"version", chosen->version}, {"oldest", tools::kOldestGalleryDl}});
    else if (!found)
        facts.status = i18n::translate("Not installed yet");
    else if (facts.program == RowProgram::UsersOwn)
        facts.status = named("Your own program: {path} ({version})",
                             {{"path", isolated_path(found->exe)}, {"version", found->version}});
    else if (facts.program == RowProgram::Systems)
        facts.status = named("Your system's: {path}", {{"path", isolated_path(found->exe)}});
    else
        facts.status =
            named("Kivo Download Manager's own copy, version {version}", {{"version", found->version}});
    // A missing program also goes to helper_update_status, which gives none when no own copy is
    // installed.
    if (found && (facts.program == RowProgram::UsersOwn || facts.program == RowProgram::Systems))
        facts.update = std::string(i18n::translate("Updated by you"));
    else
        facts.update = helper_update_status(state, kind, now);
    return facts;
}

std::string runtime_label(const tools::FoundProgram& runtime) {
    std::string label(tools::runtime_display_name(runtime.kind));
    if (runtime.version && !runtime.version->empty()) label += " " + *runtime.version;
    return label;
}

RuntimeRowFacts runtime_row_facts(const HelpersWindowState& state, std::int64_t now) {
    RuntimeRowFacts facts;
    facts.busy = helpers_busy(state);
    // With no scan, or a scan without a runtime, the row keeps its default of None.
    const std::optional<tools::FoundProgram>* found = state.view.scan ? &state.view.scan->runtime : nullptr;
    if (found != nullptr && *found) {
        const tools::FoundProgram& r = **found;
        if (r.origin == tools::RuntimeOrigin::Chosen)
            facts.program = RuntimeRow::Chosen;
        else if (r.origin == tools::RuntimeOrigin::System)
            facts.program = RuntimeRow::Systems;
        else
            facts.program = r.kind == tools::RuntimeKind::Node ? RuntimeRow::OwnNode : RuntimeRow::OwnEarlier;
    }
    if (state.runtime_install_job) {
        facts.status = own_copy_progress(state.view.tools_folder, ToolKind::JsRuntime);
        return facts;
    }
    if (state.runtime_pick_job) {
        facts.status = i18n::translate("Checking the program...");
        return facts;
    }
    if (facts.program == RuntimeRow::None) {
        facts.status = i18n::translate("Not installed yet");
        return facts;
    }
    // The program differs from None only when the block above saw a runtime, so both dereferences
    // are valid here.
    const tools::FoundProgram& r = **found;
    const std::string label = runtime_label(r);
    switch (facts.program) {
        case RuntimeRow::OwnNode:
            facts.status = named("{runtime}, Kivo Download Manager's own copy", {{"runtime", label}});
            // The runtime row has no separate update field, so the update text is joined to the
            // status after a middle dot, as in "..., Kivo Download Manager's own copy · Up to
            // date".
            if (auto update = helper_update_status(state, ToolKind::JsRuntime, now))
                facts.status += " \u00b7 " + *update;
            break;
        case RuntimeRow::OwnEarlier:
            facts.status = named("{runtime}, KZO's earlier copy: Node.js takes its place at the next update",
                                 {{"runtime", label}});
            break;
        case RuntimeRow::Systems:
            facts.status = named("{runtime}, your system's, nothing to download: {path}",
                                 {{"runtime", label}, {"path", isolated_path(r.exe)}});
            break;
        // Only Chosen gets here, since None has returned above.
        default:
            facts.status = named("{runtime}, your own program: {path}",
                                 {{"runtime", label}, {"path", isolated_path(r.exe)}});
    }
    return facts;
}

std::vector<ToolKind> kinds_to_update(const HelpersWindowState& state) {
    std::vector<ToolKind> kinds;
    if (!state.view.scan) return kinds;
    const HelpersState& scan = *state.view.scan;
    for (ToolKind kind : {ToolKind::YtDlp, ToolKind::Ffmpeg, ToolKind::GalleryDl, ToolKind::JsRuntime})
        if (scan.own[static_cast<std::size_t>(kind)].installed) kinds.push_back(kind);
    // An own Deno isn't seen by the loop, which looks at the own copies by kind; it is served by
    // updating JsRuntime.
    const bool own_deno = scan.runtime && scan.runtime->origin == tools::RuntimeOrigin::Own &&
                          scan.runtime->kind == tools::RuntimeKind::Deno;
    // The loop lists JsRuntime last, so looking at the back is enough to avoid a duplicate. With
    // an own ffmpeg and Deno the result is Ffmpeg, JsRuntime; with an own Node.js too, it stays
    // the same.
    if (own_deno && (kinds.empty() || kinds.back() != ToolKind::JsRuntime))
        kinds.push_back(ToolKind::JsRuntime);
    return kinds;
}

bool auto_updates_shown(const HelpersWindowState& state) {
    return state.view.scan ? state.view.scan->updates.auto_updates : true;
}

}  // namespace kzo::app
