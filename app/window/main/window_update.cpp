/*
 * Runs one frame of the secondary windows as a flat run of calls on the same root Ui, with no
 * branch or early return between them. The steps share the windows state; most get the whole door
 * as well, some just the part they work with, such as its scheduler or its torrents. The order of
 * the calls decides whether a window opened by one step appears in this frame or the next, so
 * moving a line changes behaviour. Three steps hand back something for the main window, gathered
 * in the returned answers.
 */
#include "app/window/main/window_update.hpp"

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/batch/batch_window.hpp"
#include "app/window/dialogs/categories/category_editor_window.hpp"
#include "app/window/dialogs/columns/columns_window.hpp"
#include "app/window/dialogs/complete/download_complete_window.hpp"
#include "app/window/dialogs/complete/group_done_window.hpp"
#include "app/window/dialogs/confirm/category_window.hpp"
#include "app/window/dialogs/confirm/delete_window.hpp"
#include "app/window/dialogs/download/add_url_window.hpp"
#include "app/window/dialogs/download/cert_window.hpp"
#include "app/window/dialogs/download/file_info_window.hpp"
#include "app/window/dialogs/download/queue_pick_window.hpp"
#include "app/window/dialogs/gallery/gallery_window.hpp"
#include "app/window/dialogs/grabber/grabber_window.hpp"
#include "app/window/dialogs/helpers/helpers_window.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/properties/properties_window.hpp"
#include "app/window/dialogs/rss/rss_window.hpp"
#include "app/window/dialogs/scheduler/scheduler_window.hpp"
#include "app/window/dialogs/speed/speed_window.hpp"
#include "app/window/dialogs/tools/archive_windows.hpp"
#include "app/window/dialogs/tools/checksum_window.hpp"
#include "app/window/dialogs/tools/cnl_site_window.hpp"
#include "app/window/dialogs/tools/turn_off_window.hpp"
#include "app/window/dialogs/torrent/add_torrent_window.hpp"
#include "app/window/dialogs/torrent/add_trackers_window.hpp"
#include "app/window/dialogs/torrent/consent_window.hpp"
#include "app/window/dialogs/torrent/torrent_files_window.hpp"
#include "app/window/dialogs/torrent/torrent_settings_window.hpp"
#include "app/window/dialogs/video/video_window.hpp"
#include "app/window/main/help_windows.hpp"
#include "app/window/main/samples/video_sample_steps.hpp"

namespace kzo::window {

WindowUpdateAnswers main_window_update(WindowModel& door, WindowsState& windows, Ui& root,
                                       ProgressHostFacts facts,
                                       std::optional<ExistingFilesRequest>* existing_files) {
    // Built anew on each call, so an answer lasts one frame: the caller has to act on it before it
    // calls again.
    WindowUpdateAnswers answers;
    // Pairs with window_frame_end below. A new step belongs between the two: before this call it
    // would run without the frame's time, and after the end its popup would ask too late to be
    // held.
    window_frame_head(door, windows);
    // Used when the caller passes a null existing_files: help_windows then gets this empty local
    // instead of a dereferenced null. It dies with the call, so a request left in it does not
    // reach the next frame.
    std::optional<ExistingFilesRequest> none;
    help_windows(door, windows, root, existing_files ? *existing_files : none);
    // Ahead of the table's steps, so a window that a hand-off opens still has its own step to come
    // in this frame.
    handoff_step(door, windows, root);
    // The window steps, in the table's order; rows whose windows this build lacks are left out.
    queue_pick_step(door.file_info(), windows, root);             // 1 "queue-pick"
    grabber_window_step(door.scheduler(), windows, root);         // 2 "grabber"
    cnl_site_step(door.scheduler(), windows, root);               // 3 "cnl-site"
    archive_windows_step(door, windows, root);                    // 4 to 6, the archive windows
    answers.deleted = confirmation_windows(door, windows, root);  // 7 "delete-category" and the confirmations
    add_url_step(door, windows, root);                            // 8 "add-url"
    delete_confirmation_step(door.questions(), windows, root);    // 9 "confirm-delete"
    columns_window_step(door, windows, root);                     // 10 "columns"
    limit_and_turn_off_step(door, windows, root);                 // 11 "limit-notice", 12 "turn-off"
    properties_step(door, windows, root);                         // the properties windows' answers
    checksum_windows_step(door, windows, root);                   // and the checksum windows'
    find_step(windows, root);                                     // 13 "find"
    torrent_consent_step(door.torrents(), windows, root);         // 14 "torrent-file-permission"
    // The position matters for a step that raises a notice: one asked for by rows 1 to 14 can show
    // in this frame, one asked for by row 16 or later waits for the next.
    notice_step(door, windows, root);                             // 15 "notice"
    torrent_settings_step(door.torrents(), windows, root);        // 16 "torrent-settings"
    rss_window_step(door, windows, root);                         // 17 "rss"
    add_trackers_step(door, windows, root);                       // 18 "add-trackers"
    torrent_files_step(door, windows, root);                      // 19 "torrent-files-<id>"
    add_torrent_step(door, windows, root);                        // 20 "add-torrent"
    gallery_window_step(door, windows, root);                     // 21 "gallery-page"
    video_window_step(door, windows, root);                       // 22 "video-page"
    video_samples_step(door, windows, root);                      // 22: its samples by name
    helpers_windows_step(door, windows, root);                    // "video-helpers", "gallery-helpers"
    batch_window_step(door, windows, root);                       // 23 "batch"
    // Runs before the category editor's step, so an editor opened from the Options window can show
    // without waiting a frame.
    options_step(door, windows, root);                            // 24 "options"
    (void)category_editor_step(door, windows, root);              // 24: the Options window's category editor
    answers.queues_before = scheduler_step(door, windows, root);  // 25 "scheduler", 26 "queue-name"
    speed_settings_step(door, windows, root);                     // 27 "speed-settings"
    file_info_step(door, windows, root);                          // the Download File Info windows
    cert_question_step(door.file_info(), windows, root);          // the certificate question
    // After the file info windows and the certificate question, so a re-target they leave is
    // carried out in this frame, before the progress windows are run.
    door.file_info().carry_out_file_info_retargets();             // the re-targets of started downloads
    // The one step that uses the caller's facts; a caller that gives none passes default ones.
    progress_windows_step(door, windows, root, facts);            // 28 the progress windows
    download_complete_windows(door, windows, root);               // 29 "complete-"
    answers.group_shown = group_done_windows(door, windows, root);  // 30 "group-done-"
    window_frame_end(windows, root);
    return answers;
}

}  // namespace kzo::window
