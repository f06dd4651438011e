#pragma once
// A stand-in for the window's door: a list and settings a test sets, running figures by id, and every ask
// recorded, so a window's code runs without the application object.

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/helpers/helpers_window_jobs.hpp"
#include "app/core/intake/window/new_address.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/rss/rss_store_edit.hpp"
#include "app/core/settings/category_save.hpp"
#include "app/window/door/window_model_records.hpp"
#include "model/download_info.hpp"
#include "model/settings_file/settings_merge.hpp"

namespace kzo::ui::testing {

class FakeWindowModel : public WindowModel {
  public:
    struct Ran {
        app::Command command;
        std::optional<std::uint64_t> target;
    };

    app::ListState state;
    std::shared_ptr<const model::Settings> live =
        std::make_shared<const model::Settings>(model::default_settings());
    std::map<std::uint64_t, RunningFigures> figures;  // the running downloads
    app::ListView view = app::default_list_view();

    std::vector<Ran> ran;
    std::vector<std::uint64_t> cancelled;
    std::vector<app::WindowRequest> windows;
    std::vector<app::Notice> notices;
    std::vector<app::WindowRequest> core_asks;  // what the core asked for, handed to the next frame
    std::optional<app::Notice> core_notice;
    int layouts_stored = 0;
    int settings_changes = 0;
    std::optional<std::pair<model::RendererKind, bool>> next_renderer;
    int shown = 0;
    bool quitting = false;
    std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);

    // Adds a download through the list's door; `shape` finishes the record before it joins the list.
    const model::Item& add(std::uint64_t id, model::DownloadStatus status, std::string name,
                           const std::function<void(model::Item&)>& shape = {}) {
        model::Item item;
        item.id = id;
        item.status = status;
        item.file_name = std::move(name);
        if (shape) shape(item);
        state.add_item(std::move(item));
        return state.items().back();
    }

    const app::ListState& list() const override { return state; }
    app::Selection& selection() override { return state.selection; }
    const app::ListView& list_view() const override { return view; }
    app::ListView& list_view() override { return view; }
    void store_layout() override { ++layouts_stored; }
    std::shared_ptr<const model::Settings> settings() const override { return live; }
    std::shared_ptr<const engine::PathTables> path_tables() const override { return tables; }
    geo::GeoLoader& geo_loader() override { return *countries; }
    std::shared_ptr<geo::GeoLoader> countries = std::make_shared<geo::GeoLoader>();
    std::shared_ptr<engine::PathTables> tables = std::make_shared<engine::PathTables>();
    bool is_running(std::uint64_t id) const override { return figures.contains(id); }
    std::optional<RunningFigures> running(std::uint64_t id) const override {
        const auto it = figures.find(id);
        if (it == figures.end()) return std::nullopt;
        return it->second;
    }
    bool anything_running() const override { return !figures.empty(); }
    void run(const app::Command& command, std::optional<std::uint64_t> target) override {
        ran.push_back({command, target});
    }
    void cancel(std::uint64_t id) override { cancelled.push_back(id); }
    void change_settings(const std::function<void(model::Settings&)>& edit) override {
        model::Settings next = *live;
        edit(next);
        live = std::make_shared<const model::Settings>(std::move(next));
        ++settings_changes;
        state.settings_swapped();
    }
    void draw_next_start_with(model::RendererKind kind, bool software) override {
        next_renderer = std::pair{kind, software};
    }
    void notify(app::Notice notice) override { notices.push_back(std::move(notice)); }
    std::vector<app::WindowRequest> take_window_requests() override { return std::exchange(core_asks, {}); }
    std::optional<app::Notice> take_notice() override { return std::exchange(core_notice, std::nullopt); }
    void request_window(const app::WindowRequest& request) override { windows.push_back(request); }
    void window_shown() override { ++shown; }
    void quit() override { quitting = true; }
    app::Repaint repaint() const override {
        return [r = repaints] { ++*r; };
    }

    // -- names: the windows opened by name and their samples --
    struct Removal {
        std::vector<std::uint64_t> ids;
        bool with_files = false;
        bool operator==(const Removal&) const = default;
    };
    struct GroupReport {
        std::vector<std::uint64_t> complete, failed;
        bool operator==(const GroupReport&) const = default;
    };
    std::filesystem::path download_folder = "/downloads";  // the general category's; others in sub-folders
    std::vector<Removal> removals;
    std::vector<std::uint64_t> restarted;
    std::vector<std::pair<std::vector<app::FoundLink>, std::string>> grabber_opens;
    std::vector<std::uint64_t> progress_samples;
    std::optional<std::vector<std::uint64_t>> queue_pick_sample;
    std::vector<GroupReport> group_reports;
    std::filesystem::path category_folder(model::CategoryKind kind) const override {
        for (const auto& [k, folder] : category_folders)
            if (k == kind) return folder;
        if (kind == model::CategoryKind{}) return download_folder;
        return download_folder / model::category_key(kind, *live);
    }
    void remove_downloads(std::vector<std::uint64_t> ids, bool with_files) override {
        removals.push_back({std::move(ids), with_files});
    }
    void restart_from_start(std::uint64_t id) override { restarted.push_back(id); }
    void open_link_grabber(const std::vector<app::FoundLink>& links, std::string_view source) override {
        grabber_opens.emplace_back(links, std::string(source));
    }
    void sample_progress_window(std::uint64_t id) override { progress_samples.push_back(id); }
    void sample_queue_pick(std::vector<std::uint64_t> ids) override { queue_pick_sample = std::move(ids); }
    void sample_group_report(const std::vector<std::uint64_t>& complete,
                             const std::vector<std::uint64_t>& failed) override {
        group_reports.push_back({complete, failed});
    }

    // -- tray: the tray, the secondary windows and the start --
    app::StartMode mode = app::StartMode::Shown;
    std::vector<std::uint64_t> transfers;  // the transfers that have not ended
    std::optional<std::chrono::steady_clock::duration> tick_due;
    std::optional<app::Notice> posted_notice, intake_notice;
    std::vector<app::DuplicatePrompt> duplicate_prompts;  // what the intake asks, handed to the next frame
    std::vector<app::Handoff> retaken;
    struct DuplicateAnswer {
        app::Handoff request;
        std::uint64_t existing = 0;
        std::uint8_t choice = 0;
    };
    std::vector<DuplicateAnswer> duplicate_answers;
    app::StartMode start_mode() const override { return mode; }
    std::vector<std::uint64_t> transfers_running() const override { return transfers; }
    std::optional<std::chrono::steady_clock::duration> tick_due_in() const override { return tick_due; }
    std::optional<app::Notice> take_posted_notice() override { return std::exchange(posted_notice, {}); }
    std::optional<app::Notice> take_intake_notice() override { return std::exchange(intake_notice, {}); }
    std::vector<app::DuplicatePrompt> take_duplicate_prompts() override {
        return std::exchange(duplicate_prompts, {});
    }
    void retake_handoff(app::Handoff request) override { retaken.push_back(std::move(request)); }
    void answer_duplicate(app::Handoff request, std::uint64_t existing, std::uint8_t choice) override {
        duplicate_answers.push_back({std::move(request), existing, choice});
    }

