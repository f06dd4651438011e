/*
 * Decides whether a download may start now and hands it to the component for its kind.
 * start_download clears old stop marks, turns away what can't start, queues what must wait for the
 * download limit, and then picks the kind. A plain download goes on through start_plain, which
 * checks the destination, builds the request and target, spawns the engine run and records it in
 * ctx.jobs.tasks. A start that needs a place look-up leaves its window choice in pending_starts
 * until the answer comes. The limit functions divide one shared cap among the running helper
 * downloads. State between starts is kept in ctx.commands.starting by download id.
 */
#include "app/core/commands/start/start_download.hpp"
#include "app/core/commands/services_request.hpp"

#include <algorithm>

#include "app/core/categories/categories.hpp"
#include "app/core/commands/command_context.hpp"
#include "app/core/commands/download_request.hpp"
#include "app/core/commands/start/start_helpers.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/commands/zip_start.hpp"
#include "app/core/jobs/job_failure.hpp"
#include "app/core/list/event_log.hpp"
#include "app/core/list/free_name.hpp"
#include "app/core/list/predicates.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/task/download.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

// An ended task can still sit in the map, so finding the id there is not enough.
bool runs(const CommandContext& ctx, std::uint64_t id) {
    auto it = ctx.jobs.tasks.find(id);
    return it != ctx.jobs.tasks.end() && !it->second.ended();
}

bool takes_part(const CommandContext& ctx, std::uint64_t id) {
    return runs(ctx, id) && ctx.ports.helpers->takes_part_in_limit_restarts(id);
}

// Used before a task is recorded, so setting the status is all there is to do.
void fail_at_once(const CommandContext& ctx, model::Item& item, std::string text) {
    ctx.list.set_status(item, model::DownloadStatus::Error, text);
}

// The request of a plain start: the settings' and the download's own, its limits, checksum and certificates.
DownloadRequest plain_request(const CommandContext& ctx, const model::Item& item, const StartRequest& start,
                              const net::Url& address) {
    StartState& st = ctx.commands.starting;
    RequestContext context = services_request_context(*ctx.settings, ctx.network, ctx.jobs.limiter,
                                                      ctx.ports.debrid.get(), ctx.clock);
    DownloadRequest built =
        build_download_request(context, address, start.login, start.direct, start.request);
    // Applied to the request already built from the settings, so the download's own values come
    // later. The connection cap passed along follows the many_connections setting.
    if (auto own = item_own_request(&item); own && !own->empty())
        apply_own_request(*own, built.headers, built.options,
                          ctx.settings->many_connections ? kManyConnectionsCap : kConnectionsCap);

    // A limit given with the start switches limiting on even when the settings have it off, and is
    // already in bytes per second. The settings' value is in KB/s: 64 gives 65536, and 0 is
    // treated as 1, giving 1024.
    built.options.speed_limit.on = ctx.settings->speed_limit_on || start.own_limit.has_value();
    built.options.speed_limit.bytes_per_sec =
        start.own_limit ? *start.own_limit : std::max<std::uint64_t>(ctx.settings->speed_limit_kb, 1) * 1024;
    built.options.checksum = start.checksum;
    // Added to the certificates already in the options, not put in their place.
    if (auto it = st.cert_allowed_once.find(item.id); it != st.cert_allowed_once.end())
        built.options.connection.allowed_certs.insert(built.options.connection.allowed_certs.end(),
                                                      it->second.begin(), it->second.end());
    // Holds only while the file to be replaced is still the destination; once the destination
    // changes, the mark is off.
    built.options.replace_mark = item.replace_file && *item.replace_file == item.dest;
    built.options.name_mark = is_archive_name(item.file_name) || item.name_from_url;
    // The item's page is a fallback: it is used when the request names no page, and only if it
    // parses as an address.
    if (!built.options.extras.page_url && item.page && net::Url::parse(*item.page))
        built.options.extras.page_url = item.page;
    built.options.connection.outside_only = item.outside_only;
    return built;
}

