#pragma once
// A link handed in while a download of the same address is in the list: the setting `duplicate_action`
// adds it again, replaces the old download, shows or resumes the old one, or asks the user. The question
// waits in the intake's state until the window takes it; the user's answer comes back through
// answer_duplicate_prompt.

#include <cstdint>
#include <string>

#include "ipc/request.hpp"

namespace kzo::app {

struct IntakeContext;

// The first download of the list whose address text is `url`, byte for byte; 0 when none.
std::uint64_t same_address_download(const IntakeContext& ctx, const std::string& url);

// True when the link goes on as a new download; false when it was taken care of (the old download shown
// or resumed, or the user asked, or it waits for a look at a finished download's file). A finished
// download whose file was deleted from a folder still there is replaced without asking.
bool check_link_duplicate(const IntakeContext& ctx, const std::string& url, const ipc::IpcRequest& request);

// The answers of the file looks that came, each frame: the links waiting for them go through the intake
// again, in the order they came, and find the answer.
void take_file_look_answers(const IntakeContext& ctx);

// The old download instead of a new one: the only selection; a finished one's Download complete window,
// a stopped one resumed, a running one's progress window.
void show_or_resume_existing(const IntakeContext& ctx, std::uint64_t id);

// What the duplicate window's OK carries out for the option the user chose (0 to 3, as `duplicate_action`):
// 3 shows or resumes the old download; 2 replaces it and then adds the link; 0 and 1 add the link again
// under a free name. A link whose old download left the list meanwhile goes through the check again.
void answer_duplicate_prompt(const IntakeContext& ctx, ipc::IpcRequest request, std::uint64_t existing,
                             std::uint8_t option);

}  // namespace kzo::app
