#pragma once
// The window's file actions, each on a thread of its own ("open file", "open with", "show in folder"):
// the file is looked at first, and the user hears through a worker notice when it is gone or the desktop
// refused. Notices of the open actions have the title "Open", those of show in folder "Open folder". The
// file name in a text is isolated, so a right-to-left name keeps the message's own direction.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/ports/desktop_port.hpp"
#include "app/core/ports/notice_text.hpp"
#include "app/core/view/jobs/owned_threads.hpp"
#include "platform/desktop/desktop_open.hpp"
#include "platform/desktop/open_address.hpp"

namespace kzo::app {

// The notices' texts, worded where they are shown.
NoticeText file_missing_text(const std::filesystem::path& file);
NoticeText dragged_away_text(const std::filesystem::path& file);
NoticeText could_not_open_text(const std::filesystem::path& file, NoticeText error);
// The opener's failure as the notice's {error}.
NoticeText opener_failure_notice(const std::optional<platform::OpenerFailure>& failure);
// The same for a web address the browser was to open.
NoticeText address_not_opened_text(const std::string& address, const std::string& error);

// The thread bodies; true when the desktop took the request.
bool open_file_job(const std::filesystem::path& file, bool moved_by_drag,
                   const platform::DesktopOpenOptions& options = {});
// open_file_job, and when the desktop took it, `follow`'s watch (made before the open) run.
bool open_and_follow_job(const std::filesystem::path& file, bool moved_by_drag, const WindowFollow& follow,
                         const platform::DesktopOpenOptions& options = {});
bool open_with_job(const std::filesystem::path& file, bool moved_by_drag,
                   const platform::DesktopOpenOptions& options = {});
bool show_in_folder_job(const std::filesystem::path& file, bool moved_by_drag,
                        const platform::DesktopOpenOptions& options = {});

// Each copies its inputs and returns at once.
void open_file_on_thread(OwnedThreads& owner, std::filesystem::path file, bool moved_by_drag,
                         platform::DesktopOpenOptions options = {});
void open_with_on_thread(OwnedThreads& owner, std::filesystem::path file, bool moved_by_drag);
void show_in_folder_on_thread(OwnedThreads& owner, std::filesystem::path file, bool moved_by_drag);
// The folder is made first (a failure is left to the desktop's own message), then opened on a "launch"
// thread: the desktop may take a while to answer. A refusal goes to the log.
void open_folder_on_thread(OwnedThreads& owner, std::filesystem::path folder);
// A web address opened in the browser on a "launch" thread of `launches` (returns at once): when the
// desktop's handler cannot start or fails, the notice "Open" says why and `wake` asks the window for a
// frame to show it.
platform::OpenAddressResult open_web_address(platform::Launches& launches, const std::string& address,
                                             std::function<void()> wake,
                                             platform::OpenAddressOptions options = {});

// The desktop's side of the core's services: the window program hands it to the core.
class DesktopServices : public DesktopPort {
  public:
    explicit DesktopServices(BrowserIcons icons = {}, WindowFollow follow = {})
        : icons_(std::move(icons)), follow_(std::move(follow)) {}
    bool open_file(const std::filesystem::path& file, bool dragged_away) override;
    bool open_file_and_follow(const std::filesystem::path& file, bool dragged_away) override;
    bool show_in_folder(const std::filesystem::path& file) override;
    void play_sound(const std::filesystem::path& file) override;
    void play_sounds(const std::vector<std::filesystem::path>& files) override;
    // The share sheet's refusal is Kind::NoSharing.
    std::expected<void, HandOffFailure> share_file(const std::filesystem::path& file) override;
    // Through the writer the window set (copy_file_to_clipboard).
    std::expected<void, HandOffFailure> copy_file(const std::filesystem::path& file) override;
    // The window's file-type pictures.
    BrowserIcons browser_icons() override { return icons_; }

  private:
    BrowserIcons icons_;
    WindowFollow follow_;
    OwnedThreads threads_;  // the opens and sounds, joined as it goes
};

}  // namespace kzo::app
