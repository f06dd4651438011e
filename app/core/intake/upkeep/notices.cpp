#include "app/core/intake/upkeep/notices.hpp"

#include "app/core/intake/intake_context.hpp"
#include "app/core/intake/upkeep/checksum_check.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

std::string private_window_notice_text() {
    return i18n::format_named(
        i18n::translate(
            "Downloads from a browser's private window stay in KZO's list like any other, also after KZO "
            "restarts; their cookies are never saved. To keep them in memory only, untick {options} → "
            "{general} → {checkbox}."),
        {{"options", i18n::translate("Options")},
         {"general", i18n::translate("General")},
         {"checkbox", i18n::translate("Keep private-window downloads in the list")}});
}

std::string worker_notice_text(const WorkerNotice& notice) {
    return notice.checksum ? checksum_notice_text(*notice.checksum) : notice.text;
}

std::string worker_notice_log_text(const WorkerNotice& notice) {
    return notice.checksum ? checksum_notice_log_text(*notice.checksum) : notice.text;
}

void log_unseen_notice(const WorkerNotice& notice) {
    log::info(kNoticeLogTarget, "headless: notice: " + notice.title + ": " + worker_notice_log_text(notice));
}

void show_notices(IntakeState& intake, CommandState& commands, bool headless) {
    bool& private_due = commands.starting.private_notice_asked;
    if (headless) {
        // A notice put straight into the slot since the last pass is logged like the queued ones.
        if (intake.current_notice) log_unseen_notice(*intake.current_notice);
        intake.current_notice.reset();
        for (const WorkerNotice& notice : take_worker_notices()) log_unseen_notice(notice);
        if (private_due) {
            private_due = false;
            log_unseen_notice(WorkerNotice{std::string(kPrivateNoticeTitle), private_window_notice_text()});
        }
        return;
    }
    if (auto newest = take_worker_notice()) intake.current_notice = std::move(*newest);
    if (private_due && !intake.current_notice) {
        private_due = false;
        intake.current_notice = WorkerNotice{std::string(kPrivateNoticeTitle), private_window_notice_text()};
    }
}

}  // namespace kzo::app
