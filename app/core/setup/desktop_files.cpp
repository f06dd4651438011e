/*
 * Carries out the window's requests to open, show, share or play a file through the desktop. The
 * job functions do the blocking work and turn each outcome into true or a posted notice, and the
 * on_thread functions copy their inputs and run those jobs on threads kept by an owner.
 * DesktopServices is a thin layer over both, using its own threads. Its immediate true therefore
 * means that the job was handed over, not that the desktop has opened anything.
 */
#include "app/core/setup/desktop_files.hpp"

#include <sys/stat.h>

#include "app/core/intake/panel/panel_files.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "i18n/message_format.hpp"
#include "platform/desktop/share_sheet.hpp"
#include "platform/desktop/sound.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOpen = "Open";
constexpr std::string_view kOpenFolder = "Open folder";

// A file name on Linux is just bytes and need not be valid UTF-8, so it is converted with losses
// before it goes into a text. U+2068 opens an isolate that takes its direction from the name's own
// first strong letter.
std::string shown_name(const fs::path& file) {
    return i18n::isolate_text(U'\u2068', platform::lossy_utf8(file.filename().string()));
}

// One helper for texts with and without a reason: the error is passed each time, and a text that
// has no {error} simply doesn't show it.
NoticeText fill(std::string_view english, const fs::path& file, NoticeText error = {}) {
    return notice_message(english, {{"file", shown_name(file)}, {"error", std::move(error)}});
}

void post(std::string_view title, NoticeText text) {
    post_worker_notice(WorkerNotice{std::string(title), std::move(text)});
}

// Follows links, as the desktop will.
bool present(const fs::path& file) {
    // stat also fails for a link whose target is gone, or when a parent folder may not be
    // searched, so both count as missing. A folder counts as present.
    struct stat st {};
    return !file.empty() && ::stat(file.c_str(), &st) == 0;
}

}  // namespace

NoticeText file_missing_text(const fs::path& file) {
    return fill(
        "{file} is no longer where it was saved (moved or deleted). Redownload, in its right-click menu, "
        "gets it "
        "again.",
        file);
}

NoticeText dragged_away_text(const fs::path& file) {
    return fill(
        "{file} was moved elsewhere by dragging it out of KZO, and KZO couldn't learn where. Look for it "
        "where "
        "you dropped it.",
        file);
}

NoticeText could_not_open_text(const fs::path& file, NoticeText error) {
    return fill("{file} could not be opened: {error}", file, std::move(error));
}

NoticeText opener_failure_notice(const std::optional<platform::OpenerFailure>& failure) {
    // Without a failure the reason stays empty, so callers can pass a result's failure on without
    // checking it first.
    if (!failure) return {};
    return NoticeText::of(*failure, platform::opener_failure_text, platform::opener_failure_text);
}

NoticeText address_not_opened_text(const std::string& address, const std::string& error) {
    return notice_message("{file} could not be opened: {error}",
                          {{"file", i18n::isolate_text(U'\u2068', address)}, {"error", error}});
}

platform::OpenAddressResult open_web_address(platform::Launches& launches, const std::string& address,
                                             std::function<void()> wake,
                                             platform::OpenAddressOptions options) {
    // Replaces any failed handler the caller put in the options. Address and wake are held by
    // value because the handler may run after this function has returned. The notice is posted
    // before the wake, so the frame asked for already finds it; wake may be empty.
    options.failed = [address, wake = std::move(wake)](const std::string& why) {
        post(kOpen, address_not_opened_text(address, why));
        if (wake) wake();
    };
    return platform::open_address(address, launches, options);
}

bool open_file_job(const fs::path& file, bool moved_by_drag, const platform::DesktopOpenOptions& options) {
    // Checked before the desktop is asked, because only here is it known whether a drag took the
    // file away, which calls for a different text.
    if (!present(file)) {
        post(kOpen, moved_by_drag ? dragged_away_text(file) : file_missing_text(file));
        return false;
    }
    const auto result = platform::open_with_desktop(file, options);
    if (result.outcome == platform::FileActionOutcome::Done) return true;
    // The file can still vanish between the check above and the open. The desktop part then
    // reports Missing, and the user reads the plain missing text instead of an opener error.
    post(kOpen, result.outcome == platform::FileActionOutcome::Missing
                    ? file_missing_text(file)
                    : could_not_open_text(file, opener_failure_notice(result.failure)));
    return false;
}

bool open_and_follow_job(const fs::path& file, bool moved_by_drag, const WindowFollow& follow,
                         const platform::DesktopOpenOptions& options) {
    // The windows already there are noted before the open, so the program's new one can be told apart.
    std::function<void()> follow_up;
    // No watch is made without a follow function or for a missing file; open_file_job then posts
    // the notice for the missing file. A refused open leaves the watch unused.
    if (follow && present(file)) follow_up = follow(platform::lossy_utf8(file.filename().string()));
    if (!open_file_job(file, moved_by_drag, options)) return false;
    if (follow_up) follow_up();
    return true;
}

