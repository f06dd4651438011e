#pragma once
// Two plug-ins of the window side. SystemDialogsPlugin starts the system dialogs the window code queued
// (file choosers block the thread that shows them), each on a thread the queue owns, at the end of a pass of
// the main window, and holds them back while a popup menu is drawn: the jobs start one pass after the last
// menu pass, so a menu command never opens a dialog over its own menu. MenuKeysPlugin hands an open popup
// menu the typed text and key presses of its window before the pass, so they never reach the widgets under
// the menu; releases and Ctrl combinations stay with the window.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "ui/core/context.hpp"
#include "ui/core/plugin.hpp"

namespace kzo::ui::host {

// Runs on a thread of its own; carries all it needs (owned or shared), and ends soon once the queue's
// `closing` is cancelled.
using SystemDialogJob = std::move_only_function<void()>;

// The queue in the toolkit memory under the id of "pending-system-dialogs", and the owner of the dialogs'
// threads: as the context goes, `closing` closes the choosers still open (each answers closed without a
// choice) and their threads are joined.
struct PendingDialogs {
    PendingDialogs() = default;
    PendingDialogs(const PendingDialogs&) = delete;
    PendingDialogs& operator=(const PendingDialogs&) = delete;
    ~PendingDialogs() {
        closing.cancel();
        running.join_all();
    }

    std::mutex mutex;
    std::vector<SystemDialogJob> jobs;
    platform::CancelToken closing;
    platform::OwnedThreads running;  // last: joined before the rest goes
};
// The queue, made empty on first use (also when the memory held something else under its id).
std::shared_ptr<PendingDialogs> pending_dialog_queue(Context& ctx);

class SystemDialogsPlugin : public Plugin {
  public:
    std::string_view debug_name() const override { return "kzo-system-dialogs"; }
    void on_end_pass(Ui& root) override;
};

class MenuKeysPlugin : public Plugin {
  public:
    std::string_view debug_name() const override { return "kzo-menu-keys"; }
    void on_input(Context& ctx, ViewportId window, std::vector<Event>& raw) override;
};

// Registers the plug-in unless it is there (harmless to repeat).
void add_system_dialogs_plugin(Context& ctx);
void add_menu_keys_plugin(Context& ctx);

// The end-of-pass hook: starts every queued job unless a menu was drawn in this pass or the one before
// (then it asks for one more pass and leaves them queued).
void start_pending_system_dialogs(Ui& root);
// The input hook: when the window's menu was open last pass, its menu events move to "menu-input".
void take_menu_keys(Context& ctx, ViewportId window, std::vector<Event>& raw);

// Called by a popup menu in every pass it is drawn: records the main window's pass number under
// "menu-drawn-in-frame", and marks the menu of `window` open for the input hook (which it registers).
void note_menu_drawn(Context& ctx, ViewportId window);
// The events the input hook took for the menu of `window` this pass (removed from memory).
std::vector<Event> take_menu_input(Context& ctx, ViewportId window);

}  // namespace kzo::ui::host
