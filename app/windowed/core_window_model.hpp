#pragma once
// The door over the running program's core: the one place the window's code meets the application object.

#include "app/core/helpers/helpers_window_jobs.hpp"
#include "app/window/door/window_model_records.hpp"

namespace kzo::app {
struct AppCore;
}

namespace kzo::ui {

class WindowFace;

class CoreWindowModel final : public WindowModel {
  public:
    // `face`: the window's face of the core, whose requests and notices the door hands on (none: nothing).
    explicit CoreWindowModel(app::AppCore& core, WindowFace* face = nullptr) : core_(core), face_(face) {}

    const app::ListState& list() const override;
    app::Selection& selection() override;
    const app::ListView& list_view() const override;
    app::ListView& list_view() override;
    void store_layout() override;
    std::shared_ptr<const model::Settings> settings() const override;
    std::shared_ptr<const engine::PathTables> path_tables() const override;
    geo::GeoLoader& geo_loader() override;
    bool is_running(std::uint64_t id) const override;
    std::optional<RunningFigures> running(std::uint64_t id) const override;
    bool anything_running() const override;
    void run(const app::Command& command, std::optional<std::uint64_t> target) override;
    void cancel(std::uint64_t id) override;
    void change_settings(const std::function<void(model::Settings&)>& edit) override;
    void draw_next_start_with(model::RendererKind kind, bool software) override;
    void notify(app::Notice notice) override;
    std::vector<app::WindowRequest> take_window_requests() override;
    std::optional<app::Notice> take_notice() override;
    void request_window(const app::WindowRequest& request) override;
    void window_shown() override;
    void quit() override;
    app::Repaint repaint() const override;

    // -- names: the windows opened by name and their samples --
    std::filesystem::path category_folder(model::CategoryKind kind) const override;
    void remove_downloads(std::vector<std::uint64_t> ids, bool with_files) override;
    void restart_from_start(std::uint64_t id) override;
    void open_link_grabber(const std::vector<app::FoundLink>& links, std::string_view source) override;
    void sample_progress_window(std::uint64_t id) override;
    void sample_queue_pick(std::vector<std::uint64_t> ids) override;
    void sample_group_report(const std::vector<std::uint64_t>& complete,
                             const std::vector<std::uint64_t>& failed) override;

    // -- tray: the tray, the secondary windows and the start --
    app::StartMode start_mode() const override;
    std::vector<std::uint64_t> transfers_running() const override;
    std::optional<std::chrono::steady_clock::duration> tick_due_in() const override;
    std::optional<app::Notice> take_posted_notice() override;
    std::optional<app::Notice> take_intake_notice() override;
    std::vector<app::DuplicatePrompt> take_duplicate_prompts() override;
    void retake_handoff(app::Handoff request) override;
    void answer_duplicate(app::Handoff request, std::uint64_t existing, std::uint8_t choice) override;

    // -- files: files, drops, the clipboard and fonts --
    void add_dropped_link(std::string text) override;
    void offer_copied_link(std::string link) override;
    std::optional<platform::IoError> export_list(const std::filesystem::path& path, bool ef2) override;
    void answer_move_rename(const std::filesystem::path& path) override;
    void answer_move_many(const std::filesystem::path& folder) override;
    void take_cnl_posts() override;

    // -- menus: the menus and the desktop commands --
    bool torrent_in_use(std::uint64_t id) const override;
    bool extracting(std::uint64_t id) const override;
    void open_folder(const std::filesystem::path& folder) override;
    void open_download_file(std::uint64_t id, FileAction action) override;
    void wait_for_new_address(std::uint64_t id) override;
    bool show_progress_window(std::uint64_t id) override;

    // -- list: the list, the tree and the layout --
    std::vector<std::uint64_t> running_ids() const override;

