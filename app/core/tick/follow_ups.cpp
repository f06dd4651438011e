/*
 * Acts on the downloads that ended in a tick and on the answers of the background work they set
 * off. helper_update_step changes the Finished lists, so it has to run before the steps that read
 * them: a failure it holds back is not yet one, and one it gives back counts as new. Completed
 * downloads go to a rename check or straight to extraction, and rename_reports later takes up the
 * check's result, has the file renamed and lets the extraction follow. Waits, questions and
 * notices stay in TickState between calls, while records and queues are changed through ListState.
 */
#include "app/core/tick/follow_ups.hpp"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/jobs/package_passwords.hpp"
#include "app/core/tick/background_tick.hpp"
#include "app/core/tick/tick_state.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/net/addresses/url.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kTickLogTarget = "kzo_app::tick";

// The callback holds its own share of the face, so the face lives at least as long as the work
// that may call it. Without a face it does nothing.
Wake face_wake(const std::shared_ptr<AppFace>& face) {
    return [face = face] {
        if (face) face->request_repaint();
    };
}

// Other problems get no question: the download simply stays failed.
bool asked_about(net::CertProblem problem) {
    return problem == net::CertProblem::Expired || problem == net::CertProblem::NotYetValid ||
           problem == net::CertProblem::Untrusted || problem == net::CertProblem::WrongName;
}

}  // namespace

std::optional<std::string> site_key(std::string_view url) {
    auto parsed = net::Url::parse(url);
    if (!parsed || parsed->host().empty()) return std::nullopt;
    std::string host = parsed->host();
    if (host.starts_with("www.") && host.size() > 4) host.erase(0, 4);
    return host;
}

// The wait grows with those already made: 0 gives 120 seconds, 1 gives 300, 2 gives 900, and 3 or
// more give 1800.
std::chrono::seconds site_wait_for(std::uint32_t waits_made) {
    static constexpr std::array<std::chrono::seconds, 3> kWaits = {
        std::chrono::seconds(120), std::chrono::seconds(300), std::chrono::seconds(900)};
    return waits_made < kWaits.size() ? kWaits[waits_made] : std::chrono::seconds(1800);
}

void helper_update_step(const Starter& st, TickState& tick, Finished& finished) {
    StartState& starting = st.store.commands.starting;
    // Failures for which check_helper_failure returns false leave the list here, so the later
    // steps play no sound for them and count no failure.
    std::erase_if(finished.failed,
                  [&](std::uint64_t id) { return !st.ports.helpers->check_helper_failure(id); });

    // The answers are put into the slots elsewhere, so the tick has to come back and look while a
    // wait is open.
    if (!starting.helper_update_waits.empty()) ask_frame_after(tick, std::chrono::milliseconds(250));
    for (auto it = starting.helper_update_waits.begin(); it != starting.helper_update_waits.end();) {
        std::optional<HelperLookupAnswer> answer;
        if (it->second.slot) {
            std::lock_guard lock(it->second.slot->mutex);
            // Taken out under the lock, so an answer is acted on once; the rest of the work runs
            // without holding the lock.
            answer = std::exchange(it->second.slot->answer, std::nullopt);
        }
        if (!answer) {
            ++it;
            continue;
        }
        const std::uint64_t id = it->first;
        const HelperLookupAnswer got = std::move(*answer);
        const HelperUpdateWait wait = std::move(it->second);
        // The id and the wait live in the entry, so they are taken out before it is erased.
        // Erasing it before the checks below means that an unwanted answer leaves no wait behind.
        it = starting.helper_update_waits.erase(it);
        const model::Item* item = st.store.list.find_item(id);
        // Stopped, removed or started again meanwhile: the answer is no longer wanted.
        if (!item || st.store.jobs.has_task(id) || item->status != model::DownloadStatus::Downloading)
            continue;
        const std::string name(helper_name(wait.helper));
        if (got.kind == HelperLookupAnswer::Kind::Newer) {
            st.store.list.edit(item->id, [&](model::Item& retried) {
                add_log_entry(
                    retried,
                    i18n::format_named(i18n::translate("{name} {version} is in: trying again with it"),
                                       {{"name", name}, {"version", got.text}}),
                    *st.store.clock);
            });
            log::info(kTickLogTarget,
                      "download " + std::to_string(id) + ": trying again with " + name + " " + got.text);
            // Marked before the start, so the mark is already there while the retry is being
            // started. It stays until the download completes.
            starting.retried_after_update.insert(id);
            start_download(st, id, false);
            continue;
        }
        std::string line =
            got.kind == HelperLookupAnswer::Kind::NoNewer
                ? i18n::format_named(i18n::translate("No newer {name} than this one"), {{"name", name}})
                : i18n::format_named(i18n::translate("Couldn't look for a newer {name}: {error}"),
                                     {{"name", name}, {"error", helper_lookup_failure_text(got)}});
        st.store.list.edit(
            item->id, [&](model::Item& logged) { add_log_entry(logged, std::move(line), *st.store.clock); });
        // Without a newer helper the download fails after all, with the error it had before the
        // wait.
        st.store.list.set_status(item->id, model::DownloadStatus::Error, wait.former_error);
        // Back in the list, so the steps after this one treat it as a failure of this tick.
        finished.failed.push_back(id);
    }
    for (std::uint64_t id : finished.completed) starting.retried_after_update.erase(id);
}

