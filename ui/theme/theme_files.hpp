#pragma once
// The theme list and the "theme files" thread that keeps it current: every 2 s, and at once when inotify
// reports a change of the themes folder or of pywal's colours, a pass relists the folder when the folder
// itself changed and reloads the chosen theme when a file it was read from (its own, one it inherits, or the
// pywal colours it drew on) was rewritten.
// A pass publishes into the slot only when its snapshot differs from the last one.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ui/theme/theme_loader.hpp"

namespace kzo::ui::theme {

struct ThemeListEntry {
    std::string id;
    std::string label;
    std::optional<std::filesystem::path> path;  // none for a built-in theme
    friend bool operator==(const ThemeListEntry&, const ThemeListEntry&) = default;
};

// The nine built-ins; then "pywal" when its colours file exists and no folder theme has that id; then the
// folder's themes by id (a built-in, "pywal" or an earlier entry of the same id wins; "native" is never
// listed), each labelled by its "name" text when the file reads, else by its id.
std::vector<ThemeListEntry> list_themes(const std::optional<std::filesystem::path>& themes_folder,
                                        const std::optional<std::filesystem::path>& pywal_colours);

// What the theme choice recorded when it applied a theme.
struct ThemeChoice {
    std::string name;
    std::optional<PywalSource> applied_pywal;  // the pywal colours the applied theme drew on
    std::vector<PywalSource> applied_files;    // the theme files it was read from
};
// Process-wide, written by the theme choice, read by the thread.
void record_theme_choice(ThemeChoice choice);
ThemeChoice recorded_theme_choice();

struct ThemeInUse {
    std::string chosen;
    PywalSource recorded;                 // the rewritten file, with the stamp the choice recorded
    std::optional<PywalSource> reported;  // what the reload read
    LoadResult result;
    std::optional<FileStamp> current;  // the recorded file's stamp just before the reload
};
bool same_theme_in_use(const ThemeInUse& a, const ThemeInUse& b);

struct ThemeFilesSnapshot {
    std::vector<ThemeListEntry> themes;
    std::optional<ThemeInUse> in_use;
};
bool same_snapshot(const ThemeFilesSnapshot& a, const ThemeFilesSnapshot& b);

class ThemeFilesSlot {
  public:
    // Stores the snapshot and raises the generation unless it equals the stored one; true when stored.
    bool publish(ThemeFilesSnapshot snapshot);
    std::pair<std::uint64_t, std::optional<ThemeFilesSnapshot>> read() const;
    // Waits until the generation is above `seen`; the generation then.
    std::uint64_t wait_past(std::uint64_t seen, std::chrono::milliseconds timeout) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::optional<ThemeFilesSnapshot> snapshot_;
    std::uint64_t generation_ = 0;
};

struct ThemeFilesConfig {
    std::optional<std::filesystem::path> themes_folder;
    std::optional<std::filesystem::path> pywal_colours;
    std::function<ThemeChoice()> choice = recorded_theme_choice;
    std::function<void()> repaint;  // after a publish
    std::chrono::milliseconds interval{2000};
};

// One pass after another on the caller's thread; the thread below runs it.
class ThemeFilesPoller {
  public:
    explicit ThemeFilesPoller(ThemeFilesConfig config);
    void pass(ThemeFilesSlot& slot);
    std::uint64_t reloads() const { return reloads_; }
    const ThemeFilesConfig& config() const { return config_; }

  private:
    struct FolderState {
        bool readable = false;
        std::filesystem::file_time_type modified{};
        bool pywal_exists = false;
        friend bool operator==(const FolderState&, const FolderState&) = default;
    };
    using StagedCheck =
        std::tuple<std::filesystem::path, std::optional<FileStamp>, std::optional<FileStamp>, std::string>;
    void check_folder();
    void check_sources();

    ThemeFilesConfig config_;
    std::optional<FolderState> folder_;
    std::vector<ThemeListEntry> themes_;
    std::optional<ThemeInUse> in_use_;
    std::optional<StagedCheck> staged_;
    std::atomic<std::uint64_t> reloads_ = 0;
};

// The "theme files" thread: a pass at start, then one each interval or as soon as inotify reports a
// change of the themes folder or the pywal colours' folder. Stops and joins when destroyed.
class ThemeFilesWatcher {
  public:
    // Publishes into `slot` (by default one of its own).
    explicit ThemeFilesWatcher(ThemeFilesConfig config,
                               std::shared_ptr<ThemeFilesSlot> slot = std::make_shared<ThemeFilesSlot>());
    ~ThemeFilesWatcher();
    ThemeFilesWatcher(const ThemeFilesWatcher&) = delete;
    ThemeFilesWatcher& operator=(const ThemeFilesWatcher&) = delete;

    const std::shared_ptr<ThemeFilesSlot>& slot() const { return slot_; }
    std::uint64_t reloads() const;

  private:
    void run();
    std::shared_ptr<ThemeFilesSlot> slot_;
    ThemeFilesPoller poller_;
    std::atomic<bool> stop_ = false;  // also seen at the next pass when the wake-up could not be made
    int stop_fd_ = -1;
    std::jthread thread_;
};

// The process's one watcher over the process's one slot (one for every window), shared by its holders: a
// hold while none runs starts it on the given themes folder and pywal's colours path, later holds share it
// as it is, and the last hold's release stops and joins its "theme files" thread. The main window's
// context keeps one for the window program's run; the slot keeps its last snapshot between watchers.
std::shared_ptr<ThemeFilesWatcher> hold_theme_files(const std::optional<std::filesystem::path>& themes_folder,
                                                    std::function<void()> repaint);

}  // namespace kzo::ui::theme
