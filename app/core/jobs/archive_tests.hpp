#pragma once
// Archive tests of finished downloads: the look at the archive's volumes on disk, the judgement against the
// download list, the test queue with one test at a time on a thread named "archive-test", and what each
// test outcome does to the downloads of the archive (log texts, the damaged mark, a re-fetch of damaged
// byte ranges).

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "app/core/jobs/archive_repair.hpp"
#include "app/core/jobs/worker_start.hpp"
#include "app/core/ports/notice_text.hpp"
#include "app/core/view/jobs/archive_records.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "engine/part/resume_state.hpp"
#include "extract/archive_test.hpp"
#include "extract/extract_error.hpp"
#include "extract/volume_set.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

struct VolumeSize {
    bool present = false;
    std::uint64_t size = 0;
};

struct ArchiveLook {
    std::vector<VolumeSize> sizes;  // one per volume of the set, in order
    extract::VolumeResult<extract::VolumeSet> set = std::unexpected(extract::VolumeFailure{});
};

// Reads the disk: the volume set of the archive at `path` and each volume's size.
ArchiveLook look_at_archive(const std::filesystem::path& path);

namespace check {
struct Yes {
    std::filesystem::path archive;
    std::vector<std::filesystem::path> files;
    std::vector<std::uint64_t> ids;
};
struct Downloading {};
struct Missing {
    std::uint32_t number = 0;
};
struct Unreadable {
    platform::IoError error;
};
}  // namespace check
using VolumeCheck = std::variant<check::Yes, check::Downloading, check::Missing, check::Unreadable>;

// "Yes { archive: ..., files: [...], ids: [...] }", "Downloading", "volume 3 isn't there yet",
// "Unreadable(...)".
std::string volume_check_debug(const VolumeCheck& check);

VolumeCheck judge_volumes(const model::Item& download, const std::vector<model::Item>& items,
                          const extract::VolumeResult<extract::VolumeSet>& set);

// A plain finished download whose name names an archive.
bool finished_archive(const model::Item& item);
// A name of an archive kind that has a test: ZIP, 7z, RAR or a volume of a set.
bool testable_archive_name(std::string_view file_name);

enum class LookMode : std::uint8_t { AfterCompletion = 0, Command = 1, Restart = 2 };

struct ArchiveTestJob {
    std::optional<std::uint64_t> completed;  // the download whose completion report waits for this test
    std::vector<std::uint64_t> ids;
    std::filesystem::path archive;
    std::uint64_t id = 0;
    std::optional<engine::ResumeState> http_state;  // a single-volume download's finished state, for a repair
    bool manual = false;
    bool retest = false;
};

namespace outcome {
struct NoDamage {};
struct Damaged {
    std::vector<std::string> names;
    JobFailure why;  // the tester's account, for the log
    std::optional<std::vector<DamagedRange>> ranges;
};
struct Incomplete {
    VolumeCheck check;
};
struct TesterFailed {
    extract::ExtractError error;
};
// 7-Zip ended without a verdict on the archive; its exit code and lines are worded where they are shown.
struct SevenZipFailed {
    extract::SevenZipVerdict verdict;
};
struct Cancelled {};
}  // namespace outcome
using TestOutcome = std::variant<outcome::NoDamage, outcome::Damaged, outcome::Incomplete,
                                 outcome::TesterFailed, outcome::SevenZipFailed, outcome::Cancelled>;

// Tests one archive on the worker; the flag asks it to stop, the cell takes thousandths done.
using ArchiveTester = std::function<TestOutcome(const ArchiveTestJob& job, const std::atomic<bool>& cancel,
                                                std::atomic<std::uint32_t>& progress)>;

// 7-Zip's test when it is given (our own test then places a single ZIP's damaged entries), else our own
// test of ZIP archives; 7z, RAR and spanned ZIPs need 7-Zip; any other file is not an archive we test.
ArchiveTester builtin_tester(std::optional<std::filesystem::path> seven_zip);

// What one run of the "archive-test" thread leaves for the window: the test's outcome and whether the
// archive kept its size while it was tested (damaged byte ranges found in bytes that moved are stale).
struct ArchiveTestOutcome {
    TestOutcome result;
    std::uint64_t size_at_start = 0;  // 0 when it could not be read
    bool unchanged = false;           // both sizes read, and equal
};

// The thread's body: the archive's size, the test, the size again.
ArchiveTestOutcome archive_test_worker(const ArchiveTester& tester, const ArchiveTestJob& job,
                                       const std::atomic<bool>& cancel, std::atomic<std::uint32_t>& progress);

// What a test of an archive came to, for its downloads' log and the "Test archive" notice: kept as found
// until it is worded, in the interface language where it is shown and in English for the log.
struct ArchiveTestNote {
    struct Passed {
        bool retest = false;  // tested again after a repair
    };
    // No damage, an archive not whole yet (or not readable), the tester's failure, 7-Zip without a verdict.
    using Found = std::variant<Passed, VolumeCheck, extract::ExtractError, extract::SevenZipVerdict>;
    std::string name;  // the archive's
    Found found;
};

