/*
 * Opens the file dialogs, takes their answers in later frames and imports lists of addresses
 * without blocking the window. A dialog is started under a key, and take_file_dialog_results looks
 * for an answer under each key and acts on it. An import becomes a PendingImport: its reader
 * thread leaves the answer in a slot shared under a mutex, take_import_results collects it, and
 * act_on opens the link grabber or shows a notice. An import whose thread could not start stays
 * queued and is tried again.
 */
#include "app/window/main/drops/file_results.hpp"

#include <atomic>
#include <system_error>
#include <thread>

#include "app/core/view/face.hpp"
#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/looks/theme_adding.hpp"
#include "app/window/main/main_window.hpp"
#include "app/window/main/torrent_pick.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"
#include "ui/host/file_dialogs.hpp"

namespace kzo::window {

namespace {

// Process-wide: a test's switch, set before the window that starts the import threads exists.
std::atomic<bool> g_fail_starts{false};

void notice(WindowModel& door, std::string_view title, app::NoticeText text) {
    door.notify(app::Notice{std::string(title), std::move(text)});
}

// File names may hold bytes that are not valid UTF-8, so this text is for display only; the file
// itself is opened by its untouched path.
std::string display_name(const std::filesystem::path& path) {
    return platform::lossy_utf8(path.filename().string());
}

// On failure import.started stays unset, which is what makes take_import_results try again. The
// thread gets copies of the path, the slot pointer and the repaint call and never refers to
// import, because the caller moves that into a vector while the thread may be running.
bool start_reader(WindowModel& door, PendingImport& import) {
    // Starts out as a failure, so that with the test switch on the code takes the same path as a
    // thread that could not be started.
    std::expected<void, platform::ThreadStartFailure> started = std::unexpected(
        platform::ThreadStartFailure{std::make_error_code(std::errc::resource_unavailable_try_again)});
    if (!g_fail_starts) {
        started =
            import.reader->start("asked", [path = import.path, slot = import.slot, repaint = door.repaint()] {
                // The file is read before the lock is taken, so the lock is held only for the
                // store and not during disk access.
                ListReadAnswer answer = read_link_list_file(path);
                {
                    std::lock_guard lock(slot->mutex);
                    slot->path = path;
                    slot->result = std::move(answer);
                }
                // Called after the result is stored and the lock released, so the frame it wakes
                // can find the answer.
                if (repaint) repaint();
            });
    }
    if (!started) {
        log::warn("kzo_ui::main",
                  "asked: no thread to ask on: " + platform::thread_start_failure_text(started.error()));
        return false;
    }
    import.started = true;
    return true;
}

// An imported list's links as the grabber takes them: one package named after the file.
std::vector<app::FoundLink> found_links(std::vector<ImportedLink> links, const std::string& package) {
    // The links' strings are moved out, so the list passed in is used up; the package name is
    // copied into each link.
    std::vector<app::FoundLink> out;
    out.reserve(links.size());
    for (ImportedLink& l : links) {
        app::FoundLink link;
        link.address = std::move(l.url);
        link.file_name = std::move(l.file_name);
        link.referer = std::move(l.referer);
        link.cookie = std::move(l.cookie);
        link.user_agent = std::move(l.user_agent);
        link.package = package;
        out.push_back(std::move(link));
    }
    return out;
}

void act_on(WindowModel& door, const std::filesystem::path& path, ListReadAnswer answer) {
    const std::string name = display_name(path);
    if (auto* links = std::get_if<ListLinks>(&answer)) {
        // A file that was read but holds no addresses gets a notice instead of an empty grabber.
        if (links->links.empty()) {
            notice(door, "Import",
                   app::notice_message("No web addresses were found in {file}.", {{"file", name}}));
            return;
        }
        // The count is logged before the links are moved away for the grabber.
        log::info("kzo_ui::main",
                  "import: " + std::to_string(links->links.size()) + " links for the link grabber");
        door.scheduler().open_link_grabber(found_links(std::move(links->links), name), name);
    } else if (const auto* big = std::get_if<ListTooLarge>(&answer)) {
        notice(door, "Import",
               app::notice_message("{file} is too large to be a list of addresses ({size}). Import "
                                   "reads text files, web pages and .ef2 exports of up to {limit}.",
                                   {{"file", i18n::isolate_text(i18n::kFsi, name)},
                                    {"size", i18n::format_size(big->bytes)},
                                    {"limit", i18n::format_size(kListFileLimit)}}));
    } else if (const auto* bad = std::get_if<ListUnreadable>(&answer)) {
        notice(door, "Import",
               app::notice_message("The file could not be read: {error}",
                                   {{"error", app::io_error_notice(bad->error)}}));
    }
}

}  // namespace

void start_export(Ui& ui, bool ef2) {
    const std::string name = ef2 ? "downloads.ef2" : "downloads.txt";
    host::FileDialogRequest request = host::save_file_request(std::string(i18n::translate("Export")), name,
                                                              ef2 ? "EF2" : "TXT", ef2 ? "ef2" : "txt");
    // The key carries the chosen format to the later frame that takes the answer, where it decides
    // how the list is written.
    host::start_file_dialog(ui, ef2 ? kExportEf2Key : kExportTextKey, std::move(request));
}

void start_import(Ui& ui, bool ef2, host::ChooserRunner runner) {
    const std::string lists(i18n::translate("Lists of addresses"));
    host::FileDialogRequest request = host::open_file_request(std::string(i18n::translate("Import")),
                                                              ef2 ? "EF2" : lists, ef2 ? "ef2" : "txt");
    // The command's mark only chooses the file types offered.
    if (ef2)
        request.chooser.filters = {{"EF2", {"*.ef2"}}, {std::string(i18n::translate("All files")), {"*"}}};
    else
        request.chooser.filters = {{lists, {"*.txt", "*.htm", "*.html", "*.csv", "*.ef2"}},
                                   {std::string(i18n::translate("All files")), {"*"}}};
    // Both forms share one key, because the import that follows is given only the path and not the
    // format.
    host::start_file_dialog(ui, kImportKey, std::move(request), std::move(runner));
}

// Does nothing when the request names no download or one that has left the list. For several
// downloads this item only supplies the folder the dialog starts from.
void start_move_dialog(WindowModel& door, Ui& ui, const app::WindowRequest& request) {
    const model::Item* item = request.item ? door.find_item(*request.item) : nullptr;
    if (item == nullptr) return;
    std::string title(i18n::translate("Move/Rename"));
    if (request.kind == app::WindowKind::MoveMany) {
        host::start_file_dialog(ui, kMoveManyKey, host::move_to_folder_request(std::move(title), item->dest));
        return;
    }
    // No filters and no rewrite of the chosen name: a rename may change or drop the extension.
    host::FileDialogRequest dialog;
    dialog.chooser.kind = platform::ChooserKind::Save;
    dialog.chooser.title = std::move(title);
    // A dest that is a bare file name has no parent, so the dialog starts in the current folder;
    // "/data/a.zip" starts in "/data".
    dialog.chooser.folder =
        item->dest.has_parent_path() ? item->dest.parent_path() : std::filesystem::path(".");
    dialog.chooser.name = item->file_name;
    host::start_file_dialog(ui, kMoveRenameKey, std::move(dialog));
}

void export_list(WindowModel& door, const std::filesystem::path& path, bool ef2) {
    // A returned value means failure; a successful export shows no message here.
    if (const auto error = door.main_window().export_list(path, ef2)) {
        notice(door, "Export",
               app::notice_message("The list could not be saved: {error}",
                                   {{"error", app::io_error_notice(*error)}}));
    }
}

void start_list_import(WindowModel& door, std::vector<PendingImport>& imports, std::filesystem::path path) {
    PendingImport import;
    import.path = std::move(path);
    // The result can be ignored: the import is queued either way, and its started flag tells
    // whether a thread is still needed.
    start_reader(door, import);
    imports.push_back(std::move(import));
}

void take_import_results(WindowModel& door, std::vector<PendingImport>& imports) {
    // Answers are gathered first and acted on after the erasing, so nothing that act_on sets off
    // can touch the vector while erase_if walks it.
    std::vector<std::pair<std::filesystem::path, ListReadAnswer>> done;
    std::erase_if(imports, [&](PendingImport& import) {
        // Each call makes one more attempt for an import without a thread. Even if that succeeds
        // the import is kept, and its answer is looked for from the next call on.
        if (!import.started) {
            start_reader(door, import);
            return false;
        }
        std::optional<ListReadAnswer> answer = app::peek_import_result(*import.slot, import.path);
        // No answer yet: the import stays until its reader has stored one.
        if (!answer) return false;
        done.emplace_back(import.path, std::move(*answer));
        return true;
    });
    for (auto& [path, answer] : done) act_on(door, path, std::move(answer));
}

// Each key is checked on its own, so several answers can be taken in one frame. Import results
// come last, so a list picked in this frame is already queued when they are looked at.
void take_file_dialog_results(WindowModel& door, MainWindow& window, Ui& ui) {
    take_torrent_file_pick(door, ui);
    if (const auto p = host::take_pick_answer(ui, kExportEf2Key)) export_list(door, *p, true);
    if (const auto p = host::take_pick_answer(ui, kExportTextKey)) export_list(door, *p, false);
    if (const auto p = host::take_pick_answer(ui, kImportKey))
        start_list_import(door, window.layout.imports, *p);
    if (const auto p = host::take_pick_answer(ui, kInterfaceFontKey))
        door.change_settings([&](model::Settings& s) { s.interface_font = *p; });
    if (const auto p = host::take_pick_answer(ui, kMoveRenameKey)) door.main_window().answer_move_rename(*p);
    if (const auto p = host::take_pick_answer(ui, kMoveManyKey)) door.main_window().answer_move_many(*p);
    take_theme_file_pick(door, ui);
    take_import_results(door, window.layout.imports);
}

// While this is on, new imports queue up without a thread; once it is off, the next
// take_import_results starts them.
void fail_import_thread_starts(bool fail) {
    g_fail_starts = fail;
}

}  // namespace kzo::window