// An id leaves cert_prompt_ids when its download completes or fails, so one mark leads to one
// question at most. A question also needs the run's last failure to be a certificate refusal of a
// kind that is asked about.
void certificate_bookkeeping(StartState& starting, TickState& tick, const Finished& finished) {
    TickState& t = tick;
    std::set<std::uint64_t>& asked = starting.cert_prompt_ids;
    for (std::uint64_t id : finished.completed) asked.erase(id);
    for (std::uint64_t id : finished.failed) {
        if (!asked.erase(id)) continue;
        auto run = t.runs.find(id);
        if (run == t.runs.end() || !run->second.last_failure) continue;
        const auto* cert = run->second.last_failure->get<net::fail::Certificate>();
        if (!cert || !asked_about(cert->refusal.problem)) continue;
        CertQuestion question;
        // The refusal may carry no certificate details; the question is queued all the same, with
        // its info left as constructed.
        if (cert->refusal.info) question.info = *cert->refusal.info;
        question.problem = cert->refusal.problem;
        question.id = id;
        t.cert_questions.push_back(std::move(question));
    }
}

// Both events of one tick are heard: one ask plays them in turn, "Download complete" first.
void event_sounds(const model::Settings& settings, const CorePorts& ports, const Finished& finished) {
    std::vector<std::filesystem::path> files;
    // Adds one file per event, however many downloads had it: three completed and one failed give
    // two sounds at most. A sound that is switched off or has no path adds none.
    auto add = [&](std::size_t which, bool any) {
        const model::EventSound& sound = settings.sounds[which];
        if (any && sound.first && !sound.second.empty()) files.emplace_back(sound.second);
    };
    add(model::kSoundComplete, !finished.completed.empty());
    add(model::kSoundFailed, !finished.failed.empty());
    if (!files.empty()) ports.desktop->play_sounds(files);
}

