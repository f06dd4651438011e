/*
 * Turns a command from the user into work on the list, the jobs, the settings or the windows.
 * run_command works out the targets once and offers the command to one handler after another:
 * windows, torrents, downloads and queues, then the view. A handler that returns true has consumed
 * the command, even when it found nothing to act on, and the later ones are not tried. Deletions
 * of queues and categories and a redownload are not done here: a question is put in the command
 * state and its answer does the work. All handlers share the store, which carries the list, the
 * jobs and that command state.
 */
#include "app/core/commands/dispatcher.hpp"

#include <algorithm>
#include <string>

#include "app/core/commands/move_rename.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/package_passwords.hpp"
#include "app/core/update/release_check.hpp"
#include "app/core/view/list/event_log.hpp"
#include "app/core/view/list/predicates.hpp"
#include "app/core/view/list/selection.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "model/download_info.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::app";

using K = CommandKind;

// Gives nothing when the payload is of another type or the index is past the end, so callers may
// use queues()[q] unchecked: with 3 queues, 2 passes and 3 does not.
std::optional<std::size_t> queue_index(const ListState& list, const Command& command) {
    const auto* index = std::get_if<std::size_t>(&command.payload);
    if (!index || *index >= list.queues().size()) return std::nullopt;
    return *index;
}

void resume(const Starter& st, const std::vector<std::uint64_t>& ids) {
    for (std::uint64_t id : ids) {
        // Looked up anew for each id, so an id that has left the list is passed over. A download
        // that already has a task is not started twice.
        const model::Item* item = st.store.list.find_item(id);
        if (!item || st.store.jobs.has_task(id)) continue;
        bool start = false;
        switch (item->status) {
            case model::DownloadStatus::Queued:
            case model::DownloadStatus::Stopped:
            case model::DownloadStatus::Error:
                start = true;
                break;
            // A finished download is started again only when it is a gallery; for the rest, Resume
            // does nothing.
            case model::DownloadStatus::Complete:
                start = item->gallery.has_value();
                break;
            default:
                break;
        }
        // Downloads passed over up to here keep their marks in the stopped and stopping sets.
        if (!start) continue;
        // The user starts it again: it is no longer theirs stopped, whatever the start does next.
        st.store.commands.starting.stopped_ids.erase(id);
        st.store.commands.starting.stopping_ids.erase(id);
        start_download(st, id, true);
    }
}

// The queue index must be in range already; queue_index sees to that.
void add_to_queue(ListState& list, std::size_t q, const std::vector<std::uint64_t>& ids) {
    for (std::uint64_t id : ids) {
        const model::Item* item = list.find_item(id);
        if (!item) continue;
        // A finished download may join only a queue with `sync` set. The check is made per
        // download, so the others of the same selection still go in.
        if (item->status == model::DownloadStatus::Complete && !list.queues()[q].sync) continue;
        list.move_to_queue(id, q);
    }
}

// Only records the question; answer_redownload_confirmation starts the download on Yes. The
// question keeps the id and not the item, which may leave the list in the meantime. A new question
// replaces one still unanswered.
void ask_redownload(const Store& store, std::uint64_t id) {
    const model::Item* item = store.list.find_item(id);
    if (!item || !is_plain_download(*item, store.jobs.has_task(id))) return;
    RedownloadConfirmation question;
    question.id = id;
    // The name is put in after translation, so a translation may place {name} where its grammar
    // needs it. The isolate keeps a name written right to left from reordering the words around
    // it.
    question.question = i18n::format_named(
        i18n::translate("Download \"{name}\" again from the start? A finished file is replaced when the new "
                        "download completes."),
        {{"name", i18n::isolate_text(i18n::kFsi, item->file_name)}});
    question.title = "Redownload";
    store.commands.redownload_confirmation = std::move(question);
}

