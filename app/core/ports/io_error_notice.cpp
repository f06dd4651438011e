/*
 * Keeps the error by value inside the notice, so its wording waits until the notice is shown or
 * logged.
 */
#include "app/core/ports/io_error_notice.hpp"

#include "i18n/io_error_text.hpp"

namespace kzo::app {

NoticeText io_error_notice(platform::IoError error) {
    return NoticeText::of(std::move(error), i18n::io_error_text,
                          [](const platform::IoError& e) { return e.text; });
}

}  // namespace kzo::app
