/*
 * Empties the queue's parked slot first and then decides by the answer, so a cancelled prompt and
 * a typed password leave the same clean slot behind.
 */
#include "app/core/jobs/archive_password.hpp"

#include <utility>

#include "platform/runtime/log.hpp"

namespace kzo::app {

void answer_archive_password(ExtractionQueue& queue, std::optional<ArchivePasswordAnswer> answer) {
    std::optional<PasswordWait>& parked = queue.password_wait();
    if (!parked) return;
    // The job is moved out before the reset because `parked` is a reference to the queue's own
    // slot, and resetting it destroys the job held there.
    ExtractJob job = std::move(parked->job);
    parked.reset();
    if (!answer) {
        log::info("kzo_app::jobs", "extract: the password was not given, " + job.archive.filename().string() +
                                       " is not extracted");
        return;
    }
    job.password = std::move(answer->password);
    job.passwords.clear();
    // The typed password is the user's own: when it is wrong the prompt says so.
    job.no_wrong_mark = false;
    job.keep_password = answer->remember;
    if (!queue.requeue_answered(std::move(job)))
        log::info("kzo_app::jobs", "extract: the archive is queued again already, the typed password goes");
}

}  // namespace kzo::app