// Counts each failure, makes the site wait after a bot check, and moves the download to the end of
// its queues. The count and the wait last over ticks until completed_follow_ups clears them.
void failed_follow_ups(const platform::Clock& clock, ListState& list, TickState& tick,
                       const std::vector<std::uint64_t>& failed) {
    TickState& t = tick;
    auto now = clock.steady_now();
    for (std::uint64_t id : failed) {
        FailureCount& count = t.failure_counts[id];
        count.last = now;
        ++count.count;

        const model::Item* item = list.find_item(id);
        auto run = t.runs.find(id);
        if (item && run != t.runs.end() && run->second.bot_check) {
            if (auto site = site_key(item->url)) {
                SiteWait& wait = t.site_waits[*site];
                std::int64_t seconds = 0;
                // A wait still running is not made longer. If two downloads of a new site fail in
                // the same tick, the first sets 120 seconds and the second only reports those 120,
                // so the step to 300 comes with a failure after the wait has ended.
                if (wait.waits > 0 && wait.next_try > now) {
                    seconds = std::chrono::duration_cast<std::chrono::seconds>(wait.next_try - now).count();
                } else {
                    auto length = site_wait_for(wait.waits);
                    ++wait.waits;
                    wait.next_try = now + length;
                    seconds = length.count();
                }
                log::info(kTickLogTarget, *site + ": its bot check refused a download; its downloads wait " +
                                              std::to_string(seconds) + " s");
            }
        }
        // Its queues try it last.
        const bool queued = std::ranges::any_of(list.queues(), [id](const model::Queue& queue) {
            return std::ranges::find(queue.items, id) != queue.items.end();
        });
        // Looked up first, so that a failure outside the queues makes no queue edit.
        if (queued)
            list.edit_queues([id](std::vector<model::Queue>& queues) {
                for (model::Queue& queue : queues) {
                    auto at = std::ranges::find(queue.items, id);
                    if (at == queue.items.end()) continue;
                    // In a queue {5, 8, 9} a failure of 5 gives {8, 9, 5}, so the others get their
                    // turn before it is tried again.
                    queue.items.erase(at);
                    queue.items.push_back(id);
                }
            });
    }
}

void auto_extract_after(const Store& store, const model::Settings& settings,
                        const std::shared_ptr<AppFace>& face, std::uint64_t id) {
    const model::Item* item = store.list.find_item(id);
    if (!item || !wants_auto_extract(*item, settings)) return;
    // Has to come before the next line, which uses the extraction part through its pointer.
    ensure_job_parts(store.jobs, settings, *store.clock, face_wake(face));
    store.jobs.extraction->queue_extraction(*item, store.list.items(), settings, false,
                                            package_password_of(*item));
}

// True means that a check was started and extraction has to wait for rename_reports. False, also
// for a record that asks for no rename, leaves the extraction to the caller.
bool rename_check_thread(const Store& store, const model::Settings& settings,
                         const std::shared_ptr<AppFace>& face, TorrentPort& torrents,
                         const std::filesystem::path& default_download_folder, std::uint64_t id) {
    const model::Item* item = store.list.find_item(id);
    if (!item || !item->rename_on_complete) return false;
    ensure_job_parts(store.jobs, settings, *store.clock, face_wake(face));
    RenameCheckInput input(store.jobs.paths);
    input.record = *item;
    input.rules.default_folder = default_download_folder;
    input.rules.settings = settings;
    input.rules.downloads = store.list.items();
    // Asked for only when the record is a torrent; for other downloads the rules' torrent files
    // stay as constructed.
    if (item->torrent) input.rules.torrent_files = torrents.torrent_wanted_files();
    return store.jobs.renames->start_check(std::move(input), face_wake(face));
}

void completed_follow_ups(const Store& store, const model::Settings& settings,
                          const std::shared_ptr<AppFace>& face, DebridPort& debrid, TorrentPort& torrents,
                          const std::filesystem::path& default_download_folder, TickState& tick,
                          const std::vector<std::uint64_t>& completed) {
    TickState& t = tick;
    for (std::uint64_t id : completed) {
        debrid.debrid_completion(id);
        t.failure_counts.erase(id);
        // A success takes the site's whole wait away, count included, so the next bot check there
        // starts again at 120 seconds.
        if (const model::Item* item = store.list.find_item(id))
            if (auto site = site_key(item->url)) t.site_waits.erase(*site);
        // Extraction is queued here only when no rename check was started, so an archive isn't
        // unpacked under a name that is about to change.
        if (!rename_check_thread(store, settings, face, torrents, default_download_folder, id))
            auto_extract_after(store, settings, face, id);
        const bool queued = std::ranges::any_of(store.list.queues(), [id](const model::Queue& queue) {
            // Synchronization queues keep their completed downloads; only entries in the other
            // queues are taken out.
            return !queue.sync && std::ranges::find(queue.items, id) != queue.items.end();
        });
        if (queued)
            store.list.edit_queues([id](std::vector<model::Queue>& queues) {
                for (model::Queue& queue : queues)
                    if (!queue.sync) std::erase(queue.items, id);
            });
    }
}

