#pragma once
// Checks of the program's own helper copies: one helper in one of three modes (automatic on its schedule,
// requested by the user, after a failing download), the pass over all helpers the headless server and the
// window run, the install of an own copy, and the re-check after a failing download. Results are kept in
// updates.json; the process-wide list of running helper jobs keeps two checks of one helper apart here,
// the installing mark across processes.

#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/helpers/installers/installers.hpp"

namespace kzo::tools {

enum class UpdateMode : std::uint8_t { Automatic = 0, Requested = 1, AfterFailure = 2 };

enum class UpdateKind : std::uint8_t { NotOurs, NotDue, UpToDate, Updated, Ready, Skipped, Busy };

struct UpdateOutcome {
    UpdateKind kind = UpdateKind::NotOurs;
    std::optional<Installed> now;    // UpToDate, Updated, Ready, Skipped
    std::optional<Installed> ready;  // Ready
    std::string from;                // Updated
    std::string latest;              // UpToDate, Skipped
};
std::string outcome_debug_text(const UpdateOutcome& outcome);

std::int64_t update_interval(ToolKind kind);

// The helper jobs of this process: at most one per tools folder and kind. The job's download progress is
// shared with whoever asks for it (helper_job_progress) and outlives the job while they hold it.
class HelperJob {
  public:
    HelperJob(HelperJob&& other) noexcept;
    HelperJob& operator=(HelperJob&&) = delete;
    HelperJob(const HelperJob&) = delete;
    HelperJob& operator=(const HelperJob&) = delete;
    ~HelperJob();
    HelperProgress& progress() { return *progress_; }

  private:
    friend std::optional<HelperJob> begin_helper_job(const std::filesystem::path& tools, ToolKind kind);
    HelperJob(std::filesystem::path tools, ToolKind kind, std::shared_ptr<HelperProgress> progress);
    std::filesystem::path tools_;
    ToolKind kind_;
    std::shared_ptr<HelperProgress> progress_;
    bool owner_ = true;
};
// None while a job of that helper runs in that tools folder.
std::optional<HelperJob> begin_helper_job(const std::filesystem::path& tools, ToolKind kind);
// The progress of the running job of that helper in that tools folder; none without one.
std::shared_ptr<HelperProgress> helper_job_progress(const std::filesystem::path& tools, ToolKind kind);

// What a check runs with; `now` is Unix seconds from the caller's clock.
struct UpdateContext {
    platform::Runtime* runtime = nullptr;
    std::filesystem::path tools;
    engine::DownloadOptions options;
    ReleaseSources sources;
    std::int64_t now = 0;
};

asio::awaitable<std::expected<UpdateOutcome, InstallError>> update_helper(const UpdateContext& context,
                                                                          ToolKind kind, UpdateMode mode);
asio::awaitable<std::vector<std::pair<ToolKind, UpdateOutcome>>> update_all_helpers(
    const UpdateContext& context);
asio::awaitable<std::expected<Installed, InstallError>> install_own_copy(const UpdateContext& context,
                                                                         ToolKind kind);
// A newer own copy to retry a failing download with (recheck_helper without its failure); a helper checked
// for a failure less than 600 s ago is not checked again.
asio::awaitable<std::optional<Installed>> heal_helper(const UpdateContext& context, ToolKind kind,
                                                      std::string failing_version);

}  // namespace kzo::tools
