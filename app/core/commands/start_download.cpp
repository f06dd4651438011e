/*
 * Takes one download id through the checks that can refuse, delay or redirect its start, then
 * hands it to the helper, torrent, debrid or zip side, or starts an engine run itself. For a plain
 * download it settles the destination first, since the request, the target and the side file all
 * depend on that path. Starts that must wait leave their id in the shared StartState, and the
 * answer or the lifted limit has to start them again. The same state holds the shared speed cap,
 * which is divided among the running helper-program downloads by counting them anew at each
 * question. Most functions read or edit the list through the store, so the order of edits and
 * reads matters.
 */
#include "app/core/commands/start_download.hpp"
#include "app/core/commands/services_request.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "app/core/commands/command_context.hpp"
#include "app/core/commands/download_places.hpp"
#include "app/core/commands/download_request.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/commands/zip_start.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "app/core/view/categories/categories.hpp"
#include "app/core/view/commands/start_helpers.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "app/core/view/list/event_log.hpp"
#include "app/core/view/list/free_name.hpp"
#include "app/core/view/list/predicates.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/paths/claims.hpp"
#include "engine/task/download.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::app {

namespace {

// An ended task can still sit in the map, so finding the id is not enough to call it running.
bool runs(const JobState& jobs, std::uint64_t id) {
    auto it = jobs.tasks.find(id);
    return it != jobs.tasks.end() && !it->second.ended();
}

// Ended runs drop out here, so they stop counting in the division of the shared cap even while
// their task is still recorded.
bool takes_part(const JobState& jobs, const CorePorts& ports, std::uint64_t id) {
    return runs(jobs, id) && ports.helpers->takes_part_in_limit_restarts(id);
}

// The text becomes the item's status text, which is how a start that fails before any run exists
// tells its reason.
void fail_at_once(ListState& list, std::uint64_t id, std::string text) {
    list.set_status(id, model::DownloadStatus::Error, text);
}

// The request of a plain start: the settings' and the download's own, its limits, checksum and certificates.
DownloadRequest plain_request(const Starter& parts, const model::Item& item, const StartRequest& start,
                              const net::Url& address) {
    // Settings and the item are read at each start, so a change made between two starts reaches
    // the next run without further work.
    StartState& st = parts.store.commands.starting;
    const model::Settings& settings = parts.settings.now();
    RequestContext context = services_request_context(settings, parts.reach.network, parts.reach.limiter,
                                                      parts.ports.debrid.get(), parts.store.clock);
    DownloadRequest built =
        build_download_request(context, address, start.login, start.direct, start.request);
    if (auto own = item_own_request(&item); own && !own->empty())
        apply_own_request(*own, built.headers, built.options,
                          settings.many_connections ? kManyConnectionsCap : kConnectionsCap);

    // A limit of the download's own switches limiting on even when the general limit is off.
    built.options.speed_limit.on = settings.speed_limit_on || start.own_limit.has_value();
    // The own limit is already in bytes per second, while the setting is in KB: 500 gives 512000.
    // A setting of 0 is raised to 1, so a limit that is on gives at least 1024 bytes per second
    // here.
    built.options.speed_limit.bytes_per_sec =
        start.own_limit ? *start.own_limit : std::max<std::uint64_t>(settings.speed_limit_kb, 1) * 1024;
    built.options.checksum = start.checksum;
    // These certificates are added behind the ones the request already carries, so neither set
    // replaces the other.
    if (auto it = st.cert_allowed_once.find(item.id); it != st.cert_allowed_once.end())
        built.options.connection.allowed_certs.insert(built.options.connection.allowed_certs.end(),
                                                      it->second.begin(), it->second.end());
    // The leave to replace a file holds for one exact path. If the download has since been given
    // another destination, the two differ and the mark stays off.
    built.options.replace_mark = item.replace_file && *item.replace_file == item.dest;
    built.options.name_mark = is_archive_name(item.file_name) || item.name_from_url;
    // A page address the request brought itself wins; the item's own is used when there is none,
    // and then only if it parses as an address.
    if (!built.options.extras.page_url && item.page && net::Url::parse(*item.page))
        built.options.extras.page_url = item.page;
    built.options.connection.outside_only = item.outside_only;
    if (item.assistant && parts.store.commands.folders)
        built.options.write_roots = download_roots(*parts.store.commands.folders, settings);
    return built;
}

// Where the run writes: the folder for a name still to come from the server, else the file.
engine::Target plain_target(const model::Item& item, net::HeaderPairs headers, const net::Url& address,
                            bool restart) {
    engine::Target target;
    target.headers = std::move(headers);
    // The file part of dest is provisional while the name is to come from the server, so only its
    // folder is passed on. This case is tested before restart, so such a download gets the Folder
    // kind on a restart too. A dest without a parent folder falls through to the file case.
    if (item.name_from_url && item.dest.has_parent_path()) {
        target.kind = engine::DestKind::Folder;
        target.dest = item.dest.parent_path();
    } else {
        target.kind = restart ? engine::DestKind::Restarted : engine::DestKind::File;
        target.dest = item.dest;
    }
    target.url = address;
    return target;
}

// A restart goes on in the part file another download of the list left under this name, or starts anew; any
// other start resumes from the side file.
engine::DownloadHandle spawn_plain_run(const Store& store, platform::Runtime& runtime,
                                       const model::Item& item, engine::Target target,
                                       engine::DownloadOptions options, bool restart) {
    options.paths = store.jobs.paths;  // its claims meet this core's deletes and moves
    // The stored answer is taken out of the map on every path, though only a wholly new run below
    // receives it. A resume or a continued part file drops it, so a later start cannot pick up an
    // answer read for an earlier one.
    std::optional<engine::FirstAnswer> first;
    if (auto it = store.commands.starting.first_answers.find(item.id);
        it != store.commands.starting.first_answers.end()) {
        first = std::move(it->second);
        store.commands.starting.first_answers.erase(it);
    }
    // The byte count on the item goes along with the side file's path, so this must return before
    // the count is set to 0 below.
    if (!restart)
        return engine::spawn_resume_from_side_file(runtime, engine::resume_file_path(item.dest),
                                                   std::move(target), std::move(options), item.downloaded);
    std::optional<std::filesystem::path> continue_from;
    // With the name still unknown, dest does not yet say which part file would be this download's,
    // so no owner is searched for.
    if (!item.name_from_url) {
        const std::vector<LiveItem> list = live_items(store);
        const LiveItem self = live_item(store, item);
        if (find_part_file_owner(&self, list, item.id)) continue_from = engine::resume_file_path(item.dest);
    }
    // The count restarts at 0 even when a part file is continued. start_plain reads it afterwards
    // to word the log line, so a restart is logged as a new start.
    store.list.edit(item.id, [](model::Item& anew) { anew.downloaded = 0; });
    return continue_from
               ? engine::spawn_continue_by_name(runtime, *continue_from, std::move(target),
                                                std::move(options))
               : engine::spawn_download(runtime, std::move(target), std::move(options), std::move(first));
}

// A video whose free name is still to be found against the disk and the list waits for its place look-up;
// its answer starts it.
bool waits_for_video_place(StartState& st, const CorePorts& ports, const model::Item& item, bool show) {
    // A place already settled lets the start through. The mark is only read here, whereas
    // check_destination_free uses it up.
    if (!item.number_at_start || !ports.places->has_place_lookup() || st.place_known.contains(item.id))
        return false;
    // Repeated starts of a waiting video share one entry, and show can only be turned on: a start
    // with true followed by one with false stays true, so the user's request for the window is not
    // lost.
    auto [pending, fresh] = st.pending_starts.try_emplace(item.id, show);
    if (!fresh) pending->second = pending->second || show;
    // The insert succeeds only for an id not being looked up yet, which keeps repeated starts from
    // launching a second look-up.
    if (st.looking.insert(item.id).second) ports.places->start_place_lookup(item.id);
    return true;
}

// Gives paths a common form for comparing names without regard to ASCII letter case. The
// conversion may lose characters, so the result is for comparison and not for opening files.
std::string lower_path_text(const std::filesystem::path& path) {
    return platform::to_ascii_lower(platform::lossy_utf8(path.native()));
}

// Whether a new download's part file or side file would overwrite what is not its own: another list
// download saved under that name, or a file there already that this download did not leave. Another
// download of the very same name is the shared-name rules' business; one whose name differs only in letter
// case takes it while it holds its file, as names are told apart without regard to case.
bool side_files_taken(const Store& store, const model::Item& item) {
    const std::string dest = lower_path_text(item.dest);
    // The names this download would write beside dest. With both computed once, the loop needs one
    // lowered path per other item.
    const std::array<std::string, 2> sides = {lower_path_text(engine::part_file_path(item.dest)),
                                              lower_path_text(engine::resume_file_path(item.dest))};
    bool twin = false;
    for (const model::Item& other : store.list.items()) {
        if (other.id == item.id) continue;
        const std::string theirs = lower_path_text(other.dest);
        if (theirs == dest) {
            // Reached when the lowered paths agree. "Movie.mp4" against "movie.mp4" counts as
            // taken while the other holds its file; an identical path, or a variant that holds no
            // file, is noted as a twin and the search goes on.
            if (other.dest != item.dest && holds_its_file(live_item(store, other))) return true;
            twin = true;
            continue;
        }
        if (std::ranges::find(sides, theirs) != sides.end()) return true;
    }
    // With a twin in the list, or a place that matches this download's own record, files found on
    // the disk are no sign of a stranger, so the disk is not asked. The loop must have finished
    // first, because a later item may still own one of the side names.
    if (twin || place_matches(live_item(store, item))) return false;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // taken name. The error code keeps a failed query from throwing.
    return std::filesystem::exists(std::filesystem::symlink_status(engine::part_file_path(item.dest), ec)) ||
           std::filesystem::exists(std::filesystem::symlink_status(engine::resume_file_path(item.dest), ec));
}

// A new download starts over in "<file>.kzo.part": when another run holds the name (a second add of one
// name while the first still runs), or that part file's or side file's name is taken, it takes the next
// free name, as a download beside a shared one does.
void step_past_taken_names(const Store& store, std::uint64_t id) {
    // An id no longer in the list is left alone; there is nothing to rename.
    const model::Item* item = store.list.find_item(id);
    if (!item) return;
    if (!engine::is_file_name_claimed(*store.jobs.paths, item->dest) && !side_files_taken(store, *item))
        return;
    // The snapshot is taken before the edit and handed to the naming context, so the name is
    // chosen against the list as it stood, with this download's id passed along.
    const std::vector<LiveItem> list = live_items(store);
    store.list.edit(id, [&](model::Item& mine) {
        mine.dest = free_name_beside_fitted(mine.dest.parent_path(), mine.file_name,
                                            NamingContext{list, id, *store.jobs.paths, free_test()});
        // The name is read back from the chosen path, so file_name and dest agree whatever the
        // naming step changed.
        mine.file_name = platform::lossy_utf8(mine.dest.filename().native());
    });
}

// Runs the plain start in a fixed order: settle the path, build the request, use up the kept-part
// record, spawn, then record the task and status. Failures before the spawn leave no task behind.
// The runtime is dereferenced without a test here, so the caller must have checked it, as
// start_download does.
void start_plain(const Starter& parts, const model::Item& item, bool show) {
    const Store& store = parts.store;
    const std::uint64_t id = item.id;
    StartState& st = store.commands.starting;
    bool restart = false;
    // A new download steps to a free name by itself and never waits. Others go through the
    // shared-destination check, and on false this start ends here with its id kept in
    // pending_starts.
    if (item.number_at_start) {
        restart = true;
        step_past_taken_names(store, id);
    } else if (!check_destination_free(store, parts.ports, id, show)) {
        return;
    }
    // Copied after the naming step, so the request is built from the final destination and name.
    const LiveItem live = live_item(store, item);
    auto start = start_request_from_item(&live);
    if (!start) return;
    if (auto refusal = check_browser_proxy(parts.settings.now(), start->url, start->request.proxy_login)) {
        fail_at_once(store.list, id, std::move(*refusal));
        return;
    }
    auto address = net::Url::parse(start->url);
    if (!address) {
        fail_at_once(store.list, id, not_an_address_text(start->url));
        return;
    }
    DownloadRequest built = plain_request(parts, item, *start, *address);

    // The set follows the latest start: one without show removes the mark an earlier start left.
    if (show)
        st.show_progress_ids.insert(id);
    else
        st.show_progress_ids.erase(id);

    // Indexing creates an empty record for a download without one, so the reset below needs no
    // test.
    ItemMemory& memory = st.memory[id];
    // True when a part with data was kept for exactly this path and the download is neither queued
    // nor a restart. It affects only the wording of the log line, since downloaded may be 0
    // although data is on the disk.
    const bool resumed_part = item.status != model::DownloadStatus::Queued && memory.kept_part &&
                              memory.kept_part->has_data && memory.kept_part->path == item.dest && !restart;
    // The record serves one start. It must be cleared after resumed_part is worked out and after
    // check_destination_free, which reads it too.
    memory.kept_part.reset();

    make_category_subfolder(parts.settings.now(), item.category, item.dest.parent_path());
    // The headers move into the target and the options into the spawn call, so built must not be
    // read after these two statements.
    engine::Target target = plain_target(item, std::move(built.headers), *address, restart);
    engine::DownloadHandle handle = spawn_plain_run(store, *parts.reach.runtime, item, std::move(target),
                                                    std::move(built.options), restart);
    store.list.edit(id, [&](model::Item& started) {
        started.waits_for_address = false;
        add_log_line(started, started_line(started.downloaded != 0 || resumed_part), *store.clock);
    });
    // The task is recorded before the status changes, so by the time the item reads Downloading,
    // runs() already answers true for it.
    store.jobs.tasks[id] = RunningTask{std::move(handle), nullptr, nullptr};
    store.list.set_status(id, model::DownloadStatus::Downloading, "started");
    if (show) open_progress_window(store.commands, parts.settings.now(), id);
}

}  // namespace

