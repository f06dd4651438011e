/*
 * Declares the VideoDoor that answers out of one AppCore. CoreWindowModel builds it as a member
 * and hands its address to set_doors, so code holding the interface reaches the core without
 * knowing AppCore's type.
 */
#pragma once
// The door of the video and gallery windows over the running program's core.

#include "app/window/base/window_namespace.hpp"
#include "app/windowed/window_model_records.hpp"

namespace kzo::app {
// Naming the type is enough here: the class keeps a reference, so including this header does not
// pull in the core's.
struct AppCore;
}

namespace kzo::window {

class CoreVideoDoor final : public VideoDoor {
  public:
    explicit CoreVideoDoor(app::AppCore& core) : core_(core) {}

    std::optional<std::filesystem::path> find_gallery_dl() const override;
    void check_gallery_page(const std::string& page, const std::filesystem::path& program,
                            std::shared_ptr<app::GalleryCheckSlot> slot) override;
    bool install_gallery_dl(std::shared_ptr<app::GalleryInstallSlot> slot) override;
    std::uint64_t add_gallery_download(const app::GalleryDecision& decision) override;
    std::vector<ipc::IpcRequest> take_video_page_requests() override;
    app::VideoHelpers probe_video_helpers() const override;
    std::shared_ptr<app::HelpersView> probe_helpers(std::chrono::milliseconds wait) override;
    bool helpers_probed(app::HelpersView& view) const override;
    tools::RunSettings video_run_settings() const override;
    void start_video_lookup(app::LookupStart start) override;
    bool install_video_helper(app::DialogInstall kind, std::shared_ptr<app::VideoInstallSlot> slot) override;
    void add_video_go(const app::VideoPage& page, const std::filesystem::path& folder) override;

  private:
    // Not owned: the core must outlive the door. The const methods can still change the core,
    // since const does not reach through a reference.
    app::AppCore& core_;
};

}  // namespace kzo::window