    // -- files: files, drops, the clipboard and fonts --
    std::vector<std::string> dropped_links;  // in the order they were dropped
    std::vector<std::string> copied_links;
    struct Export {
        std::filesystem::path path;
        bool ef2 = false;
    };
    std::vector<Export> exports;
    std::optional<platform::IoError> export_error;  // what the next export answers
    std::vector<std::filesystem::path> move_renames, move_manys;
    int cnl_posts = 0;  // how many posts the next take finds
    void add_dropped_link(std::string text) override { dropped_links.push_back(std::move(text)); }
    void offer_copied_link(std::string link) override { copied_links.push_back(std::move(link)); }
    std::optional<platform::IoError> export_list(const std::filesystem::path& path, bool ef2) override {
        exports.push_back({path, ef2});
        return export_error;
    }
    void answer_move_rename(const std::filesystem::path& path) override { move_renames.push_back(path); }
    void answer_move_many(const std::filesystem::path& folder) override { move_manys.push_back(folder); }
    void take_cnl_posts() override {
        if (std::exchange(cnl_posts, 0) > 0) core_asks.push_back({app::WindowKind::Main});
    }

    // -- menus: the menus and the desktop commands --
    std::set<std::uint64_t> torrents_in_use, extractions;
    std::vector<std::pair<model::CategoryKind, std::filesystem::path>>
        category_folders;  // before the sub-folders
    std::vector<std::filesystem::path> folders_opened;
    std::vector<std::pair<std::uint64_t, FileAction>> files_handed;
    std::vector<std::uint64_t> address_waits;
    std::vector<std::uint64_t> progress_shown;  // each ask, in order
    std::set<std::uint64_t> progress_showing;   // the progress windows open and showing

    bool torrent_in_use(std::uint64_t id) const override { return torrents_in_use.contains(id); }
    bool extracting(std::uint64_t id) const override { return extractions.contains(id); }
    void open_folder(const std::filesystem::path& folder) override { folders_opened.push_back(folder); }
    void open_download_file(std::uint64_t id, FileAction action) override {
        files_handed.emplace_back(id, action);
    }
    void wait_for_new_address(std::uint64_t id) override { address_waits.push_back(id); }
    bool show_progress_window(std::uint64_t id) override {
        progress_shown.push_back(id);
        return !progress_showing.insert(id).second;
    }

    // -- list: the list, the tree and the layout --
    std::vector<std::uint64_t> running_ids() const override {
        std::vector<std::uint64_t> ids;
        for (const auto& entry : figures) ids.push_back(entry.first);
        return ids;
    }

    // -- confirm: the confirmations --
    std::optional<app::DeleteConfirmation> delete_asked;
    std::optional<app::RedownloadConfirmation> redownload_asked;
    std::optional<app::DeleteQueueConfirmation> delete_queue_asked;
    std::vector<bool> delete_answers, redownload_answers, delete_queue_answers;  // in order
    const app::DeleteConfirmation* delete_question() const override {
        return delete_asked ? &*delete_asked : nullptr;
    }
    void tick_delete_question(bool with_files, bool dont_show) override {
        if (!delete_asked) return;
        delete_asked->with_files = with_files;
        delete_asked->dont_show = dont_show;
    }
    // The answer is recorded with the question it answered, which goes.
    void answer_delete_question(bool yes) override {
        delete_answers.push_back(yes);
        if (delete_asked) delete_answered = std::exchange(delete_asked, std::nullopt);
    }
    std::optional<app::DeleteConfirmation> delete_answered;
    const app::RedownloadConfirmation* redownload_question() const override {
        return redownload_asked ? &*redownload_asked : nullptr;
    }
    void answer_redownload(bool yes) override {
        redownload_answers.push_back(yes);
        redownload_asked.reset();
    }
    const app::DeleteQueueConfirmation* delete_queue_question() const override {
        return delete_queue_asked ? &*delete_queue_asked : nullptr;
    }
    std::optional<std::size_t> answer_delete_queue(bool yes) override {
        delete_queue_answers.push_back(yes);
        auto asked = std::exchange(delete_queue_asked, std::nullopt);
        if (!yes || !asked) return std::nullopt;
        return asked->queue;
    }
    std::optional<app::DeleteCategoryConfirmation> delete_category_asked, delete_category_answered;
    std::vector<bool> delete_category_answers;
    const app::DeleteCategoryConfirmation* delete_category_question() const override {
        return delete_category_asked ? &*delete_category_asked : nullptr;
    }
    void choose_delete_category(bool remove_downloads) override {
        if (delete_category_asked) delete_category_asked->remove_downloads = remove_downloads;
    }
    std::optional<model::CategoryKind> answer_delete_category(bool yes) override {
        delete_category_answers.push_back(yes);
        delete_category_answered = std::exchange(delete_category_asked, std::nullopt);
        if (!yes || !delete_category_answered) return std::nullopt;
        return delete_category_answered->category;
    }

    // -- addurl: adding a download --
    std::vector<std::string> entered;  // the confirmed addresses, in order, with their logins
    std::vector<std::optional<app::EnteredLogin>> logins;
    void add_entered_address(const std::string& address,
                             const std::optional<app::EnteredLogin>& login) override {
        entered.push_back(address);
        logins.push_back(login);
    }

    // -- cats: categories and status texts --
    app::RunFacts run_facts(std::uint64_t id) const override {
        const auto it = facts.find(id);
        return it == facts.end() ? app::RunFacts{} : it->second;
    }
    std::map<std::uint64_t, app::RunFacts> facts;  // a download's run as the status texts read it

    // -- geo: the server's place --

