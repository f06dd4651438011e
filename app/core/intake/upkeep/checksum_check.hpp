#pragma once
// Checking a download's file against a checksum the user typed in the Verify checksum window. The window
// owns a shared `ChecksumCheck` per press of Verify; one of the core's workers hashes the file in 1 MiB
// pieces and stores the digest or the read's error in it once, then asks for a frame. A check the window
// replaced or dropped stops at its next piece and tells nobody; one whose window closed while it ran tells
// its outcome as a worker notice. The window's answer (the typed checksum, and whether the file matched it)
// is applied to the download on the owning thread.

#include <filesystem>
#include <memory>
#include <string>

#include "app/core/intake/worker_notice.hpp"
#include "app/core/ports/app_face.hpp"
#include "app/core/view/jobs/checksum_records.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/list/list_state.hpp"
#include "model/item.hpp"

namespace kzo::app {

struct ChecksumJob {
    std::filesystem::path file;
    model::Hash expected;
    std::shared_ptr<ChecksumCheck> check;
    Repaint wake;  // may be empty
};

// The worker's body: hashes the file, posts the notice when the window has gone, stores the outcome and
// asks for a frame. A dropped check stores nothing.
void verify_checksum_thread(ChecksumJob job);
// Starts the worker on a thread of `owner`. When the system gives no thread the check fails at once with
// that error, so the window never waits on a check that cannot run.
void start_checksum_check(OwnedThreads& owner, ChecksumJob job);

// What a finished check of `file` found, as its notice tells it.
ChecksumFinding checksum_finding(const std::filesystem::path& file, const model::Hash& expected,
                                 const ChecksumCheck::Outcome& outcome);
// The notice's text, in the interface language (the name is taken from the path).
std::string checksum_notice_text(const ChecksumFinding& finding);
// The same in English for the log, a read's failure with the system's words.
std::string checksum_notice_log_text(const ChecksumFinding& finding);
// The notice's text, worded with the two above where it is shown or logged.
NoticeText checksum_notice(ChecksumFinding finding);

// Stores the checksum on the download and logs it; false (nothing changed) when the download is gone.
bool apply_checksum_answer(ListState& list, const ChecksumAnswer& answer);

}  // namespace kzo::app
