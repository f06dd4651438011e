/*
 * Runs the list's gallery downloads through gallery-dl and turns a run's progress into the
 * snapshot form the list uses. start_gallery_item finds the program, builds the start from the
 * item and its request, launches the run and stores it as the item's task. From then on
 * GalleryItemRun answers from the run's current state whenever it is asked. A missing program or a
 * failed launch ends as an error status on the item.
 */
#include "app/core/galleries/gallery_items.hpp"
#include "app/core/commands/services_request.hpp"

#include <chrono>
#include <utility>
#include <variant>

#include "app/core/commands/command_context.hpp"
#include "app/core/commands/download_request.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/ports/core_ports.hpp"
#include "app/core/tick/run_refresh.hpp"
#include "app/core/view/commands/start_helpers.hpp"
#include "app/core/view/list/event_log.hpp"
#include "engine/net/addresses/adapter.hpp"
#include "engine/part/origin_mark.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "tools/helpers/finders.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// 100 ns steps since 1601, as the list's log lines carry them.
std::pair<std::uint32_t, std::uint32_t> filetime_of(std::chrono::system_clock::time_point time) {
    // Counts whole seconds, so fractions are dropped. A time at or before 1970 gives the value of
    // 1970 itself, which keeps a negative count out of the unsigned cast. One second after 1970
    // gives (1 + 11644473600) * 10000000 = 116444736010000000.
    const auto since_1970 = std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    const std::uint64_t steps = since_1970 <= 0
                                    ? 116444736000000000ull
                                    : (static_cast<std::uint64_t>(since_1970) + 11644473600ull) * 10000000ull;
    // The low half comes first; gallery_snapshot unpacks the pair in that order.
    return {static_cast<std::uint32_t>(steps), static_cast<std::uint32_t>(steps >> 32)};
}

// An item listed in retried_after_update gets the installed or staged copy from the tools
// directory if there is one. Otherwise, and for other items, the general search decides. Empty
// when there is no tools directory or nothing is found.
std::optional<tools::Installed> gallery_program(const CommandState& commands, std::uint64_t id) {
    auto tools = tools::tools_dir();
    if (!tools) return std::nullopt;
    if (commands.starting.retried_after_update.contains(id))
        if (auto own = tools::installed_or_staged(*tools, tools::ToolKind::GalleryDl)) return own;
    return tools::find_helper(*tools, tools::ToolKind::GalleryDl);
}

// The item must have its gallery part set, as it is dereferenced here; start_gallery_item checks
// that first. The rate stays unset when the limit is off.
tools::GalleryStart gallery_start(const Starter& st, const model::Item& item, const StartRequest& start,
                                  tools::Installed program, LimitPair limit) {
    tools::GalleryStart out;
    out.program = std::move(program);
    out.address = item.url;
    out.destination = item.dest;
    out.limit = item.gallery->limit;
    if (limit.on) out.rate = limit.bytes_per_sec;
    out.request = browser_data_of(start.request, item.private_window);
    out.network = *st.reach.network.snapshot();
    out.relay = st.reach.relay;
    // The engine gets a plain pointer and no share in the ownership, so the runtime has to stay
    // alive for as long as the run uses it.
    if (st.reach.runtime)
        out.engine = tools::GalleryEngine{st.reach.runtime.get(), helper_run_options(st, start, item.id)};
    if (st.settings.now().mark_downloads) {
        // The address is copied into the function, because it is called for files saved later,
        // when the item may have changed or left the list.
        out.marker = [address = item.url](const fs::path& file) {
            engine::mark_of_the_web(file, address, std::nullopt);
        };
    }
    return out;
}

// Called once the item's status is set, so a progress window that opens finds the outcome already
// there.
void told(CommandState& commands, const model::Settings& settings, std::uint64_t id, bool show) {
    if (show) open_progress_window(commands, settings, id);
}

}  // namespace

tools::BrowserData browser_data_of(const ipc::IpcRequest& request, bool private_window) {
    tools::BrowserData data;
    data.cookie_jar = request.cookie_jar;
    data.referer = request.referer;
    data.origin = request.origin;
    data.user_agent = request.user_agent;
    data.cookies = request.cookies;
    data.private_window = private_window || request.is_private;
    return data;
}

engine::DownloadOptions helper_run_options(const Starter& st, const StartRequest& start, std::uint64_t id) {
    const model::Settings& settings = st.settings.now();
    RequestContext context = services_request_context(settings, st.reach.network, st.reach.limiter,
                                                      st.ports.debrid.get(), st.store.clock);
    engine::DownloadOptions options;
    if (auto address = net::Url::parse(start.url))
        options = build_download_request(context, *address, std::nullopt, true, start.request).options;
    // The limit, finish context and paths are set after the request's options, because that
    // assignment replaces the whole object. They are also set when the address does not parse and
    // the options are still the defaults.
    const LimitPair limit = per_download_limit(st.store, settings, id);
    options.speed_limit.on = limit.on;
    options.speed_limit.bytes_per_sec = limit.bytes_per_sec;
    options.finish_context =
        std::make_shared<engine::FinishContext>(engine::FinishContext{start.url, start.request.referer});
    options.paths = st.store.jobs.paths;  // what the run fetches itself claims beside the core's downloads
    return options;
}

