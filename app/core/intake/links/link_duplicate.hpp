#pragma once
// The duplicate check of a link handed in from the browser: the same address text already in the list. A
// finished download's file is looked at on the disk first (on a thread of its own: the window never waits
// for the disk), then the user's duplicate choice decides. Links that wait for a look or for the user's
// answer keep the whole request.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/intake/video/video_requests.hpp"
#include "ipc/request.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

class AppFace;
struct CommandContext;
struct CompletionState;
struct IntakeState;
struct JobState;
struct LinkParts;
struct ListState;
struct Starter;
struct Tell;
struct TickState;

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

// The last answered look.
struct LastFileLook {
    std::filesystem::path path;
    std::uint64_t id = 0;
    bool gone = false;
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

// True: the link goes on as a new download. False: it was taken care of (it waits for a look at the disk
// or for the user's answer, or the existing download was shown or resumed).
bool check_link_duplicate(IntakeState& intake, const Starter& st, const Tell& tell,
                          CompletionState& completion, const TickState& tick, std::string_view url_text,
                          const ipc::IpcRequest& request);

// Starts a look at the file of finished download `id`, unless one for this download and path is under way.
void start_file_look(IntakeState& intake, const platform::Clock& clock, const std::shared_ptr<AppFace>& face,
                     JobState& jobs, std::uint64_t id, const std::filesystem::path& path);
// The hand-off waits for the look at download `id`; without one it is asked about.
void wait_for_file_look(IntakeState& intake, const std::shared_ptr<AppFace>& face, const ListState& list,
                        std::uint64_t id, Handoff request);
// A waiting hand-off goes through the intake again with the ordinary duplicate check: a link through
// `take_incoming_links`, a video request through `take_video_request`.
void take_handoff(const LinkParts& links, Handoff request);
// Takes the answers that came, without waiting: each becomes the last look, and its waiting hand-offs are
// taken again, in arrival order.
void take_file_look_answers(const LinkParts& links);

// Acts on the existing download instead of adding another: selected; a finished one's complete window, a
// stopped one resumed, a running one's progress window (when the settings show them).
void show_or_resume_existing(const Starter& st, const std::shared_ptr<AppFace>& face,
                             CompletionState& completion, const TickState& tick, std::uint64_t id);
// Queues the question about the hand-off for the window.
void queue_duplicate_prompt(IntakeState& intake, const std::shared_ptr<AppFace>& face, const ListState& list,
                            std::uint64_t id, Handoff request);

// What the question window's OK carries out for the option the user chose (0 to 3, as `duplicate_action`):
// 3 shows or resumes the old download; 2 replaces it and then adds the hand-off; 0 and 1 add it again past
// the check (a video request straight to `add_video_download`). A hand-off whose old download left the list
// meanwhile goes through the check again.
void answer_duplicate_prompt(const LinkParts& links, Handoff request, std::uint64_t existing,
                             std::uint8_t option);

}  // namespace kzo::app