// Where the run writes: the folder for a name still to come from the server, else the file.
engine::Target plain_target(const model::Item& item, net::HeaderPairs headers, const net::Url& address,
                            bool restart) {
    engine::Target target;
    target.headers = std::move(headers);
    // An open name wins over a restart: the engine gets just the folder. Without a parent path
    // there is no folder to give, so the destination is used as a file.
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
engine::DownloadHandle spawn_plain_run(const CommandContext& ctx, model::Item& item, engine::Target target,
                                       engine::DownloadOptions options, bool restart) {
    // Taken out of the map before the branches, so a stored first answer serves at most one start.
    // A resume or a continued part file drops it unused.
    std::optional<engine::FirstAnswer> first;
    if (auto it = ctx.commands.starting.first_answers.find(item.id);
        it != ctx.commands.starting.first_answers.end()) {
        first = std::move(it->second);
        ctx.commands.starting.first_answers.erase(it);
    }
    if (!restart)
        return engine::spawn_resume_from_side_file(*ctx.runtime, engine::resume_file_path(item.dest),
                                                   std::move(target), std::move(options), item.downloaded);
    std::optional<std::filesystem::path> continue_from;
    // While the name is still open, the destination can't be matched with another download's part
    // file, so the search is skipped.
    if (!item.name_from_url) {
        const std::vector<LiveItem> list = live_items(ctx);
        const LiveItem self = live_item(ctx, item);
        if (find_part_file_owner(&self, list, item.id)) continue_from = engine::resume_file_path(item.dest);
    }
    // Zeroed after the list copy was made. start_plain reads this value afterwards, so a restart
    // is logged as a new start even when it continues a part file.
    item.downloaded = 0;
    return continue_from ? engine::spawn_continue_by_name(*ctx.runtime, *continue_from, std::move(target),
                                                          std::move(options))
                         : engine::spawn_download(*ctx.runtime, std::move(target), std::move(options),
                                                  std::move(first));
}

// A video whose free name is still to be found against the disk and the list waits for its place look-up;
// its answer starts it.
bool waits_for_video_place(const CommandContext& ctx, const model::Item& item, bool show) {
    // place_known is only read here; check_destination_free is where it is used up.
    StartState& st = ctx.commands.starting;
    if (!item.number_at_start || !ctx.ports.places->has_place_lookup() || st.place_known.contains(item.id))
        return false;
    // Repeated starts during one look-up are merged: the window is wanted once either asked for
    // it, so false followed by true gives true. The looking set keeps a second look-up from being
    // started.
    auto [pending, fresh] = st.pending_starts.try_emplace(item.id, show);
    if (!fresh) pending->second = pending->second || show;
    if (st.looking.insert(item.id).second) ctx.ports.places->start_place_lookup(item.id);
    return true;
}

void start_plain(const CommandContext& ctx, model::Item& item, bool show) {
    const std::uint64_t id = item.id;
    StartState& st = ctx.commands.starting;
    bool restart = false;
    // number_at_start skips the destination check and makes the run a restart. Otherwise a false
    // from the check means that the start now waits in pending_starts, not that it failed.
    if (item.number_at_start) {
        restart = true;
    } else if (!check_destination_free(ctx, id, show)) {
        return;
    }
    // Copied only after the check, which can give the item a new destination and file name.
    const LiveItem live = live_item(ctx, item);
    auto start = start_request_from_item(&live);
    if (!start) return;
    // Both refusals come before the window choice, the kept part and the tasks are touched, so a
    // refused start leaves those as they were.
    if (auto refusal = check_browser_proxy(*ctx.settings, start->url, start->request.proxy_login)) {
        fail_at_once(ctx, item, std::move(*refusal));
        return;
    }
    auto address = net::Url::parse(start->url);
    if (!address) {
        fail_at_once(ctx, item, not_an_address_text(start->url));
        return;
    }
    DownloadRequest built = plain_request(ctx, item, *start, *address);

    if (show)
        st.show_progress_ids.insert(id);
    else
        st.show_progress_ids.erase(id);

    // The kept part counts as resumed only if it has data, lies at the present destination, and
    // the start is neither a restart nor from the queue. The reset must stay behind
    // check_destination_free and the live copy, which read the same memory, and it has to come
    // after this test.
    ItemMemory& memory = st.memory[id];
    const bool resumed_part = item.status != model::DownloadStatus::Queued && memory.kept_part &&
                              memory.kept_part->has_data && memory.kept_part->path == item.dest && !restart;
    memory.kept_part.reset();

    make_category_subfolder(*ctx.settings, item.category, item.dest.parent_path());
    engine::Target target = plain_target(item, std::move(built.headers), *address, restart);
    engine::DownloadHandle handle =
        spawn_plain_run(ctx, item, std::move(target), std::move(built.options), restart);
    item.waits_for_address = false;
    // Logged after the spawn, because spawn_plain_run may have set the downloaded count to 0.
    add_log_line(item, started_line(item.downloaded != 0 || resumed_part), *ctx.clock);
    // The task is in the map before the status says Downloading, so code that looks for it during
    // the status change finds it.
    ctx.jobs.tasks[id] = RunningTask{std::move(handle), nullptr};
    ctx.list.set_status(item, model::DownloadStatus::Downloading, "started");
    if (show) open_progress_window(ctx, id);
}

}  // namespace

