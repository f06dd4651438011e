#include "app/core/intake/duplicate_check.hpp"

#include <system_error>

#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/intake/incoming_links.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/list/selection.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// Gone: the file cannot be read while its folder still can (a drive that is away does not count).
bool file_gone(const fs::path& path) {
    std::error_code ec;
    (void)fs::status(path, ec);
    if (!ec && fs::exists(path, ec)) return false;
    return fs::is_directory(path.parent_path(), ec);
}

void ask_user(const IntakeContext& ctx, const ipc::IpcRequest& request, std::uint64_t id) {
    ctx.intake.duplicate_asks.push_back({request, id});
    if (ctx.face) ctx.face->request_repaint();
}

}  // namespace

std::uint64_t same_address_download(const IntakeContext& ctx, const std::string& url) {
    for (const model::Item& item : ctx.list.items)
        if (item.url == url) return item.id;
    return 0;
}

bool check_link_duplicate(const IntakeContext& ctx, const std::string& url, const ipc::IpcRequest& request) {
    if (std::exchange(ctx.intake.skip_duplicate_check_once, false)) return true;
    const std::uint64_t id = same_address_download(ctx, url);
    const model::Item* item = id ? ctx.list.find_item(id) : nullptr;
    if (!item || item->dest.empty()) return true;
    if (item->status == model::DownloadStatus::Complete && file_gone(item->dest)) {
        replace_existing_download(ctx, id, false);
        return true;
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

void show_or_resume_existing(const IntakeContext& ctx, std::uint64_t id) {
    const model::Item* item = ctx.list.find_item(id);
    if (!item) return;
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
    ctx.intake.skip_duplicate_check_once = false;
}

}  // namespace kzo::app
