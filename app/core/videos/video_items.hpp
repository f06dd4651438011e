#pragma once
// Video downloads of the list: the start that hands the item to a yt-dlp run (its streams over the
// program's own connections where they can be), the run as the list sees it each pass, its stop and the
// files it leaves for a removal with files.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/commands/command_parts.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/jobs/job_state.hpp"
#include "engine/request/running.hpp"
#include "tools/runs/video/video_run.hpp"

namespace kzo::app {

// What the list shows of a video record: as a gallery's, with the saved file once the run is done, and a
// failure to join its picture and sound told with the files it left.
engine::Snapshot video_snapshot(const tools::VideoProgress& progress);

// The failure of a run whose picture and sound could not be joined with the run's own words, naming the files
// `left` behind (by name, those without one skipped).
engine::RunError join_failure(std::string error, const std::vector<std::filesystem::path>& left);

// One note per subtitle result, in the run's order: came on a second try (beside the video), refused for too
// many requests by `site`, or failed with its reason. Translated.
std::vector<std::string> subtitle_notes(const std::vector<tools::SubtitleResult>& results,
                                        std::string_view site);

// The tray panel's answer from the run's state and whether its outcome is in.
VideoStopState video_stop_state_of(tools::VideoRunState state, bool outcome_known);
// The reason a refused own transfer leaves the video to yt-dlp, as the progress window names it.
std::optional<HelperFetch> helper_fetch_of(const std::optional<tools::FetchRefusal>& refusal);

// The stem's files in `now` that were not in `before` (a user's file that only shares the stem was
// there before the run and never counts), with the run's subtitle and chapter files inside `folder`.
std::vector<std::filesystem::path> video_written_files(const std::filesystem::path& folder,
                                                       const std::set<std::filesystem::path>& before,
                                                       const std::vector<std::filesystem::path>& now,
                                                       const tools::VideoProgress& progress);

class VideoItemRun final : public OtherRun, public LimitedRun {
  public:
    VideoItemRun(tools::VideoRun run, std::filesystem::path folder, std::string stem,
                 std::set<std::filesystem::path> before)
        : run_(std::move(run)),
          folder_(std::move(folder)),
          stem_(std::move(stem)),
          before_(std::move(before)) {}
    void stop() override { tools::stop_video_run(run_); }
    bool ended() const override { return !tools::video_run_snapshot(run_).running(); }
    std::optional<engine::Snapshot> run_snapshot() const override {
        return video_snapshot(tools::video_run_snapshot(run_));
    }
    std::optional<VideoStopState> video_stop_state() const override;
    std::vector<std::filesystem::path> written_files() const override;
    std::vector<std::string> end_notes(std::string_view page_url) const override;
    // yt-dlp takes its rate at its start; the program's own transfers take a new one at once.
    bool restarts_for_limits() const override;
    bool may_stop_for_restart() const override;
    void set_speed_limit(bool on, std::uint64_t rate) override;

  private:
    tools::VideoRun run_;
    std::filesystem::path folder_;
    std::string stem_;
    std::set<std::filesystem::path> before_;  // the stem's files when the run started
};

// The error of a video start without yt-dlp (translated).
std::string ytdlp_missing_text();

// The video branch of a start: every outcome is told through the item.
void start_video_item(const Starter& st, std::uint64_t id, bool show);

}  // namespace kzo::app