void ask_delete_queue(const Store& store, std::size_t q) {
    // The main queue and the second one are the program's own.
    if (q < 2) return;
    // The queue is remembered by index, not by name, which is why the answer checks the range
    // again before it erases.
    DeleteQueueConfirmation question;
    question.queue = q;
    question.question =
        i18n::format_named(i18n::translate("Delete the queue \"{queue}\"? Its downloads stay in the list."),
                           {{"queue", i18n::isolate_text(i18n::kFsi, store.list.queues()[q].name)}});
    question.title = "Delete queue";
    store.commands.delete_queue_confirmation = std::move(question);
}

// The category's name as the tree shows it: the user's own name for a built-in one, else its English name
// translated.
std::string shown_category_name(const model::Settings& s, const model::CategoryKind& category) {
    // The user's own category name is shown as it is and never translated.
    if (category.kind == model::Category::Custom) return model::category_key(category, s);
    // An edit record may lack a name, for example when it only marks the category deleted; such a
    // record falls through to the translated name.
    for (const model::BuiltinEdit& edit : s.builtin_categories)
        if (edit.category.kind == category.kind && edit.name) return *edit.name;
    return std::string(i18n::translate(model::category_key(category, s)));
}

void ask_delete_category(CommandState& commands, const model::Settings& settings,
                         const model::CategoryKind& category) {
    // General and Torrents are the program's own.
    if (category.kind == model::Category::General || category.kind == model::Category::Torrents) return;
    // The settings serve only to word the question; the question itself keeps the category, which
    // the answer uses to find what to delete.
    DeleteCategoryConfirmation question;
    question.category = category;
    question.question = i18n::format_named(
        i18n::translate("Delete the category \"{category}\"? Its files stay where they are."),
        {{"category", i18n::isolate_text(i18n::kFsi, shown_category_name(settings, category))}});
    commands.delete_category_confirmation = std::move(question);
}

// A new category's editor opens unless one is open; a category's replaces an open one.
void open_category_editor(CommandState& commands, const Tell& tell, const Command& command) {
    if (command.kind == K::AddCategory) {
        if (!commands.category_editor) commands.category_editor = new_category_editor();
    } else {
        // std::get throws when the payload holds another type, so a command other than AddCategory
        // must bring a category here.
        commands.category_editor = category_editor_to_load(std::get<model::CategoryKind>(command.payload));
    }
    if (tell.face) tell.face->request_repaint();
}

// Without a face there is nobody to open a window, and the request is dropped silently.
void request(const Tell& tell, WindowRequest window) {
    if (tell.face) tell.face->request_window(window);
}

// The windows a command opens, about the program or about one download; false for a command that opens none.
bool open_command_window(const Store& store, const Tell& tell, const Command& command,
                         std::optional<std::uint64_t> single) {
    if (auto window = window_of(command.kind)) {
        WindowRequest asked{*window};
        // NewQueue is left out because it asks for a page and not for an existing row. With 3
        // queues an index of 7 opens row 2; the empty check also keeps size() - 1 from wrapping
        // round to a huge number.
        if (auto q = std::get_if<std::size_t>(&command.payload); q && command.kind != K::NewQueue) {
            // The Scheduler opens on the queue's row, the last one when the index is beyond them.
            if (!store.list.queues().empty()) asked.item = std::min(*q, store.list.queues().size() - 1);
        }
        // Which page of the Scheduler the command asks for.
        if (command.kind == K::EditQueue) asked.name = "files";
        if (command.kind == K::ScheduleQueue) asked.name = "schedule";
        if (command.kind == K::NewQueue) asked.name = "new-queue";
        // The Batch window from the clipboard (the request's name says so): the window reads the clipboard
        // and decides what opens.
        if (command.kind == K::BatchClipboard) asked.name = "clipboard";
        // The RSS feeds window opens on its Download rules tab when the command asks.
        if (const auto* rules = std::get_if<bool>(&command.payload);
            rules && *rules && command.kind == K::RssFeeds)
            asked.name = "rules";
        request(tell, std::move(asked));
        return true;
    }
    // True even when no single download is targeted or it has left the list: the command belongs
    // here, so it ends without effect instead of going on to the other handlers.
    if (auto window = item_window_of(command.kind)) {
        if (single && store.list.find_item(*single)) request(tell, WindowRequest{*window, *single});
        return true;
    }
    return false;
}