// The stored memory is optional, and a download without any gets the defaults. Running is set from
// the task map in both directions, so a stale flag in the stored record cannot show through. Live
// bytes are replaced only for a running task that has an engine download; otherwise the stored
// value stays.
LiveItem live_item(const Store& store, const model::Item& item) {
    LiveItem out;
    out.item = item;
    if (auto it = store.commands.starting.memory.find(item.id); it != store.commands.starting.memory.end())
        out.memory = it->second;
    auto task = store.jobs.tasks.find(item.id);
    out.memory.running = task != store.jobs.tasks.end() && !task->second.ended();
    if (out.memory.running && task->second.download)
        out.memory.live_bytes = engine::download_snapshot(*task->second.download).bytes_done;
    return out;
}

// The entries are copies, so callers can hold the result while they edit the list, but it does not
// follow those edits.
std::vector<LiveItem> live_items(const Store& store) {
    std::vector<LiveItem> out;
    out.reserve(store.list.items().size());
    for (const model::Item& item : store.list.items()) out.push_back(live_item(store, item));
    return out;
}

void open_progress_window(CommandState& commands, const model::Settings& settings, std::uint64_t id,
                          bool unasked) {
    auto& windows = commands.starting.progress_windows;
    // A second request for the same id changes nothing, so the first request's unasked flag and
    // show_complete stand.
    if (std::ranges::find(windows, id, &ProgressWindowState::id) != windows.end()) return;
    ProgressWindowState window;
    window.id = id;
    window.show_complete = settings.show_complete;
    window.unasked = unasked;
    windows.push_back(window);
    if (settings.show_progress_minimized) commands.starting.minimized_progress.insert(id);
}

