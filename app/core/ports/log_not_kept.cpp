/*
 * Builds one notice and words it twice, with logged() for the log and shown() for the error
 * output, so both tell of the same path and error.
 */
#include "app/core/ports/log_not_kept.hpp"

#include <iostream>

#include "app/core/ports/io_error_notice.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

void tell_log_not_kept(std::string_view target, const std::filesystem::path& data_folder,
                       platform::IoError error) {
    const NoticeText line = notice_message("The log {path} can't be kept: {error}. This run keeps no log.",
                                           {{"path", (data_folder / "logs" / "kzo.log").string()},
                                            {"error", io_error_notice(std::move(error))}});
    log::error(target, line.logged());
    // Flushed here, so the line is out before the start goes on.
    std::cerr << line.shown() << '\n' << std::flush;
}

}  // namespace kzo::app
