#pragma once
// The window's door into the core: what a window reads of the running program and what it may ask of it.
// Window code takes a WindowModel&, never the application object: the program wires one over its core
// (core_window_model.hpp), a test gives a fake (app/window/tests/fake_window_model.hpp). Everything here runs
// on the window thread; what is read holds until the window's next ask.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/commands/command.hpp"
#include "app/core/desktop/window_asks.hpp"
#include "app/core/geo/geo_loader.hpp"
#include "app/core/intake/upkeep/speed_share.hpp"
#include "app/core/jobs/question.hpp"
#include "app/core/list/selection.hpp"
#include "app/core/ports/add_refusal.hpp"
#include "app/core/ports/app_face.hpp"
#include "app/core/ports/start_mode.hpp"
#include "app/core/ports/window_request.hpp"
#include "ipc/request.hpp"
#include "model/settings.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/channel.hpp"

// The records the door passes are only named here: nearly every window file includes this header, and the
// core's headers that define them bring the engine, asio and the jobs. A window file includes the header of
// each record it reads; the door's implementations include them all. An alias repeated here is checked
// against its home's wherever both are seen.
namespace kzo::app {
class ChecksumCheck;
class ConnectionTestSlot;
class DnsTestSlot;
template <class T>
class ResultSlot;
enum class CertAnswer : std::uint8_t;
enum class CnlAnswer : std::uint8_t;
enum class DialogInstall : std::uint8_t;
enum class GrabberAnswer : std::uint8_t;
enum class InstallKind : std::uint8_t;
enum class SignInStore : std::uint8_t;
struct AccountSignInRequest;
struct AddTorrentResult;
struct ArchivePasswordAnswer;
struct BrowserTestRequest;
struct CategoryEditorState;
struct CertAllowance;
struct CertQuestion;
struct CheckFailed;
struct ChecksumAnswer;
struct CnlSitePrompt;
struct ColumnsAnswer;
struct CompleteSnooze;
struct CompleteSummaryState;
struct CompleteWindowState;
struct ConsentQuestion;
struct DamagedRequest;
struct DeleteCategoryConfirmation;
struct DeleteConfirmation;
struct DeleteQueueConfirmation;
struct DuplicatePrompt;
struct EnteredLogin;
struct ExtensionPageState;
struct FileInfoDecision;
struct FileProbeSlot;
struct FirstStart;
struct FoundLink;
struct GalleryCheckSlot;
struct GalleryDecision;
struct GrabberLink;
struct GrabberState;
struct HelperFailure;
struct HelpersJob;
struct HelpersWindowState;
struct InstallFailure;
struct JobFailure;
struct LimitNotice;
struct ListState;
struct ListView;
struct ListingSlot;
struct Login;
struct LookupStart;
struct MesaNotOffered;
struct MesaOffered;
struct OptionsOpening;
struct OptionsTexts;
struct PairingCodeJob;
struct PairingWindowView;
struct PasswordWait;
struct PeerProgress;
struct PendingQueuePick;
struct ProgramRelease;
struct ProgressAction;
struct ProgressFacts;
struct ProgressWindowState;
struct PropertiesChange;
struct QueueChoice;
struct RedownloadConfirmation;
struct RemoteView;
struct RssEdit;
struct RssEditAnswer;
struct RunFacts;
struct SchedulerRequest;
struct SchedulerState;
struct SevenZipCheck;
struct SpeedSettings;
struct ToolSurvey;
struct TorrentFileChoice;
struct TorrentSettingsEdit;
struct TorrentSettingsState;
struct TorrentTabData;
struct TurnOffCountdown;
struct UpToDate;
struct UpdateJob;
struct VideoHandoff;
struct VideoHelpers;
struct VideoPage;
struct WaitingLink;
struct ZipListingSlot;
struct ZipLookSlot;
struct ZipReadAsk;
}  // namespace kzo::app

namespace kzo::model {
struct Hash;
struct Item;
struct RssStore;
}  // namespace kzo::model

namespace kzo::net {
struct Adapter;
struct DnsChoice;
}  // namespace kzo::net

namespace kzo::platform {
struct WakeRefusal;
}  // namespace kzo::platform

