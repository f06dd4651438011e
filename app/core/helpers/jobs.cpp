/*
 * Carries out the work on helper programs: coroutines for what may need the network, blocking
 * functions for what happens on this computer, and start_* calls that put blocking work on an
 * owned thread. The jobs call the tools layer, and their results end up in a ResultSlot, with
 * failures wrapped for the window. The user's choices and the program's own copies are kept apart:
 * choices go into the programs record, own copies lie in one folder per kind under the tools
 * folder.
 */
#include "app/core/helpers/jobs.hpp"

#include <cmath>

#include "app/core/view/jobs/error_texts.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "tools/helpers/finders.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/releases/release_sources.hpp"
#include "tools/helpers/run_captured.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_app::helpers";

using tools::InstallError;
using tools::ToolKind;
using InstalledResult = std::expected<tools::Installed, InstallFailure>;

ToolKind tool_of(DialogInstall kind) {
    switch (kind) {
        case DialogInstall::YtDlp:
            return ToolKind::YtDlp;
        case DialogInstall::Ffmpeg:
            return ToolKind::Ffmpeg;
        case DialogInstall::Node:
            break;
    }
    return ToolKind::JsRuntime;
}

// Installs the own copy and reads it back; `name` names it when it is not there afterwards.
asio::awaitable<std::expected<tools::Installed, InstallError>> install_and_read(ToolKind kind,
                                                                                tools::InstallContext context,
                                                                                std::string name) {
    auto installing = tools::install_helper(kind, context);
    // An asio awaitable can only be moved, and it runs when awaited. `context` is a by-value
    // parameter, so it lives in this coroutine's frame until the install is over.
    auto installed = co_await std::move(installing);
    if (!installed) co_return std::unexpected(std::move(installed.error()));
    // A reported success isn't enough: the copy is looked up again, and one that can't be found
    // becomes an error.
    std::optional<tools::Installed> own = kind == ToolKind::JsRuntime
                                              ? tools::managed_node(context.tools)
                                              : tools::managed_program(context.tools, kind);
    if (!own) co_return std::unexpected(tools::absent_after_install(std::move(name)));
    co_return std::move(*own);
}

// `work` on a thread of `threads`; a thread that cannot start leaves `failed` of its owner's reason in the
// slot at once.
template <class Slot, class Work, class Failed>
void on_owned_thread(OwnedThreads& threads, const std::shared_ptr<Slot>& slot, Work work, Failed failed) {
    auto started = threads.start("helper job", [slot, work = std::move(work)] { slot->put(work()); });
    if (started) return;
    log::warn(kLogTarget, "a helper job's thread couldn't start: " +
                              platform::thread_start_failure_text(started.error()));
    // The slot is filled on this path too, so the window doesn't wait for a job that never ran.
    // `failed` has to give something the slot accepts, just as `work` does.
    slot->put(failed(std::move(started.error())));
}

// A step's failure as the window shows it later.
JobDone failed(tools::InstallError error, std::optional<std::string> proxy) {
    // The middle field, where the install jobs put the helper's name, stays empty here.
    return std::unexpected(HelperFailure(InstallFailure{std::move(error), std::nullopt, std::move(proxy)}));
}

void log_failure(std::string_view line, const InstallError& error) {
    log::warn(kLogTarget, std::string(line) + tools::fmt_install_error(error));
}

// A step on this computer only: its failure is never the network's, so its text names no proxy.
const std::optional<std::string> kLocalStep = std::nullopt;

}  // namespace

std::optional<tools::InstallContext> window_install_context(platform::Runtime* runtime,
                                                            engine::DownloadOptions options) {
    const std::optional<std::filesystem::path> folder = tools::tools_dir();
    if (!folder || runtime == nullptr) return std::nullopt;
    tools::InstallContext context;
    context.runtime = runtime;
    context.tools = *folder;
    context.options = std::move(options);
    // Set after the options have been moved in, so it replaces a user agent that came with the
    // downloads' options while the rest of them, such as the proxy, is kept.
    engine::set_user_agent(context.options, std::string(tools::kToolsUserAgent));
    context.sources = tools::release_sources_from_process();
    return context;
}

