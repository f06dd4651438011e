/*
 * Lets the windows reach the core through the FileInfoDoor interface without including a core
 * header. The door keeps no state but a reference to the core, so two calls can see different
 * answers if the core changed in between. Pending questions and open links come back as pointers
 * or references into the core, probes and ZIP reads as shared slots, and missing answers as empty
 * optionals.
 */
#pragma once
// The door of the Download File Info, Add URL, ZIP and Batch download windows over the running program's
// core.

#include "app/window/base/window_namespace.hpp"
#include "app/windowed/window_model_records.hpp"

namespace kzo::app {
// A forward declaration is enough because the class only stores a reference; the full type is
// needed in the source file alone.
struct AppCore;
}

namespace kzo::window {

class CoreFileInfoDoor final : public FileInfoDoor {
  public:
    explicit CoreFileInfoDoor(app::AppCore& core) : core_(core) {}

    void add_entered_address(const std::string& address,
                             const std::optional<app::EnteredLogin>& login) override;
    void show_path_in_folder(const std::filesystem::path& path, bool moved_away) override;
    // Null means no question is pending; otherwise the pointer is borrowed from the core.
    const app::PendingQueuePick* queue_pick_question() const override;
    void answer_queue_pick(std::optional<app::QueueChoice> choice) override;
    const app::CertQuestion* cert_question() const override;
    void answer_cert_question(app::CertAnswer answer) override;
    void make_folder(const std::shared_ptr<FolderSlot>& slot, const std::filesystem::path& folder,
                     std::function<void()> redraw) override;
    std::optional<std::string> debrid_label_for(const std::string& address) const override;
    const std::vector<app::WaitingLink>& file_info_links() const override;
    std::size_t file_info_waiting() const override;
    std::shared_ptr<app::FileProbeSlot> probe_file(const std::string& address, const ipc::IpcRequest& request,
                                                   bool no_debrid,
                                                   const std::vector<app::CertAllowance>& allowed) override;
    // Empty when the address does not parse, debrid is off or no account is found for it.
    std::optional<std::string> debrid_service_for(const std::string& address) const override;
    model::CategoryKind category_of_file(std::string_view name) const override;
    std::optional<std::uint64_t> add_file_info_download(app::FileInfoDecision decision) override;
    // The number tells the core which window is meant, as in drop_file_info_download.
    void close_file_info(std::uint32_t number, bool waiting_too) override;
    std::optional<std::uint64_t> start_file_info_now(const app::FileInfoDecision& decision) override;
    void drop_file_info_download(std::uint32_t number) override;
    void carry_out_file_info_retargets() override;
    std::shared_ptr<app::ZipLookSlot> look_inside_zip(const app::ZipReadAsk& ask) override;
    std::shared_ptr<app::ZipListingSlot> read_zip_preview(const app::ZipReadAsk& ask) override;
    std::vector<std::uint64_t> add_batch_downloads(const std::vector<std::string>& addresses,
                                                   const std::optional<app::Login>& login,
                                                   std::string_view folder) override;

  private:
    // Not owned: the core must outlive this door. A const method does not make the core const,
    // since constness does not pass through a reference member.
    app::AppCore& core_;
};

}  // namespace kzo::window
