#pragma once
// What the video window starts and hands on through the door: a helper's install as a task on the
// runtime, and the window's go: the single video through the intake's duplicate check, or the ticked
// playlist entries added one by one, each numbered against the others and the running downloads.

#include <filesystem>
#include <memory>

#include "app/core/view/video/video_page.hpp"
#include "engine/request/options.hpp"
#include "model/settings.hpp"
#include "platform/runtime/runtime.hpp"

namespace kzo::app {

struct LinkParts;

// The install over `options` (the downloads' options of the core's network record); false without a tools
// folder or a runtime.
bool start_video_install(platform::Runtime* runtime, engine::DownloadOptions options, DialogInstall kind,
                         std::shared_ptr<VideoInstallSlot> slot);
// The go into `folder`; the first new download's id (none when nothing was added).
std::optional<std::uint64_t> carry_out_video_go(const LinkParts& links, const VideoPage& page,
                                                const std::filesystem::path& folder);

}  // namespace kzo::app