asio::awaitable<void> install_helpers_task(DialogInstall kind, tools::InstallContext context,
                                           std::shared_ptr<ResultSlot<InstalledResult>> slot) {
    const ToolKind tool = tool_of(kind);
    const std::string name =
        kind == DialogInstall::Node ? "Node.js" : std::string(tools::tool_folder_name(tool));
    // A usable program of the user's own makes the download needless and is itself the result.
    // Node is left out of this shortcut: asking for it goes on to the install even when a runtime
    // was chosen.
    if (kind != DialogInstall::Node) {
        if (auto chosen = tools::usable_choice(context.tools, tool)) {
            slot->put(std::move(*chosen));
            co_return;
        }
    }
    // `context` and `name` are passed as copies because the failure path below still reads both.
    auto installing = install_and_read(tool, context, name);
    auto installed = co_await std::move(installing);
    // Done before the slot is filled, so whoever sees the result comes after this cleanup; a
    // failed install skips it.
    if (installed && kind == DialogInstall::Node) tools::remove_own_deno(context.tools);
    if (!installed) {
        log_failure(name + " wasn't installed: ", installed.error());
        slot->put(std::unexpected(InstallFailure{std::move(installed.error()), name,
                                                 proxy_address_text(context.options.connection.proxy)}));
        co_return;
    }
    slot->put(std::move(*installed));
}

asio::awaitable<void> install_gallery_dl_task(tools::InstallContext context,
                                              std::shared_ptr<ResultSlot<InstalledResult>> slot) {
    // The same course as install_helpers_task, with the kind fixed.
    if (auto chosen = tools::usable_choice(context.tools, ToolKind::GalleryDl)) {
        slot->put(std::move(*chosen));
        co_return;
    }
    auto installing = install_and_read(ToolKind::GalleryDl, context, "gallery-dl");
    auto installed = co_await std::move(installing);
    if (!installed) {
        slot->put(std::unexpected(InstallFailure{std::move(installed.error()), "gallery-dl",
                                                 proxy_address_text(context.options.connection.proxy)}));
        co_return;
    }
    slot->put(std::move(*installed));
}

asio::awaitable<void> setup_install_task(
    tools::UpdateContext context, ToolKind kind,
    std::shared_ptr<ResultSlot<std::expected<void, InstallFailure>>> slot) {
    // The context may have been made well before this coroutine first runs, so the time is read
    // here.
    context.now = tools::read_unix_time();
    auto installing = tools::install_own_copy(context, kind);
    auto installed = co_await std::move(installing);
    if (!installed) {
        log_failure("helper download failed: " + std::string(helper_short_name(kind)) + ": ",
                    installed.error());
        slot->put(std::unexpected(InstallFailure{std::move(installed.error()),
                                                 std::string(helper_display_name(kind)),
                                                 proxy_address_text(context.options.connection.proxy)}));
        co_return;
    }
    // Empty braces make an expected<void> without an error, which means success.
    slot->put({});
}

// Leaves the helper's name out of its failure, unlike setup_install_task. install_task gives it a
// private slot, so that it can act on the outcome before the window sees it.
asio::awaitable<void> install_own_copy_task(tools::UpdateContext context, ToolKind kind,
                                            std::shared_ptr<ResultSlot<JobDone>> slot) {
    context.now = tools::read_unix_time();
    auto installing = tools::install_own_copy(context, kind);
    auto installed = co_await std::move(installing);
    if (!installed) {
        slot->put(failed(std::move(installed.error()), proxy_address_text(context.options.connection.proxy)));
        co_return;
    }
    slot->put({});
}

asio::awaitable<void> update_helpers_now_task(tools::UpdateContext context, std::vector<ToolKind> kinds,
                                              std::shared_ptr<ResultSlot<JobDone>> slot) {
    std::optional<HelperFailure> first;
    // A failure doesn't end the round. With yt-dlp, ffmpeg and gallery-dl asked for and the last
    // two failing, all three are checked and ffmpeg's failure is the one reported.
    for (ToolKind kind : kinds) {
        // Read anew for each helper, since the one before may have spent a long time downloading.
        context.now = tools::read_unix_time();
        auto checking = tools::update_helper(context, kind, tools::UpdateMode::Requested);
        auto outcome = co_await std::move(checking);
        if (!outcome && !first)
            first = InstallFailure{std::move(outcome.error()), std::string(helper_short_name(kind)),
                                   proxy_address_text(context.options.connection.proxy)};
        // No result is put until the loop is over, so the job still counts as running after this
        // wake.
        slot->wake();  // its row refreshes now
    }
    if (first)
        slot->put(std::unexpected(std::move(*first)));
    else
        slot->put({});
}

