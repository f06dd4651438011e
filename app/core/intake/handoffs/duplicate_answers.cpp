/*
 * Hand-offs that waited for a file look or for the user's choice are sent on from here. Both ways
 * share the intake's DuplicateState: its looks, the last look and the skip flag steer what a
 * replayed check finds. Answered looks are collected first and replayed afterwards, since a replay
 * runs the check again and may change the list of looks.
 */
#include "app/core/intake/handoffs/duplicate_answers.hpp"

#include "app/core/commands/remove_commands.hpp"
#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/links/link_duplicate.hpp"
#include "app/core/intake/video/video_requests.hpp"

namespace kzo::app {

void take_file_look_answers(const LinkParts& links) {
    DuplicateState& d = links.intake.duplicates;
    std::vector<FileLook> answered;
    std::vector<bool> gone;
    for (auto look = d.looks.begin(); look != d.looks.end();) {
        // A wait of zero seconds only polls, so a look still under way stays in the list for a
        // later call.
        auto [status, value] = look->answer.recv_for(std::chrono::seconds(0));
        if (status == platform::RecvStatus::Timeout) {
            ++look;
            continue;
        }
        // A look that ended without a value counts as "not gone".
        gone.push_back(value.value_or(false));
        answered.push_back(std::move(*look));
        look = d.looks.erase(look);
    }
    for (std::size_t k = 0; k < answered.size(); ++k) {
        // There is room for one last look, so each is set just before its own hand-offs run; a
        // second answer overwrites it only after the first one's are through.
        d.last_look = LastFileLook{answered[k].path, answered[k].id, gone[k]};
        for (Handoff& request : answered[k].waiting) take_handoff(links, std::move(request));
    }
}

void take_handoff(const LinkParts& links, Handoff request) {
    if (auto* video = std::get_if<VideoHandoff>(&request))
        (void)take_video_request(links, std::move(video->request), video->no_queue_prompt);
    else
        (void)take_incoming_links(links, std::move(std::get<ipc::IpcRequest>(request)));
}

void answer_duplicate_prompt(const LinkParts& links, Handoff request, std::uint64_t existing,
                             std::uint8_t option) {
    DuplicateState& d = links.intake.duplicates;
    if (links.store.list.find_item(existing) == nullptr) {
        take_handoff(links, std::move(request));
        return;
    }
    if (option == 3) {
        show_or_resume_existing(links.starter(), links.tell.face, links.completion, links.tick, existing);
        return;
    }
    if (option == 2)
        replace_existing_download(links.store, links.settings.now(), links.ports, links.tell, existing, true);
    if (auto* video = std::get_if<VideoHandoff>(&request)) {
        (void)add_video_download(links.starter(), links.folders.default_download_folder,
                                 std::move(video->request), video->no_queue_prompt);
        return;
    }
    d.skip_duplicate_check_once = true;
    (void)take_incoming_links(links, std::move(std::get<ipc::IpcRequest>(request)));
    // Cleared as well when the replay ran no check.
    d.skip_duplicate_check_once = false;
}

}  // namespace kzo::app