    // -- confirm: the confirmations --
    const app::DeleteConfirmation* delete_question() const override;
    void tick_delete_question(bool with_files, bool dont_show) override;
    void answer_delete_question(bool yes) override;
    const app::RedownloadConfirmation* redownload_question() const override;
    void answer_redownload(bool yes) override;
    const app::DeleteQueueConfirmation* delete_queue_question() const override;
    std::optional<std::size_t> answer_delete_queue(bool yes) override;
    const app::DeleteCategoryConfirmation* delete_category_question() const override;
    void choose_delete_category(bool remove_downloads) override;
    std::optional<model::CategoryKind> answer_delete_category(bool yes) override;

    // -- addurl: adding a download --
    void add_entered_address(const std::string& address,
                             const std::optional<app::EnteredLogin>& login) override;

    // -- cats: categories and status texts --
    app::RunFacts run_facts(std::uint64_t id) const override;

    // -- geo: the server's place --

    // -- blocks: the dialogs' shared pieces and the small download questions --
    void show_path_in_folder(const std::filesystem::path& path, bool moved_away) override;
    const app::PendingQueuePick* queue_pick_question() const override;
    void answer_queue_pick(std::optional<app::QueueChoice> choice) override;
    const app::CertQuestion* cert_question() const override;
    void answer_cert_question(app::CertAnswer answer) override;
    void make_folder(const std::shared_ptr<FolderSlot>& slot, const std::filesystem::path& folder,
                     std::function<void()> redraw) override;

    // -- fileinfo: Download File Info --
    std::optional<std::string> debrid_label_for(const std::string& address) const override;
    const std::vector<app::WaitingLink>& file_info_links() const override;
    std::size_t file_info_waiting() const override;
    std::shared_ptr<app::FileProbeSlot> probe_file(const std::string& address, const ipc::IpcRequest& request,
                                                   bool no_debrid,
                                                   const std::vector<app::CertAllowance>& allowed) override;
    std::optional<std::string> debrid_service_for(const std::string& address) const override;
    model::CategoryKind category_of_file(std::string_view name) const override;
    std::optional<std::uint64_t> add_file_info_download(app::FileInfoDecision decision) override;
    void close_file_info(std::uint32_t number, bool waiting_too) override;
    std::optional<std::uint64_t> start_file_info_now(const app::FileInfoDecision& decision) override;
    void drop_file_info_download(std::uint32_t number) override;
    void carry_out_file_info_retargets() override;

    // -- zip: inside a remote ZIP --
    std::shared_ptr<app::ZipLookSlot> look_inside_zip(const app::ZipReadAsk& ask) override;
    std::shared_ptr<app::ZipListingSlot> read_zip_preview(const app::ZipReadAsk& ask) override;

    // -- lb: looks --

    // -- la: loose ends --
    std::uint64_t finished_while_snoozed() const override;
    void open_web_address(const std::string& address) override;
    std::optional<std::uint64_t> limit_for_all() const override;
    std::optional<std::string> magnet_link(std::uint64_t id) const override;

    // -- other: the other download windows --
    std::optional<std::filesystem::path> find_gallery_dl() const override;
    void check_gallery_page(const std::string& page, const std::filesystem::path& program,
                            std::shared_ptr<app::GalleryCheckSlot> slot) override;
    bool install_gallery_dl(std::shared_ptr<app::GalleryInstallSlot> slot) override;
    std::uint64_t add_gallery_download(const app::GalleryDecision& decision) override;
    void apply_columns_answer(const app::ColumnsAnswer& answer) override;
    void apply_speed_settings(const app::SpeedSettings& values) override;

    // -- video: the video and playlist window --
    std::vector<ipc::IpcRequest> take_video_page_requests() override;
    app::VideoHelpers probe_video_helpers() const override;
    tools::RunSettings video_run_settings() const override;
    void start_video_lookup(app::LookupStart start) override;
    bool install_video_helper(app::DialogInstall kind, std::shared_ptr<app::VideoInstallSlot> slot) override;
    void add_video_go(const app::VideoPage& page, const std::filesystem::path& folder) override;