HelpersState helpers_state(const fs::path& tools) {
    HelpersState s;
    s.ytdlp = tools::find_helper(tools, ToolKind::YtDlp);
    s.ffmpeg = tools::find_helper(tools, ToolKind::Ffmpeg);
    s.gallery_dl = tools::find_helper(tools, ToolKind::GalleryDl);
    // The index is the ToolKind value itself, here and in the loop over `own`, so the order of the
    // enumerators fixes which helper an entry belongs to. Reordering them moves the entries.
    for (std::size_t i = 0; i < s.chosen.size(); ++i)
        s.chosen[i] = tools::configured_program(tools, static_cast<ToolKind>(i));
    s.runtime = tools::find_js_runtime(tools);
    s.updates = tools::read_update_state(tools);
    for (std::size_t i = 0; i < 4; ++i) {
        const fs::path folder = tools / tools::tool_folder_name(static_cast<ToolKind>(i));
        OwnCopyState& own = s.own[i];
        own.installed = tools::read_current(folder);
        // Without an own copy there is nothing to go back from or to replace, so both other fields
        // stay empty.
        if (!own.installed) continue;
        // Offered only when older than the installed copy: with 7.1 installed, 7.0 is offered and
        // 7.2 isn't. rollback_helper makes the same test again, as the folder may have changed
        // since the scan.
        if (auto previous = tools::rollback_target(folder);
            previous && tools::version_newer(own.installed->version, previous->version))
            own.previous = std::move(previous);
        // The reverse test: with 7.1 installed, a staged 7.2 is shown, while a staged 7.0 isn't.
        if (auto staged = tools::read_staged(folder);
            staged && tools::version_newer(staged->version, own.installed->version))
            own.staged = std::move(staged);
    }
    return s;
}

// Puts the earlier own copy back and records the version it left. The checks come first, then the
// marker, the placing and last the record, so an early return leaves the later steps undone.
JobDone rollback_helper(const fs::path& tools, ToolKind kind) {
    const std::string name(tools::tool_folder_name(kind));
    const fs::path folder = tools / name;
    auto fail = [&](const InstallError& error) -> JobDone {
        log::warn(kLogTarget, name + ": going back failed: " + tools::fmt_install_error(error));
        return failed(error, kLocalStep);
    };
    std::optional<tools::Installed> installed = tools::read_current(folder);
    if (!installed)
        return fail(
            InstallError::worded(tools::InstallKind::Absent, {"{name} of KZO's own", {{"name", name}}}));
    std::optional<tools::Installed> earlier = tools::rollback_target(folder);
    if (!earlier || !tools::version_newer(installed->version, earlier->version))
        return fail(InstallError::worded(tools::InstallKind::Absent, {"earlier version to go back to", {}}));
    // The marker object lives until the function returns, so it covers both the placing and the
    // record.
    auto marker = tools::installing_marker(folder, name);
    if (!marker) return fail(marker.error());
    auto placed = tools::place_new_version(folder, *earlier);
    // Returning here keeps a version that is still installed from being recorded as left.
    if (!placed) return fail(placed.error());
    // Under the updates lock: the automatic update never brings the left version back.
    tools::record_rollback(tools, tools::state_key(kind), installed->version);
    // Success covers two cases: the earlier copy is in place now, or it is staged until running
    // downloads have ended.
    log::info(kLogTarget,
              name + " back to " + earlier->version + (placed->staged ? " once its downloads end" : ""));
    return {};
}

JobDone choose_program(const fs::path& tools, ToolKind kind, const fs::path& file) {
    // A file that gives no version for this kind is refused with the lookup's own error.
    auto version = tools::program_version(file, kind);
    if (!version) return failed(std::move(version.error()), kLocalStep);
    if (kind == ToolKind::GalleryDl && tools::gallery_dl_too_old(version->version))
        return failed(
            InstallError::too_old("gallery-dl", version->version, std::string(tools::kOldestGalleryDl)),
            kLocalStep);
    // Read only after the checks and written back whole, so the choices for the other kinds
    // survive and a refused file leaves the record untouched.
    tools::Programs programs = tools::read_programs(tools);
    tools::InstalledText entry{version->version, file.string()};
    // The last branch takes whatever kind is left, so a JavaScript runtime must not come here;
    // start_helpers_job sends that one to choose_js_runtime.
    if (kind == ToolKind::YtDlp)
        programs.ytdlp = entry;
    else if (kind == ToolKind::Ffmpeg)
        programs.ffmpeg = entry;
    else
        programs.gallery_dl = entry;
    if (auto written = tools::write_programs(tools, programs); !written)
        return failed(std::move(written.error()), kLocalStep);
    return {};
}

