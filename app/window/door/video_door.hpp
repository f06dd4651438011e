#pragma once
// The door of the video and gallery windows: what they read of the core and ask of it, on the window thread.
// WindowModel hands it out (window_model.hpp); app/windowed/core_video_door.hpp implements it over the core.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"

namespace kzo::window {

// How long a window's opening waits for the helpers' scan before it shows without them.
inline constexpr std::chrono::milliseconds kHelpersProbeWait{100};

struct VideoDoor {
    virtual ~VideoDoor() = default;

    // -- gallery: the gallery window --
    // gallery-dl's program as a gallery download would run it; none when it is missing.
    virtual std::optional<std::filesystem::path> find_gallery_dl() const = 0;
    // Asks `program` on a thread the core joins at exit whether it can read the page; the answer lands in
    // the slot.
    virtual void check_gallery_page(const std::string& page, const std::filesystem::path& program,
                                    std::shared_ptr<app::GalleryCheckSlot> slot) = 0;
    // gallery-dl installed into the tools folder by a task of its own; false when none could start.
    virtual bool install_gallery_dl(std::shared_ptr<app::GalleryInstallSlot> slot) = 0;
    // The gallery window's Download Now or Later: the download added, started or queued, selected alone.
    virtual std::uint64_t add_gallery_download(const app::GalleryDecision& decision) = 0;

    // -- both: the helper programs looked for off the window thread --
    // A scan of the helpers started on a thread of its own, waited for at most `wait`: the view holds it
    // when it came in time, else the probe to look at later.
    virtual std::shared_ptr<app::HelpersView> probe_helpers(std::chrono::milliseconds wait) = 0;
    // Without waiting: true when the view holds a scan or its probe ended (then nothing was found).
    virtual bool helpers_probed(app::HelpersView& view) const = 0;

    // -- video: the video and playlist window --
    // The video pages the browser sent for the window since the last call, in order.
    virtual std::vector<ipc::IpcRequest> take_video_page_requests() = 0;
    // The helper programs as found now (the tools folder, yt-dlp, ffmpeg, the own Node.js copy).
    virtual app::VideoHelpers probe_video_helpers() const = 0;
    // What a helper run started now goes by: the settings' video choices and the connection choices.
    virtual tools::RunSettings video_run_settings() const = 0;
    // The page looked up by yt-dlp on a thread of its own; the outcome lands in the start's slot.
    virtual void start_video_lookup(app::LookupStart start) = 0;
    // yt-dlp, ffmpeg or Node.js installed by a task of its own; false when none could start.
    virtual bool install_video_helper(app::DialogInstall kind,
                                      std::shared_ptr<app::VideoInstallSlot> slot) = 0;
    // The window's go into `folder`: the single video through the duplicate check, or the ticked playlist
    // entries added; the first new download selected alone.
    virtual void add_video_go(const app::VideoPage& page, const std::filesystem::path& folder) = 0;
};

}  // namespace kzo::window