// The checks run from cheap refusals to the hand-over, and the first that applies ends the start.
// Reaching the end means the id is in the list, has no task, is not being moved, has an allowed
// place and is not held by the limit.
void start_download(const Starter& parts, std::uint64_t id, bool show) {
    const Store& store = parts.store;
    StartState& st = store.commands.starting;
    // Noted before the progress-window setting can clear show, so a user who turned those windows
    // off is still asked about a refused certificate.
    if (show) st.cert_prompt_ids.insert(id);
    show = show && parts.settings.now().show_progress;
    // The stop marks go even if a later check ends this start, because asking for a start
    // overrides an earlier stop.
    st.stopped_ids.erase(id);
    st.stopping_ids.erase(id);
    if (!parts.reach.runtime) return;

    const model::Item* item = store.list.find_item(id);
    // Any recorded task blocks the start, even one that has ended; it must leave the map before
    // the download can run again.
    if (!item || store.jobs.tasks.contains(id)) return;
    if (item->status == model::DownloadStatus::Complete && !item->gallery) return;
    if (item->move_from) return;
    // A download read from the data folder passes the add's checks at each start too: a refused one shows
    // why and writes nothing.
    if (const auto& folders = store.commands.folders) {
        if (auto refused = item_place_refusal(*item, item->assistant, *folders, parts.settings.now())) {
            fail_at_once(store.list, id, place_refusal_text(*refused));
            return;
        }
    }

    if (parts.settings.now().limits_on && st.limit_reached) {
        // An id keeps its first position when it is started again while waiting, so the arrival
        // order holds and no id is listed twice by this code.
        if (std::find(st.limit_waiting.begin(), st.limit_waiting.end(), id) == st.limit_waiting.end())
            st.limit_waiting.push_back(id);
        store.list.set_status(item->id, model::DownloadStatus::Queued, "waits for the download limit");
        store.list.edit(
            id, [&](model::Item& waiting) { add_log_line(waiting, limit_waiting_line(), *store.clock); });
        return;
    }

    // The kinds whose runs come from other components: each start is theirs, the share follows.
    const CorePorts& ports = parts.ports;
    if (item->video) {
        // The wait must come before start_video, since the run needs its final name; the start is
        // repeated once the place is known.
        if (waits_for_video_place(st, ports, *item, show)) return;
        ports.helpers->start_video(id, show);
        // Sharing comes after the start because share_speed_cap does nothing for an id that has no
        // running task.
        return share_speed_cap(parts, id);
    }
    if (item->gallery) {
        ports.helpers->start_gallery(id, show);
        return share_speed_cap(parts, id);
    }
    // A magnet still without its torrent is the torrent side's too: it looks the file list up again.
    if (item->torrent || (!item->remote && model::is_magnet(item->url)))
        return ports.torrents->start_torrent(id, show);
    // A magnet marked remote passes the torrent test above and comes here, unless the item also
    // has a torrent.
    if (item->remote) return ports.debrid->start_debrid(id, show);
    if (item->zip) return start_zip_download(parts, id, show);
    start_plain(parts, *item, show);
}