void replace_failures_notice(ListState& list, const platform::Clock& clock, TickState& tick,
                             const std::vector<std::uint64_t>& completed) {
    constexpr std::string_view kNotReplaced =
        "{file} could not be replaced: another program may have it open. The new download is saved beside it "
        "as {new}, and both files are kept.";
    std::vector<NoticeText> texts;
    for (std::uint64_t id : completed) {
        auto run = tick.runs.find(id);
        const model::Item* item = list.find_item(id);
        if (!item || run == tick.runs.end() || !run->second.kept_old_path) continue;
        // Taking the path out of the run means that a later call doesn't report the same file
        // again.
        std::filesystem::path kept = *std::exchange(run->second.kept_old_path, std::nullopt);
        // U+2068 opens a Unicode isolate, so a file name written right to left doesn't reorder the
        // sentence around it.
        std::string file = i18n::isolate_text(U'\u2068', kept.filename().string());
        std::string fresh = i18n::isolate_text(U'\u2068', item->dest.filename().string());
        const std::string text =
            i18n::format_named(i18n::translate(kNotReplaced), {{"file", file}, {"new", fresh}});
        list.edit(item->id, [&](model::Item& logged) { add_log_entry(logged, text, clock); });
        log::warn(kTickLogTarget, "download " + std::to_string(id) +
                                      ": the file at its place couldn't be replaced; saved beside it");
        // The names are moved away here, so this has to stay after the log text that uses them.
        texts.push_back(notice_message(kNotReplaced, {{"file", std::move(file)}, {"new", std::move(fresh)}}));
    }
    if (texts.empty()) return;
    // The files of one call share a single notice, with a blank line between their texts.
    tick.pending_notice = Notice{"Kivo Download Manager", joined_notice(std::move(texts), "\n\n")};
}

namespace {

// A finished torrent is renamed by the torrent services, out of the session while its files change.
bool rename_torrent(JobState& jobs, TorrentPort& torrents, const std::shared_ptr<AppFace>& face,
                    const RenameCheckReport& report, const std::filesystem::path& from) {
    // False leaves the rename to the caller's ordinary way. That happens without a target, while
    // this download is already being renamed, or when the torrent services don't take it.
    if (!report.target || jobs.renames->renaming(report.id)) return false;
    auto [tx, rx] = platform::make_channel<MoveResult>();
    std::shared_ptr<engine::NameClaim> claim = report.claim;
    auto move = [from, to = *report.target, claim, whole_name = report.folder,
                 paths = report.paths]() -> MovedFiles {
        std::optional<engine::NameClaim> held;
        // The claim is taken only when the move runs. If the services refuse the rename without
        // running it, the report still holds the claim for start_rename.
        if (claim) held = std::move(*claim);
        return rename_beside(*paths, from, to, std::move(held), whole_name);
    };
    auto done = [tx = std::move(tx), id = report.id, wake = face_wake(face)](
                    MovedFiles result, std::optional<engine::RunError> sharing_error) {
        // Sent before the wake, so the frame it asks for can find the result.
        tx.send(MoveResult{id, std::move(result), std::move(sharing_error)});
        if (wake) wake();
    };
    if (!torrents.rename_torrent_files(report.id, from, *report.target, report.folder, std::move(move),
                                       std::move(done)))
        return false;
    // Adopted only once the services have accepted; from then on the result comes out of
    // poll_renames like that of any other rename.
    jobs.renames->adopt_rename(report.id, std::move(rx));
    return true;
}

}  // namespace