// The state begins as Downloading and is replaced only by an outcome of done, failed or stopped;
// with any other outcome the run counts as still going.
engine::Snapshot gallery_snapshot(const tools::VideoProgress& progress) {
    engine::Snapshot s;
    s.state = engine::RunState::Downloading;
    s.bytes_done = progress.bytes_done;
    // Keeps a negative speed out of the unsigned cast.
    s.speed = progress.speed > 0 ? static_cast<std::uint64_t>(progress.speed) : 0;
    s.size = progress.total;
    if (progress.transfer) s.rows = progress.transfer->connections;
    // Lines are numbered from 1 anew on each call, so a line keeps its number only while nothing
    // before it in the log is removed.
    std::uint64_t number = 0;
    for (const tools::RunLogLine& line : progress.log) {
        auto [low, high] = filetime_of(line.time);
        s.log.push_back(net::LogLine{line.text, ++number, low, high});
    }
    std::visit(
        [&s](const auto& outcome) {
            using T = std::decay_t<decltype(outcome)>;
            if constexpr (std::is_same_v<T, tools::RunDone>) {
                s.state = engine::RunState::Complete;
            } else if constexpr (std::is_same_v<T, tools::RunFailed>) {
                s.state = engine::RunState::Failed;
                s.error = outcome.error;
            } else if constexpr (std::is_same_v<T, tools::RunStopped>) {
                s.state = engine::RunState::Stopped;
            }
        },
        progress.outcome);
    return s;
}

// Takes its own look at the run, as run_snapshot does. The run can end between the two calls, so
// their answers may belong to different moments.
bool GalleryItemRun::ended() const {
    return !tools::gallery_run_snapshot(run_).running();
}

std::optional<engine::Snapshot> GalleryItemRun::run_snapshot() const {
    return gallery_snapshot(tools::gallery_run_snapshot(run_));
}

std::vector<fs::path> GalleryItemRun::written_files() const {
    // The function returns the list by value, so the caller gets a copy and not a reference into
    // state that the run may still change.
    return run_.shared().state.update([](const tools::GalleryFiles& files) { return files.saved_files; });
}

std::string gallery_dl_missing_text() {
    return std::string(
        i18n::translate("gallery-dl is not installed (Add URL with a gallery's address installs it)"));
}

// Does nothing if the item is gone or is not a gallery. The item's task entry is written only
// after a successful launch.
void start_gallery_item(const Starter& st, std::uint64_t id, bool show) {
    const Store& store = st.store;
    std::optional<tools::Installed> program = gallery_program(store.commands, id);
    const LimitPair limit = register_run_limit(st, id);
    const model::Item* item = store.list.find_item(id);
    if (!item || !item->gallery) return;
    if (!program) {
        store.list.set_status(item->id, model::DownloadStatus::Error, gallery_dl_missing_text());
        return told(store.commands, st.settings.now(), id, show);
    }
    const LiveItem live = live_item(store, *item);
    std::optional<StartRequest> start = start_request_from_item(&live);
    if (!start) return;
    // Copied now because the program is moved into the start on the next line, and the version is
    // still needed for the log line and the record of started helpers.
    const std::string version = program->version;
    auto run = tools::start_gallery_download(gallery_start(st, *item, *start, std::move(*program), limit));
    // Looked up again instead of using the earlier pointer across the launch; the item may no
    // longer be in the list.
    item = store.list.find_item(id);
    if (!item) return;
    if (!run) {
        store.list.set_status(item->id, model::DownloadStatus::Error,
                              failed_run_text(*item, tools::proc_error_message(run.error())));
        return told(store.commands, st.settings.now(), id, show);
    }
    store.list.edit(id, [&](model::Item& started) {
        add_log_line(
            started,
            i18n::format_named(i18n::translate("Started with gallery-dl {version}"), {{"version", version}}),
            *store.clock);
        // The new run reports its own byte count and total, so figures left by an earlier run are
        // cleared.
        started.downloaded = 0;
        started.size.reset();
    });
    // The task is stored before the status changes, so an item set to Downloading here already has
    // the run behind it.
    store.jobs.tasks[id].other = std::make_shared<GalleryItemRun>(std::move(*run));
    store.list.set_status(item->id, model::DownloadStatus::Downloading, "started with gallery-dl");
    store.commands.starting.started_helper_version[id] = version;
    told(store.commands, st.settings.now(), id, show);
}

}  // namespace kzo::app
