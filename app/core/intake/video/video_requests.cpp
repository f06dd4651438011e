/*
 * Takes a video request and decides whether it becomes a new download, replaces a listed one,
 * resumes or shows it, or waits for an answer. A finished match first needs a look at the disk, so
 * the same request can pass through take_video_request twice: once to start the look and again to
 * use what it found. Requests that have to wait are parked with the duplicate state in the intake,
 * together with their queue prompt choice.
 */
#include "app/core/intake/video/video_requests.hpp"

#include <optional>
#include <utility>

#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/links/link_duplicate.hpp"
#include "app/core/intake/video/video_match.hpp"
#include "engine/naming/fit.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_app::intake";

// The first Same item of the list, else the last Similar one.
std::pair<const model::Item*, VideoMatch> matching_video(const ListState& list, const VideoKey& key) {
    // The whole list is searched for a Same item first, so an exact match wins over a Similar one
    // wherever it stands. The returned pointer is good only until the list changes.
    for (const model::Item& item : list.items())
        if (match_video_download(key, item) == VideoMatch::Same) return {&item, VideoMatch::Same};
    for (auto it = list.items().rbegin(); it != list.items().rend(); ++it)
        if (match_video_download(key, *it) == VideoMatch::Similar) return {&*it, VideoMatch::Similar};
    return {nullptr, VideoMatch::Different};
}

// What the last look at the disk said of download `id` at `path`; none when it looked at something else.
std::optional<bool> looked_gone(IntakeState& intake, std::uint64_t id, const fs::path& path) {
    // An empty answer means not looked at yet, which differs from false, meaning looked at and
    // still there. The path is compared too, so a look made before the file's path changed doesn't
    // count.
    const std::optional<LastFileLook>& last = intake.duplicates.last_look;
    if (!last || last->id != id || last->path.native() != path.native()) return std::nullopt;
    return last->gone;
}

VideoTaken ask_about(const LinkParts& links, std::uint64_t existing, VideoMatch match,
                     VideoDownloadRequest request, bool no_queue_prompt) {
    if (links.headless) {
        // No window to ask in: the same download is shown or resumed, a similar one is left as it is.
        log::info(kLogTarget, "duplicate: no window to ask about the video; download " +
                                  std::to_string(existing) +
                                  (match == VideoMatch::Same ? " resumed" : " kept"));
        // Asked is the answer here although no prompt is queued; the new request is dropped.
        if (match != VideoMatch::Same) return {VideoTake::Asked, existing};
        show_or_resume_existing(links.starter(), links.tell.face, links.completion, links.tick, existing);
        return {VideoTake::ShownOrResumed, existing};
    }
    queue_duplicate_prompt(links.intake, links.tell.face, links.store.list, existing,
                           VideoHandoff{std::move(request), no_queue_prompt});
    return {VideoTake::Asked, existing};
}

}  // namespace

std::uint64_t add_video_download(const Starter& st, const std::filesystem::path& default_download_folder,
                                 VideoDownloadRequest request, bool no_queue_prompt) {
    fs::path folder = request.path.parent_path();
    // A bare clip.mp4 has no parent folder, and /clip.mp4 has only the root; both go to the
    // default folder.
    if (folder.empty() || folder == request.path.root_path()) folder = default_download_folder;
    std::string name = platform::lossy_utf8(request.path.filename().native());
    if (name.empty()) name = "video";
    // A name the user chose, or one already numbered within a playlist, is used as it stands; an
    // automatic one is fitted to the folder first.
    const fs::path dest = request.named ? folder / name : folder / engine::fitted_name(folder, name);

    // Only the inner browser request is moved out. The other fields of request are still read by
    // the callback and the start code below.
    NewDownload download{request.address.serialize(),
                         dest,
                         request.category,
                         {},
                         std::nullopt,
                         std::nullopt,
                         std::move(request.request),
                         SourceLabel::Page};
    const std::uint64_t id = add_to_list(st.store, st.settings, std::move(download), [&](model::Item& item) {
        item.video = model::VideoSpec{};
        item.video->selector = request.selector;
        item.video->subs = request.subs;
        item.video->duration = request.duration;
        item.video->part = request.part;
        item.video->named = request.named;
        // The free name against the disk and the list is settled by the place look-up before the start.
        item.number_at_start = true;
    });
    // The page's own look-up is handed on only for an immediate start and while under 600 seconds
    // old: at 599 it is passed on, at 600 it is not. It has to be stored before start_download
    // runs for this id.
    if (request.start_now && request.first_lookup && request.first_lookup->slot &&
        std::chrono::steady_clock::now() - request.first_lookup->slot->started < std::chrono::seconds(600))
        st.store.commands.starting.first_lookups[id] =
            std::make_shared<const tools::FirstLookup>(std::move(*request.first_lookup));
    if (request.start_now)
        start_download(st, id, false);
    else
        queue_new_downloads(st.store, {id}, !no_queue_prompt && st.settings.now().queue_panel_later);
    return id;
}