    // -- props: properties --
    void apply_properties(app::PropertiesChange change) override;
    std::optional<app::Login> download_login(std::uint64_t id) const override;
    // -- tadd: the Add torrent window --
    std::shared_ptr<app::ListingSlot> look_up_torrent(const std::string& source,
                                                      std::shared_ptr<app::PeerProgress> progress,
                                                      const std::optional<ipc::IpcRequest>& details) override;
    std::expected<std::uint64_t, app::AddRefusal> add_chosen_torrent(app::AddTorrentResult& result) override;
    bool torrents_go_to_debrid() const override;
    // -- progt: progress torrent tabs --
    std::optional<app::TorrentTabData> torrent_tab_data(std::uint64_t id) override;
    void choose_torrent_files(std::uint64_t id, app::TorrentFileChoice choice) override;
    // -- tset: torrent files, trackers, torrent settings and the consent question --
    std::optional<app::TorrentTabData> torrent_file_list(std::uint64_t id) override;
    void add_torrent_trackers(std::uint64_t id, std::vector<std::string> trackers) override;
    bool tracker_is_public(std::string_view address) override;
    app::TorrentSettingsState torrent_settings_state() override;
    void apply_torrent_settings(const app::TorrentSettingsEdit& edit) override;
    bool settle_link_handlers(const std::shared_ptr<HandlerSettle>& slot) override;
    std::optional<app::ConsentQuestion> take_consent_request() override;
    void answer_consent(const app::ConsentQuestion& question, bool allowed) override;
    // -- prog: progress window --
    std::vector<app::ProgressWindowState>& progress_windows() override;
    app::ProgressFacts progress_facts(std::uint64_t id) const override;
    void apply_progress_actions(std::vector<std::pair<std::uint64_t, app::ProgressAction>> actions) override;
    std::optional<std::optional<std::string>> rename_blocker(std::uint64_t id,
                                                             std::function<void()> redraw) override;
    void progress_window_restored(std::uint64_t id) override;

    // -- cated: categories and completion --
    app::CategoryEditorState* category_editor() override;
    std::optional<model::CategoryKind> answer_category_editor(bool save) override;
    std::vector<app::CompleteSummaryState>& finished_groups() override;
    void close_finished_group(std::uint64_t group) override;
    void read_input_idle_with(app::InputIdle reader) override;

  private:
    app::AppCore& core_;
    WindowFace* face_ = nullptr;
    // -- tools1: tool windows --
    void start_checksum_check(const std::filesystem::path& file, const model::Hash& expected,
                              std::shared_ptr<app::ChecksumCheck> check) override;
    void apply_checksum_answer(const app::ChecksumAnswer& answer) override;

    // -- tools2: language, update and help windows --
    std::optional<app::UpdateCheckResult> update_check_result() const override;
    std::optional<app::ProgramRelease> take_update_offer() override;
    app::InstallKind install_kind() const override;
    std::shared_ptr<app::UpdateJob> start_program_update(const app::ProgramRelease& release) override;
    std::shared_future<bool> open_mail_draft(const std::string& subject, const std::string& body) override;
    std::optional<app::MesaOffer> look_up_software_renderer(const std::shared_ptr<MesaLookup>& slot,
                                                            std::function<void()> redraw) override;

    // -- tools3: questions, notices and the busy state --
    std::vector<app::CompleteWindowState>& complete_windows() override;
    void close_complete_window(std::uint64_t id) override;
    void open_file_asked(const std::shared_ptr<OpenSlot>& slot, const std::filesystem::path& file,
                         bool moved_away, std::function<void()> redraw) override;
    void open_file_with(const std::filesystem::path& file, bool moved_away) override;

    const app::CnlSitePrompt* cnl_site_prompt() const override;
    void answer_cnl_prompt(app::CnlAnswer answer) override;
    const std::vector<app::GrabberLink>* grabber_links() const override;
    app::GrabberState* grabber() override;
    bool grabber_frame_work() override;
    std::vector<std::uint64_t> finish_grabber(app::GrabberAnswer answer) override;

