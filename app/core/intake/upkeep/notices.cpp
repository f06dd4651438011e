/*
 * Moves notices from the worker queue to the single shown slot, or to the log when running
 * headless. The private-window explanation is not queued: a flag in the command state asks for it,
 * and the flag is cleared only when the text is really shown or logged.
 */
#include "app/core/intake/upkeep/notices.hpp"

#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/upkeep/checksum_check.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

NoticeText private_window_notice_text() {
    return notice_message(
        "Downloads from a browser's private window stay in KZO's list like any other, also after KZO "
        "restarts; their cookies are never saved. To keep them in memory only, untick {options} → "
        "{general} → {checkbox}.",
        {{"options", notice_message("Options")},
         {"general", notice_message("General")},
         {"checkbox", notice_message("Keep private-window downloads in the list")}});
}

void log_unseen_notice(const WorkerNotice& notice) {
    log::info(kNoticeLogTarget, "headless: notice: " + notice.title + ": " + notice.text.logged());
}

void show_notices(IntakeState& intake, CommandState& commands, bool headless) {
    bool& private_due = commands.starting.private_notice_asked;
    if (headless) {
        // A notice put straight into the slot since the last pass is logged like the queued ones.
        if (intake.current_notice) log_unseen_notice(*intake.current_notice);
        // Emptied after logging, so the next headless pass does not log the same notice again.
        intake.current_notice.reset();
        for (const WorkerNotice& notice : take_worker_notices()) log_unseen_notice(notice);
        if (private_due) {
            private_due = false;
            log_unseen_notice(WorkerNotice{std::string(kPrivateNoticeTitle), private_window_notice_text()});
        }
        return;
    }
    // A new worker notice replaces the one shown; with none queued, the shown one stays.
    if (auto newest = take_worker_notice()) intake.current_notice = std::move(*newest);
    // While another notice holds the slot the flag stays set, so the explanation appears on the
    // first pass that finds the slot empty.
    if (private_due && !intake.current_notice) {
        private_due = false;
        intake.current_notice = WorkerNotice{std::string(kPrivateNoticeTitle), private_window_notice_text()};
    }
}

}  // namespace kzo::app