bool open_with_job(const fs::path& file, bool moved_by_drag, const platform::DesktopOpenOptions& options) {
    if (!present(file)) {
        post(kOpen, moved_by_drag ? dragged_away_text(file) : file_missing_text(file));
        return false;
    }
    const auto result = platform::open_with_chooser(file, options);
    switch (result.outcome) {
        case platform::FileActionOutcome::Done:
            return true;
        // A system without a program chooser is no failure of the opener, so the result's failure
        // isn't used and a reason is worded here.
        case platform::FileActionOutcome::NotAvailable:
            post(kOpen, could_not_open_text(
                            file, notice_message("choosing a program isn't available on this system")));
            return false;
        case platform::FileActionOutcome::Missing:
            post(kOpen, file_missing_text(file));
            return false;
        // Every other outcome is treated as a refusal, with whatever reason the result carries,
        // possibly none.
        default:
            post(kOpen, could_not_open_text(file, opener_failure_notice(result.failure)));
            return false;
    }
}

bool show_in_folder_job(const fs::path& file, bool moved_by_drag,
                        const platform::DesktopOpenOptions& options) {
    // Unlike the open jobs, a missing file stops here only if it was dragged away, as its old
    // folder would no longer help. Otherwise the request goes on, since the file manager step can
    // still open the folder alone, which counts as success below.
    if (!present(file) && moved_by_drag) {
        post(kOpenFolder, dragged_away_text(file));
        return false;
    }
    const auto result = platform::show_in_file_manager(file, options);
    switch (result.outcome) {
        case platform::FileActionOutcome::Done:
        case platform::FileActionOutcome::FolderOpened:
            return true;
        case platform::FileActionOutcome::Nothing:
            return false;  // neither file nor folder: no notice
        default:
            // Names the folder, not the file, because the folder is what could not be opened.
            post(kOpenFolder, could_not_open_text(file.parent_path(), opener_failure_notice(result.failure)));
            return false;
    }
}

void open_file_on_thread(OwnedThreads& owner, fs::path file, bool moved_by_drag,
                         platform::DesktopOpenOptions options) {
    platform::spawn_named(owner, "open file",
                          [file = std::move(file), moved_by_drag, options = std::move(options)] {
                              // The result is dropped on purpose: the job has already posted its
                              // own notice, and the caller has long since moved on.
                              open_file_job(file, moved_by_drag, options);
                          });
}

void open_with_on_thread(OwnedThreads& owner, fs::path file, bool moved_by_drag) {
    platform::spawn_named(owner, "open with",
                          [file = std::move(file), moved_by_drag] { open_with_job(file, moved_by_drag); });
}

void show_in_folder_on_thread(OwnedThreads& owner, fs::path file, bool moved_by_drag) {
    platform::spawn_named(owner, "show in folder", [file = std::move(file), moved_by_drag] {
        show_in_folder_job(file, moved_by_drag);
    });
}

void open_folder_on_thread(OwnedThreads& owner, fs::path folder) {
    std::error_code ec;
    // Runs on the caller's thread, before the new one starts. The error code form keeps a failure
    // from throwing; the open is tried regardless.
    fs::create_directories(folder, ec);
    platform::spawn_named(owner, "launch", [folder = std::move(folder)] {
        const auto result = platform::open_with_desktop(folder);
        if (result.outcome != platform::FileActionOutcome::Done)
            log::warn("kzo_app::app", "open folder " + platform::lossy_utf8(folder.string()) + ": " +
                                          opener_failure_notice(result.failure).logged());
    });
}

bool DesktopServices::open_file(const fs::path& file, bool dragged_away) {
    open_file_on_thread(threads_, file, dragged_away);
    return true;
}

bool DesktopServices::open_file_and_follow(const fs::path& file, bool dragged_away) {
    // The follow function is copied into the job, so the thread works on its own copy and doesn't
    // reach back into this object.
    platform::spawn_named(threads_, "open file", [file, dragged_away, follow = follow_] {
        open_and_follow_job(file, dragged_away, follow);
    });
    return true;
}

bool DesktopServices::show_in_folder(const fs::path& file) {
    // Always reported as not dragged away, so a missing file still leads to an attempt to show its
    // folder.
    show_in_folder_on_thread(threads_, file, false);
    return true;
}

void DesktopServices::play_sound(const fs::path& file) {
    (void)platform::play_sound(threads_, file);
}

void DesktopServices::play_sounds(const std::vector<fs::path>& files) {
    (void)platform::play_sounds(threads_, files);
}

std::expected<void, HandOffFailure> DesktopServices::share_file(const fs::path& file) {
    // Success means only that the sheet was started; what the user does in it isn't reported here.
    if (platform::start_share_sheet(file)) return {};
    return std::unexpected(HandOffFailure{HandOffFailure::Kind::NoSharing, {}});
}

std::expected<void, HandOffFailure> DesktopServices::copy_file(const fs::path& file) {
    return copy_file_to_clipboard(file);
}

}  // namespace kzo::app