VideoTaken take_video_request(const LinkParts& links, VideoDownloadRequest request, bool no_queue_prompt) {
    const Starter st = links.starter();
    const std::filesystem::path& default_folder = links.folders.default_download_folder;
    // Built from copies, because the request itself is moved away on every path below.
    const VideoKey key{request.address, request.request.page_url, request.selector, request.duration,
                       request.part};
    const auto [found, match] = matching_video(links.store.list, key);
    // Cleared on every call, even when nothing matches, so that one permission can't carry over to
    // a later video.
    const bool skip = std::exchange(links.intake.duplicates.skip_duplicate_check_once, false);
    // A match without a destination has no file to resume, show or replace, so the video is added
    // as new.
    if (skip || !found || found->dest.empty())
        return {VideoTake::Added,
                add_video_download(st, default_folder, std::move(request), no_queue_prompt)};
    // Id, path and status are copied now, since replacing or adding changes the list that found
    // points into.
    const std::uint64_t existing = found->id;
    const fs::path dest = found->dest;
    const bool complete = found->status == model::DownloadStatus::Complete;
    // A finished one is looked at on the disk first, off the window thread; the request comes back here then.
    std::optional<bool> gone;
    // Stays empty for an unfinished download, which the checks below treat as not gone.
    if (complete) {
        gone = looked_gone(links.intake, existing, dest);
        if (!gone) {
            start_file_look(links.intake, *links.store.clock, links.tell.face, links.store.jobs, existing,
                            dest);
            // On the next pass looked_gone finds the answer for this id and path, so the look is
            // not started again.
            wait_for_file_look(links.intake, links.tell.face, links.store.list, existing,
                               VideoHandoff{std::move(request), no_queue_prompt});
            return {VideoTake::Waiting, existing};
        }
    }
    if (match == VideoMatch::Similar) {
        // The similar download stays; one whose file is gone no longer holds the video. Whether it is the
        // same video is the user's to say, whatever the setting.
        if (gone.value_or(false))
            return {VideoTake::Added,
                    add_video_download(st, default_folder, std::move(request), no_queue_prompt)};
        return ask_about(links, existing, match, std::move(request), no_queue_prompt);
    }
    // The finished file is no longer there, so the old entry is replaced without consulting the
    // duplicate setting. The returned id is that of the old entry, not the new one.
    if (gone.value_or(false)) {
        replace_existing_download(links.store, links.settings.now(), links.ports, links.tell, existing,
                                  false);
        add_video_download(st, default_folder, std::move(request), no_queue_prompt);
        return {VideoTake::ReplacedAndAdded, existing};
    }
    switch (model::effective_duplicate_action(links.settings.now())) {
        // Both downloads stay; add_video_download sets number_at_start, so the new one gets a free
        // name before it starts.
        case model::DuplicateAction::Numbered:
            return {VideoTake::Added,
                    add_video_download(st, default_folder, std::move(request), no_queue_prompt)};
        case model::DuplicateAction::Overwrite:
            replace_existing_download(links.store, links.settings.now(), links.ports, links.tell, existing,
                                      true);
            add_video_download(st, default_folder, std::move(request), no_queue_prompt);
            return {VideoTake::ReplacedAndAdded, existing};
        case model::DuplicateAction::ResumeOrShowComplete:
            show_or_resume_existing(st, links.tell.face, links.completion, links.tick, existing);
            return {VideoTake::ShownOrResumed, existing};
        case model::DuplicateAction::Ask:
            // Leaves the switch for the shared ask_about call, which also covers running without a
            // window.
            break;
    }
    return ask_about(links, existing, match, std::move(request), no_queue_prompt);
}

}  // namespace kzo::app