// Joins a copy of the item with its remembered state. Whether it runs comes from the task map, not
// from the memory.
LiveItem live_item(const CommandContext& ctx, const model::Item& item) {
    LiveItem out;
    out.item = item;
    if (auto it = ctx.commands.starting.memory.find(item.id); it != ctx.commands.starting.memory.end())
        out.memory = it->second;
    auto task = ctx.jobs.tasks.find(item.id);
    out.memory.running = task != ctx.jobs.tasks.end() && !task->second.ended();
    // The iterator is used only after running has proved it valid. A task without an engine
    // download keeps the byte count from the memory.
    if (out.memory.running && task->second.download)
        out.memory.live_bytes = engine::download_snapshot(*task->second.download).bytes_done;
    return out;
}

// These are copies, so the list may be edited while they are in use, but they don't follow such
// edits.
std::vector<LiveItem> live_items(const CommandContext& ctx) {
    std::vector<LiveItem> out;
    out.reserve(ctx.list.items.size());
    for (const model::Item& item : ctx.list.items) out.push_back(live_item(ctx, item));
    return out;
}

// One window for each id: a second call changes nothing, not even the show_complete choice taken
// when the window was first opened.
void open_progress_window(const CommandContext& ctx, std::uint64_t id) {
    auto& windows = ctx.commands.starting.progress_windows;
    if (std::ranges::find(windows, id, &ProgressWindowState::id) != windows.end()) return;
    ProgressWindowState window;
    window.id = id;
    window.show_complete = ctx.settings->show_complete;
    windows.push_back(window);
    if (ctx.settings->show_progress_minimized) ctx.commands.starting.minimized_progress.insert(id);
}

