#include "app/core/jobs/job_state.hpp"

#include <utility>

#include "app/core/jobs/archive_repair.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/archive_tools.hpp"
#include "platform/desktop/trash.hpp"

namespace kzo::app {

bool RunningTask::ended() const {
    if (download) {
        auto snap = engine::download_snapshot(*download);
        if (!engine::has_ended(snap.state)) return false;
    }
    if (other && !other->ended()) return false;
    return true;
}

std::optional<engine::Snapshot> RunningTask::snapshot() const {
    if (download) return engine::download_snapshot(*download);
    if (other) return other->run_snapshot();
    return std::nullopt;
}

JobState::JobState() = default;
JobState::~JobState() {
    // A rewrite waiting on the deleter for a run goes on now, so the deleter can be joined.
    side_files.close();
}

void JobState::drop_jobs_for(std::span<const std::uint64_t> ids) {
    if (extraction) extraction->drop(ids);
    if (archive_tests) archive_tests->drop(ids);
}

void ensure_job_parts(JobState& jobs, const model::Settings& settings, const platform::Clock& clock,
                      Wake wake) {
    // Every pass comes here: the search for the programs, on the disk, only while a part is still missing.
    if (jobs.archive_tests && jobs.extraction && jobs.renames) return;
    // An empty setting means "find 7-Zip": the same search the Options window shows.
    const std::optional<std::filesystem::path> seven_zip = find_7zip(settings.seven_zip_path);
    if (!jobs.archive_tests)
        jobs.archive_tests =
            std::make_unique<ArchiveTests>(builtin_tester(seven_zip), true, WorkerStart{}, std::move(wake));
    if (!jobs.extraction) {
        ExtractTools tools;
        tools.seven_zip = seven_zip;
        tools.hatchzip = find_hatchzip();
        tools.run_folder = hatchzip_runs_folder();
        tools.trash = [](const std::filesystem::path& file) {
            return platform::move_to_trash(file).outcome == platform::TrashOutcome::Trashed;
        };
        jobs.extraction = std::make_unique<ExtractionQueue>(archive_runner(std::move(tools)));
    }
    if (!jobs.renames) jobs.renames = std::make_unique<RenameJobs>(clock);
}

}  // namespace kzo::app
