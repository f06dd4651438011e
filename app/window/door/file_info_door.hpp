#pragma once
// The door of the Download File Info, Add URL, ZIP and Batch download windows: what they read of the core and
// ask of it, on the window thread. WindowModel hands it out (window_model.hpp);
// app/windowed/core_file_info_door.hpp implements it over the core.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"

namespace kzo::window {

struct FileInfoDoor {
    virtual ~FileInfoDoor() = default;

    // -- addurl: adding a download --
    // A confirmed address, with the login typed for it: kept in the address history (without user
    // information), then handed to the intake as the other faces' links are (added and started, or routed,
    // by the request and the settings).
    virtual void add_entered_address(const std::string& address,
                                     const std::optional<app::EnteredLogin>& login) = 0;

    // -- blocks: the dialogs' shared pieces and the small download questions --
    // The file shown selected in the desktop's file manager, on a thread of its own; a file the user dragged
    // away and that is gone is said so.
    virtual void show_path_in_folder(const std::filesystem::path& path, bool moved_away) = 0;
    // The "Download later" queue choice waiting for an answer, none while none is open.
    virtual const app::PendingQueuePick* queue_pick_question() const = 0;
    // Its answer: the chosen queue (started when asked) gets the downloads; none leaves them unqueued.
    virtual void answer_queue_pick(std::optional<app::QueueChoice> choice) = 0;
    // The certificate question shown now (a refused certificate of a download the user started).
    virtual const app::CertQuestion* cert_question() const = 0;
    // Its answer: continue once, always for this site, or leave the download failed.
    virtual void answer_cert_question(app::CertAnswer answer) = 0;
    // A missing folder made with its missing parents on an "asked" thread; its answer (none: it exists now,
    // else the system's failure) arrives in the slot, and `redraw` asks for a pass when it changed.
    using FolderSlot = app::Question<std::filesystem::path, std::optional<app::FolderNotMade>>;
    virtual void make_folder(const std::shared_ptr<FolderSlot>& slot, const std::filesystem::path& folder,
                             std::function<void()> redraw) = 0;

    // -- fileinfo: Download File Info --
    // The debrid account that would unlock the address as a window names it (its service, and its user
    // name in brackets when it has one), by the host lists known now; none when none would.
    virtual std::optional<std::string> debrid_label_for(const std::string& address) const = 0;
    // The open Download File Info windows with the links they show, each under its number.
    virtual const std::vector<app::WaitingLink>& file_info_links() const = 0;
    // How many links wait for a window.
    virtual std::size_t file_info_waiting() const = 0;
    // The file-information probe of an address, with what its link came with and the certificates the user
    // let through for it, started now.
    virtual std::shared_ptr<app::FileProbeSlot> probe_file(
        const std::string& address, const ipc::IpcRequest& request, bool no_debrid,
        const std::vector<app::CertAllowance>& allowed) = 0;
    // The debrid service that would unlock the address; none when none would.
    virtual std::optional<std::string> debrid_service_for(const std::string& address) const = 0;
    // The category a file name belongs to.
    virtual model::CategoryKind category_of_file(std::string_view name) const = 0;
    // A window's Start Download or Download Later carried out: the download added (started or queued) and
    // the window closed; the new id, none when the window was not open.
    virtual std::optional<std::uint64_t> add_file_info_download(app::FileInfoDecision decision) = 0;
    // A window closed without adding; with `waiting_too` the links waiting for one go too.
    virtual void close_file_info(std::uint32_t number, bool waiting_too) = 0;
    // With `start_immediately` on: the window's download added and started while the window stays open;
    // the new id, none when the window is gone or started one already.
    virtual std::optional<std::uint64_t> start_file_info_now(const app::FileInfoDecision& decision) = 0;
    // The download window `number` started at once no longer fits it: stopped and removed.
    virtual void drop_file_info_download(std::uint32_t number) = 0;
    // The started downloads a window moved or dropped, carried out once their runs have ended (each frame).
    virtual void carry_out_file_info_retargets() = 0;

    // -- zip: inside a remote ZIP --
    // The Download File Info window's look inside the ZIP at the address, by byte ranges, started now.
    virtual std::shared_ptr<app::ZipLookSlot> look_inside_zip(const app::ZipReadAsk& ask) = 0;
    // The ZIP preview's read of the table of contents, started now; its answer asks for a repaint.
    virtual std::shared_ptr<app::ZipListingSlot> read_zip_preview(const app::ZipReadAsk& ask) = 0;

    // -- batch: the Batch download window --
    // The window's OK: one download per address (the login on each while given) in `folder`, else each in
    // its category's folder, made one group and queued as the settings say. The ids added.
    virtual std::vector<std::uint64_t> add_batch_downloads(const std::vector<std::string>& addresses,
                                                           const std::optional<app::Login>& login,
                                                           std::string_view folder) = 0;
};

}  // namespace kzo::window
