#pragma once
// A video download the browser panel or the video window asks for entering the list: the check against
// the list's video downloads, then the new item, started or queued.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/view/video/video_download_request.hpp"
#include "engine/net/addresses/url.hpp"
#include "ipc/request.hpp"
#include "model/item.hpp"
#include "tools/runs/video/video_attempt.hpp"

namespace kzo::app {

struct LinkParts;
struct Starter;

enum class VideoTake { Added, ReplacedAndAdded, ShownOrResumed, Asked, Waiting };

struct VideoTaken {
    VideoTake outcome = VideoTake::Added;
    std::uint64_t id = 0;  // the new download's, else the existing one's
};

// The video form of the duplicate check, then the add. A finished download it matches is looked at on the
// disk first (Waiting: the request comes back once the look answers); a question for the user (Asked) waits
// in the duplicate window's queue with the request, which the answer resumes, replaces or adds.
VideoTaken take_video_request(const LinkParts& links, VideoDownloadRequest request, bool no_queue_prompt);
// Adds the download past the check and starts or queues it; its id.
std::uint64_t add_video_download(const Starter& st, const std::filesystem::path& default_download_folder,
                                 VideoDownloadRequest request, bool no_queue_prompt);

}  // namespace kzo::app
