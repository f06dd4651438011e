#pragma once
// What the answers of the duplicate check do to the hand-offs that waited for them (links/link_duplicate.hpp
// asks): a look at a finished file that answered, or the user's choice in the question window, sends the
// hand-off through the intake again, a link by `take_incoming_links`, a video by `take_video_request`.
// Everything here runs on the owning thread.

#include <cstdint>

#include "app/core/view/links/duplicate_state.hpp"

namespace kzo::app {

struct LinkParts;

// A waiting hand-off goes through the intake again with the ordinary duplicate check: a link through
// `take_incoming_links`, a video request through `take_video_request`.
void take_handoff(const LinkParts& links, Handoff request);
// Takes the answers that came, without waiting: each becomes the last look, and its waiting hand-offs are
// taken again, in arrival order.
void take_file_look_answers(const LinkParts& links);

// What the question window's OK carries out for the option the user chose (0 to 3, as `duplicate_action`):
// 3 shows or resumes the old download; 2 replaces it and then adds the hand-off; 0 and 1 add it again past
// the check (a video request straight to `add_video_download`). A hand-off whose old download left the list
// meanwhile goes through the check again.
void answer_duplicate_prompt(const LinkParts& links, Handoff request, std::uint64_t existing,
                             std::uint8_t option);

}  // namespace kzo::app