// The note's sentence: in English for the log, else in the interface language.
std::string archive_test_note_text(const ArchiveTestNote& note, bool english);
// The notice of it, `headed` by the archive's name on a line of its own.
NoticeText archive_test_notice(ArchiveTestNote note, bool headed);

std::string couldnt_test_text(std::string_view name, const extract::ExtractError& error);
std::string not_complete_text(std::string_view name, const VolumeCheck& check);

struct ArchiveTestEvents {
    std::vector<std::uint64_t> completed;  // downloads whose completion is to be reported now
    std::vector<RefetchJob> refetches;     // to start on "refetch" threads
    bool list_changed = false;
};

class ArchiveTests {
  public:
    // `threads`: whether looks run on threads (a window is there to wake) or inline. `wake` is called by a
    // look or test thread once its answer is there.
    // Without a starter the work runs on threads of its own, joined as it goes.
    ArchiveTests(ArchiveTester tester, bool threads, WorkerStart start = {}, Wake wake = {});
    ~ArchiveTests();
    ArchiveTests(const ArchiveTests&) = delete;
    ArchiveTests& operator=(const ArchiveTests&) = delete;

    // The Test archive command on these downloads. `extracting(id)` tells whether the running extraction
    // covers a download.
    void test_command(const std::vector<std::uint64_t>& ids, std::vector<model::Item>& items,
                      const std::function<bool(std::uint64_t)>& extracting, std::uint64_t log_time);

    // For a download that completed: true when its other follow-ups may go on now, false when they wait
    // for a look or a test.
    bool auto_test_on_completion(std::vector<model::Item>& items, const model::Settings& settings,
                                 std::uint64_t id, std::uint64_t log_time,
                                 const std::optional<engine::ResumeState>& http_state = {});

    // Downloads left `testing` by a run that ended during their test are tested again (once per run).
    void restart_sweep(std::vector<model::Item>& items, const model::Settings& settings);

    // Pending looks, the running test's outcome, the next test. Never waits.
    ArchiveTestEvents tick(std::vector<model::Item>& items, const model::Settings& settings,
                           std::uint64_t log_time);

    // Waiting tests naming any of these downloads leave the queue; a running one is asked to stop and its
    // outcome is dropped. Their repair marks go too.
    void drop(std::span<const std::uint64_t> ids);
    // Every waiting test leaves the queue and the running one is asked to stop.
    void stop_all();

    bool test_already_queued(const std::filesystem::path& archive) const;
    void queue_archive_test(ArchiveTestJob job, std::vector<model::Item>& items);

    const std::deque<ArchiveTestJob>& waiting() const { return waiting_; }
    const ArchiveTestJob* running() const { return running_ ? &running_->job : nullptr; }
    bool look_pending(std::uint64_t id) const;
    // What the Test archive command last came to, for the notice "Test archive".
    std::optional<NoticeText>& message() { return message_; }
    std::optional<DamagedRequest>& damaged_request() { return damaged_request_; }
    // The in-memory retest mark: the download is being repaired and is tested again when it completes.
    bool retest(std::uint64_t id) const { return retests_.contains(id); }
    void set_retest(std::uint64_t id, bool on);
    // The running test's progress in thousandths, or none.
    std::optional<std::uint32_t> progress(std::uint64_t id) const;

  private:
    struct PendingLook {
        platform::Receiver<ArchiveLook> receiver;
        std::uint64_t id = 0;
        LookMode mode = LookMode::AfterCompletion;
    };
    struct Slot {
        std::mutex mutex;
        std::optional<ArchiveTestOutcome> outcome;
    };
    struct Running {
        ArchiveTestJob job;
        std::shared_ptr<Slot> slot;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::shared_ptr<std::atomic<std::uint32_t>> progress;
        bool dropped = false;  // its downloads left: the outcome is not wanted
    };

    std::optional<ArchiveLook> start_look(std::uint64_t id, const std::filesystem::path& path, LookMode mode);
    void finish_command_look(std::uint64_t id, std::vector<model::Item>& items, const ArchiveLook& look,
                             std::uint64_t log_time);
    bool finish_auto_look(std::uint64_t id, std::vector<model::Item>& items, std::uint32_t limit_gb,
                          const ArchiveLook& look, std::uint64_t log_time);
    void handle_outcome(const ArchiveTestJob& job, ArchiveTestOutcome outcome,
                        std::vector<model::Item>& items, std::uint64_t log_time, ArchiveTestEvents& events);
    void start_next(std::vector<model::Item>& items, std::uint64_t log_time);

    ArchiveTester tester_;
    bool threads_;
    WorkerStart start_;
    Wake wake_;
    std::deque<ArchiveTestJob> waiting_;
    std::optional<Running> running_;
    std::vector<PendingLook> looks_;
    std::optional<NoticeText> message_;
    std::optional<DamagedRequest> damaged_request_;
    std::set<std::uint64_t> retests_;
    std::map<std::uint64_t, std::optional<engine::ResumeState>> http_states_;
    bool swept_ = false;
    OwnedThreads owned_;  // last: joined before the rest goes
};

}  // namespace kzo::app