bool check_destination_free(const Store& store, const CorePorts& ports, std::uint64_t id, bool show) {
    StartState& st = store.commands.starting;
    // The settled mark is good for one start: erasing it lets this start pass and makes the next
    // one check again.
    if (st.place_known.erase(id)) return true;
    const model::Item* item = store.list.find_item(id);
    if (!item) return true;
    // A download with bytes of its own, or with a kept part at this same path, keeps its
    // destination even if another item shares it, as moving it would part it from its data.
    if (item->downloaded > 0) return true;
    if (auto it = st.memory.find(id); it != st.memory.end()) {
        const auto& kept = it->second.kept_part;
        if (kept && kept->has_data && kept->path == item->dest) return true;
    }
    const std::string dest = platform::lossy_utf8(item->dest.string());
    const std::string lower = platform::to_ascii_lower(dest);
    for (const model::Item& other : store.list.items()) {
        if (other.id == id) continue;
        const std::string other_dest = platform::lossy_utf8(other.dest.string());
        if (other_dest != dest && platform::to_ascii_lower(other_dest) != lower) continue;
        if (!ports.places->has_place_lookup()) {
            // No lookup to wait for: take the free name beside the shared one here, or the start would
            // wait for an answer that never comes.
            const std::vector<LiveItem> list = live_items(store);
            store.list.edit(id, [&](model::Item& mine) {
                mine.dest = free_name_beside_fitted(mine.dest.parent_path(), mine.file_name,
                                                    NamingContext{list, id, *store.jobs.paths, free_test()});
                mine.file_name = platform::lossy_utf8(mine.dest.filename().native());
            });
            return true;
        }
        if (!st.looking.contains(id)) {
            st.looking.insert(id);
            ports.places->start_place_lookup(id);
        }
        // The entry is written for each waiting start, so the latest show flag is the one the
        // look-up's answer finds.
        st.pending_starts[id] = show;
        return false;
    }
    return true;
}