// "Download in order" or "First and last pieces first" flipped on the one torrent: kept with the list, and
// the session follows at once when it holds the torrent.
void toggle_piece_order(ListState& list, TorrentPort& torrents, std::uint64_t id, bool in_order) {
    const model::Item* item = list.find_item(id);
    if (!item || !item->torrent) return;
    // The item found above serves only for the check; the flag is flipped on the item the edit
    // hands over, so the change goes through the list.
    list.edit(item->id, [in_order](model::Item& held) {
        bool& flag = in_order ? held.torrent->in_order : held.torrent->ends_first;
        flag = !flag;
    });
    // Called after the edit, because it receives only the id and not the new value of the flag.
    torrents.apply_torrent_piece_order(id);
}

// The torrent commands the session carries out; false for any other.
bool run_torrent_command(ListState& list, TorrentPort& torrents, const Command& command,
                         std::optional<std::uint64_t> single) {
    // Both commands are consumed even without a single target, as are the recheck and the
    // reannounce below; other kinds go back to run_command with false.
    if (command.kind == K::TorrentInOrder || command.kind == K::TorrentEndsFirst) {
        if (single) toggle_piece_order(list, torrents, *single, command.kind == K::TorrentInOrder);
        return true;
    }
    if (command.kind != K::TorrentRecheck && command.kind != K::TorrentReannounce) return false;
    if (!single || !list.find_item(*single)) return true;
    TorrentAction action;
    action.kind =
        command.kind == K::TorrentRecheck ? TorrentAction::Kind::Recheck : TorrentAction::Kind::Reannounce;
    torrents.rerun_torrent(*single, std::move(action));
    return true;
}

// The extraction and archive-test queues, made as the context's own step makes them: their wake holds the
// face.
void make_job_parts(const Store& store, const model::Settings& settings, const Tell& tell) {
    ensure_job_parts(store.jobs, settings, *store.clock, [face = tell.face] {
        if (face) face->request_repaint();
    });
}

// The Test archive command on the targets.
void test_archives(const Store& store, const model::Settings& settings, const Tell& tell,
                   const std::vector<std::uint64_t>& targets) {
    // Must come before the parts are used: the extraction queue and the archive tests are
    // dereferenced below without a null check.
    make_job_parts(store, settings, tell);
    const ExtractionQueue& extraction = *store.jobs.extraction;
    // The tests asked for mark their downloads.
    store.list.edit_items([&](std::vector<model::Item>& items) {
        // The test gets a way to ask whether a running extraction covers a download, along with
        // the time for its log lines.
        store.jobs.archive_tests->test_command(
            targets, items, [&](std::uint64_t id) { return extraction.running_covers(id); },
            log_time(store.clock->system_now()));
        // Reports the list as changed whatever the test command did with the targets.
        return true;
    });
}

