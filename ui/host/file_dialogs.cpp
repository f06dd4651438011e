/*
 * Hands a file chooser to a queued job and brings the chosen path back to the widget that asked,
 * through a slot both sides share. start_file_dialog puts the slot in context memory and the job
 * on the queue; the job runs the chooser, writes its answer under the slot's mutex and asks for a
 * repaint, and a later pass collects it with take_pick_answer. A slot remembers its window and
 * that window's opening count, so an answer meant for an earlier opening is dropped. The other
 * functions prepare requests, and a save-as choice also has its name adjusted before it is
 * delivered.
 */
#include "ui/host/file_dialogs.hpp"

#include <system_error>
#include <utility>

#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/host/system_dialogs.hpp"

namespace kzo::ui::host {

namespace fs = std::filesystem;

namespace {

using SharedSlot = std::shared_ptr<PickSlot>;

// Made from the key alone, not the window, so two windows using the same key share one slot.
Id slot_id(std::string_view key) {
    return Id::of(std::string_view("pick"), key);
}

// The extension after the last dot of a name, when there is a non-empty one (".bashrc" has none).
std::string extension_of(std::string_view name) {
    // "a.tar.gz" gives "gz"; a name ending in a dot gives nothing.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return std::string(name.substr(dot + 1));
}

// Meant for an earlier opening of its window, or for a window that has closed.
bool stale(const Context& ctx, const PickSlot& slot) {
    // A slot stamped with opening 1 is stale once the count reads 2. The root window is exempt
    // from the second test, which drops slots whose window the context no longer knows.
    return slot.opening != dialog_opening_count(ctx, slot.window) ||
           (slot.window != Context::root() && ctx.info(slot.window) == nullptr);
}

PickAnswer pick_answer_of(const FileDialogRequest& request, const platform::ChooserAnswer& got) {
    // A chosen outcome without paths counts as closed, which also keeps front() below from reading
    // an empty list.
    if (got.outcome != platform::ChooserOutcome::Chosen || got.paths.empty())
        return {PickAnswer::State::ClosedWithoutChoice, {}};
    if (!request.save_as_default) return {PickAnswer::State::Chosen, got.paths.front()};
    const SaveAsAnswer cleaned =
        save_as_answer(got.paths.front(), *request.save_as_default, request.save_as_rule);
    // Stored before run_job publishes the path, so whoever takes the path already finds the flag
    // that belongs to it.
    if (request.replace_confirmed) request.replace_confirmed->store(cleaned.replace_confirmed);
    return {PickAnswer::State::Chosen, cleaned.path};
}

void run_job(FileDialogRequest& request, const ChooserRunner& runner, PickSlot& slot,
             const ContextHandle& repaint) {
    log::info("kzo_ui::system_dialogs", "a system dialog is open");
    if (!request.chooser.title.empty()) request.chooser.title = native_bidi_text(request.chooser.title);
    // Runs without the slot's lock: the call lasts until the dialog is answered, and
    // take_pick_answer locks the same mutex on the UI side whenever it looks.
    const platform::ChooserAnswer got = runner(request.chooser);
    PickAnswer answer = pick_answer_of(request, got);
    log::info("kzo_ui::system_dialogs", "system dialog closed");
    {
        std::lock_guard lock(slot.mutex);
        slot.answer = std::move(answer);
    }
    // Only after the answer is in place; asked for earlier, the pass could find no answer yet and
    // nothing here would wake another.
    repaint.request_repaint();
}

}  // namespace

std::uint64_t dialog_opening_count(const Context& ctx, ViewportId window) {
    // Memory reads are const-safe; the context gives them only through its mutable accessor.
    const auto* count = const_cast<Context&>(ctx).memory().get<std::uint64_t>(window.with("dialog-opening"));
    // A window with no stored count reads as 0 both when a dialog starts and when its answer is
    // checked, so the two still match.
    return count != nullptr ? *count : 0;
}

ChooserRunner desktop_chooser() {
    return [](const platform::ChooserRequest& request) { return platform::run_file_chooser(request); };
}

bool start_file_dialog(Ui& ui, std::string_view key, FileDialogRequest request, ChooserRunner runner) {
    Context& ctx = ui.ctx();
    const Id id = slot_id(key);
    if (const SharedSlot* existing = ctx.memory().get<SharedSlot>(id); existing != nullptr && *existing) {
        // One request per key: while a live slot waits, or holds an answer not yet taken, a second
        // start is refused and the caller gets false.
        if (!stale(ctx, **existing)) return false;
        ctx.memory().remove(id);  // its job still answers into it; nobody reads that answer
    }
    auto slot = std::make_shared<PickSlot>();
    slot->window = ui.viewport();
    slot->opening = dialog_opening_count(ctx, ui.viewport());
    ctx.memory().put(id, slot);
    const auto queue = pending_dialog_queue(ctx);
    // Must be set before the request is moved into the job below.
    request.chooser.cancel = queue->closing;
    // The job holds its own share of the slot, so the slot outlives its entry in memory. It is
    // mutable because run_job rewrites the title in its request.
    auto job = [request = std::move(request), runner = std::move(runner), slot,
                repaint = ctx.handle()]() mutable { run_job(request, runner, *slot, repaint); };
    {
        std::lock_guard lock(queue->mutex);
        queue->jobs.emplace_back(std::move(job));
    }
    add_system_dialogs_plugin(ctx);
    ctx.request_repaint();
    return true;
}

// Gives nothing alike for no request, one still open, one closed without a choice and a stale one;
// only the open one keeps its slot.
std::optional<fs::path> take_pick_answer(Ui& ui, std::string_view key) {
    Context& ctx = ui.ctx();
    const Id id = slot_id(key);
    const SharedSlot* found = ctx.memory().get<SharedSlot>(id);
    if (found == nullptr || !*found) return std::nullopt;
    // A copy of the pointer, since removing the memory entry below would leave `found` dangling.
    const SharedSlot slot = *found;
    PickAnswer answer;
    {
        std::lock_guard lock(slot->mutex);
        if (slot->answer.state == PickAnswer::State::NoAnswerYet) return std::nullopt;
        answer = std::exchange(slot->answer, PickAnswer{});
    }
    // Removed whatever the answer was, so the key can start a new dialog even after a cancelled
    // one.
    ctx.memory().remove(id);
    if (stale(ctx, *slot) || answer.state != PickAnswer::State::Chosen) return std::nullopt;
    // The body may have drawn its field before it took the path: one more pass shows it, also in a
    // window that gets no input of its own.
    ctx.request_repaint();
    return std::move(answer.path);
}

FileDialogRequest save_as_request(std::string title, const fs::path& current_folder,
                                  const std::string& default_name, NameRule rule) {
    FileDialogRequest request;
    request.chooser.kind = platform::ChooserKind::Save;
    request.chooser.title = std::move(title);
    request.chooser.name = default_name;
    std::error_code ec;
    // The error_code form returns false instead of throwing, so a folder that is gone or
    // unreadable leaves the chooser's folder unset.
    if (!current_folder.empty() && fs::is_directory(current_folder, ec))
        request.chooser.folder = current_folder;
    // "report.csv" gives a filter labelled "CSV" for "*.csv" ahead of "All files"; a default name
    // without an extension leaves just the latter. Only a to z are raised, so other bytes of the
    // label stay intact.
    if (const std::string ext = extension_of(default_name); !ext.empty()) {
        std::string upper = ext;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        request.chooser.filters.push_back({upper, {"*." + ext}});
    }
    request.chooser.filters.push_back({std::string(i18n::translate("All files")), {"*"}});
    request.save_as_default = default_name;
    request.save_as_rule = std::move(rule);
    // Shared because the request itself moves into the job: a caller who wants the flag keeps a
    // copy of this pointer before starting the dialog.
    request.replace_confirmed = std::make_shared<std::atomic<bool>>(false);
    return request;
}

namespace {

FileDialogRequest chooser_of(platform::ChooserKind kind, std::string title) {
    FileDialogRequest request;
    request.chooser.kind = kind;
    request.chooser.title = std::move(title);
    return request;
}

}  // namespace

FileDialogRequest open_file_request(std::string title, std::string filter_name,
                                    const std::string& extension) {
    FileDialogRequest request = chooser_of(platform::ChooserKind::Open, std::move(title));
    // The extension comes without its dot: "txt" becomes "*.txt".
    request.chooser.filters.push_back({std::move(filter_name), {"*." + extension}});
    return request;
}

FileDialogRequest save_file_request(std::string title, std::string default_name, std::string filter_name,
                                    const std::string& extension) {
    FileDialogRequest request = chooser_of(platform::ChooserKind::Save, std::move(title));
    request.chooser.name = std::move(default_name);
    request.chooser.filters.push_back({std::move(filter_name), {"*." + extension}});
    return request;
}

FileDialogRequest existing_folder_request(std::string title, const fs::path& folder) {
    FileDialogRequest request = chooser_of(platform::ChooserKind::Folder, std::move(title));
    std::error_code ec;
    if (!folder.empty() && fs::is_directory(folder, ec)) request.chooser.folder = folder;
    return request;
}

FileDialogRequest move_to_folder_request(std::string title, const fs::path& file) {
    FileDialogRequest request = chooser_of(platform::ChooserKind::Folder, std::move(title));
    // A bare name such as "notes.txt" has no parent path, so the chooser starts in the current
    // directory.
    request.chooser.folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    return request;
}

FileDialogRequest folder_field_request(const std::string& field_text) {
    FileDialogRequest request = chooser_of(platform::ChooserKind::Folder, {});
    // The typed text is passed on without checking that the folder exists.
    if (!field_text.empty()) request.chooser.folder = fs::path(field_text);
    return request;
}

SaveAsAnswer save_as_answer(const fs::path& chosen, std::string_view default_name, const NameRule& rule) {
    std::string name = chosen.filename().string();
    if (rule) name = rule(name);
    const std::string default_ext = extension_of(default_name);
    // Tested after the rule, which may have changed the ending. With the default "report.csv",
    // "notes" becomes "notes.csv" while "notes.txt" stays.
    if (extension_of(name).empty() && !default_ext.empty()) name += "." + default_ext;
    const fs::path final_path = chosen.parent_path() / name;
    std::error_code ec;
    // The user's choice covers only the exact path picked. An existing "old.csv" left unchanged
    // gives true; "notes" turned into "notes.csv" gives false even if that file exists, as does a
    // failed check.
    const bool replace = final_path == chosen && fs::exists(chosen, ec);
    return {final_path, replace};
}

}  // namespace kzo::ui::host
