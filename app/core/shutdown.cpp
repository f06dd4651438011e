#include "app/core/shutdown.hpp"

#include <unistd.h>

#include <algorithm>
#include <thread>

#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/jobs/archive_repair.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/setup/startup_entry.hpp"
#include "app/core/tick/background_tick.hpp"
#include "app/core/tick/run_refresh.hpp"
#include "app/core/view/desktop/lost_device.hpp"
#include "app/core/view/links/link_helpers.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/mime.hpp"
#include "engine/naming/name_for.hpp"
#include "engine/net/addresses/url.hpp"
#include "engine/paths/saving.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "model/rss_store.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/helper_child.hpp"

namespace kzo::app {

namespace fs = std::filesystem;
using Steady = std::chrono::steady_clock;

namespace {

Steady::duration left_until(Deadline limit) {
    auto now = Steady::now();
    return limit > now ? limit - now : Steady::duration::zero();
}

Deadline job_limit(std::optional<Deadline> deadline, Steady::duration most) {
    Deadline limit = Steady::now() + most;
    return deadline ? std::min(limit, *deadline) : limit;
}

std::uint64_t unix_now(const platform::Clock& clock) {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch());
    return now.count() > 0 ? static_cast<std::uint64_t>(now.count()) : 0;
}

void stop_every_run(AppCore& core, std::vector<std::uint64_t>& stopped) {
    for (auto& [id, task] : core.jobs.tasks) {
        bool asked = false;
        if (task.download) {
            task.download->cancel.cancel();
            asked = true;
        }
        if (task.other) {
            task.other->stop();
            asked = true;
        }
        if (asked) stopped.push_back(id);
    }
}

void settle_move_results(AppCore& core, std::optional<Deadline> deadline) {
    auto moves = std::move(core.commands.move_results);
    core.commands.move_results.clear();
    for (PendingMove& move : moves) {
        auto [status, outcome] = move.channel.recv_for(left_until(job_limit(deadline, kJobWait)));
        if (status != platform::RecvStatus::Value || !outcome) continue;
        core.edit(move.id, [&](model::Item& item) {
            // Settled: the next start must not take it for a move cut short.
            item.move_from.reset();
            if (outcome->path) {
                item.dest = *outcome->path;
                item.file_name = outcome->path->filename().string();
            } else if (outcome->error) {
                model::add_log_entry(item, unix_now(*core.clock), could_not_move(*outcome->error).shown());
            }
        });
    }
}

// The answers of the "refetch" threads still at work: the file is a part file again, with bytes to fetch.
void settle_refetches(AppCore& core, std::optional<Deadline> deadline) {
    if (!core.jobs.refetches) return;
    // Without our own sender the wait ends as soon as the last thread has answered.
    platform::Receiver<RefetchAnswer> answers = std::move(core.jobs.refetches->second);
    core.jobs.refetches.reset();
    for (;;) {
        auto [status, answer] = answers.recv_for(left_until(job_limit(deadline, kJobWait)));
        if (status != platform::RecvStatus::Value || !answer) break;
        const model::Item* item = core.find_item(answer->id);
        if (!answer->to_fetch || !item) continue;
        core.edit(item->id, [&](model::Item& held) {
            std::uint64_t base = held.size ? *held.size : held.downloaded;
            held.downloaded = base > *answer->to_fetch ? base - *answer->to_fetch : 0;
        });
        core.set_status(item->id, model::DownloadStatus::Stopped,
                        "the damaged parts wait for the next start");
    }
}

void end_extraction_and_tests(AppCore& core) {
    if (ExtractionQueue* extraction = core.jobs.extraction.get()) {
        extraction->stop_all();
        (void)extraction->wait_running(Steady::now() + kExtractionWait);
    }
    if (core.jobs.archive_tests) core.jobs.archive_tests->stop_all();
}

void release_wake(AppCore& core) {
    if (core.power.wake.wake_set) {
        core.power.wake.wake_set = false;
        (void)core.power.actions->set_wake(0, std::nullopt);
    }
    core.power.wake.wanted.reset();
    KeepAwakeController* controller = core.keep_awake_controller.get();
    if (!controller || !(controller->requested || controller->held)) return;
    auto [sent, number] = start_keep_awake(*controller);
    if (!sent || !controller->has_thread()) return;
    Deadline limit = Steady::now() + kKeepAwakeWait;
    for (;;) {
        auto [status, answer] = controller->answers().recv_for(left_until(limit));
        if (status == platform::RecvStatus::Value && answer && answer->number == number) return;
        if (status != platform::RecvStatus::Value) break;
    }
    log::warn(kCoreLogTarget, "wake: the system hasn't answered within 1s; KZO's hold ends with it");
}

std::vector<WaitingLink> collect_waiting_links(AppCore& core) {
    std::vector<WaitingLink> links;
    for (WaitingLink& window : core.intake.file_info_windows)
        if (!window.item_id || !core.find_item(*window.item_id)) links.push_back(std::move(window));
    core.intake.file_info_windows.clear();
    for (WaitingLink& handoff : core.intake.waiting_handoffs) links.push_back(std::move(handoff));
    core.intake.waiting_handoffs.clear();
    if (core.intake.requests) {
        for (ipc::IpcItem& item : core.intake.requests.drain()) {
            // A query's answer channel closes with it: its connection answers as when the window is gone.
            if (item.is_query() || !item.request.url) continue;
            std::string url(platform::trim_ascii_whitespace(*item.request.url));
            auto parsed = net::Url::parse(url);
            if (!parsed || !engine::is_supported_scheme(parsed->scheme())) continue;
            WaitingLink link;
            link.url = std::move(url);
            link.file_name = item.request.name;
            link.referer = item.request.referer;
            link.source = request_source(item.request);
            link.request = std::move(item.request);
            links.push_back(std::move(link));
        }
    }
    return links;
}

std::size_t count_still_saving(AppCore& core, const std::vector<std::uint64_t>& stopped) {
    std::size_t count = 0;
    for (std::uint64_t id : stopped) {
        auto it = core.jobs.tasks.find(id);
        if (it != core.jobs.tasks.end() && !it->second.ended()) ++count;
    }
    return count;
}

// The run's record at its end: bytes done, status, a finished file's place and its last log lines.
// A run's bytes count only where it still gives them: a stopped torrent or transfer reports none.
void settle_run(AppCore& core, std::uint64_t id, const engine::Snapshot& snap, bool engine_run) {
    core.edit(id, [&](model::Item& item) {
        if (engine_run || snap.bytes_done > 0 || snap.state == engine::RunState::Complete)
            item.downloaded = snap.bytes_done;
        if (snap.size) item.size = snap.size;
        if (snap.path) {
            // The run chose its file: the next start goes on in it instead of choosing a name again.
            const bool from_url = item.name_from_url;
            item.name_from_url = false;
            item.number_at_start = false;
            if (*snap.path != item.dest) {
                item.dest = *snap.path;
                item.file_name = platform::lossy_utf8(snap.path->filename().native());
                if (from_url)
                    if (auto category = core.ports.system->category_for_file_name(item.file_name))
                        item.category = *category;
            }
        }
        RunMemory& memory = core.tick.runs[item.id];
        for (const net::LogLine& line : snap.log) {
            if (line.number <= memory.last_log_number) continue;
            memory.last_log_number = line.number;
            model::add_log_entry(item, filetime_unix_seconds(line.time_low, line.time_high), line.text);
        }
    });
    if (snap.state == engine::RunState::Complete) {
        core.set_status(id, model::DownloadStatus::Complete, "ended at exit");
    } else if (snap.state == engine::RunState::Failed) {
        // The engine's own failures keep the English words of its log here, as they always had.
        const std::string why = !snap.error              ? std::string()
                                : snap.error->download() ? engine::run_error_log_text(*snap.error)
                                                         : engine::run_error_text(*snap.error);
        core.set_status(id, model::DownloadStatus::Error, why);
    } else {
        // Still running past the stop deadline too: the next start resumes it.
        core.set_status(id, model::DownloadStatus::Stopped, "stopped at exit");
    }
    if (snap.resumable != engine::Tri::Unknown)
        core.edit(id, [&](model::Item& item) { item.resumable = snap.resumable == engine::Tri::Yes; });
}

// Every stopped run's result goes into its item the same way, whatever its kind; a debrid transfer also
// leaves its service's id and its written files with the item.
void take_run_results(AppCore& core) {
    for (auto& [id, task] : core.jobs.tasks) {
        const model::Item* item = core.find_item(id);
        if (!item || (!task.download && !task.other)) continue;
        std::optional<engine::Snapshot> snap =
            task.download ? engine::download_snapshot(*task.download) : task.other->run_snapshot();
        if (!snap) {
            snap.emplace();
            snap->state = engine::RunState::Stopped;
        }
        settle_run(core, id, *snap, task.download.has_value());
        if (task.other) keep_taken_entries(core, id, task.other->taken_entries());
        core.ports.debrid->debrid_completion(id);
    }
}

void close_helper_gate() {
    {
        std::lock_guard lock(helper_start_gate().mutex);
        helper_start_gate().closing = true;
    }
    // Every helper start goes through the launcher, which refuses from now on.
    tools::set_helpers_closing();
}

// Every link still waiting becomes a queued item, and the request channel closes behind them.
void keep_waiting_links(AppCore& core) {
    const CommandContext cmd = core.command_context();
    for (const WaitingLink& link : collect_waiting_links(core))
        add_waiting_link(cmd.store, cmd.settings, *core.ports.system, core.default_download_folder, link);
    core.ports.torrents->keep_waiting_torrents();
    // A fresh channel whose sender is gone at once: nothing reaches this side any more.
    auto [sender, receiver] = platform::make_channel<ipc::IpcItem>();
    core.intake.requests = std::move(receiver);
    core.intake.request_sink.reset();
}

std::size_t saving_now(const engine::SavingPathsGuard& table) {
    std::size_t n = 0;
    for (const auto& [path, count] : table.paths) n += count;
    return n;
}

// The stopped runs and the paused downloads' saves, until they end or the stop deadline passes.
void wait_for_stopped_runs(AppCore& core, const std::vector<std::uint64_t>& stopped, Deadline began,
                           std::optional<Deadline> deadline) {
    Deadline stop_deadline = began + kStopWait;
    if (deadline)
        stop_deadline =
            deadline->time_since_epoch() > kDeadlineReserve ? *deadline - kDeadlineReserve : *deadline;
    std::size_t still = count_still_saving(core, stopped);
    while (still > 0 && !core.items().empty() && Steady::now() < stop_deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        still = count_still_saving(core, stopped);
    }
    {
        auto table = engine::saving_paths(*core.jobs.paths);
        while (saving_now(table) > 0 && Steady::now() < stop_deadline)
            table.changed.wait_until(table.lock, stop_deadline);
        if (std::size_t n = saving_now(table); n > 0) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - began).count();
            log::warn(kCoreLogTarget, std::to_string(n) + " paused download(s) still saving after " +
                                          std::to_string(ms) + " ms: those resume from their last save");
        }
    }
    if (stopped.empty()) return;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - began).count();
    if (still > 0)
        log::warn(kCoreLogTarget, std::to_string(stopped.size()) + " download(s) stopped, " +
                                      std::to_string(still) + " still saving after " + std::to_string(ms) +
                                      " ms: those resume from their last save");
    else
        log::info(kCoreLogTarget, std::to_string(stopped.size()) +
                                      " download(s) stopped, each saved where it was (" + std::to_string(ms) +
                                      " ms)");
}