namespace kzo::tools {
enum class ToolKind : std::uint8_t;
struct FoundProgram;
struct Installed;
struct RunSettings;
}  // namespace kzo::tools

namespace kzo::app {
using GalleryInstallSlot = ResultSlot<std::expected<tools::Installed, InstallFailure>>;
using Handoff = std::variant<ipc::IpcRequest, VideoHandoff>;
using MesaOffer = std::variant<MesaOffered, MesaNotOffered>;
using QueuesBefore = std::optional<std::vector<std::string>>;
using SetupInstallSlot = ResultSlot<std::expected<void, InstallFailure>>;
using SevenZipCheckSlot = ResultSlot<SevenZipCheck>;
using SevenZipLookup = std::optional<std::filesystem::path>;
using UpdateCheckResult = std::variant<UpToDate, ProgramRelease, CheckFailed>;
using VideoInstallSlot = ResultSlot<std::expected<tools::Installed, InstallFailure>>;
}  // namespace kzo::app

namespace kzo::ui {

struct RunningFigures;  // app/window/door/running_figures.hpp

class WindowModel {
  public:
    virtual ~WindowModel() = default;

    // The list: its items, queues, selection and revision.
    virtual const app::ListState& list() const = 0;
    // A download of the list by id, none when there is none.
    const model::Item* find_item(std::uint64_t id) const;
    // The window's own view of the list kept beside it: the selection, and the columns, sort and filters
    // (saved as the layout by store_layout).
    virtual app::Selection& selection() = 0;
    virtual const app::ListView& list_view() const = 0;
    virtual app::ListView& list_view() = 0;
    virtual void store_layout() = 0;
    // The settings snapshot; a changed record is a new snapshot.
    virtual std::shared_ptr<const model::Settings> settings() const = 0;
    // The paths the core's downloads, deletes and moves hold, for the questions the dialogs ask on their
    // own threads.
    virtual std::shared_ptr<const engine::PathTables> path_tables() const = 0;
    // The country table's loader the server panels read (loaded once for every window).
    virtual geo::GeoLoader& geo_loader() = 0;
    // Whether a download runs, and what it shows while it does (none when it does not).
    virtual bool is_running(std::uint64_t id) const = 0;
    virtual std::optional<RunningFigures> running(std::uint64_t id) const = 0;
    // Whether anything runs or waits to start (a download, a queue, a start held by the limits).
    virtual bool anything_running() const = 0;

    // A command the core carries out (start, stop, remove, move, limits ...) on `target` or the selection.
    virtual void run(const app::Command& command, std::optional<std::uint64_t> target = std::nullopt) = 0;
    // Stops a running download without marking it stopped by the user (the tray panel's Cancel).
    virtual void cancel(std::uint64_t id) = 0;
    // A settings change: merged over the live record as the Options window's OK merges, swapped in (what the
    // record's copies need follows) and saved with the list.
    virtual void change_settings(const std::function<void(model::Settings&)>& edit) = 0;
    // The renderer the next start draws with (llvmpipe when `software`), tried afresh.
    virtual void draw_next_start_with(model::RendererKind kind, bool software) = 0;
    // A notice the window shows once the frame ends (one at a time, in turn).
    virtual void notify(app::Notice notice) = 0;
    // The windows the core asked for since the last call, in order, and the newest notice it posted.
    virtual std::vector<app::WindowRequest> take_window_requests() = 0;
    virtual std::optional<app::Notice> take_notice() = 0;
    // A window asked for by the window itself, served in the next frame as the core's own requests are.
    virtual void request_window(const app::WindowRequest& request) = 0;
    // The main window is shown again: it no longer counts as hidden.
    virtual void window_shown() = 0;
    // The program is to quit once the frame ends.
    virtual void quit() = 0;
    // A repaint that any thread may call.
    virtual app::Repaint repaint() const = 0;