    // -- blocks: the dialogs' shared pieces and the small download questions --
    std::vector<std::pair<std::filesystem::path, bool>> shown_in_folder;  // path, moved away
    void show_path_in_folder(const std::filesystem::path& path, bool moved_away) override {
        shown_in_folder.emplace_back(path, moved_away);
    }
    std::optional<app::PendingQueuePick> queue_pick;  // the open queue choice
    std::vector<std::optional<app::QueueChoice>> queue_answers;
    const app::PendingQueuePick* queue_pick_question() const override {
        return queue_pick ? &*queue_pick : nullptr;
    }
    void answer_queue_pick(std::optional<app::QueueChoice> choice) override {
        queue_answers.push_back(choice);
        queue_pick.reset();
    }
    std::deque<app::CertQuestion> cert_questions;  // oldest first
    std::vector<app::CertAnswer> cert_answers;
    const app::CertQuestion* cert_question() const override {
        return cert_questions.empty() ? nullptr : &cert_questions.front();
    }
    void answer_cert_question(app::CertAnswer answer) override {
        cert_answers.push_back(answer);
        if (!cert_questions.empty()) cert_questions.pop_front();
    }
    // The folders asked to be made, in order; a test stores the answer in the slot itself.
    std::vector<std::pair<std::shared_ptr<FolderSlot>, std::filesystem::path>> folders_asked;
    void make_folder(const std::shared_ptr<FolderSlot>& slot, const std::filesystem::path& folder,
                     std::function<void()>) override {
        folders_asked.emplace_back(slot, folder);
    }