void wait_for_deletions(AppCore& core, std::optional<Deadline> deadline) {
    if (!core.jobs.deleter->pending()->wait_until_zero(job_limit(deadline, kDeletionWait)))
        log::warn(kCoreLogTarget, "delete: some deleted downloads' files were still being deleted");
}

bool write_list(AppCore& core, std::optional<Deadline> deadline) {
    Deadline list_began = Steady::now();
    auto saved = save_list(core);
    if (!saved) {
        log::warn(kCoreLogTarget, "the list wasn't saved: " + saved.error().text);
        return false;
    }
    if (!core.list_saver->wait_saved(deadline)) {
        log::warn(kCoreLogTarget, "the list wasn't written in time (the disk held it)");
        return false;
    }
    if (const model::SaveOutcome outcome = core.list_saver->take_outcome();
        outcome.kind == model::SaveOutcome::Kind::Failed) {
        log::warn(kCoreLogTarget, "the list wasn't saved: " + outcome.error.text);
        return false;
    }
    drop_saved_journal(core, *core.list_saver);
    if (deadline) {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - list_began).count();
        log::info(kCoreLogTarget, "the list is saved (" + std::to_string(ms) + " ms)");
    }
    return true;
}

// A worker that never returns would hang the exit, and the core cannot go while it runs: the list is
// written, so the process ends here, the crash monitor told and the logs flushed.
[[noreturn]] void leave_with_workers_running(const std::vector<std::string>& names, bool list_written) {
    std::string named;
    for (const std::string& name : names) named += (named.empty() ? "" : ", ") + name;
    log::warn(kCoreLogTarget, "workers still running " + std::to_string(kWorkerWaitAtExit.count()) +
                                  " s after the list was written, ending without them: " + named);
    prepare_exit();
    ::_exit(list_written ? 0 : 1);
}

