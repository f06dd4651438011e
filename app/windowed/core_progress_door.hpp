/*
 * Declares the ProgressDoor implementation behind the progress, properties and completion windows.
 * Facts are returned by value and show one moment, while the three window lists come back as
 * references to be edited in place. An entry of the completion lists should be closed through its
 * close call, which also applies the answer kept in it.
 */
#pragma once
// The door of the progress, properties and "Download complete" windows over the running program's core.

#include "app/window/base/window_namespace.hpp"
#include "app/windowed/window_model_records.hpp"

namespace kzo::app {
struct AppCore;
}

namespace kzo::window {

class CoreProgressDoor final : public ProgressDoor {
  public:
    explicit CoreProgressDoor(app::AppCore& core) : core_(core) {}

    app::RunFacts run_facts(std::uint64_t id) const override;
    void apply_properties(app::PropertiesChange change) override;
    std::optional<app::Login> download_login(std::uint64_t id) const override;
    std::optional<app::TorrentTabData> torrent_tab_data(std::uint64_t id) override;
    void choose_torrent_files(std::uint64_t id, app::TorrentFileChoice choice) override;
    std::vector<app::ProgressWindowState>& progress_windows() override;
    app::ProgressFacts progress_facts(std::uint64_t id) const override;
    void apply_progress_actions(std::vector<std::pair<std::uint64_t, app::ProgressAction>> actions) override;
    // The callback is used when a new check is started; a call that finds a stored answer or a
    // running check drops it.
    std::optional<std::optional<std::string>> rename_blocker(std::uint64_t id,
                                                             std::function<void()> redraw) override;
    void progress_window_restored(std::uint64_t id) override;
    std::vector<app::CompleteSummaryState>& finished_groups() override;
    void close_finished_group(std::uint64_t group) override;
    std::vector<app::CompleteWindowState>& complete_windows() override;
    void close_complete_window(std::uint64_t id) override;
    // The caller must keep the same slot between calls, or it loses sight of the result.
    void open_file_asked(const std::shared_ptr<OpenSlot>& slot, const std::filesystem::path& file,
                         bool moved_away, std::function<void()> redraw) override;
    void open_file_with(const std::filesystem::path& file, bool moved_away) override;

  private:
    // Not owned: the lists handed out above live in this core and end with it.
    app::AppCore& core_;
};

}  // namespace kzo::window
