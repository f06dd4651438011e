/*
 * Shows the core's open questions and notices to the windows and carries the answers back. A
 * question method returns a pointer into the core's own state, or null when nothing is asked, so a
 * window can test it on each frame. Ticks and choices are kept in the stored question until the
 * answer comes. Answering may empty that state, so a pointer has to be fetched again afterwards.
 */
#include "app/windowed/core_question_door.hpp"
#include "app/windowed/settings_edit.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/commands/confirm_answers.hpp"
#include "app/core/commands/redownload.hpp"
#include "app/core/jobs/archive_password.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/extraction_queue.hpp"
#include "app/core/scheduler/power_step.hpp"
#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

const app::DeleteConfirmation* CoreQuestionDoor::delete_question() const {
    const auto& asked = core_.commands.delete_confirmation;
    return asked ? &*asked : nullptr;
}

void CoreQuestionDoor::tick_delete_question(bool with_files, bool dont_show) {
    auto& asked = core_.commands.delete_confirmation;
    // The window may send its ticks after the question is gone; they are then dropped. Otherwise
    // they stay in the question, and answer_delete_question takes just yes or no.
    if (!asked) return;
    asked->with_files = with_files;
    asked->dont_show = dont_show;
}

void CoreQuestionDoor::answer_delete_question(bool yes) {
    const app::CommandContext ctx = core_.command_context();
    // A true result means that the confirmation is to be switched off, and the setting is changed
    // after the command has run.
    if (app::answer_delete_confirmation(ctx.store, *core_.settings, core_.ports, ctx.tell, yes))
        edit_core_settings(core_, [](model::Settings& s) { s.confirm_delete = false; });
}

const app::RedownloadConfirmation* CoreQuestionDoor::redownload_question() const {
    const auto& asked = core_.commands.redownload_confirmation;
    return asked ? &*asked : nullptr;
}

void CoreQuestionDoor::answer_redownload(bool yes) {
    const app::CommandContext ctx = core_.command_context();
    app::answer_redownload_confirmation(ctx.starter(), ctx.tell, yes);
}

const app::DeleteQueueConfirmation* CoreQuestionDoor::delete_queue_question() const {
    const auto& asked = core_.commands.delete_queue_confirmation;
    return asked ? &*asked : nullptr;
}

std::optional<std::size_t> CoreQuestionDoor::answer_delete_queue(bool yes) {
    return app::answer_delete_queue_confirmation(core_.command_context().store, yes);
}

const app::DeleteCategoryConfirmation* CoreQuestionDoor::delete_category_question() const {
    const auto& asked = core_.commands.delete_category_confirmation;
    return asked ? &*asked : nullptr;
}

void CoreQuestionDoor::choose_delete_category(bool remove_downloads) {
    // Notes the choice and removes nothing yet; answer_delete_category carries it out.
    if (auto& asked = core_.commands.delete_category_confirmation) asked->remove_downloads = remove_downloads;
}

std::optional<model::CategoryKind> CoreQuestionDoor::answer_delete_category(bool yes) {
    const app::CommandContext ctx = core_.command_context();
    return app::answer_delete_category_confirmation(ctx.store, ctx.settings, core_.ports, ctx.tell, yes);
}

const app::PasswordWait* CoreQuestionDoor::archive_password_question() const {
    // Two things can be missing, the extraction queue itself and a password wait in it, and both
    // give null.
    if (!core_.jobs.extraction) return nullptr;
    const auto& wait = core_.jobs.extraction->password_wait();
    return wait ? &*wait : nullptr;
}

void CoreQuestionDoor::answer_archive_password(std::optional<app::ArchivePasswordAnswer> answer) {
    // If the queue is gone when the answer arrives, the answer is dropped.
    if (core_.jobs.extraction) app::answer_archive_password(*core_.jobs.extraction, std::move(answer));
}

const app::DamagedRequest* CoreQuestionDoor::damaged_archive_question() const {
    if (!core_.jobs.archive_tests) return nullptr;
    const auto& request = core_.jobs.archive_tests->damaged_request();
    return request ? &*request : nullptr;
}

void CoreQuestionDoor::answer_damaged_archive(bool redownload) {
    if (!core_.jobs.archive_tests) return;
    // Empties the stored request before anything is restarted, so yes and no both close the
    // question. The ids live on in the local copy while the restarts run.
    std::optional<app::DamagedRequest> request =
        std::exchange(core_.jobs.archive_tests->damaged_request(), {});
    if (!request || !redownload) return;
    const app::CommandContext ctx = core_.command_context();
    // Restarts run one after another in the order of the request: ids 3 and 8 restart 3, then 8.
    for (std::uint64_t id : request->ids) app::restart_from_start(ctx.starter(), ctx.tell, id);
}

const app::LimitNotice* CoreQuestionDoor::limit_notice() const {
    const auto& notice = core_.jobs.limit.notice();
    return notice ? &*notice : nullptr;
}

void CoreQuestionDoor::close_limit_notice() {
    // The notice asks nothing, so closing it just empties the stored value; a reset of an empty
    // one has no effect.
    core_.jobs.limit.notice().reset();
}

const app::TurnOffCountdown* CoreQuestionDoor::turn_off_countdown() const {
    // The deadline doubles as the sign that a countdown is running, since the countdown object
    // exists without one too.
    return core_.power.countdown.deadline ? &core_.power.countdown : nullptr;
}

// False does not mean later: it cancels the countdown. True turns off at once instead of waiting
// for the deadline.
void CoreQuestionDoor::answer_turn_off(bool now) {
    if (now)
        app::turn_off_now(core_.jobs.workers, core_.tick, core_.power);
    else
        app::cancel_turn_off(core_.power);
}

}  // namespace kzo::window
