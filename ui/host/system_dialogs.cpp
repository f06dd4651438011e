#include "ui/host/system_dialogs.hpp"

#include <memory>

#include "platform/runtime/log.hpp"

namespace kzo::ui::host {

namespace {

Id queue_id() {
    return Id::of(std::string_view("pending-system-dialogs"));
}
Id menu_drawn_id() {
    return Id::of(std::string_view("menu-drawn-in-frame"));
}
Id menu_open_id(ViewportId window) {
    return Id::of(std::string_view("menu-open"), window);
}
Id menu_input_id(ViewportId window) {
    return Id::of(std::string_view("menu-input"), window);
}

using SharedQueue = std::shared_ptr<PendingDialogs>;

void start_job(PendingDialogs& queue, SystemDialogJob job) {
    // The thread's body must be copyable: the job moves into a shared holder. The thread has no name of its
    // own; the queue keeps it only to join it as the context goes.
    auto held = std::make_shared<SystemDialogJob>(std::move(job));
    if (auto started = queue.running.start({}, [held] { (*held)(); }); !started) {
        // The job (and with it the slot it answers) is dropped; its key stays blocked until the dialog
        // reopens, which is better than running a blocking chooser on the window thread.
        log::warn("kzo_ui::system_dialogs", "system dialogs: no thread for a dialog (" +
                                                platform::thread_start_failure_text(started.error()) + ")");
    }
}

}  // namespace

std::shared_ptr<PendingDialogs> pending_dialog_queue(Context& ctx) {
    SharedQueue& queue = ctx.memory().get_or<SharedQueue>(queue_id());
    if (!queue) queue = std::make_shared<PendingDialogs>();
    return queue;
}

void SystemDialogsPlugin::on_end_pass(Ui& root) {
    start_pending_system_dialogs(root);
}

void MenuKeysPlugin::on_input(Context& ctx, ViewportId window, std::vector<Event>& raw) {
    take_menu_keys(ctx, window, raw);
}

void add_system_dialogs_plugin(Context& ctx) {
    ctx.plugin<SystemDialogsPlugin>();
}
void add_menu_keys_plugin(Context& ctx) {
    ctx.plugin<MenuKeysPlugin>();
}

void start_pending_system_dialogs(Ui& root) {
    Context& ctx = root.ctx();
    if (root.viewport() != Context::root()) return;
    const SharedQueue* found = ctx.memory().get<SharedQueue>(queue_id());
    if (found == nullptr || !*found) return;
    const SharedQueue queue = *found;
    std::unique_lock lock(queue->mutex);
    if (queue->jobs.empty()) return;
    const std::uint64_t n = ctx.viewport_pass(Context::root());
    if (const auto* m = ctx.memory().get<std::uint64_t>(menu_drawn_id()); m != nullptr && *m + 1 >= n) {
        ctx.request_repaint();
        return;
    }
    std::vector<SystemDialogJob> jobs = std::move(queue->jobs);
    queue->jobs.clear();
    for (auto& job : jobs) start_job(*queue, std::move(job));
}

void take_menu_keys(Context& ctx, ViewportId window, std::vector<Event>& raw) {
    const std::optional<bool> open = ctx.memory().take<bool>(menu_open_id(window));
    if (!open || !*open) return;
    MenuKeySplit split = split_menu_key_events(std::move(raw));
    raw = std::move(split.window);
    if (split.menu.empty())
        ctx.memory().remove(menu_input_id(window));
    else
        ctx.memory().put(menu_input_id(window), std::move(split.menu));
}

void note_menu_drawn(Context& ctx, ViewportId window) {
    ctx.memory().put(menu_drawn_id(), ctx.viewport_pass(Context::root()));
    ctx.memory().put(menu_open_id(window), true);
    add_menu_keys_plugin(ctx);
}

std::vector<Event> take_menu_input(Context& ctx, ViewportId window) {
    return ctx.memory().take<std::vector<Event>>(menu_input_id(window)).value_or(std::vector<Event>{});
}

}  // namespace kzo::ui::host
