#pragma once
// What the duplicate check of handed-in links keeps in the intake: the looks at finished files under way
// (each on a thread of its own), the last answered look and the questions for the window, each with the
// hand-off that waits for it.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/view/links/entered_address.hpp"
#include "app/core/view/video/video_download_request.hpp"
#include "ipc/request.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

// A video download asked for while it may already be listed, with how its add is to queue it.
struct VideoHandoff {
    VideoDownloadRequest request;
    bool no_queue_prompt = false;
};

// A download from outside that waits for a look at the disk or for the user's answer: a link as the browser
// or the command line handed it in, or a video request.
using Handoff = std::variant<ipc::IpcRequest, VideoHandoff>;

// A look at a finished download's file, under way, and the hand-offs waiting for its answer.
struct FileLook {
    std::uint64_t id = 0;
    std::filesystem::path path;
    platform::Receiver<bool> answer;
    std::vector<Handoff> waiting;
};

// A hand-off the user is asked about: it duplicates download `existing`, whose file name it shows (empty
// when that download has left the list).
struct DuplicatePrompt {
    Handoff request;
    std::uint64_t existing = 0;
    std::string file_name;
};

// True when the file is gone from a folder that is still there; a missing folder (an unplugged drive, an
// unreachable share) does not count as gone.
bool finished_file_gone(const std::filesystem::path& path);

struct DuplicateState {
    // Set around the replay of a link the user chose to add anyway: the next check finds no duplicate.
    bool skip_duplicate_check_once = false;
    std::vector<FileLook> looks;
    std::optional<LastFileLook> last_look;
    // The questions for the window, in arrival order.
    std::deque<DuplicatePrompt> prompts;
    // Called on the look's thread.
    std::function<bool(const std::filesystem::path&)> file_gone = finished_file_gone;
};

}  // namespace kzo::app
