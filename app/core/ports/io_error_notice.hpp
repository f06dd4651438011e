#pragma once
// A file error as a notice's value: the program's own sentence worded where the notice is shown, its English
// in the log.

#include "app/core/ports/notice_text.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::app {

NoticeText io_error_notice(platform::IoError error);

}  // namespace kzo::app
