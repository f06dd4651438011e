#pragma once
// The work that runs beside the owning thread: each item's running task, the program-wide speed limiter,
// the deleter, and the queues of archive tests, extractions, renames and
// re-fetches with the download limit's accounting. Owned by the application object; touched on its owning
// thread, except the deleter's count, which the deleter thread changes under its mutex.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/core/jobs/deleter.hpp"
#include "app/core/jobs/extraction_queue.hpp"
#include "app/core/jobs/rename_check.hpp"
#include "app/core/jobs/side_file_writes.hpp"
#include "app/core/jobs/worker_start.hpp"
#include "app/core/view/jobs/download_limit.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "app/core/view/video.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/paths/path_tables.hpp"
#include "engine/request/running.hpp"
#include "model/settings.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/runtime/cancel_token.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::engine {
class SpeedLimiter;
}

namespace kzo::app {

class ArchiveTests;
struct RefetchAnswer;

// An entry of a ZIP on a server that a run took out: its name in the archive and where it landed.
struct TakenEntry {
    std::string name;
    std::filesystem::path path;
};

// A run of a kind the engine does not drive (video, gallery, torrent); their components implement it.
class OtherRun {
  public:
    virtual ~OtherRun() = default;
    virtual void stop() = 0;
    // Complete, failed or stopped.
    virtual bool ended() const = 0;
    // What the list shows of it, where the run keeps the engine's record of its progress.
    virtual std::optional<engine::Snapshot> run_snapshot() const { return std::nullopt; }
    // Its speed and bytes now for an answer between ticks, read without touching what the tick keeps of the
    // run; none when it has no such figures.
    virtual std::optional<engine::Snapshot> live_snapshot() const { return std::nullopt; }
    // Only video runs answer.
    virtual std::optional<VideoStopState> video_stop_state() const { return std::nullopt; }
    // The files it wrote beside the destination, recorded on the item when the run ends.
    virtual std::vector<std::filesystem::path> written_files() const { return {}; }
    // The picked entries of a ZIP it took out so far, in the order they were written.
    virtual std::vector<TakenEntry> taken_entries() const { return {}; }
    // What a completed run leaves to say beside its file (a video's subtitles), for the item's log and its
    // completion window; `page_url` is the item's address.
    virtual std::vector<std::string> end_notes(std::string_view /*page_url*/) const { return {}; }
};

// An item's running task.
struct RunningTask {
    std::optional<engine::DownloadHandle> download;
    std::shared_ptr<OtherRun> other;
    // Asks the face for a pass when the engine's run ends, so its end (and a queue's next start) is seen
    // then rather than at the next half-second frame; set by the tick.
    std::shared_ptr<platform::CancelRegistration> end_wake;
    bool ended() const;
    // What the run shows now: the engine's snapshot, or the other run's when it reports one.
    std::optional<engine::Snapshot> snapshot() const;
};

// Made and destroyed in job_state.cpp, where the archive tests' and the re-fetch answers' types are
// complete: most readers of this state never touch them.
struct JobState {
    JobState();
    ~JobState();
    JobState(const JobState&) = delete;
    JobState& operator=(const JobState&) = delete;

    // The paths this core's downloads, deletes, moves and rewrites hold, handed to each of them; first, so
    // every worker below is joined before it goes.
    std::shared_ptr<engine::PathTables> paths = std::make_shared<engine::PathTables>();

    // Running tasks by item id.
    std::map<std::uint64_t, RunningTask> tasks;
    // A completed download's resume state, from its run's end to its archive test in the same pass: a
    // repair of damaged parts resumes from it.
    std::map<std::uint64_t, engine::ResumeState> finished_states;
    std::shared_ptr<engine::SpeedLimiter> limiter;  // the program-wide speed limit
    // The windows' look-ups (a video page, a sign-in), joined at shutdown once `closing` is cancelled.
    OwnedThreads lookup_threads;
    // Cancelled as the shutdown begins to join the look-ups: one that waits for a person (a sign-in's code)
    // ends with it instead of holding the exit until its code expires.
    platform::CancelToken closing;
    // Rewrites of resume side files, each waiting until no run writes its save path; closed at shutdown.
    SideFileWrites side_files;
    // The thread "delete files": downloads' files and the side files' rewrites, in order, beside the owner.
    // Made with the state; after the side files, whose rewrites it runs, so it is joined before they go.
    std::unique_ptr<Deleter> deleter = std::make_unique<Deleter>();

    std::unique_ptr<ArchiveTests> archive_tests;
    std::unique_ptr<ExtractionQueue> extraction;
    std::unique_ptr<RenameJobs> renames;
    DownloadLimit limit;
    // Answers of "refetch" threads; made with the first re-fetch.
    std::optional<std::pair<platform::Sender<RefetchAnswer>, platform::Receiver<RefetchAnswer>>> refetches;

    // The browser's and the mail program's handlers the windows opened; stopped at shutdown.
    platform::Launches launches;
    // The core's other short workers (moves, checks, opens, probes): joined at shutdown once the list is
    // written, so a slow disk never holds the list up; last, so they are joined before the rest goes.
    OwnedThreads workers;

    bool has_task(std::uint64_t id) const { return tasks.contains(id); }

    // Extraction and archive-test jobs naming any of these downloads leave their queues; a running one is
    // asked to stop.
    void drop_jobs_for(std::span<const std::uint64_t> ids);
};

// The archive tests, the extraction queue and the rename jobs made with their defaults where a test or the
// face has not set them; `wake` asks for a frame when a test reports.
void ensure_job_parts(JobState& jobs, const model::Settings& settings, const platform::Clock& clock,
                      Wake wake);

}  // namespace kzo::app
