#pragma once
// Checking a download's file against a checksum the user typed in the Verify checksum window. The window
// owns a shared `ChecksumCheck` per press of Verify; one of the core's workers hashes the file in 1 MiB
// pieces and stores the digest or the read's error in it once, then asks for a frame. A check the window
// replaced or dropped stops at its next piece and tells nobody; one whose window closed while it ran tells
// its outcome as a worker notice. The window's answer (the typed checksum, and whether the file matched it)
// is applied to the download on the owning thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/intake/worker_notice.hpp"
#include "app/core/ports/app_face.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/list/list_state.hpp"
#include "model/item.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::app {

// One check's outcome, written once by its worker and read every frame by its window.
class ChecksumCheck {
  public:
    enum class State : std::uint8_t { Running, Done, Failed };
    struct Outcome {
        State state = State::Running;
        std::vector<std::uint8_t> digest;  // Done
        platform::IoError error;           // Failed: the read's failure
    };
    Outcome outcome() const;
    void finish(Outcome outcome);

    // Set by the window when it closes while this check runs: the worker then posts a notice.
    std::atomic<bool> notify{false};
    // Set when the window replaced or dropped this check: the worker stops at its next piece.
    std::atomic<bool> dropped{false};

  private:
    mutable std::mutex mutex_;
    Outcome outcome_;
};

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

// What a Verify checksum window opens with for a download: its stored checksum as "sha256:<hex>", and its
// file when the download is complete.
struct ChecksumSeed {
    std::uint64_t id = 0;
    std::string expected;
    std::optional<std::filesystem::path> file;
};
ChecksumSeed checksum_state(const model::Item& item);

// A closed window's answer: the typed checksum, and whether its check found the file matching it (which
// forgets the download's earlier checksum warning).
struct ChecksumAnswer {
    std::uint64_t id = 0;
    model::Hash checksum;
    bool verified = false;
    bool operator==(const ChecksumAnswer&) const = default;
};
// Stores the checksum on the download and logs it; false (nothing changed) when the download is gone.
bool apply_checksum_answer(ListState& list, const ChecksumAnswer& answer);

}  // namespace kzo::app
