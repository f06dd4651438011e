#include "app/core/intake/links/link_duplicate.hpp"

#include <algorithm>

#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/intake/intake_context.hpp"
#include "app/core/jobs/disk_workers.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/view/links/entered_address.hpp"
#include "app/core/view/list/selection.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_app::intake";

}  // namespace

bool check_link_duplicate(IntakeState& intake, const Starter& st, const Tell& tell,
                          CompletionState& completion, const TickState& tick, std::string_view url_text,
                          const ipc::IpcRequest& request) {
    DuplicateState& d = intake.duplicates;
    if (std::exchange(d.skip_duplicate_check_once, false)) return true;
    // The list's index finds the address without a walk over a long list.
    const KnownAddress known = reuse_known_address(st.store.list.first_with_url(std::string(url_text)),
                                                   st.settings.now().duplicate_action, d.last_look);
    switch (known.step) {
        case KnownAddressStep::AddNew:
            return true;
        case KnownAddressStep::LookAtFile:
            if (const model::Item* item = st.store.list.find_item(known.id))
                start_file_look(intake, *st.store.clock, tell.face, st.store.jobs, known.id, item->dest);
            wait_for_file_look(intake, tell.face, st.store.list, known.id, request);
            return false;
        case KnownAddressStep::DropThenAdd:
            replace_existing_download(st.store, st.settings.now(), st.ports, tell, known.id, false);
            return true;
        case KnownAddressStep::DeleteThenAdd:
            replace_existing_download(st.store, st.settings.now(), st.ports, tell, known.id, true);
            return true;
        case KnownAddressStep::ShowExisting:
            show_or_resume_existing(st, tell.face, completion, tick, known.id);
            return false;
        case KnownAddressStep::Ask:
            break;
    }
    queue_duplicate_prompt(intake, tell.face, st.store.list, known.id, request);
    return false;
}

void start_file_look(IntakeState& intake, const platform::Clock& clock, const std::shared_ptr<AppFace>& face,
                     JobState& jobs, std::uint64_t id, const fs::path& path) {
    DuplicateState& d = intake.duplicates;
    if (std::ranges::any_of(d.looks, [&](const FileLook& l) { return l.id == id && l.path == path; })) return;
    auto [sender, receiver] = platform::make_channel<bool>();
    // The window takes the answer on its next frame; the face is asked for one once the answer is sent.
    Wake wake;
    if (face) wake = face_repaint(face);
    auto test = [gone = d.file_gone](const fs::path& p) { return gone(p); };
    // A look that could not start answers "not gone" on the next frame: its channel is closed.
    (void)start_duplicate_look(path, std::move(test), std::move(sender), clock, thread_starter(jobs.workers),
                               std::move(wake));
    d.looks.push_back(FileLook{id, path, std::move(receiver), {}});
}

void wait_for_file_look(IntakeState& intake, const std::shared_ptr<AppFace>& face, const ListState& list,
                        std::uint64_t id, Handoff request) {
    auto& looks = intake.duplicates.looks;
    if (auto look = std::ranges::find(looks, id, &FileLook::id); look != looks.end()) {
        look->waiting.push_back(std::move(request));
        return;
    }
    queue_duplicate_prompt(intake, face, list, id, std::move(request));
}

void show_or_resume_existing(const Starter& st, const std::shared_ptr<AppFace>& face,
                             CompletionState& completion, const TickState& tick, std::uint64_t id) {
    const model::Item* item = st.store.list.find_item(id);
    if (item == nullptr) return;
    select_only(st.store.list.selection, id);
    if (item->status == model::DownloadStatus::Complete) {
        open_complete_window(st.store, face, completion, tick, id);
    } else if (!st.store.jobs.has_task(id)) {
        start_download(st, id, true);
    } else if (st.settings.now().show_progress) {
        open_progress_window(st.store.commands, st.settings.now(), id);
    }
    if (face) face->request_repaint();
}

void queue_duplicate_prompt(IntakeState& intake, const std::shared_ptr<AppFace>& face, const ListState& list,
                            std::uint64_t id, Handoff request) {
    const model::Item* item = list.find_item(id);
    std::string name = item ? item->file_name : std::string();
    const std::string_view what = std::holds_alternative<VideoHandoff>(request) ? "video" : "link";
    log::info(kLogTarget, "duplicate: the " + std::string(what) + " duplicates download " +
                              std::to_string(id) + ", the user is asked");
    intake.duplicates.prompts.push_back(DuplicatePrompt{std::move(request), id, std::move(name)});
    if (face) face->request_repaint();
}

}  // namespace kzo::app
