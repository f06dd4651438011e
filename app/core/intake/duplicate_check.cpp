/*
 * Decides what happens when a link arrives whose address is already in the list: add it, replace
 * the old download, show or resume it, or ask the user. For a finished download it must know
 * whether the file still exists, and that look runs on its own thread while the request waits.
 * take_file_look_answers later records the result and sends the waiting requests through the
 * intake again, where the check finds the recorded answer.
 */
#include "app/core/intake/duplicate_check.hpp"

#include <chrono>
#include <system_error>

#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/intake/incoming_links.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/list/selection.hpp"
#include "platform/log.hpp"
#include "platform/thread.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// Gone: the file cannot be read while its folder still can (a drive that is away does not count).
bool file_gone(const fs::path& path) {
    // The error_code forms turn a failing disk into an answer instead of an exception.
    std::error_code ec;
    (void)fs::status(path, ec);
    if (!ec && fs::exists(path, ec)) return false;
    return fs::is_directory(path.parent_path(), ec);
}

// At most one look per download and path; a disk that answers slowly holds up only its own links.
void start_file_look(const IntakeContext& ctx, std::uint64_t id, const fs::path& path) {
    for (const auto& look : ctx.intake.file_looks)
        if (look.id == id && look.path == path) return;
    auto slot = std::make_shared<IntakeState::FileLookSlot>();
    // The thread holds its own copies of the slot, path and repaint function, so it never touches
    // the context or the list.
    platform::spawn_named("duplicate", [slot, path, repaint = ctx.repaint_fn()] {
        const auto started = std::chrono::steady_clock::now();
        const bool gone = file_gone(path);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (ms >= std::chrono::seconds(1))
            log::info("kzo_app::intake", "duplicate: a finished file took " + std::to_string(ms.count()) +
                                             " ms to look at, beside the window");
        {
            // The lock ends before repaint is called, so whoever wakes up can read the slot at
            // once.
            std::lock_guard lock(slot->mutex);
            slot->gone = gone;
        }
        if (repaint) repaint();
    });
    // Moving the slot leaves two owners, this record and the thread; look_answer relies on that
    // count to tell whether the thread still lives.
    ctx.intake.file_looks.push_back({id, path, std::move(slot), {}});
}

// The answer, when it came; a look whose thread never ran (or ended without one) answers "not gone".
std::optional<bool> look_answer(const std::shared_ptr<IntakeState::FileLookSlot>& slot) {
    const auto answer = [&] {
        std::lock_guard lock(slot->mutex);
        return slot->gone;
    };
    if (auto gone = answer()) return gone;
    if (slot.use_count() > 1) return std::nullopt;
    // Reads once more, because the thread may have written its answer and let go of the slot
    // between the first read and the count.
    return answer().value_or(false);
}

void ask_user(const IntakeContext& ctx, const ipc::IpcRequest& request, std::uint64_t id) {
    ctx.intake.duplicate_asks.push_back({request, id});
    if (ctx.face) ctx.face->request_repaint();
}

}  // namespace

// Compares the address text exactly and returns the first match in list order, or 0 for none.
std::uint64_t same_address_download(const IntakeContext& ctx, const std::string& url) {
    for (const model::Item& item : ctx.list.items)
        if (item.url == url) return item.id;
    return 0;
}

// True tells the caller to go on and add the link; false means it was dealt with here or is
// waiting for a file look or the user.
bool check_link_duplicate(const IntakeContext& ctx, const std::string& url, const ipc::IpcRequest& request) {
    // Reading the flag also clears it, so it lets a single check pass.
    if (std::exchange(ctx.intake.skip_duplicate_check_once, false)) return true;
    const std::uint64_t id = same_address_download(ctx, url);
    const model::Item* item = id ? ctx.list.find_item(id) : nullptr;
    if (!item || item->dest.empty()) return true;
    if (item->status == model::DownloadStatus::Complete) {
        const auto& last = ctx.intake.last_file_look;
        if (!last || last->id != id || last->path != item->dest) {
            start_file_look(ctx, id, item->dest);
            for (auto& look : ctx.intake.file_looks) {
                if (look.id != id) continue;
                look.waiting.push_back(request);
                return false;
            }
        } else if (last->gone) {
            // With its file gone, the old download is replaced whatever the duplicate setting
            // says.
            replace_existing_download(ctx, id, false);
            return true;
        }
    }
    switch (model::effective_duplicate_action(*ctx.settings)) {
        case model::DuplicateAction::Numbered:
            return true;
        case model::DuplicateAction::Overwrite:
            replace_existing_download(ctx, id, true);
            return true;
        case model::DuplicateAction::ResumeOrShowComplete:
            show_or_resume_existing(ctx, id);
            return false;
        default:
            ask_user(ctx, request, id);
            return false;
    }
}

void take_file_look_answers(const IntakeContext& ctx) {
    // Finished looks are first moved out of the list, since running their requests again can start
    // new looks and grow file_looks while it is being walked.
    std::vector<std::pair<IntakeState::FileLook, bool>> answered;
    std::erase_if(ctx.intake.file_looks, [&](IntakeState::FileLook& look) {
        const std::optional<bool> gone = look_answer(look.slot);
        if (!gone) return false;
        answered.emplace_back(std::move(look), *gone);
        return true;
    });
    for (auto& [look, gone] : answered) {
        // Must be set before the requests run again, or each would start another look and wait
        // once more.
        ctx.intake.last_file_look = IntakeState::LastFileLook{look.id, look.path, gone};
        for (ipc::IpcRequest& request : look.waiting) (void)take_incoming_links(ctx, std::move(request));
    }
}

void show_or_resume_existing(const IntakeContext& ctx, std::uint64_t id) {
    const model::Item* item = ctx.list.find_item(id);
    if (!item) return;
    // Selected first, so the row is marked even when no window opens.
    select_only(ctx.list.selection, id);
    if (item->status == model::DownloadStatus::Complete) {
        if (ctx.face) ctx.face->request_window(WindowRequest{"complete", id});
    } else if (!ctx.jobs.has_task(id)) {
        start_download(ctx, id, true);
    } else if (ctx.settings->show_progress) {
        open_progress_window(ctx, id);
    }
}

void answer_duplicate_prompt(const IntakeContext& ctx, ipc::IpcRequest request, std::uint64_t existing,
                             std::uint8_t option) {
    // The download may have been removed while the prompt was open; the link then takes the normal
    // path, duplicate check included.
    if (!ctx.list.find_item(existing)) {
        (void)take_incoming_links(ctx, std::move(request));
        return;
    }
    if (option == 3) {
        show_or_resume_existing(ctx, existing);
        return;
    }
    if (option == 2) replace_existing_download(ctx, existing, true);
    ctx.intake.skip_duplicate_check_once = true;
    (void)take_incoming_links(ctx, std::move(request));
    // Cleared by hand in case the request never reached the check; otherwise the next link would
    // skip it.
    ctx.intake.skip_duplicate_check_once = false;
}

}  // namespace kzo::app
