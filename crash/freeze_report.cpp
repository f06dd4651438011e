/*
 * Copies a watchdog record into a Freeze marked as the main thread's and hands it to
 * report_freeze.
 */
#include "crash/freeze_report.hpp"

#include "crash/client.hpp"
#include "crash/logging.hpp"

namespace kzo::crash {

Freeze freeze_of(const platform::FreezeRecord& record, std::uint32_t ui_thread) {
    Freeze f;
    f.ui_thread = ui_thread;
    f.main = true;
    f.seconds = record.seconds;
    f.step = record.step;
    if (record.busy)
        f.busy = Busy{record.busy->wall_ms, record.busy->cpu_ms, record.busy->faults, record.busy->pageins};
    return f;
}

std::function<void(const platform::FreezeRecord&)> freeze_reporter(std::uint32_t ui_thread, bool with_dump) {
    return [ui_thread, with_dump](const platform::FreezeRecord& record) {
        // The wait is capped at 1 s, so a slow disk delays the report but does not stop it.
        flush_logs(1);
        (void)report_freeze(freeze_of(record, ui_thread), with_dump);
    };
}

}  // namespace kzo::crash