    // -- names: the windows opened by name and their samples --
    // The folder a category's downloads are saved to.
    virtual std::filesystem::path category_folder(model::CategoryKind kind) const = 0;
    // Downloads removed (their files too when asked) as the Remove command removes them, asking first.
    virtual void remove_downloads(std::vector<std::uint64_t> ids, bool with_files) = 0;
    // A plain download fetched again from its first byte, without asking.
    virtual void restart_from_start(std::uint64_t id) = 0;
    // The link grabber opened (asked for as a window) with links found at `source`, beside those it lists.
    virtual void open_link_grabber(const std::vector<app::FoundLink>& links, std::string_view source) = 0;
    // The samples' states of windows the core keeps: a progress window on a download (once), the
    // "Download later" question on downloads over every queue, a finished group's report.
    virtual void sample_progress_window(std::uint64_t id) = 0;
    virtual void sample_queue_pick(std::vector<std::uint64_t> ids) = 0;
    virtual void sample_group_report(const std::vector<std::uint64_t>& complete,
                                     const std::vector<std::uint64_t>& failed) = 0;

    // -- tray: the tray, the secondary windows and the start --
    // How this run started: shown, or hidden with the session or from the browser until a tray shows it.
    virtual app::StartMode start_mode() const = 0;
    // The downloads whose transfer has not ended yet, by id, also one that has left the list.
    virtual std::vector<std::uint64_t> transfers_running() const = 0;
    // How soon the core's tick wants a pass (its timers, retries, schedules, notices and saves); none when
    // it has nothing timed ahead.
    virtual std::optional<std::chrono::steady_clock::duration> tick_due_in() const = 0;
    // The notice posted for the notice window (by the core's tick or through notify), taken.
    virtual std::optional<app::Notice> take_posted_notice() = 0;
    // The request intake's notice, taken: each waits its turn behind the one shown.
    virtual std::optional<app::Notice> take_intake_notice() = 0;
    // The hand-offs the intake asks the user about since the last call, each a duplicate of a listed
    // download, in arrival order.
    virtual std::vector<app::DuplicatePrompt> take_duplicate_prompts() = 0;
    // A hand-off whose listed duplicate has gone, taken by the intake again as a new one.
    virtual void retake_handoff(app::Handoff request) = 0;
    // The user's duplicate choice (1 to 3) for a hand-off that duplicates download `existing`, carried out.
    virtual void answer_duplicate(app::Handoff request, std::uint64_t existing, std::uint8_t choice) = 0;

    // -- files: files, drops, the clipboard and fonts --
    // A link dropped on a window (a web address, a magnet link, a .torrent file's path), taken in as a link
    // handed over is.
    virtual void add_dropped_link(std::string text) = 0;
    // A link copied on the desktop, handed in as a browser hand-off without details.
    virtual void offer_copied_link(std::string link) = 0;
    // The list written to `path` (.ef2 with its details, else the addresses); why it was not.
    virtual std::optional<platform::IoError> export_list(const std::filesystem::path& path, bool ef2) = 0;
    // The Move/rename dialogs' answers: the new path of one download, the new folder of several.
    virtual void answer_move_rename(const std::filesystem::path& path) = 0;
    virtual void answer_move_many(const std::filesystem::path& folder) = 0;
    // Click'n'Load posts taken to the grabber; a site's first links ask for the main window (a Main window
    // request).
    virtual void take_cnl_posts() = 0;

    // -- menus: the menus and the desktop commands --
    // What the desktop is asked to do with a download's file.
    using FileAction = app::FileAction;
    // Whether a torrent's files are held by its session now (a recheck or a reannounce would clash).
    virtual bool torrent_in_use(std::uint64_t id) const = 0;
    // Whether the extraction queue is extracting the download's archive now.
    virtual bool extracting(std::uint64_t id) const = 0;
    // A folder made when missing, then opened by the desktop.
    virtual void open_folder(const std::filesystem::path& folder) = 0;
    // A download's file handed to the desktop: opened (a finished one only), offered to another program or
    // shown in its folder.
    virtual void open_download_file(std::uint64_t id, FileAction action) = 0;
    // Unless it runs or is finished, the download waits for a new address from the browser, said in its log.
    virtual void wait_for_new_address(std::uint64_t id) = 0;
    // A download's progress window made, or shown again when hidden; true when it was showing already.
    virtual bool show_progress_window(std::uint64_t id) = 0;

    // -- list: the list, the tree and the layout --
    // The ids of the downloads that run now, in id order.
    virtual std::vector<std::uint64_t> running_ids() const = 0;