    // -- fileinfo: Download File Info --
    // The label every address's account goes by: `debrid_service`, as a window shows it.
    std::optional<std::string> debrid_label_for(const std::string&) const override { return debrid_service; }
    std::vector<app::WaitingLink> info_links;  // the open windows, as the core would list them
    std::size_t info_waiting = 0;
    struct Probe {
        std::string address;
        bool no_debrid = false;
        std::shared_ptr<app::FileProbeSlot> slot;
        std::vector<app::CertAllowance> allowed;
    };
    std::vector<Probe> probes;                  // every probe started, in order; a test fills the slots
    std::optional<std::string> debrid_service;  // the service every address goes through, none: none
    std::map<std::string, model::CategoryKind> categories;  // by extension with its dot; else General
    std::vector<app::FileInfoDecision> decisions;
    std::vector<std::pair<std::uint32_t, bool>> closed_info;  // (number, waiting too)
    // Opens the record of window `number` for `url`, as the intake would.
    app::WaitingLink& open_info(std::uint32_t number, std::string url, ipc::IpcRequest request = {}) {
        app::WaitingLink link;
        link.url = std::move(url);
        link.number = number;
        if (request.name) link.file_name = request.name;
        link.request = std::move(request);
        info_links.push_back(std::move(link));
        return info_links.back();
    }
    const std::vector<app::WaitingLink>& file_info_links() const override { return info_links; }
    std::size_t file_info_waiting() const override { return info_waiting; }
    std::shared_ptr<app::FileProbeSlot> probe_file(const std::string& address, const ipc::IpcRequest&,
                                                   bool no_debrid,
                                                   const std::vector<app::CertAllowance>& allowed) override {
        probes.push_back({address, no_debrid, std::make_shared<app::FileProbeSlot>(), allowed});
        return probes.back().slot;
    }
    std::optional<std::string> debrid_service_for(const std::string&) const override {
        return debrid_service;
    }
    model::CategoryKind category_of_file(std::string_view name) const override {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos) return {};
        const auto it = categories.find(std::string(name.substr(dot)));
        return it == categories.end() ? model::CategoryKind{} : it->second;
    }
    std::optional<std::uint64_t> add_file_info_download(app::FileInfoDecision decision) override {
        const std::uint32_t number = decision.number;
        decisions.push_back(std::move(decision));
        std::erase_if(info_links, [&](const app::WaitingLink& l) { return l.number == number; });
        return 100 + decisions.size();
    }
    void close_file_info(std::uint32_t number, bool waiting_too) override {
        closed_info.emplace_back(number, waiting_too);
        std::erase_if(info_links, [&](const app::WaitingLink& l) { return l.number == number; });
    }
    std::vector<app::FileInfoDecision> started_at_once;
    std::vector<std::uint32_t> dropped_started;  // windows whose started download was dropped
    int retarget_passes = 0;
    std::optional<std::uint64_t> start_file_info_now(const app::FileInfoDecision& decision) override {
        for (app::WaitingLink& l : info_links)
            if (l.number == decision.number && !l.item_id) {
                started_at_once.push_back(decision);
                l.item_id = 200 + started_at_once.size();
                return l.item_id;
            }
        return std::nullopt;
    }
    void drop_file_info_download(std::uint32_t number) override {
        dropped_started.push_back(number);
        for (app::WaitingLink& l : info_links)
            if (l.number == number) l.item_id.reset();
    }
    void carry_out_file_info_retargets() override { ++retarget_passes; }

    // -- zip: inside a remote ZIP --
    // Every look and preview read asked for, in order, with its slot; a test fills the slots.
    std::vector<std::pair<app::ZipReadAsk, std::shared_ptr<app::ZipLookSlot>>> zip_looks;
    std::vector<std::pair<app::ZipReadAsk, std::shared_ptr<app::ZipListingSlot>>> zip_reads;
    std::shared_ptr<app::ZipLookSlot> look_inside_zip(const app::ZipReadAsk& ask) override {
        zip_looks.emplace_back(ask, std::make_shared<app::ZipLookSlot>());
        return zip_looks.back().second;
    }
    std::shared_ptr<app::ZipListingSlot> read_zip_preview(const app::ZipReadAsk& ask) override {
        zip_reads.emplace_back(ask, std::make_shared<app::ZipListingSlot>());
        return zip_reads.back().second;
    }

    // -- lb: looks --

    // -- la: loose ends --
    std::uint64_t snoozed_finished = 0;  // what finished_while_snoozed reads
    std::uint64_t finished_while_snoozed() const override { return snoozed_finished; }
    std::vector<std::string> web_addresses;  // opened in the browser, in order
    void open_web_address(const std::string& address) override { web_addresses.push_back(address); }
    std::optional<std::uint64_t> all_limit;  // what limit_for_all reads
    std::optional<std::uint64_t> limit_for_all() const override { return all_limit; }
    std::map<std::uint64_t, std::string> magnets;  // the torrents' magnet links, by id
    std::optional<std::string> magnet_link(std::uint64_t id) const override {
        const auto it = magnets.find(id);
        if (it == magnets.end()) return std::nullopt;
        return it->second;
    }

    // -- other: the other download windows --
    // gallery-dl as the fake finds it; the checks asked for (their slots answered by the test); the installs
    // asked for (refused when `gallery_installs` is off); the galleries added, also listed as downloads.
    std::optional<std::filesystem::path> gallery_dl;
    std::optional<std::filesystem::path> find_gallery_dl() const override { return gallery_dl; }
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
        app::select_only(selection(), item.id);
        return item.id;
    }
    // The Columns window's answers, applied to the fake's view as the core applies them.
    std::vector<app::ColumnsAnswer> columns_answers;
    void apply_columns_answer(const app::ColumnsAnswer& answer) override {
        columns_answers.push_back(answer);
        (void)app::apply_columns_answer(view, answer);
    }
    // The Speed Limiter settings' answers, written to the fake's settings as the core writes them.
    std::vector<app::SpeedSettings> speed_answers;
    void apply_speed_settings(const app::SpeedSettings& values) override {
        speed_answers.push_back(values);
        change_settings([&](model::Settings& s) { app::write_speed_settings(s, values); });
    }

    // -- video: the video and playlist window --
    // The browser's video pages handed to the window; the helpers as the fake finds them; the look-ups and
    // installs asked for (their slots answered by the test, installs refused when `video_installs` is off);
    // the goes, with the folder each went to.
    std::vector<ipc::IpcRequest> video_page_requests;
    std::vector<ipc::IpcRequest> take_video_page_requests() override {
        return std::exchange(video_page_requests, {});
    }
    app::VideoHelpers video_helpers{"/tools", "/usr/bin/yt-dlp", "/usr/bin/ffmpeg", false, true};
    app::VideoHelpers probe_video_helpers() const override { return video_helpers; }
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

    // -- props: properties --
    // The changes handed over, applied to the fake's list as the core applies them (a move only recorded).
    std::vector<app::PropertiesChange> properties_changes;
    std::map<std::uint64_t, app::ItemMemory> memory;  // the downloads' logins
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> moves;
    void apply_properties(app::PropertiesChange change) override {
        properties_changes.push_back(change);
        const app::PropertiesContext ctx{state,
                                         memory,
                                         platform::default_clock(),
                                         *tables,
                                         [this](std::uint64_t id, std::filesystem::path target) {
                                             moves.emplace_back(id, std::move(target));
                                         },
                                         [](const std::filesystem::path& save_path, std::string url) {
                                             app::update_resume_address(save_path, url);
                                         }};
        app::apply_properties(ctx, std::move(change));
    }
    std::optional<app::Login> download_login(std::uint64_t id) const override {
        const auto it = memory.find(id);
        return it == memory.end() ? std::nullopt : it->second.login;
    }
    // -- tadd: the Add torrent window --
    // The test's look-up and add (the records are complete only where the test includes them); without
    // them the fake has no torrent session.
    std::function<std::shared_ptr<app::ListingSlot>(const std::string&, std::shared_ptr<app::PeerProgress>)>
        on_torrent_lookup;
    std::function<std::expected<std::uint64_t, app::AddRefusal>(app::AddTorrentResult&)> on_add_torrent;
    std::vector<std::string> torrent_lookups;                            // the sources looked up, in order
    std::vector<std::optional<ipc::IpcRequest>> torrent_lookup_details;  // the requests they went with
    std::shared_ptr<app::ListingSlot> look_up_torrent(
        const std::string& source, std::shared_ptr<app::PeerProgress> peers,
        const std::optional<ipc::IpcRequest>& details) override {
        torrent_lookups.push_back(source);
        torrent_lookup_details.push_back(details);
        return on_torrent_lookup ? on_torrent_lookup(source, std::move(peers)) : nullptr;
    }
    std::expected<std::uint64_t, app::AddRefusal> add_chosen_torrent(app::AddTorrentResult& result) override {
        return on_add_torrent ? on_add_torrent(result)
                              : std::unexpected(app::AddRefusal{app::AddRefusalKind::NoSession, {}});
    }
    bool debrid_torrents = false;  // what torrents_go_to_debrid answers
    bool torrents_go_to_debrid() const override { return debrid_torrents; }
    // -- progt: progress torrent tabs --
    std::map<std::uint64_t, app::TorrentTabData> torrent_tabs;  // what torrent_tab_data answers, by id
    std::vector<std::uint64_t> torrent_tabs_asked;              // the ids asked for, in order
    std::vector<std::pair<std::uint64_t, app::TorrentFileChoice>> file_choices;
    std::optional<app::TorrentTabData> torrent_tab_data(std::uint64_t id) override {
        torrent_tabs_asked.push_back(id);
        const auto it = torrent_tabs.find(id);
        if (it == torrent_tabs.end()) return std::nullopt;
        return it->second;
    }
    // Recorded, and taken into the fake's own figures as the session would take it.
    void choose_torrent_files(std::uint64_t id, app::TorrentFileChoice choice) override {
        file_choices.emplace_back(id, choice);
        const auto it = torrent_tabs.find(id);
        if (it == torrent_tabs.end()) return;
        auto rows = *it->second.files;
        for (app::TorrentFileRow& row : rows)
            row.wanted = choice.all || std::ranges::find(choice.files, row.index) != choice.files.end();
        it->second.files = std::make_shared<const std::vector<app::TorrentFileRow>>(std::move(rows));
    }
    // -- prog: progress window --
    std::vector<app::ProgressWindowState> progress_states;  // what progress_windows hands out
    std::vector<app::ProgressWindowState>& progress_windows() override { return progress_states; }
    std::map<std::uint64_t, app::ProgressFacts> progress;  // what progress_facts reads, by id
    app::ProgressFacts progress_facts(std::uint64_t id) const override {
        const auto it = progress.find(id);
        return it == progress.end() ? app::ProgressFacts{} : it->second;
    }
    // Every action asked for, None left out; closing and hiding act on the records as the core's do.
    std::vector<std::pair<std::uint64_t, app::ProgressAction>> progress_actions;
    void apply_progress_actions(std::vector<std::pair<std::uint64_t, app::ProgressAction>> actions) override {
        using K = app::ProgressActionKind;
        for (auto& [id, a] : actions) {
            if (a.kind == K::None) continue;
            if (a.kind == K::Closed || a.kind == K::Cancel || a.kind == K::Hidden) {
                auto w = std::ranges::find(progress_states, id, &app::ProgressWindowState::id);
                if (w != progress_states.end() && w->rename_request) {
                    app::ProgressAction stored;
                    stored.kind = K::SetRenameOnComplete;
                    stored.rename = *w->rename_request;
                    progress_actions.emplace_back(id, stored);
                }
                if (a.kind == K::Hidden && w != progress_states.end()) w->hidden = true;
                if (a.kind != K::Hidden)
                    std::erase_if(progress_states, [id](const auto& s) { return s.id == id; });
            }
            // The core stores a name at once; the next frame reads it back from the list.
            if (a.kind == K::SetRenameOnComplete)
                state.edit(id, [&](model::Item& item) { item.rename_on_complete = a.rename; });
            progress_actions.emplace_back(id, a);
        }
    }
    std::vector<std::uint64_t> restored;  // progress windows restored after a minimized start
    void progress_window_restored(std::uint64_t id) override {
        restored.push_back(id);
        if (auto it = progress.find(id); it != progress.end()) it->second.start_minimized = false;
    }
    std::map<std::uint64_t, std::optional<std::string>> rename_blockers;  // answered at once; absent: none
    std::optional<std::optional<std::string>> rename_blocker(std::uint64_t id,
                                                             std::function<void()>) override {
        const auto it = rename_blockers.find(id);
        return it == rename_blockers.end() ? std::optional<std::string>() : it->second;
    }

    // -- cated: categories and completion --
    // The editor the core would keep, read and saved as the core does over `default_folder`.
    std::optional<app::CategoryEditorState> editor;
    std::filesystem::path default_folder = "/home/user/Downloads";
    std::vector<model::CategoryKind> categories_saved;
    int editors_cancelled = 0;
    app::CategoryEditorState* category_editor() override {
        if (!editor) return nullptr;
        if (!editor->loaded && editor->category)
            editor = app::category_editor_for(*live, *editor->category, default_folder);
        return &*editor;
    }
    std::optional<model::CategoryKind> answer_category_editor(bool save) override {
        auto open = std::exchange(editor, std::nullopt);
        if (!open) return std::nullopt;
        if (!save) {
            ++editors_cancelled;
            return std::nullopt;
        }
        model::CategoryKind saved;
        change_settings(
            [&](model::Settings& s) { saved = app::apply_category_edit(s, *open, default_folder); });
        categories_saved.push_back(saved);
        return saved;
    }
    // The groups' windows and the records of those that closed, with their ticks and choices.
    std::vector<app::CompleteSummaryState> groups;
    std::vector<app::CompleteSummaryState> groups_closed;
    std::vector<app::CompleteSummaryState>& finished_groups() override { return groups; }
    void close_finished_group(std::uint64_t group) override {
        const auto it = std::ranges::find(groups, group, &app::CompleteSummaryState::group);
        if (it == groups.end()) return;
        groups_closed.push_back(*it);
        groups.erase(it);
        if (groups_closed.back().dont_show_again)
            change_settings([](model::Settings& s) { s.show_complete = false; });
    }
    app::InputIdle idle_reader;  // what the window handed over
    void read_input_idle_with(app::InputIdle reader) override { idle_reader = std::move(reader); }
    // -- tools1: tool windows --
    struct ChecksumStart {
        std::filesystem::path file;
        model::Hash expected;
        std::shared_ptr<app::ChecksumCheck> check;
    };
    std::vector<ChecksumStart> checksum_checks;  // finished by the test
    std::vector<app::ChecksumAnswer> checksum_answers;
    void start_checksum_check(const std::filesystem::path& file, const model::Hash& expected,
                              std::shared_ptr<app::ChecksumCheck> check) override {
        checksum_checks.push_back({file, expected, std::move(check)});
    }
    void apply_checksum_answer(const app::ChecksumAnswer& answer) override {
        checksum_answers.push_back(answer);
        (void)app::apply_checksum_answer(state, answer);
    }

    // -- tools2: language, update and help windows --
    std::optional<app::UpdateCheckResult> check_answer;  // none: the check runs
    std::shared_ptr<app::CheckSlot> check_slot;          // a real check's slot, read before `check_answer`
    std::optional<app::ProgramRelease> update_offer;
    app::InstallKind copy_kind = app::InstallKind::TarGz;
    std::vector<app::ProgramRelease> updates_started;
    std::shared_ptr<app::UpdateJob> update_job;  // the job handed out; a fresh one when none is set
    std::optional<app::UpdateCheckResult> update_check_result() const override {
        if (check_slot) {
            std::lock_guard lock(check_slot->mutex);
            return check_slot->result;
        }
        return check_answer;
    }
    std::optional<app::ProgramRelease> take_update_offer() override {
        return std::exchange(update_offer, {});
    }
    app::InstallKind install_kind() const override { return copy_kind; }
    std::shared_ptr<app::UpdateJob> start_program_update(const app::ProgramRelease& release) override {
        updates_started.push_back(release);
        if (!update_job) update_job = std::make_shared<app::UpdateJob>();
        return update_job;
    }
    std::vector<std::pair<std::string, std::string>> mail_drafts;  // subject and body, in order
    bool mail_program = true;                                      // whether a mail program takes them
    std::shared_future<bool> open_mail_draft(const std::string& subject, const std::string& body) override {
        mail_drafts.emplace_back(subject, body);
        std::promise<bool> taken;
        taken.set_value(mail_program);
        return taken.get_future().share();
    }
    // The software renderer's look-up: its answer (none: it runs) and how many times it was asked for.
    std::optional<app::MesaOffer> mesa_answer;
    int mesa_lookups = 0;
    std::optional<app::MesaOffer> look_up_software_renderer(const std::shared_ptr<MesaLookup>& slot,
                                                            std::function<void()>) override {
        std::lock_guard lock(slot->mutex);
        if (!slot->key && !slot->busy) {
            ++mesa_lookups;
            slot->busy = true;
        }
        if (!mesa_answer) return std::nullopt;
        slot->key = true;
        slot->busy = false;
        slot->answer = *mesa_answer;
        return slot->answer;
    }

    // -- tools3: questions, notices and the busy state --
    // The Download complete windows' records and those that closed, with their ticks and choices.
    std::vector<app::CompleteWindowState> completes;
    std::vector<app::CompleteWindowState> completes_closed;
    std::vector<app::CompleteWindowState>& complete_windows() override { return completes; }
    void close_complete_window(std::uint64_t id) override {
        const auto it = std::ranges::find(completes, id, &app::CompleteWindowState::id);
        if (it == completes.end()) return;
        completes_closed.push_back(*it);
        completes.erase(it);
        if (completes_closed.back().dont_show_again)
            change_settings([](model::Settings& s) { s.show_complete = false; });
    }
    // The opens asked for; the test answers them in their slots (answer_open).
    struct OpenAsk {
        std::shared_ptr<OpenSlot> slot;
        std::filesystem::path file;
        bool moved_away = false;
        std::function<void()> redraw;
    };
    std::vector<OpenAsk> open_asks;
    void open_file_asked(const std::shared_ptr<OpenSlot>& slot, const std::filesystem::path& file,
                         bool moved_away, std::function<void()> redraw) override {
        open_asks.push_back({slot, file, moved_away, std::move(redraw)});
    }
    void answer_open(std::size_t ask, bool opened) {
        OpenAsk& a = open_asks.at(ask);
        {
            std::lock_guard lock(a.slot->mutex);
            a.slot->key = a.file;
            a.slot->answer = opened;
        }
        if (a.redraw) a.redraw();
    }
    std::vector<std::pair<std::filesystem::path, bool>> opened_with;  // path, moved away
    void open_file_with(const std::filesystem::path& file, bool moved_away) override {
        opened_with.emplace_back(file, moved_away);
    }

    // The Click'n'Load prompt set by the test, and the answers given to it (each closes it).
    std::optional<app::CnlSitePrompt> cnl_prompt;
    std::vector<app::CnlAnswer> cnl_answers;
    const app::CnlSitePrompt* cnl_site_prompt() const override { return cnl_prompt ? &*cnl_prompt : nullptr; }
    void answer_cnl_prompt(app::CnlAnswer answer) override {
        cnl_answers.push_back(answer);
        cnl_prompt.reset();
    }
    std::optional<std::vector<app::GrabberLink>> grabbed;
    // The grabber the window edits, and the answers it gave.
    std::optional<app::GrabberState> grabber_state;
    std::vector<app::GrabberAnswer> grabber_answers;
    app::GrabberState* grabber() override { return grabber_state ? &*grabber_state : nullptr; }
    bool grabber_frame_work() override { return false; }
    std::vector<std::uint64_t> finish_grabber(app::GrabberAnswer answer) override {
        grabber_answers.push_back(answer);
        grabber_state.reset();
        return {};
    }
    const std::vector<app::GrabberLink>* grabber_links() const override {
        return grabbed ? &*grabbed : nullptr;
    }

    // The archive windows' states set by the test, and the answers given (each clears its state).
    std::optional<app::PasswordWait> password_wait;
    std::vector<std::optional<app::ArchivePasswordAnswer>> password_answers;
    const app::PasswordWait* archive_password_question() const override {
        return password_wait ? &*password_wait : nullptr;
    }
    void answer_archive_password(std::optional<app::ArchivePasswordAnswer> answer) override {
        password_answers.push_back(std::move(answer));
        password_wait.reset();
    }
    std::optional<app::DamagedRequest> damaged;
    std::vector<bool> damaged_answers;  // true: Redownload
    const app::DamagedRequest* damaged_archive_question() const override {
        return damaged ? &*damaged : nullptr;
    }
    void answer_damaged_archive(bool redownload) override {
        damaged_answers.push_back(redownload);
        damaged.reset();
    }
    std::optional<app::NoticeText> test_result;
    const app::NoticeText* archive_test_result() const override {
        return test_result ? &*test_result : nullptr;
    }
    app::NoticeText take_archive_test_result() override {
        return std::exchange(test_result, std::nullopt).value_or(app::NoticeText());
    }
    std::optional<std::string> seven_zip;
    int seven_zip_closed = 0;
    std::optional<std::string> seven_zip_needed() const override { return seven_zip; }
    void close_seven_zip_notice() override {
        ++seven_zip_closed;
        seven_zip.reset();
    }

    // The limit notice and the countdown set by the test, and what was answered.
    std::optional<app::LimitNotice> limit;
    int limit_closed = 0;
    const app::LimitNotice* limit_notice() const override { return limit ? &*limit : nullptr; }
    void close_limit_notice() override {
        ++limit_closed;
        limit.reset();
    }
    std::optional<app::TurnOffCountdown> countdown;
    std::vector<bool> turn_off_answers;  // true: now
    const app::TurnOffCountdown* turn_off_countdown() const override {
        return countdown ? &*countdown : nullptr;
    }
    void answer_turn_off(bool now) override {
        turn_off_answers.push_back(now);
        countdown.reset();
    }

    // -- tset: torrent files, trackers, torrent settings and the consent question --
    std::map<std::uint64_t, app::TorrentTabData> torrent_file_lists;  // what torrent_file_list answers
    std::optional<app::TorrentTabData> torrent_file_list(std::uint64_t id) override {
        const auto it = torrent_file_lists.find(id);
        if (it == torrent_file_lists.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::pair<std::uint64_t, std::vector<std::string>>> trackers_added;
    void add_torrent_trackers(std::uint64_t id, std::vector<std::string> trackers) override {
        trackers_added.emplace_back(id, std::move(trackers));
    }
    // Public unless its host is a private IPv4 address or "localhost" (the core asks the engine's rule).
    bool tracker_is_public(std::string_view address) override {
        return address.find("//192.168.") == std::string_view::npos &&
               address.find("//localhost") == std::string_view::npos &&
               address.find("//127.") == std::string_view::npos;
    }
    bool socks5_set = false;
    app::TorrentSettingsState torrent_settings_state() override {
        return app::torrent_settings_state(*live, socks5_set);
    }
    std::vector<app::TorrentSettingsEdit> torrent_settings_applied;
    void apply_torrent_settings(const app::TorrentSettingsEdit& edit) override {
        torrent_settings_applied.push_back(edit);
        change_settings([&](model::Settings& s) { app::write_torrent_settings(s, edit); });
    }
    int link_handlers_settled = 0;
    bool settle_answered = true;  // false: the settle still runs beside the window
    bool settle_link_handlers(const std::shared_ptr<HandlerSettle>& /*slot*/) override {
        ++link_handlers_settled;
        return settle_answered;
    }
    std::deque<app::ConsentQuestion> consent_waiting;
    std::vector<bool> consent_answers;  // in the order given
    std::optional<app::ConsentQuestion> take_consent_request() override {
        if (consent_waiting.empty()) return std::nullopt;
        app::ConsentQuestion q = std::move(consent_waiting.front());
        consent_waiting.pop_front();
        return q;
    }
    void answer_consent(const app::ConsentQuestion& question, bool allowed) override {
        consent_answers.push_back(allowed);
        app::answer_consent(question, allowed);
    }

    // -- crash: the crash report window --

    // -- perf: performance --

    // -- sched: the Scheduler --
    // The requests handed over, in order; the fake's queues take an Apply's as the core does.
    std::vector<app::SchedulerRequest> scheduler_requests;
    std::optional<platform::WakeRefusal> wake_error;
    app::SchedulerState new_scheduler_state() const override {
        return app::new_scheduler_state(state, *live);
    }
    app::QueuesBefore carry_out_scheduler_requests(std::vector<app::SchedulerRequest> requests) override {
        app::QueuesBefore before;
        for (app::SchedulerRequest& r : requests) {
            if (auto* apply = std::get_if<app::SchedulerRequest::Apply>(&r.what)) {
                std::vector<std::string> names;
                for (const model::Queue& q : state.queues()) names.push_back(q.name);
                before = std::move(names);
                state.edit_queues(
                    [&](std::vector<model::Queue>& queues) { queues = apply->snapshot.queues; });
                state.queue_running.resize(state.queues().size(), false);
            }
            scheduler_requests.push_back(std::move(r));
        }
        return before;
    }
    std::optional<platform::WakeRefusal> wake_failure() const override { return wake_error; }

    // -- opt: the Options window --
    // Surveys started, and OKs handed over; the fake merges an OK as the core does.
    int tool_surveys = 0;
    std::optional<app::ToolSurvey> survey_answer;  // sent at once when set
    int options_confirmed = 0;
    std::optional<app::RemoteView> remote;          // none: no remote control
    std::optional<model::Settings> remote_runs_on;  // what pairing or Cancel last put into force
    std::vector<net::Adapter> adapters;
    app::SignInStore sign_in = app::SignInStore::Keyring;
    int sign_in_asks = 0;
    app::OptionsOpening options_opening() const override {
        return app::options_opening(*live, category_folder({}));
    }
    app::CompleteSnooze snooze;  // what completion_snooze reads; "Resume now" turns it off
    int snoozes_ended = 0;
    app::CompleteSnooze completion_snooze() const override { return snooze; }
    void end_completion_snooze() override {
        ++snoozes_ended;
        snooze = {};
    }
    std::shared_ptr<platform::Receiver<app::ToolSurvey>> start_tool_survey() override {
        ++tool_surveys;
        auto [tx, rx] = platform::make_channel<app::ToolSurvey>();
        if (survey_answer) tx.send(*survey_answer);
        return std::make_shared<platform::Receiver<app::ToolSurvey>>(std::move(rx));
    }
    void confirm_options(const model::Settings& at_open, const model::Settings& edited,
                         const app::OptionsTexts& texts) override {
        ++options_confirmed;
        const model::Settings built = app::settings_from_options(edited, at_open, texts);
        live = std::make_shared<const model::Settings>(model::merge_edited_settings(*live, at_open, built));
        state.settings_swapped();
    }
    // DNS tests run for real (against a server the test starts) on the name set here.
    int dns_tests = 0;
    std::string dns_test_host = "www.example.test";
    // Shared so that the fake stays assignable; the last copy joins the tests' threads.
    std::shared_ptr<app::OwnedThreads> dns_threads = std::make_shared<app::OwnedThreads>();
    std::shared_ptr<app::DnsTestSlot> start_dns_test(net::DnsChoice choice,
                                                     std::function<void()> done) override {
        ++dns_tests;
        return app::start_dns_test(*dns_threads, std::move(choice), dns_test_host, std::move(done));
    }
    // Proxy tests run for real on the page set here, unless held: then the slot stays empty for the test to
    // fill. The settings the last one was asked with.
    int connection_tests = 0;
    std::string trace_page = "http://127.0.0.1:9/cdn-cgi/trace";
    bool hold_connection_test = false;
    std::shared_ptr<app::ConnectionTestSlot> held_connection_test;
    std::optional<model::Settings> connection_test_settings;
    std::shared_ptr<app::ConnectionTestSlot> start_connection_test(const model::Settings& edited,
                                                                   std::vector<net::Adapter> listed,
                                                                   std::function<void()> done) override {
        ++connection_tests;
        connection_test_settings = edited;
        if (hold_connection_test) return held_connection_test = std::make_shared<app::ConnectionTestSlot>();
        return app::start_connection_test(*dns_threads, app::connection_test_options(edited, listed, nullptr),
                                          trace_page, std::move(done));
    }
    // 7-Zip checks run for real on the picked file; the paths asked, in order.
    std::vector<std::filesystem::path> seven_zip_checks;
    void check_7zip_program(std::filesystem::path path,
                            std::shared_ptr<app::SevenZipCheckSlot> slot) override {
        seven_zip_checks.push_back(path);
        app::start_7zip_check(*dns_threads, std::move(path), std::move(slot));
    }
    // "Find 7-Zip automatically": each look-up's sending end kept for the test to answer (or drop).
    std::vector<platform::Sender<app::SevenZipLookup>> seven_zip_lookups;
    std::shared_ptr<platform::Receiver<app::SevenZipLookup>> start_7zip_lookup() override {
        auto [tx, rx] = platform::make_channel<app::SevenZipLookup>();
        seven_zip_lookups.push_back(std::move(tx));
        return std::make_shared<platform::Receiver<app::SevenZipLookup>>(std::move(rx));
    }
    std::optional<app::RemoteView> remote_view() const override { return remote; }
    std::shared_ptr<app::PairingCodeJob> start_remote_pairing(const model::Settings& edited) override {
        if (!remote) return nullptr;
        remote_runs_on = edited;
        return new_pairing_code();
    }
    // The pairing window's view as a test sets it; codes made and withdrawals counted. A made code is
    // `next_code` with 600 seconds, as the server makes it (a test that fixes the view sets it after).
    std::optional<app::PairingWindowView> pairing;
    std::string next_code = "12345678";
    int codes_made = 0, withdrawals = 0;
    std::optional<app::PairingWindowView> pairing_view() const override { return pairing; }
    std::shared_ptr<app::PairingCodeJob> new_pairing_code() override {
        if (!remote) return nullptr;
        ++codes_made;
        if (pairing) {
            pairing->code = next_code;
            pairing->seconds_left = 599;
            pairing->paired.reset();
        }
        auto job = std::make_shared<app::PairingCodeJob>();
        job->done = true;
        return job;
    }
    void withdraw_pairing_code(const std::shared_ptr<app::PairingCodeJob>&) override {
        ++withdrawals;
        if (pairing) {
            pairing->code.reset();
            pairing->paired.reset();
        }
    }
    void forget_remote_device(const std::string& id) override {
        if (remote) std::erase_if(remote->devices, [&](const model::Device& d) { return d.id == id; });
    }
    std::vector<net::Adapter> network_adapters() const override { return adapters; }
    void play_sound(const std::filesystem::path& file) override { sounds_played.push_back(file); }
    std::vector<std::filesystem::path> sounds_played;
    app::SignInStore sign_in_store() override {
        ++sign_in_asks;
        return sign_in;
    }
    // The sign-ins the account window started; a test posts their progress into the slots.
    std::vector<app::AccountSignInRequest> account_sign_ins;
    void start_account_sign_in(app::AccountSignInRequest request) override {
        account_sign_ins.push_back(std::move(request));
    }
    // The browser test's lines as a test sets them; "Set it up" counted and ending a set-up at once.
    struct BrowserTestWorld {
        std::mutex mutex;
        std::vector<app::IntegrationLine> lines;
        std::atomic<std::uint64_t> setups{0};
        std::atomic<int> checks{0};
        std::atomic<bool> advanced{false};
    };
    std::shared_ptr<BrowserTestWorld> browser_test = std::make_shared<BrowserTestWorld>();
    bool browser_setup_offered = true;
    app::BrowserTestRequest browser_test_request(bool advanced) override {
        app::BrowserTestRequest r;
        auto world = browser_test;
        r.check = [world](bool a) {
            ++world->checks;
            world->advanced = a;
            std::lock_guard lock(world->mutex);
            return world->lines;
        };
        r.advanced = advanced;
        r.setup_offered = browser_setup_offered;
        r.generation = [world] { return world->setups.load(); };
        r.start_setup = [world] { ++world->setups; };
        r.threads = dns_threads.get();
        return r;
    }
    // -- batch: the Batch download window --
    struct BatchAdd {
        std::vector<std::string> addresses;
        std::optional<app::Login> login;
        std::string folder;
    };
    std::vector<BatchAdd> batches_added;
    std::vector<std::uint64_t> add_batch_downloads(const std::vector<std::string>& addresses,
                                                   const std::optional<app::Login>& login,
                                                   std::string_view folder) override {
        batches_added.push_back({addresses, login, std::string(folder)});
        return {};
    }
    // -- rss: the RSS feeds window --
    // The store the window reads, the feeds shown being read and failed, and the saves and reads asked for:
    // an edit is carried out on the store as the core carries it out, and counts as a save when it changed
    // it.
    model::RssStore rss;
    bool serves_rss = true;
    std::set<std::uint64_t> rss_reading;
    std::map<std::uint64_t, app::JobFailure> rss_failures;
    int rss_saves = 0;
    std::vector<std::vector<std::uint64_t>> rss_reads;
    const model::RssStore* rss_store() const override { return serves_rss ? &rss : nullptr; }
    app::RssEditAnswer edit_rss(const app::RssEdit& edit) override {
        if (!serves_rss) return {};
        app::RssEditAnswer answer = app::apply_rss_edit(rss, edit);
        if (answer.changed) ++rss_saves;
        return answer;
    }
    std::set<std::uint64_t> feeds_being_read() const override { return rss_reading; }
    std::map<std::uint64_t, app::JobFailure> feed_failures() const override { return rss_failures; }
    void save_rss_store() override { ++rss_saves; }
    void read_feeds(const std::vector<std::uint64_t>& ids) override {
        ++rss_saves;
        rss_reads.push_back(ids);
    }
    // -- helpers: the helper programs window --
    // What a new window's scan found, the change count, and the jobs asked for (answered by the test).
    std::optional<std::filesystem::path> helpers_tools;
    std::optional<app::HelpersState> helpers_scan;
    std::uint64_t helpers_changes = 0;
    std::vector<std::pair<app::HelpersJob, app::HelperJobSlot>> helpers_jobs;
    app::HelpersWindowState new_helpers_window() override {
        app::HelpersWindowState made;
        made.view.tools_folder = helpers_tools;
        made.view.scan = helpers_scan;
        made.view.scanned_at_generation = helpers_changes;
        return made;
    }
    std::uint64_t helpers_generation() const override { return helpers_changes; }
    void start_helpers_job(app::HelpersJob job, app::HelperJobSlot slot) override {
        helpers_jobs.emplace_back(std::move(job), std::move(slot));
    }
    // -- setup: the first start and the welcome window --
    // The answer the first start gets (nothing asked by default), how often it was asked, and the installs
    // started with their slots (none start while `setup_installs_start` is false).
    app::FirstStart first_start_answer;
    int first_start_asks = 0;
    bool setup_installs_start = true;
    std::vector<std::pair<tools::ToolKind, std::shared_ptr<app::SetupInstallSlot>>> setup_installs;
    app::FirstStart first_start(bool) override {
        ++first_start_asks;
        return first_start_answer;
    }
    bool install_setup_helper(tools::ToolKind kind, std::shared_ptr<app::SetupInstallSlot> slot) override {
        if (!setup_installs_start) return false;
        setup_installs.emplace_back(kind, std::move(slot));
        return true;
    }
    // The real look-up, on the fake's own threads.
    void look_for_js_runtime(
        std::optional<std::filesystem::path> tools,
        std::shared_ptr<app::ResultSlot<std::optional<tools::FoundProgram>>> slot) override {
        app::start_js_runtime_lookup(*dns_threads, std::move(tools), std::move(slot));
    }
    // -- extension: the browser extension page and window --
    // The browsers the probe finds and the status it answers (changed by a test at any time), and what the
    // page's buttons asked for; a set-up counts as an integration change.
    struct ExtensionWorld {
        std::mutex mutex;
        app::ExtensionStatus status;
        std::atomic<std::uint64_t> setups{0};
        std::vector<std::pair<std::string, std::string>> program_opens;  // (program, address)
        std::vector<std::string> desktop_opens;
    };
    std::vector<platform::InstalledBrowser> extension_browsers{{"Mozilla Firefox", "/usr/bin/firefox"}};
    std::shared_ptr<ExtensionWorld> extension_world = std::make_shared<ExtensionWorld>();
    void set_extension_status(app::ExtensionStatus status) {
        std::lock_guard lock(extension_world->mutex);
        extension_world->status = std::move(status);
    }
    bool extension_seen_here = false;
    bool extension_step_needed() const override {
        return live->advanced_integration && !live->extension_never_ask && !extension_seen_here;
    }
    app::ExtensionPageState extension_page_state() override {
        auto [sender, receiver] = platform::make_channel<app::BrowserList>();
        sender.send(extension_browsers);
        auto world = extension_world;
        auto page = app::extension_page_state(*dns_threads, std::move(receiver), [world] {
            std::lock_guard lock(world->mutex);
            return world->status;
        });
        page.generation = [world] { return world->setups.load(); };
        page.actions.start_setup = [world] { ++world->setups; };
        page.actions.open_in_program = [world](const std::filesystem::path& program,
                                               const std::string& address) {
            std::lock_guard lock(world->mutex);
            world->program_opens.emplace_back(program.string(), address);
        };
        page.actions.open_address = [world](const std::string& address) {
            std::lock_guard lock(world->mutex);
            world->desktop_opens.push_back(address);
        };
        return page;
    }
};

}  // namespace kzo::ui::testing
