#pragma once
// Gallery downloads of the list: the start that hands the item to a gallery-dl run (through the program's
// own connections where gallery-dl can list its files), and the run as the list sees it each pass.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/core/commands/command_parts.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/jobs/job_state.hpp"
#include "app/core/view/commands/start_helpers.hpp"
#include "engine/request/running.hpp"
#include "tools/runs/gallery/gallery_run.hpp"

namespace kzo::app {

// What the list shows of a gallery record: bytes and speed, the run's notices as numbered log lines, and
// the outcome (the folder stays the download's destination).
// The browser's side of a handed-in request (cookies, agent, page), for a helper run; private when either
// says so.
tools::BrowserData browser_data_of(const ipc::IpcRequest& request, bool private_window);
// The options of the program's own connections for a helper run's files, as a plain download of the page
// would have them, with the item's own speed limit.
engine::DownloadOptions helper_run_options(const Starter& st, const StartRequest& start, std::uint64_t id);
engine::Snapshot gallery_snapshot(const tools::VideoProgress& progress);

class GalleryItemRun final : public OtherRun, public LimitedRun {
  public:
    explicit GalleryItemRun(tools::GalleryRun run) : run_(std::move(run)) {}
    void stop() override { tools::stop_gallery_run(run_); }
    bool ended() const override;
    std::optional<engine::Snapshot> run_snapshot() const override;
    // The files this run saved (never one gallery-dl only found there).
    std::vector<std::filesystem::path> written_files() const override;
    // gallery-dl takes its rate at its start only.
    bool restarts_for_limits() const override { return true; }
    void set_speed_limit(bool /*on*/, std::uint64_t /*rate*/) override {}

  private:
    tools::GalleryRun run_;
};

// The error of a gallery start without gallery-dl (translated).
std::string gallery_dl_missing_text();

// The gallery branch of a start: every outcome is told through the item.
void start_gallery_item(const Starter& st, std::uint64_t id, bool show);

}  // namespace kzo::app