    const app::PasswordWait* archive_password_question() const override;
    void answer_archive_password(std::optional<app::ArchivePasswordAnswer> answer) override;
    const app::DamagedRequest* damaged_archive_question() const override;
    void answer_damaged_archive(bool redownload) override;
    const app::NoticeText* archive_test_result() const override;
    app::NoticeText take_archive_test_result() override;
    std::optional<std::string> seven_zip_needed() const override;
    void close_seven_zip_notice() override;

    const app::LimitNotice* limit_notice() const override;
    void close_limit_notice() override;
    const app::TurnOffCountdown* turn_off_countdown() const override;
    void answer_turn_off(bool now) override;

    // -- crash: the crash report window --

    // -- perf: performance --

    // -- sched: the Scheduler --
    app::SchedulerState new_scheduler_state() const override;
    app::QueuesBefore carry_out_scheduler_requests(std::vector<app::SchedulerRequest> requests) override;
    std::optional<platform::WakeRefusal> wake_failure() const override;

    // -- opt: the Options window --
    app::OptionsOpening options_opening() const override;
    app::CompleteSnooze completion_snooze() const override;
    void end_completion_snooze() override;
    std::shared_ptr<platform::Receiver<app::ToolSurvey>> start_tool_survey() override;
    void confirm_options(const model::Settings& at_open, const model::Settings& edited,
                         const app::OptionsTexts& texts) override;
    std::shared_ptr<app::DnsTestSlot> start_dns_test(net::DnsChoice choice,
                                                     std::function<void()> done) override;
    std::shared_ptr<app::ConnectionTestSlot> start_connection_test(const model::Settings& edited,
                                                                   std::vector<net::Adapter> adapters,
                                                                   std::function<void()> done) override;
    void check_7zip_program(std::filesystem::path path,
                            std::shared_ptr<app::SevenZipCheckSlot> slot) override;
    std::shared_ptr<platform::Receiver<app::SevenZipLookup>> start_7zip_lookup() override;
    std::optional<app::RemoteView> remote_view() const override;
    std::shared_ptr<app::PairingCodeJob> start_remote_pairing(const model::Settings& edited) override;
    std::optional<app::PairingWindowView> pairing_view() const override;
    std::shared_ptr<app::PairingCodeJob> new_pairing_code() override;
    void withdraw_pairing_code(const std::shared_ptr<app::PairingCodeJob>& job) override;
    void forget_remote_device(const std::string& id) override;
    std::vector<net::Adapter> network_adapters() const override;
    void play_sound(const std::filesystem::path& file) override;
    app::SignInStore sign_in_store() override;
    void start_account_sign_in(app::AccountSignInRequest request) override;
    app::BrowserTestRequest browser_test_request(bool advanced) override;
    // -- batch: the Batch download window --
    std::vector<std::uint64_t> add_batch_downloads(const std::vector<std::string>& addresses,
                                                   const std::optional<app::Login>& login,
                                                   std::string_view folder) override;
    // -- rss: the RSS feeds window --
    const model::RssStore* rss_store() const override;
    app::RssEditAnswer edit_rss(const app::RssEdit& edit) override;
    std::set<std::uint64_t> feeds_being_read() const override;
    std::map<std::uint64_t, app::JobFailure> feed_failures() const override;
    void save_rss_store() override;
    void read_feeds(const std::vector<std::uint64_t>& ids) override;
    // -- helpers: the helper programs window --
    app::HelpersWindowState new_helpers_window() override;
    std::uint64_t helpers_generation() const override;
    void start_helpers_job(app::HelpersJob job, app::HelperJobSlot slot) override;
    // -- setup: the first start and the welcome window --
    app::FirstStart first_start(bool extension_offered) override;
    bool install_setup_helper(tools::ToolKind kind, std::shared_ptr<app::SetupInstallSlot> slot) override;
    void look_for_js_runtime(
        std::optional<std::filesystem::path> tools,
        std::shared_ptr<app::ResultSlot<std::optional<tools::FoundProgram>>> slot) override;
    // -- extension: the browser extension page and window --
    app::ExtensionPageState extension_page_state() override;
    bool extension_step_needed() const override;
};

}  // namespace kzo::ui