// Takes the kind of runtime from the file name, then probes the file as that kind. A runtime
// renamed to something like js.exe is therefore refused without being probed.
JobDone choose_js_runtime(const fs::path& tools, const fs::path& file) {
    std::string lower = file.filename().string();
    // The cast is needed because std::tolower is undefined for negative values other than EOF, and
    // a plain char may be negative for bytes outside ASCII.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::optional<tools::RuntimeKind> kind;
    // The first match wins. Node.EXE has become node.exe and gives Node; qjs.exe gives QuickJs.
    if (lower.find("deno") != std::string::npos)
        kind = tools::RuntimeKind::Deno;
    else if (lower.find("node") != std::string::npos)
        kind = tools::RuntimeKind::Node;
    else if (lower.find("qjs") != std::string::npos || lower.find("quickjs") != std::string::npos)
        kind = tools::RuntimeKind::QuickJs;
    else if (lower.find("bun") != std::string::npos)
        kind = tools::RuntimeKind::Bun;
    if (!kind)
        return failed(
            InstallError::worded(tools::InstallKind::NotTheProgram, {"Node.js, Deno, Bun or QuickJS", {}}),
            kLocalStep);
    const std::string display(tools::runtime_display_name(*kind));
    const tools::ProbeOutcome probe = tools::probe_runtime(*kind, file);
    if (!probe.works)
        return failed(InstallError::plain(tools::InstallKind::NotTheProgram, display), kLocalStep);
    // A runtime that works but tells no version passes, as there is nothing to compare; its
    // version is then stored as empty text.
    if (probe.version && !tools::runtime_minimum(*kind, *probe.version)) {
        // Indexed by the numeric value of RuntimeKind, so the entries have to follow its order.
        // They only fill the message; runtime_minimum makes the decision.
        static constexpr std::string_view kOldest[] = {"2.3.0", "22.0.0", "", "1.2.11"};
        return failed(
            InstallError::too_old(display, *probe.version, std::string(kOldest[static_cast<int>(*kind)])),
            kLocalStep);
    }
    tools::Programs programs = tools::read_programs(tools);
    programs.js_runtime = tools::ChosenRuntime{std::string(tools::runtime_word(*kind)),
                                               probe.version.value_or(""), file.string()};
    if (auto written = tools::write_programs(tools, programs); !written)
        return failed(std::move(written.error()), kLocalStep);
    return {};
}

void start_rollback_helper(OwnedThreads& threads, fs::path tools, ToolKind kind,
                           std::shared_ptr<ResultSlot<JobDone>> slot) {
    on_owned_thread(
        threads, slot, [tools = std::move(tools), kind] { return rollback_helper(tools, kind); },
        [](platform::ThreadStartFailure reason) { return JobDone(std::unexpected(HelperFailure(reason))); });
}

void start_js_runtime_lookup(OwnedThreads& threads, std::optional<fs::path> tools,
                             std::shared_ptr<ResultSlot<std::optional<tools::FoundProgram>>> slot) {
    // A thread that can't start gives the same answer as a search that found nothing: an empty
    // optional.
    on_owned_thread(
        threads, slot, [=] { return tools::find_js_runtime(tools); },
        [](const auto&) { return std::optional<tools::FoundProgram>(); });
}

void start_gallery_check(OwnedThreads& threads, std::string page, fs::path program,
                         std::shared_ptr<GalleryCheckSlot> slot) {
    using Answer = std::expected<bool, GalleryCheckFailure>;
    // Captures by value, so the thread owns its copies of the page and the program path.
    auto check = [=]() -> Answer {
        // An unreadable version doesn't stop the check; gallery_supports then gets this word in
        // its place.
        std::string version = "system";
        if (auto v = tools::program_version(program, ToolKind::GalleryDl)) version = v->version;
        auto supported = tools::gallery_supports(program, version, page);
        if (!supported) return std::unexpected(std::move(supported.error()));
        return *supported;
    };
    // The slot gets true or false for a page that was checked, or else a failure, be it of the
    // check or of the thread's start.
    on_owned_thread(threads, slot, std::move(check), [](platform::ThreadStartFailure reason) {
        return Answer(std::unexpected(ThreadNotStarted{reason}));
    });
}

}  // namespace kzo::app