void start_download(const CommandContext& ctx, std::uint64_t id, bool show) {
    StartState& st = ctx.commands.starting;
    // Must come before the next line narrows the flag: the caller's wish counts for certificate
    // questions even when the settings show no progress windows.
    if (show) st.cert_prompt_ids.insert(id);
    show = show && ctx.settings->show_progress;
    // Both stop marks go before the tests below, so they are cleared even when the start is then
    // turned away.
    st.stopped_ids.erase(id);
    st.stopping_ids.erase(id);
    if (!ctx.runtime) return;

    model::Item* item = ctx.list.find_item(id);
    // Looks for the entry itself, not for a live run: an ended task still in the map also blocks a
    // new start.
    if (!item || ctx.jobs.tasks.contains(id)) return;
    // A gallery is the exception among completed downloads and may run again.
    if (item->status == model::DownloadStatus::Complete && !item->gallery) return;
    if (item->move_from) return;

    // Stands before the choice of kind, so it holds for helpers, torrents and plain downloads
    // alike. The search keeps an id from waiting twice, and the waiting order is the order of
    // asking.
    if (ctx.settings->limits_on && st.limit_reached) {
        if (std::find(st.limit_waiting.begin(), st.limit_waiting.end(), id) == st.limit_waiting.end())
            st.limit_waiting.push_back(id);
        ctx.list.set_status(*item, model::DownloadStatus::Queued, "waits for the download limit");
        add_log_line(*item, limit_waiting_line(), *ctx.clock);
        return;
    }

    // The kinds whose runs come from other components: each start is theirs, the share follows.
    const CorePorts& ports = ctx.ports;
    if (item->video) {
        if (waits_for_video_place(ctx, *item, show)) return;
        ports.helpers->start_video(id, show);
        // Comes after the start, because share_speed_cap returns at once for a download that isn't
        // running.
        return share_speed_cap(ctx, id);
    }
    if (item->gallery) {
        ports.helpers->start_gallery(id, show);
        return share_speed_cap(ctx, id);
    }
    if (item->torrent) return ports.torrents->start_torrent(id, show);
    if (item->remote) return ports.debrid->start_debrid(id, show);
    if (item->zip) return start_zip_download(ctx, id, show);
    start_plain(ctx, *item, show);
}

// True lets the start go on, also for an id no longer on the list; false means it waits for a
// look-up.
bool check_destination_free(const CommandContext& ctx, std::uint64_t id, bool show) {
    StartState& st = ctx.commands.starting;
    // Erasing uses up the answer, so one finished look-up clears the way for one start and a later
    // start is checked again.
    if (st.place_known.erase(id)) return true;
    const model::Item* item = ctx.list.find_item(id);
    if (!item) return true;
    // With bytes already downloaded, or a kept part at this destination, the place counts as the
    // download's own and no other name is sought.
    if (item->downloaded > 0) return true;
    if (auto it = st.memory.find(id); it != st.memory.end()) {
        const auto& kept = it->second.kept_part;
        if (kept && kept->has_data && kept->path == item->dest) return true;
    }
    const std::string dest = platform::lossy_utf8(item->dest.string());
    const std::string lower = platform::to_ascii_lower(dest);
    for (const model::Item& other : ctx.list.items) {
        if (other.id == id) continue;
        const std::string other_dest = platform::lossy_utf8(other.dest.string());
        // Names that differ only in ASCII case clash, so "Clip.mp4" and "clip.MP4" share a place;
        // other letters must match exactly.
        if (other_dest != dest && platform::to_ascii_lower(other_dest) != lower) continue;
        if (!ctx.ports.places->has_place_lookup()) {
            // No lookup to wait for: take the free name beside the shared one here, or the start would
            // wait for an answer that never comes.
            const std::vector<LiveItem> list = live_items(ctx);
            ctx.list.edit(id, [&](model::Item& mine) {
                mine.dest =
                    free_name_beside_fitted(mine.dest.parent_path(), mine.file_name, NamingContext{list, id});
                // The free name can differ from the one asked for, so the shown name is taken from
                // the new destination to keep the two in step.
                mine.file_name = platform::lossy_utf8(mine.dest.filename().native());
            });
            return true;
        }
        if (!st.looking.contains(id)) {
            st.looking.insert(id);
            ctx.ports.places->start_place_lookup(id);
        }
        // Here the latest start's window choice replaces an earlier one.
        st.pending_starts[id] = show;
        return false;
    }
    return true;
}

LimitPair per_download_limit(const CommandContext& ctx, std::uint64_t id) {
    const SpeedLimits limits = effective_limits(ctx, id);
    return limits.per_download_on ? LimitPair{true, limits.per_download_rate} : LimitPair{};
}

// The cap is divided by the others plus this download: 307200 with two others gives 102400 each.
// The floor of 1024 goes first, so 2048 with three others gives 1024, not 512, and the shares
// together can then exceed the cap.
std::uint64_t speed_share(std::uint64_t shared_cap, std::size_t others) {
    return std::max<std::uint64_t>(shared_cap / (static_cast<std::uint64_t>(others) + 1), 1024);
}