    // -- confirm: the confirmations --
    // The question before downloads leave the list, none while none is asked.
    virtual const app::DeleteConfirmation* delete_question() const = 0;
    // Its two ticks as the user left them: also delete the files, don't show the question again.
    virtual void tick_delete_question(bool with_files, bool dont_show) = 0;
    // Its answer: Yes removes the downloads (and their files when ticked; the question is asked no more when
    // "Don't show" is ticked), No leaves all; either way the question is gone.
    virtual void answer_delete_question(bool yes) = 0;
    // The question before a download starts again from its start, and its answer (Yes restarts it).
    virtual const app::RedownloadConfirmation* redownload_question() const = 0;
    virtual void answer_redownload(bool yes) = 0;
    // The question before a queue is deleted, and its answer (Yes stops the queue and deletes it: the index
    // of the queue deleted).
    virtual const app::DeleteQueueConfirmation* delete_queue_question() const = 0;
    virtual std::optional<std::size_t> answer_delete_queue(bool yes) = 0;
    // The question before a category is deleted, its choice (remove its downloads, else move them to
    // General) and its answer (Yes deletes the category as chosen: the category deleted).
    virtual const app::DeleteCategoryConfirmation* delete_category_question() const = 0;
    virtual void choose_delete_category(bool remove_downloads) = 0;
    virtual std::optional<model::CategoryKind> answer_delete_category(bool yes) = 0;

    // -- addurl: adding a download --
    // A confirmed address, with the login typed for it: kept in the address history (without user
    // information), then handed to the intake as the other faces' links are (added and started, or routed,
    // by the request and the settings).
    virtual void add_entered_address(const std::string& address,
                                     const std::optional<app::EnteredLogin>& login) = 0;

    // -- cats: categories and status texts --
    // What a download's running work (or its archive test) shows now, for its status texts.
    virtual app::RunFacts run_facts(std::uint64_t id) const = 0;

    // -- geo: the server's place --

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

    // -- lb: looks --

    // -- la: loose ends --
    // The downloads that finished while completion notices are snoozed; 0 while no snooze is on.
    virtual std::uint64_t finished_while_snoozed() const = 0;
    // A web address opened in the browser without waiting; when the desktop cannot open it a notice says why.
    virtual void open_web_address(const std::string& address) = 0;
    // The limit for all downloads together in force now, in bytes per second; none while it is off.
    virtual std::optional<std::uint64_t> limit_for_all() const = 0;
    // A torrent download's magnet link (made from its kept .torrent file, else the one it was added with);
    // none for a download that is no torrent.
    virtual std::optional<std::string> magnet_link(std::uint64_t id) const = 0;

    // -- other: the other download windows --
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
    // The Columns window's OK: a reset first when pressed there, then its order and ticks ("File Name"
    // shown).
    virtual void apply_columns_answer(const app::ColumnsAnswer& answer) = 0;
    // The Speed Limiter settings' OK: the five values written and saved, the running downloads' rates
    // applied again; whether the limiter is on stays.
    virtual void apply_speed_settings(const app::SpeedSettings& values) = 0;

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

    // -- props: properties --
    // A properties window's OK: the change applied to its download (a gone one is left alone).
    virtual void apply_properties(app::PropertiesChange change) = 0;
    // The login the running program holds for a download (never stored in the list); none without one.
    virtual std::optional<app::Login> download_login(std::uint64_t id) const = 0;
    // -- progt: progress torrent tabs --
    // A torrent download's live figures for its progress window's tabs, the session asked meanwhile to keep
    // its peers, trackers and pieces fresh; empty figures while its run holds no session, none when it has
    // no run and no session knows it.
    virtual std::optional<app::TorrentTabData> torrent_tab_data(std::uint64_t id) = 0;
    // A new choice of a torrent download's files, kept on the download and handed to the session.
    virtual void choose_torrent_files(std::uint64_t id, app::TorrentFileChoice choice) = 0;
    // -- prog: progress window --
    // The open progress windows' records in the order they were asked for; their bodies edit them.
    virtual std::vector<app::ProgressWindowState>& progress_windows() = 0;
    // What a download's progress window shows of its run now.
    virtual app::ProgressFacts progress_facts(std::uint64_t id) const = 0;
    // The frame's progress window actions carried out in window order (a closed window's record goes).
    virtual void apply_progress_actions(
        std::vector<std::pair<std::uint64_t, app::ProgressAction>> actions) = 0;
    // Why the download's file must keep its name (none: it may be renamed), asked on an "asked" thread once
    // per change of the list or the settings; none while the answer for this state is not in.
    virtual std::optional<std::optional<std::string>> rename_blocker(std::uint64_t id,
                                                                     std::function<void()> redraw) = 0;
    // A window started minimized was restored by the user: it is no longer kept minimized.
    virtual void progress_window_restored(std::uint64_t id) = 0;