// The commands on downloads and queues; false for any other.
bool run_download_command(const Starter& st, const Tell& tell, const Command& command,
                          const std::vector<std::uint64_t>& targets, std::optional<std::uint64_t> single) {
    const Store& store = st.store;
    switch (command.kind) {
        case K::Stop:
            for (std::uint64_t id : targets) {
                // A target without a task is skipped and so never enters stopped_ids; that set
                // receives only downloads this command really stopped. Resume takes the id out
                // again.
                if (!store.list.find_item(id) || !store.jobs.has_task(id)) continue;
                stop_download(store, id, false);
                store.commands.starting.stopped_ids.insert(id);
            }
            break;
        case K::Resume:
            resume(st, targets);
            break;
        case K::StopAll:
            stop_all_downloads(store);
            break;
        case K::StartQueue:
            // An index out of range makes the command do nothing, yet it still counts as handled.
            if (auto q = queue_index(store.list, command))
                start_queue_downloads(store, st.settings.now(), st.ports, tell, *q);
            break;
        case K::StopQueue:
            if (auto q = queue_index(store.list, command)) stop_queue_downloads(store, *q);
            break;
        case K::Remove:
            remove_downloads_command(store, st.settings.now(), st.ports, tell, targets, false);
            break;
        case K::RemoveWithFiles:
            remove_downloads_command(store, st.settings.now(), st.ports, tell, targets, true);
            break;
        case K::DeleteCompleted:
            delete_completed(store, st.settings.now(), st.ports, tell);
            break;
        case K::Redownload:
            // The question names one download, so a selection of several asks nothing.
            if (single) ask_redownload(store, *single);
            break;
        case K::DeleteQueue:
            if (auto q = queue_index(store.list, command)) ask_delete_queue(store, *q);
            break;
        case K::DeleteCategory:
            // Like the editor below, this needs a category in the payload, since std::get throws
            // on any other type.
            ask_delete_category(store.commands, st.settings.now(),
                                std::get<model::CategoryKind>(command.payload));
            break;
        case K::AddCategory:
        case K::CategoryProps:
            open_category_editor(store.commands, tell, command);
            break;
        case K::AddToQueue:
            if (auto q = queue_index(store.list, command)) add_to_queue(store.list, *q, targets);
            break;
        case K::RemoveFromQueue:
            // The downloads leave their queues but stay in the list.
            for (std::uint64_t id : targets) store.list.remove_from_queues(id);
            break;
        case K::MoveRename:
            // Two or more targets are moved together; the dialog that can also rename opens for
            // one download that is still in the list.
            if (targets.size() >= 2) {
                ask_move_many(store, tell, targets);
            } else if (single && store.list.find_item(*single)) {
                ask_move_rename(store, tell, *single);
            }
            break;
        case K::Extract:
            // Makes the extraction queue if need be, before the loop dereferences it. Each target
            // still in the list is queued with its own package's password.
            make_job_parts(store, st.settings.now(), tell);
            for (std::uint64_t id : targets)
                if (const model::Item* item = store.list.find_item(id))
                    store.jobs.extraction->queue_extraction(*item, store.list.items(), st.settings.now(),
                                                            true, package_password_of(*item));
            break;
        case K::TestArchive:
            test_archives(store, st.settings.now(), tell, targets);
            break;
        default:
            // Not a download command: run_command passes it on to run_view_command.
            return false;
    }
    return true;
}

// A check unless one is under way, and the updates window, which shows its result.
void check_for_updates(CommandState& commands, const model::Settings& settings, const Reach& reach,
                       UpdatePort& updates, const Tell& tell) {
    // A reference to the stored pointer, so assigning to it below replaces the check that the rest
    // of the program sees.
    std::shared_ptr<ProgramCheck>& check = commands.update_check;
    bool running = false;
    // A check without a result is still under way and is kept; a finished one, or none at all,
    // leads to a new check. The result is read under the check's mutex because the check may be
    // filling it in on another thread.
    if (check) {
        std::lock_guard lock(check->mutex);
        running = !check->result;
    }
    if (!running) {
        check = updates.start_program_check(settings, reach.network.download_options(), reach.runtime.get());
        // The start may give no check. The wake is set under the same mutex, as the check may
        // already be running by then.
        if (check) {
            std::lock_guard lock(check->mutex);
            check->wake = tell.repaint_fn();
        }
    }
    // Asked for in every case, so a second command during a running check just brings up the
    // window for that check.
    request(tell, WindowRequest{WindowKind::Updates});
}

