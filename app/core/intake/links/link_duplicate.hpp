#pragma once
// The duplicate check of a link handed in from the browser: the same address text already in the list. A
// finished download's file is looked at on the disk first (on a thread of its own: the window never waits
// for the disk), then the user's duplicate choice decides. Links that wait for a look or for the user's
// answer keep the whole request; the answers send it on (window/duplicate_answers.hpp).

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/view/links/duplicate_state.hpp"
#include "ipc/request.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/clock.hpp"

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

// Acts on the existing download instead of adding another: selected; a finished one's complete window, a
// stopped one resumed, a running one's progress window (when the settings show them).
void show_or_resume_existing(const Starter& st, const std::shared_ptr<AppFace>& face,
                             CompletionState& completion, const TickState& tick, std::uint64_t id);
// Queues the question about the hand-off for the window.
void queue_duplicate_prompt(IntakeState& intake, const std::shared_ptr<AppFace>& face, const ListState& list,
                            std::uint64_t id, Handoff request);

}  // namespace kzo::app