    // -- cated: categories and completion --
    // The category editor open now, its texts read from the settings when first asked; none while closed.
    virtual app::CategoryEditorState* category_editor() = 0;
    // Its answer: saving writes the edit into the settings (saved with the list; the category saved, which
    // the next file names follow), else it is dropped; the editor closes either way.
    virtual std::optional<model::CategoryKind> answer_category_editor(bool save) = 0;
    // The finished groups' "Downloads complete" windows open now, in the order they were made; a window's
    // tick, snooze choice and focus are kept in its record.
    virtual std::vector<app::CompleteSummaryState>& finished_groups() = 0;
    // A group's window closed: its "Don't show this dialog again" and snooze choice carried out (saved with
    // the list), the record dropped.
    virtual void close_finished_group(std::uint64_t group) = 0;
    // How the user's idle time is read for the shared limit's "Only while I'm using the computer" (the
    // window's X connection); without one the user counts as active.
    virtual void read_input_idle_with(app::InputIdle reader) = 0;
    // -- tools1: tool windows --
    // Starts hashing `file` for a Verify checksum window's check, whose outcome lands in `check`.
    virtual void start_checksum_check(const std::filesystem::path& file, const model::Hash& expected,
                                      std::shared_ptr<app::ChecksumCheck> check) = 0;
    // A closed Verify checksum window's checksum stored on its download (logged, the list saved).
    virtual void apply_checksum_answer(const app::ChecksumAnswer& answer) = 0;

    // -- tools2: language, update and help windows --
    // The menu's update check: its answer, none while it runs (a check that cannot start has failed).
    virtual std::optional<app::UpdateCheckResult> update_check_result() const = 0;
    // A newer release the automatic check found, handed to the update window once.
    virtual std::optional<app::ProgramRelease> take_update_offer() = 0;
    // How this copy was installed, which names the update file that fits it.
    virtual app::InstallKind install_kind() const = 0;
    // Fetches, verifies and installs the release's file for this copy; the job tells how it goes.
    virtual std::shared_ptr<app::UpdateJob> start_program_update(const app::ProgramRelease& release) = 0;
    // Opens a mail draft in the mail program; the future tells whether the program took it.
    virtual std::shared_future<bool> open_mail_draft(const std::string& subject, const std::string& body) = 0;
    // The software renderer window's look-up of Mesa's driver (the system's, else the package that brings
    // it), asked once per slot on an "asked" thread; none while it runs, and `redraw` asks for a pass then.
    using MesaLookup = app::Question<bool, app::MesaOffer>;
    virtual std::optional<app::MesaOffer> look_up_software_renderer(const std::shared_ptr<MesaLookup>& slot,
                                                                    std::function<void()> redraw) = 0;

    // -- tools3: questions, notices and the busy state --
    // The open "Download complete" windows' records, in the order they were made; a window's tick, snooze
    // choice and focus are kept in its record.
    virtual std::vector<app::CompleteWindowState>& complete_windows() = 0;
    // A Download complete window closed: its "Don't show this dialog again" and snooze choice carried out
    // (saved with the list), its record dropped.
    virtual void close_complete_window(std::uint64_t id) = 0;
    // A file opened by the desktop on an "asked" thread; its answer (true: the desktop took it, else a notice
    // says why) arrives in the slot, and `redraw` asks for a pass when it changed.
    using OpenSlot = app::Question<std::filesystem::path, bool>;
    virtual void open_file_asked(const std::shared_ptr<OpenSlot>& slot, const std::filesystem::path& file,
                                 bool moved_away, std::function<void()> redraw) = 0;
    // The desktop's "open with" chooser for a file, on a thread of its own.
    virtual void open_file_with(const std::filesystem::path& file, bool moved_away) = 0;

