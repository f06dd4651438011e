/*
 * Passes the main window's requests on to the app layer, holding nothing but a reference to the
 * core. Most methods gather what a command needs from the core, such as a command context, an
 * intake context or the workers, and hand over their arguments. The sample methods instead write
 * window state straight into the core, and the const ones read it. Opening a folder or a help file
 * is started on the core's workers, so the window does not wait for the desktop.
 */
#include "app/windowed/core_main_door.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/commands/move_rename.hpp"
#include "app/core/commands/redownload.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/desktop/window_asks.hpp"
#include "app/core/intake/handoffs/clipboard_links.hpp"
#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/jobs/extraction_queue.hpp"
#include "app/core/remote/remote_link.hpp"
#include "app/core/setup/desktop_files.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/view/categories/categories.hpp"
#include "app/core/view/jobs/question.hpp"
#include "app/core/view/list/list_export.hpp"
#include "app/window/base/window_namespace.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::window {

std::filesystem::path CoreMainDoor::category_folder(model::CategoryKind kind) const {
    return app::category_folder(*core_.settings, kind, core_.default_download_folder);
}

void CoreMainDoor::remove_downloads(std::vector<std::uint64_t> ids, bool with_files) {
    const app::CommandContext ctx = core_.command_context();
    app::remove_downloads_command(ctx.store, *core_.settings, core_.ports, ctx.tell, std::move(ids),
                                  with_files);
}

void CoreMainDoor::restart_from_start(std::uint64_t id) {
    const app::CommandContext ctx = core_.command_context();
    app::restart_from_start(ctx.starter(), ctx.tell, id);
}

void CoreMainDoor::sample_progress_window(std::uint64_t id) {
    auto& windows = core_.commands.starting.progress_windows;
    // An id that already has a window adds nothing, so two calls with 7 leave one entry for 7. A
    // new entry keeps its default values apart from the id.
    if (std::ranges::none_of(windows, [id](const app::ProgressWindowState& w) { return w.id == id; }))
        windows.emplace_back().id = id;
}

void CoreMainDoor::sample_queue_pick(std::vector<std::uint64_t> ids) {
    app::PendingQueuePick pick;
    pick.ids = std::move(ids);
    for (const model::Queue& queue : core_.queues()) {
        // Names and icons grow in step, so the icon at an index belongs to the queue name at the
        // same index.
        pick.names.push_back(queue.name);
        pick.icons.emplace_back(queue.sync ? "folder_link" : "folder");
    }
    // Replaces a pick that is still open, together with its ids.
    core_.commands.starting.queue_pick = std::move(pick);
}

void CoreMainDoor::sample_group_report(const std::vector<std::uint64_t>& complete,
                                       const std::vector<std::uint64_t>& failed) {
    // Appended without a look for an earlier summary, so two calls leave two entries in the list
    // that the progress door's finished_groups hands out.
    core_.completion.summaries.push_back(app::build_complete_summary(0, complete, failed, core_.items()));
}

void CoreMainDoor::add_dropped_link(std::string text) {
    // Only the address is filled in and the text is not checked here; the other fields of the
    // request keep their defaults.
    ipc::IpcRequest request;
    request.url = std::move(text);
    app::take_incoming_links(core_.intake_context().links(), std::move(request));
}

void CoreMainDoor::offer_copied_link(std::string link) {
    app::offer_clipboard_link(core_.intake_context().links(), std::move(link));
}

std::optional<platform::IoError> CoreMainDoor::export_list(const std::filesystem::path& path, bool ef2) {
    const auto& memory = core_.commands.starting.memory;
    return app::write_export(path, core_.items(), ef2, [&](std::uint64_t id) {
        // Cookies and user agent come from what the core remembers of the download's request. An
        // id with no entry, or an entry without a request, gets default details, and both cases
        // are tested before the request is read.
        const auto it = memory.find(id);
        if (it == memory.end() || !it->second.request) return app::RequestDetails{};
        return app::RequestDetails{it->second.request->cookies, it->second.request->user_agent};
    });
}

void CoreMainDoor::answer_move_rename(const std::filesystem::path& path) {
    const app::CommandContext ctx = core_.command_context();
    // The torrents port is dereferenced here, so the core must have it set before an answer can
    // come in.
    app::answer_move_rename(ctx.store, *core_.ports.torrents, ctx.tell, ctx.saving, path);
}

void CoreMainDoor::answer_move_many(const std::filesystem::path& folder) {
    const app::CommandContext ctx = core_.command_context();
    app::answer_move_many(ctx.store, *core_.ports.torrents, ctx.tell, ctx.saving, folder);
}

bool CoreMainDoor::extracting(std::uint64_t id) const {
    // The extraction queue may not exist; the first test then gives false and keeps the null
    // pointer from being followed.
    return core_.jobs.extraction && core_.jobs.extraction->running_covers(id);
}

void CoreMainDoor::open_folder(const std::filesystem::path& folder) {
    app::open_folder_on_thread(core_.jobs.workers, folder);
}

void CoreMainDoor::open_download_file(std::uint64_t id, FileAction action) {
    app::open_download_file(core_, *core_.ports.desktop, core_.jobs, id, action);
}

void CoreMainDoor::wait_for_new_address(std::uint64_t id) {
    app::wait_for_new_address(core_, core_.jobs, id);
}

bool CoreMainDoor::show_progress_window(std::uint64_t id) {
    return app::show_progress_window(core_, core_.commands.starting, *core_.settings, id);
}

// Copies the keys out of the task table, the same table run_facts uses to call a run live. As the
// result is a copy, the caller can stop or start runs while walking through it.
std::vector<std::uint64_t> CoreMainDoor::running_ids() const {
    std::vector<std::uint64_t> ids;
    ids.reserve(core_.jobs.tasks.size());
    for (const auto& entry : core_.jobs.tasks) ids.push_back(entry.first);
    return ids;
}

void CoreMainDoor::open_web_address(const std::string& address) {
    (void)app::open_web_address(core_.jobs.launches, address, core_.repaint_fn());
}

void CoreMainDoor::open_help_file(const std::filesystem::path& file, const std::string& fragment) {
    // The fragment travels beside the path, since a mark added to the path itself could be read as
    // part of the file name.
    platform::DesktopOpenOptions options;
    options.fragment = fragment;
    app::open_file_on_thread(core_.jobs.workers, file, false, std::move(options));
}

}  // namespace kzo::window