// Handles first the finished checks, which may start renames, and then the finished renames. A
// path that starts no rename tries the extraction itself, because completed_follow_ups has left it
// out for these downloads.
void rename_reports(const Store& store, const model::Settings& settings, const std::shared_ptr<AppFace>& face,
                    TorrentPort& torrents, TickState& tick) {
    // Creates the job parts before the renames pointer is followed on the next line.
    ensure_job_parts(store.jobs, settings, *store.clock, face_wake(face));
    RenameJobs& jobs = *store.jobs.renames;
    std::uint64_t now = log_time(store.clock->system_now());
    for (RenameCheckReport& report : jobs.poll_checks()) {
        const model::Item* item = store.list.find_item(report.id);
        if (!item) {
            auto_extract_after(store, settings, face, report.id);
            continue;
        }
        // The wish is used up once its check has reported, so rename_check_thread finds nothing to
        // do if the download completes again.
        store.list.edit(item->id, [](model::Item& checked) { checked.rename_on_complete.reset(); });
        // A note means that there is nothing to rename: the reason goes to the log and the archive
        // goes on under its present name.
        if (report.note) {
            store.list.edit(item->id, [&](model::Item& logged) {
                add_log_line(logged, i18n::translate(*report.note), *store.clock);
            });
            auto_extract_after(store, settings, face, report.id);
            continue;
        }
        if (!report.target) {
            // No usable target: told like a failed rename, then the archive goes on as it is.
            MoveResult failed{report.id, std::unexpected(report.target.error()), std::nullopt};
            MoveResultEffects effects;
            store.list.edit(report.id, [&](model::Item& renamed) {
                effects = apply_move_result(renamed, failed, true, now);
            });
            if (effects.notice) tick.pending_notice = Notice{"Move/Rename", *effects.notice};
            auto_extract_after(store, settings, face, report.id);
            continue;
        }
        // A torrent is offered to its services first; when they don't take it, the rename runs
        // like that of any other file.
        if (item->torrent && rename_torrent(store.jobs, torrents, face, report, item->dest)) continue;
        jobs.start_rename(report, item->dest, face_wake(face));
    }
    for (const MoveResult& result : jobs.poll_renames()) {
        const model::Item* item = store.list.find_item(result.id);
        if (!item) {
            auto_extract_after(store, settings, face, result.id);
            continue;
        }
        MoveResultEffects effects;
        store.list.edit(
            item->id, [&](model::Item& renamed) { effects = apply_move_result(renamed, result, true, now); });
        if (effects.notice) tick.pending_notice = Notice{"Move/Rename", *effects.notice};
        // Here the result decides about the extraction, through the effects apply_move_result
        // gives back.
        if (effects.auto_extract) auto_extract_after(store, settings, face, result.id);
    }
}

void download_limit_step(const Starter& st, const std::vector<std::uint64_t>& ran) {
    // By list position, so that the stops and the starts after them keep the list's order.
    std::vector<const model::Item*> read;
    read.reserve(ran.size() + st.store.jobs.tasks.size());
    for (std::uint64_t id : ran)
        if (const model::Item* item = st.store.list.find_item(id)) read.push_back(item);
    for (const auto& task : st.store.jobs.tasks)
        if (const model::Item* item = st.store.list.find_item(task.first)) read.push_back(item);
    // The pointers lead into the list's own vector, so sorting by address gives the list's order.
    // A download both in ran and among the tasks then stands twice in a row, and unique leaves it
    // once.
    std::ranges::sort(read);
    const auto [last, end] = std::ranges::unique(read);
    read.erase(last, end);
    // Ids and numbers are copied out, so the stops and starts below may change the list without
    // leaving a pointer from read in use.
    std::vector<LimitRecord> records;
    records.reserve(read.size());
    for (const model::Item* item : read)
        records.push_back({item->id, item->downloaded, st.store.jobs.has_task(item->id), false});
    LimitSettings settings{st.settings.now().limits_on, st.settings.now().limits_mb,
                           st.settings.now().limits_hours, st.settings.now().limits_warn};
    LimitActions actions =
        st.store.jobs.limit.tick(records, settings, st.store.clock->steady_now(),
                                 st.store.clock->system_now(), i18n::active_language_code());
    // Stops come before resumes, so a download that has to end is told so before another one
    // starts.
    for (std::uint64_t id : actions.stop) stop_download(st.store, id);
    for (std::uint64_t id : actions.queued)
        st.store.list.set_status(id, model::DownloadStatus::Queued, "waits for the download limit");
    for (std::uint64_t id : actions.resume) {
        // A download whose status can't be set to Stopped is not started.
        if (!st.store.list.set_status(id, model::DownloadStatus::Stopped, "the download limit lets it go on"))
            continue;
        start_download(st, id, false);
    }
}

}  // namespace kzo::app