    // The Click'n'Load prompt about the site whose posted links wait, none while none is asked.
    virtual const app::CnlSitePrompt* cnl_site_prompt() const = 0;
    // Its answer: the site's links go to the link grabber on Allow, the choice is kept for a known site on
    // Allow and Block, the waiting posts of the site go, and the next site is asked.
    virtual void answer_cnl_prompt(app::CnlAnswer answer) = 0;
    // The links the link grabber lists, none while it is closed.
    virtual const std::vector<app::GrabberLink>* grabber_links() const = 0;
    // The open link grabber, which its window edits in place; none while it is closed.
    virtual app::GrabberState* grabber() = 0;
    // Its frame's work: listings and look-ups started and their results taken; true while a look-up runs.
    virtual bool grabber_frame_work() = 0;
    // The window's answer ends the grabber: the ticked links added (and started), or dropped; the ids added.
    virtual std::vector<std::uint64_t> finish_grabber(app::GrabberAnswer answer) = 0;

    // The extraction parked for a password, none while none is.
    virtual const app::PasswordWait* archive_password_question() const = 0;
    // Its answer (none: cancelled, the extraction is given up), carried out by the extraction queue.
    virtual void answer_archive_password(std::optional<app::ArchivePasswordAnswer> answer) = 0;
    // The damaged-archive notice's request, none while none is.
    virtual const app::DamagedRequest* damaged_archive_question() const = 0;
    // Its answer: Redownload fetches each of its downloads again from the start; either way it is gone.
    virtual void answer_damaged_archive(bool redownload) = 0;
    // The text of an archive test the user asked for, none while none waits; taken once the notice window
    // is free to show it.
    virtual const app::NoticeText* archive_test_result() const = 0;
    virtual app::NoticeText take_archive_test_result() = 0;
    // The archive whose extraction needs 7-Zip, none while its notice is not wanted; the notice closed.
    virtual std::optional<std::string> seven_zip_needed() const = 0;
    virtual void close_seven_zip_notice() = 0;

    // The download limit's notice, none while none is wanted; and the notice closed.
    virtual const app::LimitNotice* limit_notice() const = 0;
    virtual void close_limit_notice() = 0;
    // The turn-off countdown of a finished queue, none while none runs.
    virtual const app::TurnOffCountdown* turn_off_countdown() const = 0;
    // Its answer: the computer turned off now (a refusal is said by a notice), else the countdown cancelled.
    virtual void answer_turn_off(bool now) = 0;

    // -- tset: torrent files, trackers, torrent settings and the consent question --
    // A torrent download's files for its torrent files window: the session's rows and bytes done, else the
    // kept .torrent file's; none when neither can be read.
    virtual std::optional<app::TorrentTabData> torrent_file_list(std::uint64_t id) = 0;
    // The Add trackers window's OK: the addresses handed to the torrent, after the trackers it has.
    virtual void add_torrent_trackers(std::uint64_t id, std::vector<std::string> trackers) = 0;
    // Whether the session would contact a tracker at this address (its literal host; nothing resolved).
    virtual bool tracker_is_public(std::string_view address) = 0;
    // The Torrent settings window's working copy, read from the settings now.
    virtual app::TorrentSettingsState torrent_settings_state() = 0;
    // Its OK: every torrent key written through the settings merge (saved; the sharing run follows).
    virtual void apply_torrent_settings(const app::TorrentSettingsEdit& edit) = 0;
    // Once per run, from the first frame: an unsettled choice of opening magnet links and .torrent files
    // settled (saved), the desktop entry renewed while on. The desktop is asked on the core's threads
    // (xdg-mime may take seconds); the window asks again with the same slot each frame until this answers
    // true, once the choice is in the settings.
    using HandlerSettle = app::Question<int, std::optional<bool>>;
    virtual bool settle_link_handlers(const std::shared_ptr<HandlerSettle>& slot) = 0;
    // The oldest waiting question of a torrent start about files the program did not make; none when none
    // waits. Its answer wakes the start.
    virtual std::optional<app::ConsentQuestion> take_consent_request() = 0;
    virtual void answer_consent(const app::ConsentQuestion& question, bool allowed) = 0;