// A cap of 0 means that nothing is shared. Otherwise the smaller value wins: an own limit of 50000
// beside a share of 102400 stays 50000. This download is counted whether it runs yet or not.
LimitPair capped_limit_for(const CommandContext& ctx, std::uint64_t id) {
    const LimitPair own = per_download_limit(ctx, id);
    const std::uint64_t cap = ctx.commands.starting.shared_cap;
    if (cap == 0) return own;
    std::size_t others = 0;
    for (const model::Item& item : ctx.list.items)
        if (item.id != id && takes_part(ctx, item.id)) ++others;
    const std::uint64_t share = speed_share(cap, others);
    return {true, own.on ? std::min(own.bytes_per_sec, share) : share};
}

// Asks only whether the run must become slower. A run handed 307200 whose share is now 153600
// needs a restart; one whose share has grown does not. A run with no limit handed needs one as
// soon as a limit applies.
bool needs_new_limit(const CommandContext& ctx, const model::Item& item) {
    const LimitPair now = capped_limit_for(ctx, item.id);
    auto it = ctx.commands.starting.run_limits.find(item.id);
    if (it != ctx.commands.starting.run_limits.end() && it->second.handed.on)
        return now.on && now.bytes_per_sec < it->second.handed.bytes_per_sec;
    return now.on;
}

// The new run must already be in the task map, or the others' shares would be worked out without
// it.
void share_speed_cap(const CommandContext& ctx, std::uint64_t id) {
    if (ctx.commands.starting.shared_cap == 0) return;
    if (!ctx.list.find_item(id) || !runs(ctx, id)) return;
    std::vector<std::uint64_t> lowered;
    for (const model::Item& item : ctx.list.items)
        if (item.id != id && takes_part(ctx, item.id) && needs_new_limit(ctx, item))
            lowered.push_back(item.id);
    // The ids are collected first and handed over together, so the restarts can't disturb the
    // counting above.
    ctx.ports.helpers->restart_runs_for_new_limits(std::move(lowered));
}

LimitPair register_run_limit(const CommandContext& ctx, std::uint64_t id) {
    StartState& st = ctx.commands.starting;
    // A restart for new limits keeps the user's override; any other start drops it.
    if (auto at = std::ranges::find(ctx.commands.limit_restarts, id); at != ctx.commands.limit_restarts.end())
        ctx.commands.limit_restarts.erase(at);
    else
        st.limit_overrides.erase(id);
    // The first value holds the download's effective limits, the second what the run really gets
    // after sharing; needs_new_limit later compares with the second.
    RunLimit& record = st.run_limits[id];
    record.limits = effective_limits(ctx, id);
    record.handed = capped_limit_for(ctx, id);
    return record.handed;
}

std::string_view helper_name(ToolKind kind) {
    switch (kind) {
        case ToolKind::YtDlp:
            return "yt-dlp";
        case ToolKind::Ffmpeg:
            return "ffmpeg";
        case ToolKind::GalleryDl:
            return "gallery-dl";
        case ToolKind::JsRuntime:
            return "node";
    }
    // Reached only by a value outside the listed kinds.
    return "yt-dlp";
}

void forget_helper_update_wait(const CommandContext& ctx, std::uint64_t id) {
    auto it = ctx.commands.starting.helper_update_waits.find(id);
    if (it == ctx.commands.starting.helper_update_waits.end()) return;
    // The callback is moved out and the entry erased before the call, so a callback that comes
    // back here finds nothing and can't run twice. An empty callback is skipped.
    auto release = std::move(it->second.release);
    ctx.commands.starting.helper_update_waits.erase(it);
    if (release) release();
    // Looked up only after the callback, which may have changed the list. A download that is
    // running by now keeps its status.
    model::Item* item = ctx.list.find_item(id);
    if (item && !runs(ctx, id))
        ctx.list.set_status(*item, model::DownloadStatus::Stopped, "the helper update ended");
}

}  // namespace kzo::app
