#pragma once
// A stand-in for the door of the video and gallery windows: what a test sets is answered, every ask recorded
// (app/window/tests/fake_window_model.hpp gathers the families' stand-ins).

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fakes/fake_door_state.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::testing {

struct FakeVideoDoor : VideoDoor, virtual FakeDoorState {
    FakeVideoDoor();
    ~FakeVideoDoor() override;

    // gallery-dl as the fake finds it; the checks asked for (their slots answered by the test); the installs
    // asked for (refused when `gallery_installs` is off); the galleries added, also listed as downloads.
    std::optional<std::filesystem::path> gallery_dl;
    std::optional<std::filesystem::path> find_gallery_dl() const override {
        ++helpers_looked_up;
        return gallery_dl;
    }
    // The helpers' scan: what `video_helpers` and `gallery_dl` say when the window takes it, held back
    // while `helpers_held`. The scans started are counted, and so are the look-ups on the window thread.
    bool helpers_held = false;
    int helpers_probes = 0;
    mutable int helpers_looked_up = 0;
    std::shared_ptr<app::HelpersView> probe_helpers(std::chrono::milliseconds /*wait*/) override {
        ++helpers_probes;
        auto probed = std::make_shared<app::HelpersView>();
        probed->tools_folder = video_helpers.tools;
        return probed;
    }
    bool helpers_probed(app::HelpersView& probe) const override {
        if (helpers_held) return false;
        if (probe.scan) return true;
        app::HelpersState scan;
        if (video_helpers.ytdlp) scan.ytdlp = tools::Installed{"1", *video_helpers.ytdlp};
        if (video_helpers.ffmpeg) scan.ffmpeg = tools::Installed{"1", *video_helpers.ffmpeg};
        if (gallery_dl) scan.gallery_dl = tools::Installed{"1", *gallery_dl};
        if (video_helpers.own_node && probe.tools_folder)
            scan.own[3].installed = tools::Installed{"20", *probe.tools_folder / "node/bin/node"};
        probe.scan = std::move(scan);
        return true;
    }
    struct GalleryCheck {
        std::string page;
        std::shared_ptr<app::GalleryCheckSlot> slot;
    };
    std::vector<GalleryCheck> gallery_checks;
    void check_gallery_page(const std::string& page, const std::filesystem::path& /*program*/,
                            std::shared_ptr<app::GalleryCheckSlot> slot) override {
        gallery_checks.push_back({page, std::move(slot)});
    }
    bool gallery_installs = true;
    std::vector<std::shared_ptr<app::GalleryInstallSlot>> gallery_install_slots;
    bool install_gallery_dl(std::shared_ptr<app::GalleryInstallSlot> slot) override {
        if (!gallery_installs) return false;
        gallery_install_slots.push_back(std::move(slot));
        return true;
    }
    std::vector<app::GalleryDecision> galleries_added;
    std::uint64_t add_gallery_download(const app::GalleryDecision& decision) override {
        galleries_added.push_back(decision);
        const std::uint64_t id = state.items().empty() ? 1 : state.items().back().id + 1;
        const model::Item& item =
            add(id, decision.start_now ? model::DownloadStatus::Downloading : model::DownloadStatus::Queued,
                decision.folder_name, [&](model::Item& shaped) {
                    shaped.url = decision.address.serialize();
                    shaped.dest = decision.folder;
                    shaped.gallery = model::GallerySpec{decision.limit};
                });
        app::select_only(state.selection, item.id);
        return item.id;
    }

    // The browser's video pages handed to the window; the helpers as the fake finds them; the look-ups and
    // installs asked for (their slots answered by the test, installs refused when `video_installs` is off);
    // the goes, with the folder each went to.
    std::vector<ipc::IpcRequest> video_page_requests;
    std::vector<ipc::IpcRequest> take_video_page_requests() override {
        return std::exchange(video_page_requests, {});
    }
    app::VideoHelpers video_helpers{"/tools", "/usr/bin/yt-dlp", "/usr/bin/ffmpeg", false, true};
    app::VideoHelpers probe_video_helpers() const override {
        ++helpers_looked_up;
        return video_helpers;
    }
    std::vector<app::LookupStart> video_lookups;
    tools::RunSettings video_run_settings() const override { return {}; }
    void start_video_lookup(app::LookupStart start) override { video_lookups.push_back(std::move(start)); }
    bool video_installs = true;
    std::vector<std::pair<app::DialogInstall, std::shared_ptr<app::VideoInstallSlot>>> video_install_slots;
    bool install_video_helper(app::DialogInstall kind, std::shared_ptr<app::VideoInstallSlot> slot) override {
        if (!video_installs) return false;
        video_install_slots.emplace_back(kind, std::move(slot));
        return true;
    }
    struct VideoGo {
        std::optional<app::VideoDownloadRequest> video;
        std::vector<app::VideoDownloadRequest> entries;
        std::filesystem::path folder;
    };
    std::vector<VideoGo> video_goes;
    void add_video_go(const app::VideoPage& page, const std::filesystem::path& folder) override {
        video_goes.push_back(
            {app::video_download_of(page, folder), app::playlist_downloads_of(page, folder, {}), folder});
    }
};

}  // namespace kzo::window::testing