    // -- tadd: the Add torrent window --
    // Looks a typed source up beside the window (a magnet link's files from its peers, a .torrent file read
    // or fetched from its web address, with the cookies and agent of `details` when given); its one answer
    // lands in the slot. Null when this program has no torrent session.
    virtual std::shared_ptr<app::ListingSlot> look_up_torrent(
        const std::string& source, std::shared_ptr<app::PeerProgress> progress,
        const std::optional<ipc::IpcRequest>& details) = 0;
    // The window's choices added as a download, started or kept for later: its id, or the text of why not
    // (a destination another download claims; the result keeps its listing then).
    virtual std::expected<std::uint64_t, app::AddRefusal> add_chosen_torrent(
        app::AddTorrentResult& result) = 0;
    // The settings send torrents to a debrid account and one takes them: the window's torrent is no direct
    // BitTorrent download then.
    virtual bool torrents_go_to_debrid() const = 0;

    // -- crash: the crash report window --

    // -- perf: performance --

    // -- sched: the Scheduler --
    // The Scheduler's working copy as the window opens: the list's queues and the four limit settings.
    virtual app::SchedulerState new_scheduler_state() const = 0;
    // The frame's Scheduler requests carried out in order; the queue names before an Apply, if any.
    virtual app::QueuesBefore carry_out_scheduler_requests(std::vector<app::SchedulerRequest> requests) = 0;
    // Why the last attempt to set the wake timer failed, none after a success.
    virtual std::optional<platform::WakeRefusal> wake_failure() const = 0;

