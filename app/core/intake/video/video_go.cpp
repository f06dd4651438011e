/*
 * An install is spawned on the runtime and shares the slot with its caller, who does not wait for
 * it. A go first makes the folder, then takes one of two paths: a single video ends in
 * take_video_request, a playlist in one add_video_download for each entry.
 */
#include "app/core/intake/video/video_go.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/strand.hpp>
#include <system_error>

#include "app/core/helpers/jobs.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/video/video_requests.hpp"
#include "engine/paths/claims.hpp"
#include "engine/task/network_options.hpp"
#include "platform/runtime/log.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::video";

}  // namespace

bool start_video_install(platform::Runtime* runtime, engine::DownloadOptions options, DialogInstall kind,
                         std::shared_ptr<VideoInstallSlot> slot) {
    std::optional<tools::InstallContext> context = window_install_context(runtime, std::move(options));
    // Nothing has been spawned yet, so a false leaves the slot untouched.
    if (!context) return false;
    log::info(kLogTarget, "video: installing a helper for the video window");
    // The strand keeps the task's steps from overlapping on a runtime with several threads. The
    // task is detached, so it owns its context and a share of the slot rather than borrowing from
    // this call.
    asio::co_spawn(asio::make_strand(runtime->executor()),
                   install_helpers_task(kind, std::move(*context), std::move(slot)), asio::detached);
    return true;
}

std::optional<std::uint64_t> carry_out_video_go(const LinkParts& links, const VideoPage& page,
                                                const std::filesystem::path& folder) {
    std::error_code ec;
    // A failure here does not stop the go: the downloads are handed on all the same.
    std::filesystem::create_directories(folder, ec);
    if (!page.playlist) {
        auto request = video_download_of(page, folder);
        if (!request) return std::nullopt;
        const VideoTaken taken = take_video_request(links, std::move(*request), false);
        return taken.id;
    }
    // Names are compared as full paths, so a name claimed in another folder does not count.
    const auto held = [&folder, &paths = *links.store.jobs.paths](std::string_view name) {
        return engine::is_file_name_claimed(paths, folder / name);
    };
    std::optional<std::uint64_t> first;
    for (VideoDownloadRequest& one : playlist_downloads_of(page, folder, held)) {
        const std::uint64_t id =
            add_video_download(links.starter(), links.folders.default_download_folder, std::move(one), false);
        // Stays empty when the playlist yields no entries.
        if (!first) first = id;
    }
    log::info(kLogTarget, "video: a playlist's chosen entries added to the list");
    return first;
}

}  // namespace kzo::app