// An unset limit comes back as off with rate 0, so callers must test the flag before comparing
// rates.
LimitPair per_download_limit(const Store& store, const model::Settings& settings, std::uint64_t id) {
    const SpeedLimits limits = effective_limits(store, settings, id);
    return limits.per_download_on ? LimitPair{true, limits.per_download_rate} : LimitPair{};
}

// Three others under a cap of 1000000 give 1000000 / 4 = 250000. A cap of 2048 with three others
// would give 512 and is raised to 1024, so with many runs the shares can add up to more than the
// cap.
std::uint64_t speed_share(std::uint64_t shared_cap, std::size_t others) {
    return std::max<std::uint64_t>(shared_cap / (static_cast<std::uint64_t>(others) + 1), 1024);
}

// The download itself is left out of the count and added back by speed_share, so the answer is the
// same before and after its run starts. With a cap of 3000000 and two others the share is 1000000:
// an own limit of 400000 stays 400000, while no own limit gives 1000000. The flag is tested first
// because an unset limit has rate 0, which min would pick.
LimitPair capped_limit_for(const Starter& parts, std::uint64_t id) {
    const Store& store = parts.store;
    const LimitPair own = per_download_limit(store, parts.settings.now(), id);
    const std::uint64_t cap = store.commands.starting.shared_cap;
    if (cap == 0) return own;
    std::size_t others = 0;
    for (const model::Item& item : store.list.items())
        if (item.id != id && takes_part(store.jobs, parts.ports, item.id)) ++others;
    const std::uint64_t share = speed_share(cap, others);
    return {true, own.on ? std::min(own.bytes_per_sec, share) : share};
}

