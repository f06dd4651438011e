#pragma once
// The tray's commands and its menu: the entries in their fixed order, kept in line with the speed limiter,
// the main queue and the running downloads, and what each chosen entry or click on the icon means. The
// window thread owns it; the tray item only shows the entries it is handed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/view/commands.hpp"
#include "platform/desktop/tray_item.hpp"

namespace kzo::app {

enum class TrayCommandKind : std::uint8_t {
    Show,
    Click,
    DoubleClick,
    AddUrl,
    Batch,
    BatchClipboard,
    LimiterOn,
    LimiterOff,
    Scheduler,
    StartQueue,
    StopQueue,
    Options,
    Exit,
    ShowDownload,
};

struct TrayCommand {
    TrayCommandKind kind = TrayCommandKind::Show;
    std::optional<std::pair<std::int32_t, std::int32_t>> position;  // Click: the pointer in screen pixels
    std::uint64_t download = 0;                                     // ShowDownload: the item's id
    bool operator==(const TrayCommand&) const = default;
};

// The log's form: the kind's name; Click adds "(None)" or "(Some((x, y)))", ShowDownload "(id)".
std::string tray_command_text(const TrayCommand& command);
// What AddUrl ... Exit run as a window command (StartQueue and StopQueue on the main queue); none for the
// rest, which the tray frame or the list handles.
std::optional<Command> tray_window_command(const TrayCommand& command);

struct TrayDownload {
    std::uint64_t id = 0;
    std::string file_name;
    bool operator==(const TrayDownload&) const = default;
};
// An entry's text for a download: the first 48 characters and "…" for a longer name.
std::string tray_download_text(std::string_view file_name);

class TrayMenu {
  public:
    // The texts are translated now and kept for the run; the limiter's two checks show `limiter_on`.
    explicit TrayMenu(bool limiter_on);

    // Each is true when the entries changed (and must reach the tray item again).
    bool sync_limiter(bool limiter_on);
    // None: no queue, both queue entries stay as they are.
    bool sync_queue(std::optional<bool> main_queue_running);
    bool sync_downloads(std::vector<TrayDownload> running);

    const std::vector<platform::TrayMenuEntry>& entries() const { return entries_; }
    // A chosen entry's command; none for an id that names no command and no download shown.
    std::optional<TrayCommand> command_for(std::int32_t entry) const;
    // The command an event of the tray item stands for: a click on the icon, or a chosen entry.
    std::optional<TrayCommand> command_for(const platform::TrayEvent& event) const;

  private:
    platform::TrayMenuEntry* find(std::int32_t id);
    std::vector<platform::TrayMenuEntry> entries_;
    static constexpr std::int32_t kFirstDownload = 1000;
    std::vector<TrayDownload> shown_downloads_;
    std::vector<std::pair<std::int32_t, std::uint64_t>> download_ids_;  // (entry id, download id)
    std::int32_t next_download_entry_ = kFirstDownload;
    bool limiter_shown_ = false;
    bool queue_running_shown_ = false;
};

}  // namespace kzo::app
