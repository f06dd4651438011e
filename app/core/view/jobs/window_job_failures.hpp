#pragma once
// The failures of the helper jobs a window asks for (the gallery page's check), kept as they were until the
// window draws them, so their text follows a change of language. Light on purpose: the windows' page records
// hold them without the jobs' header.

#include <string>
#include <variant>

#include "platform/runtime/thread_start_failure.hpp"
#include "tools/helpers/run_captured.hpp"

namespace kzo::app {

// A thread that could not be started, with the system's reason (which the log line already gave).
struct ThreadNotStarted {
    platform::ThreadStartFailure reason;
};
// Why gallery-dl's check of a page gave no answer: its run, or no thread to run it on.
using GalleryCheckFailure = std::variant<tools::ProcError, ThreadNotStarted>;
// As the gallery window shows it, in the interface language: gallery-dl's failure as its catalogue message
// (its own words as they came), a thread that could not start as any job's (`job_failure_text`), as the
// save folder check's is in the same window.
std::string gallery_check_failure_text(const GalleryCheckFailure& failure);

}  // namespace kzo::app