// Last: the list is written, so a worker still at work (a deletion on a slow disk) costs only the wait.
void join_workers(AppCore& core, bool list_written) {
    if (const std::size_t running = core.jobs.workers.running(); running > 0)
        log::info(kCoreLogTarget, "waiting for " + std::to_string(running) + " workers to end");
    // The deleter finishes what it was given; later requests run on their requester's thread.
    const Deadline limit = Steady::now() + kWorkerWaitAtExit;
    std::vector<std::string> stuck = core.jobs.deleter->close_within(kWorkerWaitAtExit);
    for (std::string& name :
         core.jobs.workers.join_within(std::max(limit - Steady::now(), Steady::duration{})))
        stuck.push_back(std::move(name));
    if (!stuck.empty()) leave_with_workers_running(stuck, list_written);
    // No run is left to go through the helpers' relay: its connections end and its threads are joined.
    core.relay->stop();
}

}  // namespace

void shutdown_app(AppCore& core, std::optional<Deadline> deadline) {
    if (core.shut_down) return;
    core.shut_down = true;
    const Deadline began = Steady::now();

    // The resume files not read yet stay unread: the readers stop at their next file instead of holding
    // the quit until the last one.
    core.resume_reads.channel.reset();
    std::vector<std::uint64_t> stopped;
    stop_every_run(core, stopped);
    close_helper_gate();
    settle_move_results(core, deadline);
    settle_refetches(core, deadline);
    end_extraction_and_tests(core);
    release_wake(core);
    keep_waiting_links(core);
    // A page look-up of the video window ends on its own time limit, a sign-in waiting for its code on the
    // cancel; none outlives the core.
    core.jobs.closing.cancel();
    core.jobs.lookup_threads.join_all();
    // A handler still running is ended (its own process only) and its thread joined.
    core.jobs.launches.stop();

    wait_for_stopped_runs(core, stopped, began, deadline);
    take_run_results(core);
    // The runs have written their side files: the rewrites that waited for them go on now.
    core.jobs.side_files.close();
    wait_for_deletions(core, deadline);
    // It finishes what it was given; nothing new is handed to it here.
    if (!core.ports.rss->wait_rss_saved(deadline))
        log::warn(model::kRssLogTarget, "rss: the feeds weren't written in time");
    const bool list_written = write_list(core, deadline);
    join_workers(core, list_written);
}

bool save_list_before_stop(AppCore& core, std::optional<Deadline> deadline) {
    core.ports.torrents->keep_waiting_torrents();
    return write_list(core, deadline);
}

void drop_app_core(std::unique_ptr<AppCore> core) {
    if (!core) return;
    shutdown_app(*core, std::nullopt);
    core.reset();
}

}  // namespace kzo::app
