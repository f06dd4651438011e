#include "app/window/dialogs/download/file_info_window.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "app/core/view/categories.hpp"
#include "app/core/view/desktop.hpp"
#include "app/core/view/links.hpp"
#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/categories/category_editor_window.hpp"
#include "app/window/dialogs/download/cert_window.hpp"
#include "app/window/dialogs/download/file_info_dialog.hpp"
#include "app/window/dialogs/download/queue_pick_window.hpp"
#include "app/window/dialogs/download/zip_preview_window.hpp"
#include "app/window/frames/window_numbers.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/files/known_folders.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/host/native_bidi.hpp"

namespace kzo::window {

namespace fs = std::filesystem;

namespace {

struct FileInfoWindows {
    std::map<std::uint32_t, FileInfoState> open;
    // The window whose "+" opened the category editor, and how many times the editor had closed then.
    struct CategoryAsk {
        std::uint32_t number = 0;
        std::uint64_t closes = 0;
    };
    std::optional<CategoryAsk> category_ask;
};

// Once the category editor that a window's "+" opened closes, a category it saved is chosen there.
void follow_category_ask(WindowModel& door, FileInfoWindows& w, Context& ctx) {
    if (!w.category_ask) return;
    const CategoryEditorClose last = last_category_editor_close(ctx);
    if (last.closes == w.category_ask->closes) return;
    const auto it = w.open.find(w.category_ask->number);
    w.category_ask.reset();
    if (!last.saved || it == w.open.end()) return;
    choose_category(door, it->second, *last.saved);
    ctx.request_repaint();
}

Id windows_key() {
    return Id::of("file-info-windows");
}

// A window for each link the core keeps open, none for one it no longer does.
void follow_links(WindowModel& door, FileInfoWindows& w, Context& ctx) {
    std::set<std::uint32_t> listed;
    for (const app::WaitingLink& link : door.file_info().file_info_links()) {
        listed.insert(link.number);
        if (w.open.contains(link.number)) continue;
        FileInfoState s = new_file_info_state(door, link, file_info_home());
        s.service = door.file_info().debrid_label_for(s.address);
        // A name the link came with needs no probe; the size it came with is what the window shows.
        if (link.file_name) {
            s.probe = s.request.size ? ProbeState::Sized : ProbeState::Unsized;
            s.size = s.request.size.value_or(0);
            s.probe_taken = true;
        } else {
            restart_probe(door, s);
        }
        w.open.emplace(link.number, std::move(s));
        ctx.request_repaint();
    }
    std::erase_if(w.open, [&](const auto& entry) { return !listed.contains(entry.first); });
}

// The probe's answer, once: its name for Save As unless the user chose one, its size and server.
void take_probe(WindowModel& door, FileInfoState& s) {
    if (s.probe_taken || !s.probe_slot) return;
    std::lock_guard lock(s.probe_slot->mutex);
    if (!s.probe_slot->outcome) return;
    s.probe_taken = true;
    const auto& outcome = *s.probe_slot->outcome;
    if (!outcome) {
        s.probe = ProbeState::Failed;
        s.probe_failure = outcome.error();
        s.cert_prompt = s.probe_slot->refused;
        s.cert_refused = s.probe_slot->certificate_refused;
        return;
    }
    const engine::FirstAnswer& answer = *outcome;
    const std::optional<std::uint64_t> size = answer.size ? answer.size : answer.ftp_size;
    s.probe = size ? ProbeState::Sized : ProbeState::Unsized;
    s.size = size.value_or(0);
    // Facts only once the probe reached a server.
    if (answer.server != net::ServerDetails{}) s.server = answer.server;
    if (s.name_chosen) return;
    const std::string name = answer.file_name();
    s.category = door.file_info().category_of_file(name);
    set_destination(s, effective_folder(door, s), name, door.repaint());
}

// The debrid row follows the accounts' host lists: a service that comes, goes or changes restarts the probe
// unless the user chose to go without one.
void follow_service(WindowModel& door, FileInfoState& s, Context& ctx) {
    std::optional<std::string> label = door.file_info().debrid_label_for(s.address);
    if (label == s.service) return;
    s.service = std::move(label);
    if (!s.skip_service) restart_probe(door, s);
    ctx.request_repaint();
}

// The free name the "asked" thread found, while Save As still shows what it was asked for.
void take_destination(WindowModel& door, FileInfoState& s) {
    if (!s.destination_asked || s.destination_shown != s.save_as) return;
    const std::optional<app::DestinationChoice> choice =
        app::ask<app::DestinationRequest, app::DestinationChoice>(*s.asked, s.destination,
                                                                  *s.destination_asked, app::kForever,
                                                                  app::choose_destination, door.repaint());
    if (!choice) return;
    show_save_as(s, choice->path);
    s.destination_shown = s.save_as;
}

app::FileInfoDecision decision_of(const FileInfoState& s) {
    app::FileInfoDecision d;
    d.number = s.number;
    d.start_now = s.pending == FileInfoOutcome::StartNow;
    d.address = s.address;
    d.save_as = save_as_path(s);
    d.category = s.category;
    d.description = s.description;
    d.direct = s.skip_service;
    d.remember_folder = s.remember_folder;
    d.name_chosen = s.name_chosen;
    d.probe = s.probe_slot;
    d.started_save_as = s.started_save_as;
    d.replace_target = s.replace_target;
    // A file the chooser was told to replace, while Save As still names it.
    if (!d.replace_target && s.confirmed_replace &&
        !app::paths_differ(s.confirmed_replace->string(), d.save_as.string()))
        d.replace_target = s.confirmed_replace;
    d.certificates = s.certificates;
    if (zip_pick_applies(s)) d.zip = s.zip_pick;
    return d;
}

// Everything a pending answer waited for goes: its checks and their questions.
void forget_pending(FileInfoState& s) {
    s.pending.reset();
    (void)app::check_save_folder({}, s.folder_check, 2, {});
    s.folder_started = false;
    s.folder_done = false;
    s.create_folder.reset();
    (void)app::check_save_folder({}, s.file_check, 2, {});
    s.file_started = false;
    s.duplicate.reset();
    s.file_done = false;
    s.replace_target.reset();
}

// "Create folder" while it is asked: Yes has the folder made (off the window thread) and goes on; No
// forgets the pending answer and leaves the window open. False while it waits.
bool ask_create_folder(WindowModel& door, WindowsState& windows, Ui& root, FileInfoState& s) {
    switch (create_folder_window(door, root, windows, *s.create_folder)) {
        case CreateFolderOutcome::Keep:
            return false;
        case CreateFolderOutcome::No:
            forget_pending(s);
            return false;
        case CreateFolderOutcome::Created:
            s.create_folder.reset();
            s.folder_done = true;
            return true;
    }
    return false;
}

// Starts the check of `path` the first time, polls it after.
app::FolderStep look_at(WindowModel& door, app::FolderCheck& check, bool& started, const fs::path& path,
                        std::optional<platform::ThreadStartFailure>& unstarted) {
    const app::FolderStep step =
        app::check_save_folder(door.repaint(), check, started ? 0 : 1, path, &unstarted);
    started = true;
    return step;
}

// A check that failed or was cancelled: the answer waits no more, and the window says why.
void check_failed(Ui& root, FileInfoState& s, const std::optional<platform::ThreadStartFailure>& unstarted) {
    forget_pending(s);
    s.folder_error = app::folder_check_failure(unstarted);
    root.ctx().request_repaint();
}

// The folder check of a pending answer; true once the folder is there.
bool folder_ready(WindowModel& door, WindowsState& windows, Ui& root, FileInfoState& s) {
    if (s.folder_done) return true;
    if (s.create_folder) return ask_create_folder(door, windows, root, s);
    const fs::path folder = save_as_path(s).parent_path();
    std::optional<platform::ThreadStartFailure> unstarted;
    const app::FolderStep step = look_at(door, s.folder_check, s.folder_started, folder, unstarted);
    switch (step) {
        case app::FolderStep::Waiting:
            return false;
        case app::FolderStep::Missing:
            // A category's folder under the General folder is made by the download's start: no question.
            if (app::is_category_subfolder(*door.settings(), s.category, folder)) break;
            s.create_folder = CreateFolderRequest{folder, std::nullopt, nullptr, s.number};
            root.ctx().request_repaint();
            return false;
        case app::FolderStep::Failed:
        case app::FolderStep::Cancelled:
            check_failed(root, s, unstarted);
            return false;
        case app::FolderStep::Exists:
            break;
    }
    s.folder_done = true;
    return true;
}

// For a typed Save As (a chooser's pick was asked about by the chooser), whether a file is already there:
// "File already exists" asks to number the new one or overwrite the old. True once settled.
bool file_ready(WindowModel& door, WindowsState& windows, Ui& root, FileInfoState& s) {
    if (s.file_done) return true;
    const fs::path path = save_as_path(s);
    if (!s.typed_after_browse ||
        (s.started_save_as && !app::paths_differ(s.started_save_as->string(), path.string()))) {
        s.file_done = true;
        return true;
    }
    if (s.duplicate) {
        switch (duplicate_file_window(root, windows, *s.duplicate)) {
            case DuplicateAnswer::StillOpen:
                return false;
            case DuplicateAnswer::Cancelled:
                forget_pending(s);
                return false;
            case DuplicateAnswer::Chosen:
                if (s.duplicate->choice == 2) s.replace_target = s.duplicate->existing;
                s.duplicate.reset();
                s.file_done = true;
                return true;
        }
        return false;
    }
    std::optional<platform::ThreadStartFailure> unstarted;
    const app::FolderStep step = look_at(door, s.file_check, s.file_started, path, unstarted);
    switch (step) {
        case app::FolderStep::Waiting:
            return false;
        case app::FolderStep::Missing:
            s.file_done = true;
            return true;
        case app::FolderStep::Exists:
            s.duplicate = DuplicateFileQuestion{path, 1, s.number};
            root.ctx().request_repaint();
            return false;
        case app::FolderStep::Failed:
        case app::FolderStep::Cancelled:
            check_failed(root, s, unstarted);
            return false;
    }
    return false;
}

// Start Download or Download Later, once the folder is there and no file is in the way (or the user chose
// what to do with it); true when the window is done with.
bool carry_out(WindowModel& door, WindowsState& windows, Ui& root, FileInfoState& s) {
    if (!s.pending) return false;
    if (!folder_ready(door, windows, root, s) || !s.pending) return false;
    if (!file_ready(door, windows, root, s) || !s.pending) return false;
    // The new download becomes the list's whole selection.
    if (const std::optional<std::uint64_t> id = door.file_info().add_file_info_download(decision_of(s)))
        app::select_only(door.selection(), *id);
    return true;
}

const app::WaitingLink* link_of(const WindowModel& door, std::uint32_t number) {
    for (const app::WaitingLink& link : door.file_info().file_info_links())
        if (link.number == number) return &link;
    return nullptr;
}

// With `start_immediately` on the download starts while the window is open, once the probe answered and
// Save As names a file in a folder that exists; one that no longer fits the window's address or debrid
// choice is dropped again. A Save As typed by hand waits for Start Download or Download Later: each key
// gives a path the user never chose, and the start would write at whichever half of it stood then.
void follow_start_at_once(WindowModel& door, FileInfoState& s) {
    const app::WaitingLink* link = link_of(door, s.number);
    if (link == nullptr) return;
    const model::Item* item = link->item_id ? door.find_item(*link->item_id) : nullptr;
    s.own_path = item != nullptr ? std::optional<fs::path>(item->dest) : std::nullopt;
    if (link->item_id) {
        if (s.address != s.started_address || s.skip_service != s.started_direct)
            door.file_info().drop_file_info_download(s.number);
        return;
    }
    if (!door.settings()->start_immediately || s.pending || s.blocked || s.typed_after_browse) return;
    if (s.probe != ProbeState::Sized && s.probe != ProbeState::Unsized) return;
    const fs::path folder = save_as_path(s).parent_path();
    const auto exists = [](const fs::path& p) { return app::folder_exists_answer(p); };
    const std::optional<bool> there = app::ask<fs::path, bool>(
        *s.asked, s.parent_question, folder, std::chrono::seconds(1), exists, door.repaint());
    if (!there || !*there) return;
    app::FileInfoDecision decision = decision_of(s);
    decision.start_now = true;
    if (door.file_info().start_file_info_now(decision)) {
        s.started_address = s.address;
        s.started_direct = s.skip_service;
        s.started_save_as = decision.save_as;
    }
}

// Security Alert for the certificate the probe was refused: either allowance is kept and the address
// probed again with it; Cancel leaves the failure shown.
void ask_certificate(WindowModel& door, WindowsState& windows, Ui& root, FileInfoState& s) {
    if (!s.cert_prompt) return;
    const CertPromptAnswer answer = cert_warning_window(root, windows, s.number, *s.cert_prompt);
    if (answer == CertPromptAnswer::StillOpen) return;
    const app::CertQuestion asked = *std::exchange(s.cert_prompt, std::nullopt);
    root.ctx().request_repaint();
    if (answer == CertPromptAnswer::Cancel) return;
    s.certificates.push_back({asked.info, asked.problem, answer == CertPromptAnswer::Always});
    restart_probe(door, s);
}

// A cancelled window closes, after asking whether the links waiting for a window go too; true when closed.
// While another window asks that, the one question stands for them all: this window closes alone. Once no
// link waits any more, the question goes unanswered and the window closes.
bool cancel_window(WindowModel& door, WindowsState& windows, Ui& root, FileInfoState& s, bool cancelled,
                   bool another_asks) {
    if (!s.cancel_asked) {
        if (!cancelled) return false;
        forget_pending(s);
        s.cert_prompt.reset();
        if (door.file_info().file_info_waiting() > 0 && !another_asks) {
            s.cancel_asked = true;
            root.ctx().request_repaint();
            return false;
        }
        door.file_info().close_file_info(s.number, false);
        return true;
    }
    const std::size_t waiting = door.file_info().file_info_waiting();
    // The waiting links took the windows others left: nothing is left to ask about, so the question goes as
    // its No would, and the Cancel goes on alone.
    if (waiting == 0) {
        door.file_info().close_file_info(s.number, false);
        return true;
    }
    const CancelWaitingOutcome answer = cancel_waiting_window(root, windows, s.number, waiting);
    if (answer == CancelWaitingOutcome::Pending) return false;
    door.file_info().close_file_info(s.number, answer == CancelWaitingOutcome::Yes);
    return true;
}

// Whether a window other than `number` asks whether the waiting links go too.
bool another_asks(const FileInfoWindows& w, std::uint32_t number) {
    return std::ranges::any_of(
        w.open, [&](const auto& open) { return open.first != number && open.second.cancel_asked; });
}

// One window's frame; true when it closed.
bool run_window(WindowModel& door, WindowsState& windows, Ui& root, FileInfoWindows& w, FileInfoState& s) {
    Context& ctx = root.ctx();
    const bool alert_before = s.cert_prompt.has_value();
    take_probe(door, s);
    if (!alert_before && s.cert_prompt) ctx.request_repaint();  // Security Alert opens
    take_destination(door, s);
    follow_service(door, s, ctx);
    follow_start_at_once(door, s);
    follow_zip_look(door, s);
    zip_preview_step(door, windows, root, s);
    const std::string id = numbered_title(s.number, kFileInfoBase);
    const SecondaryWindow window{id, native_bidi_text(file_info_title(s.number)), file_info_size(ctx, s),
                                 false, cascade_step(s.number)};
    const auto frame = run_secondary_window(
        root, windows, window,
        [&](Ui& ui, float cw, float x, float y) { return file_info_dialog(ui, door, s, x, y, cw); },
        // A Cancel that asks first, or comes while the question is open, leaves the window open.
        [&](FileInfoOutcome o) {
            return o == FileInfoOutcome::Cancelled && !s.cancel_asked &&
                   (door.file_info().file_info_waiting() == 0 || another_asks(w, s.number));
        });
    if (std::exchange(s.preview_pressed, false)) {
        zip_preview_window(door, s);
        ctx.request_repaint();
    }
    if (std::exchange(s.add_category, false)) {
        door.run(app::Command::plain(app::CommandKind::AddCategory));
        w.category_ask = FileInfoWindows::CategoryAsk{s.number, last_category_editor_close(ctx).closes};
    }
    // While the cancel-waiting question is open, the window's own answers wait.
    const bool asking = s.cancel_asked;
    const bool cancelled = !frame.kept && (frame.closed || frame.result == FileInfoOutcome::Cancelled);
    if (cancel_window(door, windows, root, s, cancelled, another_asks(w, s.number))) {
        ctx.request_repaint();
        return true;
    }
    if (asking || s.cancel_asked) return false;
    ask_certificate(door, windows, root, s);
    const bool asked =
        frame.result == FileInfoOutcome::StartNow || frame.result == FileInfoOutcome::DownloadLater;
    if (!frame.kept && asked && !s.pending) {
        forget_pending(s);
        s.pending = frame.result;
        s.folder_error.reset();
    }
    if (!carry_out(door, windows, root, s)) return false;
    ctx.request_repaint();
    return true;
}

// A ZIP preview asked for by name opens for the first window whose look has its listing, with the asked
// number of rows ticked; until one has, the request waits.
void serve_zip_preview_request(WindowModel& door, WindowsState& windows, FileInfoWindows& w, Context& ctx) {
    const auto asked = std::ranges::find_if(
        windows.waiting, [](const app::WindowRequest& r) { return r.kind == app::WindowKind::ZipPreview; });
    if (asked == windows.waiting.end()) return;
    for (auto& [number, s] : w.open) {
        if (s.zip_preview || start_zip_look(s) != ZipLookReady::Open) continue;
        zip_preview_window(door, s, asked->item.value_or(0));
        windows.waiting.erase(asked);
        ctx.request_repaint();
        return;
    }
}

}  // namespace

fs::path file_info_home() {
    const std::optional<std::string> home = platform::env_var("HOME");
    return home && !home->empty() ? fs::path(*home) : fs::path("/");
}

FileInfoState* file_info_state(Context& ctx, std::uint32_t number) {
    FileInfoWindows* w = ctx.memory().get_mut<FileInfoWindows>(windows_key());
    if (w == nullptr) return nullptr;
    const auto it = w->open.find(number);
    return it == w->open.end() ? nullptr : &it->second;
}

void file_info_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    FileInfoWindows& w = ctx.memory().get_or<FileInfoWindows>(windows_key());
    follow_links(door, w, ctx);
    follow_category_ask(door, w, ctx);
    for (const app::WaitingLink& link : door.file_info().file_info_links()) {
        auto it = w.open.find(link.number);
        if (it == w.open.end() || it->second.front_asks == link.front_asks) continue;
        it->second.front_asks = link.front_asks;
        WindowCommand focus;
        focus.kind = WindowCommand::Focus;
        ctx.command(dialog_window_id(numbered_title(link.number, kFileInfoBase)), focus);
    }
    serve_zip_preview_request(door, windows, w, ctx);
    std::vector<std::uint32_t> numbers;
    for (const auto& [number, state] : w.open) numbers.push_back(number);
    for (std::uint32_t number : numbers) {
        auto it = w.open.find(number);
        if (it != w.open.end() && run_window(door, windows, root, w, it->second)) w.open.erase(number);
    }
}

}  // namespace kzo::window