// The list window's switches, the selection and the exit; the other commands are served by the windows.
void run_view_command(const Starter& st, const Tell& tell, const Command& command) {
    switch (command.kind) {
        // The switches flip the value found inside the edit, so each command reverses the setting
        // as it stands then; DoubleClickOpen instead sets the value its payload carries.
        case K::ToggleDropTarget:
            change_settings(st.settings, [&](model::Settings& s) { s.drop_target = !s.drop_target; });
            break;
        case K::DoubleClickOpen:
            change_settings(st.settings, [&](model::Settings& s) {
                s.double_click_open = std::get<bool>(command.payload);
            });
            break;
        case K::TogglePreview:
            change_settings(st.settings, [&](model::Settings& s) { s.preview_pane = !s.preview_pane; });
            break;
        case K::ToggleDarkMode:
            change_settings(st.settings,
                            [&](model::Settings& s) { s.dark_mode_support = !s.dark_mode_support; });
            break;
        case K::ToggleAlwaysDark:
            change_settings(st.settings, [&](model::Settings& s) { s.always_dark = !s.always_dark; });
            break;
        // One edit serves both: the comparison gives true for LimiterOn and false for LimiterOff,
        // so repeating a command leaves the setting as it is.
        case K::LimiterOn:
        case K::LimiterOff:
            change_settings(st.settings,
                            [&](model::Settings& s) { s.speed_limit_on = command.kind == K::LimiterOn; });
            // Read again after the change, so the limiter is applied with the new value and not
            // the one from before.
            apply_speed_limiter(st.store, st.settings.now());
            break;
        case K::SelectAll: {
            // Selects what the view shows rather than the whole list, so downloads hidden from the
            // view are not picked up by a later command on the selection.
            std::vector<std::uint64_t> shown = shown_ids(*st.ports.views);
            list_selection(st.store.list.selection, select::All{}, shown);
            break;
        }
        case K::Exit:
            log::info(kLogTarget, "quitting");
            // The flag is set apart from the window request, so the wish to exit is recorded even
            // when there is no face to ask.
            st.store.commands.exit_requested = true;
            request(tell, WindowRequest{WindowKind::Exit});
            break;
        case K::CheckUpdates:
            check_for_updates(st.store.commands, st.settings.now(), st.reach, *st.ports.updates, tell);
            break;
        case K::ReportProblem:
            st.ports.updates->report_problem(st.store.jobs.workers, st.store.jobs.launches);
            break;
        default:
            break;  // served by the windows
    }
}

}  // namespace

// Passing the selection picks the overload that takes one, so this is no recursion. The same holds
// for single_target.
std::vector<std::uint64_t> command_targets(const ListState& list, std::optional<std::uint64_t> target) {
    return command_targets(list.selection, target);
}

std::optional<std::uint64_t> single_target(const ListState& list, std::optional<std::uint64_t> target) {
    return single_target(list.selection, target);
}

// Moves a finished test's message into the program's notice, where it replaces one still pending.
// Without a message the pending notice stays untouched.
void take_archive_test_message(const JobState& jobs, std::optional<Notice>& pending_notice) {
    if (!jobs.archive_tests) return;
    std::optional<NoticeText>& text = jobs.archive_tests->message();
    if (!text) return;
    pending_notice = Notice{"Test archive", std::move(*text)};
    // An optional whose value was moved out still counts as filled. Without the reset the next
    // call would find it set and put up a notice from the emptied text.
    text.reset();
}

void run_command(const CommandContext& ctx, const Command& command, std::optional<std::uint64_t> target) {
    // Logged before the check, so a malformed command leaves a trace too, although nothing is done
    // with it.
    log::info(kLogTarget, "command " + describe(command));
    if (!well_formed(command)) return;
    // Taken once, before any handler runs, so the handlers work on the same targets even if one of
    // their steps changes the selection.
    const std::vector<std::uint64_t> targets = command_targets(ctx.store.list, target);
    const std::optional<std::uint64_t> single = single_target(ctx.store.list, target);
    // The windows come first: a kind that window_of or item_window_of knows never reaches the
    // handlers below. What none of them takes ends in run_view_command, which ignores unknown
    // kinds.
    if (open_command_window(ctx.store, ctx.tell, command, single)) return;
    if (run_torrent_command(ctx.store.list, *ctx.ports.torrents, command, single)) return;
    if (run_download_command(ctx.starter(), ctx.tell, command, targets, single)) return;
    run_view_command(ctx.starter(), ctx.tell, command);
}

}  // namespace kzo::app