    // -- opt: the Options window --
    // The window's first state, from the live settings and the General category's folder.
    virtual app::OptionsOpening options_opening() const = 0;
    // The "options: tools" survey started once per opening; the window polls the receiving end.
    virtual std::shared_ptr<platform::Receiver<app::ToolSurvey>> start_tool_survey() = 0;
    // OK: the typed numbers read back, only the keys that differ from `at_open` merged over the live
    // settings, what acts outside the record applied, the list saved.
    virtual void confirm_options(const model::Settings& at_open, const model::Settings& edited,
                                 const app::OptionsTexts& texts) = 0;
    // The DNS window's Test of `choice`, run off the window thread; `done` runs on that thread once the
    // result is in the slot.
    virtual std::shared_ptr<app::DnsTestSlot> start_dns_test(net::DnsChoice choice,
                                                             std::function<void()> done) = 0;
    // The Proxy / Socks page's Test with the edited settings and the page's copy of the adapters, run off the
    // window thread; `done` runs on that thread once the answer is in the slot.
    virtual std::shared_ptr<app::ConnectionTestSlot> start_connection_test(const model::Settings& edited,
                                                                           std::vector<net::Adapter> adapters,
                                                                           std::function<void()> done) = 0;
    // The Archives page's check of a program picked as 7-Zip, run off the window thread; the answer lands in
    // `slot`, which wakes the window.
    virtual void check_7zip_program(std::filesystem::path path,
                                    std::shared_ptr<app::SevenZipCheckSlot> slot) = 0;
    // "Find 7-Zip automatically": the look-up on a thread the core owns; the window polls the receiving end.
    virtual std::shared_ptr<platform::Receiver<app::SevenZipLookup>> start_7zip_lookup() = 0;
    // The "Download complete" windows' snooze as it stands now (off once it ran out).
    virtual app::CompleteSnooze completion_snooze() const = 0;
    // "Resume now": the snooze ends at once, whatever the Options window's answer.
    virtual void end_completion_snooze() = 0;
    // The running remote control as the Remote page shows it; none in a program without one.
    virtual std::optional<app::RemoteView> remote_view() const = 0;
    // "Pair a device...": the remote control runs on `edited` and a new pairing code is made, both off the
    // window thread; the job (its end for the window to see), none without a remote control.
    virtual std::shared_ptr<app::PairingCodeJob> start_remote_pairing(const model::Settings& edited) = 0;
    // The pairing window's frame: the addresses and, under the pairing lock, the code still working, its
    // time left and the paired device's name; none without a remote control.
    virtual std::optional<app::PairingWindowView> pairing_view() const = 0;
    // "New code": a new code made off the window thread, replacing the old one at once when made.
    virtual std::shared_ptr<app::PairingCodeJob> new_pairing_code() = 0;
    // The pairing window closed: its code withdrawn (a job still making one makes none) with the paired name.
    virtual void withdraw_pairing_code(const std::shared_ptr<app::PairingCodeJob>& job) = 0;
    // The paired device forgotten at once (its token refused from now on); Cancel does not bring it back.
    virtual void forget_remote_device(const std::string& id) = 0;
    virtual std::vector<net::Adapter> network_adapters() const = 0;
    // The Sounds page's "Play": the file played as the events play theirs, off the window thread.
    virtual void play_sound(const std::filesystem::path& file) = 0;
    // Where sign-ins are kept; the first ask while the store is untried starts its probe off this thread.
    virtual app::SignInStore sign_in_store() = 0;
    // "Add an account": the sign-in run on a thread the core owns, posting into the request's slot.
    virtual void start_account_sign_in(app::AccountSignInRequest request) = 0;
    // The browser test window's opening: `integration_status` checked on threads the core joins, a frame
    // when a check or a host set-up ends; "Set it up" offered to an installed copy outside temporary folders.
    virtual app::BrowserTestRequest browser_test_request(bool advanced) = 0;
    // -- batch: the Batch download window --
    // The window's OK: one download per address (the login on each while given) in `folder`, else each in
    // its category's folder, made one group and queued as the settings say. The ids added.
    virtual std::vector<std::uint64_t> add_batch_downloads(const std::vector<std::string>& addresses,
                                                           const std::optional<app::Login>& login,
                                                           std::string_view folder) = 0;
    // -- rss: the RSS feeds window --
    // The RSS store the window reads; null where feeds are not served.
    virtual const model::RssStore* rss_store() const = 0;
    // A change the window made, carried out on the store and saved when it changed; an empty answer where
    // feeds are not served.
    virtual app::RssEditAnswer edit_rss(const app::RssEdit& edit) = 0;
    // The feeds whose reading started and whose result the core has not taken yet.
    virtual std::set<std::uint64_t> feeds_being_read() const = 0;
    // Why each feed whose last reading of this run failed was not read, worded as the window draws.
    virtual std::map<std::uint64_t, app::JobFailure> feed_failures() const = 0;
    // The store handed to its saver (rss.json is written off the window thread), as the window closes.
    virtual void save_rss_store() = 0;
    // The store saved, then a reading of each listed feed started unless one runs; every feed, in store
    // order, for an empty list.
    virtual void read_feeds(const std::vector<std::uint64_t>& ids) = 0;
    // -- helpers: the helper programs window --
    // A new window's state: the tools folder, a scan started (its first answer awaited briefly).
    virtual app::HelpersWindowState new_helpers_window() = 0;
    // The helpers' change count a window rescans on.
    virtual std::uint64_t helpers_generation() const = 0;
    // The job started; its outcome lands in `slot` (at once when it cannot start).
    virtual void start_helpers_job(
        app::HelpersJob job,
        std::shared_ptr<app::ResultSlot<std::expected<void, app::HelperFailure>>> slot) = 0;
    // -- setup: the first start and the welcome window --
    // The first start's decision from the settings, the tools folder and the helpers found, logged as
    // "first start's setup: Need { ... }" when something is asked; `extension_offered` as this run left it.
    virtual app::FirstStart first_start(bool extension_offered) = 0;
    // The welcome window's install of one helper, run by a task of its own; false when none could start.
    virtual bool install_setup_helper(tools::ToolKind kind, std::shared_ptr<app::SetupInstallSlot> slot) = 0;
    // The JavaScript runtime looked for in `tools` and on the system, on a thread the core joins at exit.
    virtual void look_for_js_runtime(
        std::optional<std::filesystem::path> tools,
        std::shared_ptr<app::ResultSlot<std::optional<tools::FoundProgram>>> slot) = 0;
    // -- extension: the browser extension page and window --
    // A new extension page: the installed-browser probe started (its list awaited up to 100 ms), the
    // integration's status asked on threads of its own, and what its buttons do (the host set-up, a
    // browser's program or the desktop opening an address).
    virtual app::ExtensionPageState extension_page_state() = 0;
    // Whether the extension is still to be offered: advanced integration on, never "Don't ask again", an
    // installed copy, and no extension seen yet.
    virtual bool extension_step_needed() const = 0;
};

}  // namespace kzo::ui
