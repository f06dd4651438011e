#pragma once
// The extraction queue: finished archives are queued whole (the set as its folder holds it, every volume
// there and complete, from the first) and extracted one at a time on a thread named "extract". The owner's
// tick takes the running job's result, gets back the event-log texts for the job's first download, and starts
// the next job.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/jobs/worker_start.hpp"
#include "app/core/view/jobs/archive_records.hpp"
#include "extract/extract_error.hpp"
#include "extract/staging.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"

namespace kzo::app {

enum class ArchiveFate { LeftAlone, Trashed, NotTrashed };

struct ExtractOutcome {
    std::size_t files = 0;
    std::filesystem::path folder;
    std::vector<extract::SkippedEntry> skipped = {};
    std::size_t numbered = 0;
    bool in_place = false;  // HatchZip took the archive apart as it went
    std::optional<std::filesystem::path> left_behind = std::nullopt;
    ArchiveFate fate = ArchiveFate::LeftAlone;
};

using ExtractJobResult = std::expected<ExtractOutcome, extract::ExtractError>;

// Does one job on the worker thread; the flag asks it to stop.
using ExtractRunner = std::function<ExtractJobResult(const ExtractJob& job, const std::atomic<bool>& cancel)>;

// Moves a file to the desktop's trash; false when it could not.
using TrashFile = std::function<bool(const std::filesystem::path&)>;

struct ExtractTools {
    std::optional<std::filesystem::path> seven_zip;
    std::optional<std::filesystem::path> hatchzip;
    std::optional<std::filesystem::path> run_folder;  // HatchZip's run records; none: never in place
    TrashFile trash;                                  // empty: an archive to delete after is kept and said so
};

// The real runner: extract/'s extraction into the archive's folder, under the queue's byte limit.
ExtractRunner archive_runner(ExtractTools tools);

// One event-log text for a download.
struct JobLogEntry {
    std::uint64_t id = 0;
    std::string text;
    bool operator==(const JobLogEntry&) const = default;
};

struct ExtractTickResult {
    std::vector<JobLogEntry> log;
    bool list_changed = false;
};

// "Couldn't extract {name}: {why}".
std::string extract_failure_text(std::string_view archive_name, const extract::ExtractError& error);
// The reason one error kind gives, for extraction and archive-test texts.
std::string extract_failure_reason(std::string_view archive_name, const extract::ExtractError& error);
// The same in English for the log, or in the interface language; it logs nothing of its own.
std::string extract_failure_why(const extract::ExtractError& error, bool english);
// Whether a finished download's archive is extracted without being asked: its package's choice, else the
// setting; never for a download marked damaged.
bool wants_auto_extract(const model::Item& item, const model::Settings& settings);

class ExtractionQueue {
  public:
    // Without a starter the runs go on threads of its own, joined as it goes.
    explicit ExtractionQueue(ExtractRunner runner, WorkerStart start = {});
    ~ExtractionQueue();
    ExtractionQueue(const ExtractionQueue&) = delete;
    ExtractionQueue& operator=(const ExtractionQueue&) = delete;

    // Queues the whole archive `download` belongs to, gathered from its folder; does nothing (and says
    // nothing) when it cannot.
    // `package_password` is the in-memory password of the download's package, if any.
    void queue_extraction(const model::Item& download, const std::vector<model::Item>& items,
                          const model::Settings& settings, bool manual,
                          const std::optional<std::string>& package_password = std::nullopt);
    void requeue_front(ExtractJob job);
    // The parked job back at the front once the user typed its password; false (the job dropped) when its
    // archive has another job queued meanwhile.
    bool requeue_answered(ExtractJob job);

    // Downloads whose extraction was under way when the program last ended (their event log ends with its
    // start): at the first call, the text telling each that it stopped; nothing at later calls.
    std::vector<JobLogEntry> interrupted_extractions(const std::vector<model::Item>& items);

    // The result of the running job, then the next job. Never waits.
    ExtractTickResult tick(const Wake& wake = {});
    // Moves the passwords that worked to the front of `archive_passwords`; true when it changed.
    bool keep_passwords(std::string& archive_passwords);

    const std::deque<ExtractJob>& waiting() const { return queue_; }
    const ExtractJob* running() const { return current_ ? &current_->job : nullptr; }
    bool running_covers(std::uint64_t id) const;
    bool known(const std::filesystem::path& archive) const { return known_.contains(archive); }

    std::optional<PasswordWait>& password_wait() { return password_wait_; }
    // The archive's name for the "needs-7zip" window; none when it is not to be shown.
    std::optional<std::string>& needs_seven_zip() { return needs_seven_zip_; }
    const std::vector<std::string>& confirmed_passwords() const { return confirmed_; }

    // Asks the running job to stop; its result still comes through tick.
    void cancel_running();
    // Waiting jobs naming any of these downloads leave the queue; a running one is asked to stop and its
    // result is dropped. Either may be queued again later.
    void drop(std::span<const std::uint64_t> ids);
    // Every waiting job leaves the queue and the running one is asked to stop.
    void stop_all();
    // Waits until the running job has ended or `limit` has passed; true when no job runs any more.
    bool wait_running(std::chrono::steady_clock::time_point limit);

  private:
    struct Slot {
        std::mutex mutex;
        std::condition_variable filled;
        std::optional<ExtractJobResult> result;
    };
    struct Running {
        ExtractJob job;
        std::shared_ptr<Slot> slot;
        std::shared_ptr<std::atomic<bool>> cancel;
        bool dropped = false;  // its downloads left: the result is not wanted
    };

    void handle_result(ExtractJob job, ExtractJobResult result, ExtractTickResult& out);
    void start_next(const Wake& wake, ExtractTickResult& out);

    ExtractRunner runner_;
    WorkerStart start_;
    std::deque<ExtractJob> queue_;
    std::optional<Running> current_;
    std::set<std::filesystem::path> known_;
    std::optional<PasswordWait> password_wait_;
    std::optional<std::string> needs_seven_zip_;
    std::vector<std::string> confirmed_;
    bool interrupted_told_ = false;
    OwnedThreads owned_;  // last: joined before the rest goes
};

}  // namespace kzo::app
