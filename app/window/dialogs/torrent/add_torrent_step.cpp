// The Add torrent window's life in the main window's frame: its queue of sources, opening, the look-up's
// answer, and the accept: the save folder confirmed (a missing one offered to be made), the files already
// there asked about, then the choices handed to the door.

#include <deque>
#include <utility>

#include "app/core/view/categories.hpp"
#include "app/core/view/jobs.hpp"
#include "app/core/view/links.hpp"
#include "app/core/view/list.hpp"
#include "app/core/view/torrents.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/files_exist_window.hpp"
#include "app/window/dialogs/download/create_folder_window.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/torrent/add_torrent_window.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/translate.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/platform/x11_clipboard.hpp"

namespace kzo::window {

namespace {

namespace fs = std::filesystem;

using ExistingSlot = app::Question<fs::path, app::ExistingFiles>;

// The accept under way: the folder's check, then the scan for files already there and its question.
struct Accepting {
    bool active = false;
    bool asked = false;
    app::FolderCheck check;
    std::optional<CreateFolderRequest> create;
    bool folder_ok = false;
    std::shared_ptr<ExistingSlot> scan;
    std::uint64_t scanned_tree = 0;  // the tree the scan and its question were made for
    fs::path scanned_folder;
    std::optional<app::ExistingFiles> existing;
    std::optional<ExistingFilesRequest> question;
};

struct AddTorrentMemory {
    std::optional<AddTorrentWindow> open;
    std::deque<std::pair<std::string, std::optional<ipc::IpcRequest>>> queue;
    bool just_closed = false;
    Accepting accepting;
    std::shared_ptr<x11::ClipboardReader> reader;  // made on the first empty opening under an X display
    bool told_open = false;                        // what the door last heard of the window
};

AddTorrentMemory& memory(Ui& root) {
    return root.ctx().memory().get_or<AddTorrentMemory>(Id::of(kAddTorrentId).with("state"));
}

std::chrono::steady_clock::time_point frame_now(const WindowsState& windows) {
    return windows.clock->steady_now();
}

std::string default_folder(const WindowModel& door, bool one_folder) {
    return display_path(door.main_window().category_folder(
        one_folder ? model::CategoryKind{} : model::CategoryKind{model::Category::Torrents}));
}

// Only a window on an X display has a clipboard to read (the harness has none).
bool ask_clipboard(AddTorrentMemory& m, Context& ctx) {
    const ViewportInfo* info = ctx.info(Context::root());
    const std::optional<std::string> display = platform::env_var("DISPLAY");
    if (info == nullptr || info->native.window == 0 || !display || display->empty()) return false;
    if (!m.reader)
        m.reader = std::make_shared<x11::ClipboardReader>(
            *display, x11::kClipboardLimit, [handle = ctx.handle()] { handle.request_repaint(); });
    (void)m.reader->take();  // an answer to an earlier opening is not this one's
    m.reader->request();
    return true;
}

// The clipboard's answer, taken once: a magnet link there fills a box still empty and is looked up.
void take_clipboard(WindowModel& door, AddTorrentMemory& m, std::chrono::steady_clock::time_point now) {
    AddTorrentWindow& w = *m.open;
    if (!w.clipboard_asked || !m.reader) return;
    std::optional<x11::ClipboardRead> read = m.reader->take();
    if (!read) return;
    w.clipboard_asked = false;
    const std::optional<std::string> text = read->text_or_none();
    if (text && app::take_clipboard_magnet(w.state, *text)) start_torrent_lookup(door, w, now);
}

void close_window(Ui& root, AddTorrentMemory& m) {
    if (m.open) app::stop_lookup(m.open->state);  // a look-up nobody waits for would hold the session
    (void)app::check_save_folder({}, m.accepting.check, 2, {});
    m.accepting = Accepting{};
    m.open.reset();
    m.just_closed = true;
    root.ctx().request_repaint();
}

// The core keeps its torrent session while the window is open, idle or not; it hears each change once.
void tell_open(WindowModel& door, AddTorrentMemory& m) {
    if (m.open.has_value() == m.told_open) return;
    m.told_open = m.open.has_value();
    door.torrents().add_torrent_window_open(m.told_open);
}

void take_requests(WindowModel& door, WindowsState& windows, Ui& root) {
    std::vector<app::WindowRequest> asked;
    std::erase_if(windows.waiting, [&](const app::WindowRequest& r) {
        if (r.kind != app::WindowKind::AddTorrent) return false;
        asked.push_back(r);
        return true;
    });
    for (app::WindowRequest& r : asked)
        open_add_torrent(door, root, r.name.empty() ? std::nullopt : std::optional(std::move(r.name)),
                         std::move(r.request));
}

void open_from_queue(WindowModel& door, Ui& root, AddTorrentMemory& m) {
    if (m.open || m.queue.empty()) return;
    if (std::exchange(m.just_closed, false)) {
        root.ctx().request_repaint();
        return;
    }
    while (!m.open && !m.queue.empty()) {
        auto [source, request] = std::move(m.queue.front());
        m.queue.pop_front();
        open_add_torrent(door, root, std::move(source), std::move(request));
    }
}

// The folder confirmed; true once it exists (made when the user agreed).
bool confirm_folder(WindowModel& door, WindowsState& windows, Ui& root, AddTorrentWindow& w, Accepting& a) {
    if (a.folder_ok) return true;
    if (a.create) {
        switch (create_folder_window(door, root, windows, *a.create)) {
            case CreateFolderOutcome::Keep:
                return false;
            case CreateFolderOutcome::No:
                a = Accepting{};
                return false;
            case CreateFolderOutcome::Created:
                a.create.reset();
                return a.folder_ok = true;
        }
    }
    const fs::path folder = app::expand_user_folder(w.state.folder);
    std::optional<platform::ThreadStartFailure> unstarted;
    const app::FolderStep step =
        app::check_save_folder(door.repaint(), a.check, a.asked ? 0 : 1, folder, &unstarted);
    a.asked = true;
    switch (step) {
        case app::FolderStep::Waiting:
            return false;
        case app::FolderStep::Exists:
            return a.folder_ok = true;
        case app::FolderStep::Missing:
            // The Torrents category's folder under the General one is made without a question, as a
            // download's start makes its category's folder.
            if (app::make_category_subfolder(*door.settings(), {model::Category::Torrents}, folder))
                return a.folder_ok = true;
            a.create = CreateFolderRequest{folder, std::nullopt, nullptr, 1};
            root.ctx().request_repaint();
            return false;
        case app::FolderStep::Failed:
        case app::FolderStep::Cancelled:
            break;
    }
    a = Accepting{};
    w.state.error = app::folder_check_failure(unstarted);
    return false;
}

// The files already there: none, or the user's Yes to use them; false while that is not known.
bool existing_files_step(WindowModel& door, WindowsState& windows, Ui& root, AddTorrentWindow& w,
                         Accepting& a) {
    const fs::path folder = app::expand_user_folder(w.state.folder);
    // The create-folder choice, the rename or the folder changed meanwhile: the files go elsewhere, so
    // they are looked for again and a question about the old places is withdrawn.
    if (a.scan && (a.scanned_tree != w.state.tree_revision || a.scanned_folder != folder)) {
        a.scan.reset();
        a.existing.reset();
        a.question.reset();
        root.ctx().request_repaint();
    }
    if (a.question) {
        switch (files_exist_window(root, windows, *a.question)) {
            case ConfirmAnswer::Keep:
                return false;
            case ConfirmAnswer::No:
                a = Accepting{};
                return false;
            case ConfirmAnswer::Yes:
                a.question.reset();
                return true;
        }
    }
    if (a.existing) return true;
    if (!a.scan) {
        a.scan = std::make_shared<ExistingSlot>();
        a.scanned_tree = w.state.tree_revision;
        a.scanned_folder = folder;
    }
    const app::TorrentListing listing = *w.state.listing;
    const bool create_folder = w.state.create_folder;
    // On the folder check's owner: both are joined as the accept goes.
    auto found = app::ask<fs::path, app::ExistingFiles>(
        *a.check.threads, a.scan, folder, app::kForever,
        [listing, create_folder](const fs::path& at) {
            return app::existing_torrent_files(listing, at, create_folder);
        },
        door.repaint());
    if (!found) return false;
    a.existing = std::move(*found);
    if (a.existing->facts.empty()) return true;
    a.question =
        ExistingFilesRequest{platform::lossy_utf8(a.existing->first.string()), a.existing->facts.size()};
    root.ctx().request_repaint();
    return false;
}

void carry_out_accept(WindowModel& door, WindowsState& windows, Ui& root, AddTorrentMemory& m) {
    AddTorrentWindow& w = *m.open;
    Accepting& a = m.accepting;
    if (!confirm_folder(door, windows, root, w, a)) return;
    if (!existing_files_step(door, windows, root, w, a)) return;
    app::AddTorrentResult result = app::add_torrent_result(w.state, std::move(a.existing->facts));
    a = Accepting{};
    const fs::path folder = result.folder;  // the add may take the result's parts
    auto added = door.torrents().add_chosen_torrent(result);
    if (added) {
        remember_last_folder(
            door, w.state.one_folder ? model::CategoryKind{} : model::CategoryKind{model::Category::Torrents},
            folder);
        close_window(root, m);
        return;
    }
    // A claimed destination keeps the window open with every choice; the user accepts again.
    w.state.listing = std::move(result.listing);
    w.state.error = added.error();
    root.ctx().request_repaint();
}

}  // namespace

void open_add_torrent(WindowModel& door, Ui& root, std::optional<std::string> source,
                      std::optional<ipc::IpcRequest> request) {
    AddTorrentMemory& m = memory(root);
    root.ctx().request_repaint();
    if (m.open) {
        if (source && *source != m.open->state.source &&
            std::ranges::find(m.queue, *source, &decltype(m.queue)::value_type::first) == m.queue.end()) {
            m.queue.emplace_back(std::move(*source), std::move(request));
            log::info("kzo_ui::torrent", "Add torrent is open: a torrent waits (" +
                                             std::to_string(m.queue.size()) + " waiting)");
        }
        return;
    }
    const bool one_folder = door.settings()->one_folder;
    m.open.emplace();
    m.open->state = app::new_add_torrent_state(source.value_or(""), default_folder(door, one_folder),
                                               app::known_torrents(door.list().items()), one_folder);
    app::take_request_details(m.open->state, std::move(request));
    m.open->look_up_now = source && !platform::trim_unicode_space(*source).empty();
    if (!m.open->look_up_now) m.open->clipboard_asked = ask_clipboard(m, root.ctx());
}

const AddTorrentWindow* open_add_torrent_window(Ui& root) {
    const AddTorrentMemory& m = memory(root);
    return m.open ? &*m.open : nullptr;
}

std::size_t add_torrent_waiting(Ui& root) {
    return memory(root).queue.size();
}

void add_torrent_step(WindowModel& door, WindowsState& windows, Ui& root) {
    take_requests(door, windows, root);
    AddTorrentMemory& m = memory(root);
    open_from_queue(door, root, m);
    tell_open(door, m);
    if (!m.open) return;
    AddTorrentWindow& w = *m.open;
    const auto now = frame_now(windows);
    if (std::exchange(w.look_up_now, false)) start_torrent_lookup(door, w, now);
    take_clipboard(door, m, now);
    if (app::take_lookup_answer(w.state, default_folder(door, w.state.one_folder))) {
        w.tree_rows = RowListState{};
        root.ctx().request_repaint();
    }
    // A torrent a debrid service fetches keeps its folder: the tree shows it under its own folder.
    const bool direct = !door.torrents().torrents_go_to_debrid();
    if (!direct && !w.state.create_folder) {
        w.state.create_folder = true;
        app::rebuild_torrent_tree(w.state);
        w.tree_rows = RowListState{};
    }
    float height = kAddTorrentHeight;
    const SecondaryWindow sw{
        kAddTorrentId, native_bidi_text(i18n::translate("Add torrent")), {kAddTorrentWidth, height}};
    const auto frame = run_secondary_window(
        root, windows, sw,
        [&](Ui& ui, float /*cw*/, float x, float y) {
            return show_open_torrent_dialog(ui, door, w, {x, y}, direct, now);
        },
        [](AddTorrentAnswer a) { return a != AddTorrentAnswer::Keep; });
    if (!frame.kept && (frame.closed || frame.result == AddTorrentAnswer::Cancel)) {
        close_window(root, m);
        return;
    }
    if (!frame.kept && frame.result == AddTorrentAnswer::Accept && !m.accepting.active) {
        m.accepting = Accepting{};
        m.accepting.active = true;
    }
    if (m.accepting.active) carry_out_accept(door, windows, root, m);
}

}  // namespace kzo::window