// A run handed 500000 needs a restart at 300000 but not at 800000, so runs are not interrupted
// merely to go faster. A run with no record, or handed no limit, counts as unlimited, and then any
// limit that applies now is a lower one.
bool needs_new_limit(const Starter& parts, const model::Item& item) {
    const LimitPair now = capped_limit_for(parts, item.id);
    const StartState& st = parts.store.commands.starting;
    auto it = st.run_limits.find(item.id);
    if (it != st.run_limits.end() && it->second.handed.on)
        return now.on && now.bytes_per_sec < it->second.handed.bytes_per_sec;
    return now.on;
}

void share_speed_cap(const Starter& parts, std::uint64_t id) {
    const Store& store = parts.store;
    if (store.commands.starting.shared_cap == 0) return;
    if (!store.list.find_item(id) || !runs(store.jobs, id)) return;
    // The ids are gathered first and passed on in one call after the loop, so restarts do not
    // disturb the list while it is being walked.
    std::vector<std::uint64_t> lowered;
    for (const model::Item& item : store.list.items())
        if (item.id != id && takes_part(store.jobs, parts.ports, item.id) && needs_new_limit(parts, item))
            lowered.push_back(item.id);
    parts.ports.helpers->restart_runs_for_new_limits(std::move(lowered));
}

// The restart mark is used up here, so it covers one start. The override has to be kept or dropped
// before the limits are worked out, because both lines below read the limits in force at that
// moment.
LimitPair register_run_limit(const Starter& parts, std::uint64_t id) {
    CommandState& commands = parts.store.commands;
    StartState& st = commands.starting;
    // A restart for new limits keeps the user's override; any other start drops it.
    if (auto at = std::ranges::find(commands.limit_restarts, id); at != commands.limit_restarts.end())
        commands.limit_restarts.erase(at);
    else
        st.limit_overrides.erase(id);
    RunLimit& record = st.run_limits[id];
    record.limits = effective_limits(parts.store, parts.settings.now(), id);
    record.handed = capped_limit_for(parts, id);
    return record.handed;
}

// A recorded fetch failure takes precedence; the plain text is the fallback when there is none.
std::string helper_lookup_failure_text(const HelperLookupAnswer& answer) {
    return answer.failure ? install_failure_message(*answer.failure) : answer.text;
}

std::string_view helper_name(ToolKind kind) {
    return tools::tool_folder_name(kind);
}

// Does nothing for an id without a wait, so it can be called on any stop or removal.
void forget_helper_update_wait(const Store& store, std::uint64_t id, std::string_view why) {
    auto& waits = store.commands.starting.helper_update_waits;
    auto it = waits.find(id);
    if (it == waits.end()) return;
    // The callback is moved out and the entry erased before it runs, so a release that leads back
    // here finds no wait and cannot run twice.
    auto release = std::move(it->second.release);
    waits.erase(it);
    if (release) release();
    // The item may be gone from the list by now. One that is still there without a run has to lose
    // its Downloading status, or it would go on showing activity that no task backs.
    const model::Item* item = store.list.find_item(id);
    if (item && !runs(store.jobs, id))
        store.list.set_status(item->id, model::DownloadStatus::Stopped, std::string(why));
}

}  // namespace kzo::app
