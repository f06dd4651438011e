/*
 * Puts one object into ten of the core's slots and lets a test replace single calls by assigning
 * lambdas to `on`. fake_services installs the object, and fill_ports keeps the steps that were
 * there before as `own_`, then takes over the slots. From then on a call from the core lands in an
 * override here, which looks at its lambda at that moment. With no lambda set, the override goes
 * to the port's base version or to `own_`, or, for a number of actions, does nothing. `on` has no
 * lock, so set it while no other thread is calling in.
 */
#pragma once
// Services whose methods a test sets one by one, serving every port: a method left empty does what the
// port's default (or the core's own step) does. A call that acts on the core reaches it through what the
// test's lambda holds.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/app_core.hpp"
#include "app/core/core_services.hpp"

namespace kzo::app::testing {

// Has to be owned by a shared_ptr, because fill_ports shares the object out through
// shared_from_this; one on the stack would throw std::bad_weak_ptr there.
class FakeServices final : public CoreServices,
                           public TorrentPort,
                           public DebridPort,
                           public HelperRunPort,
                           public UpdatePort,
                           public PlacePort,
                           public DesktopPort,
                           public ClickNLoadPort,
                           public SystemPort,
                           public RssPort,
                           public CoreSteps {
  public:
    using Path = std::filesystem::path;
    // The signatures follow the overrides below, but some are narrower: report_problem,
    // start_program_check and report_deletion_failures leave out arguments, and open_file and
    // show_in_folder return nothing although their methods return a bool.
    struct Calls {
        std::function<std::optional<std::string>(bool cnl_on, PendingCnl&)> start_click_n_load;
        std::function<std::optional<model::CategoryKind>(std::string_view name)> category_for_file_name;
        std::function<void(std::uint64_t id, bool show)> start_download;
        std::function<void(std::uint64_t id)> stop_download;
        std::function<void(std::uint64_t id, bool show)> start_video;
        std::function<void(std::uint64_t id, bool show)> start_gallery;
        std::function<void(std::uint64_t id, bool show)> start_torrent;
        std::function<void(std::uint64_t id, bool show)> start_debrid;
        std::function<bool(TorrentRequest request)> add_torrent_request;
        std::function<void(std::uint64_t id)> start_place_lookup;  // set: there is a lookup
        std::function<bool(std::uint64_t id)> takes_part_in_limit_restarts;
        std::function<void(std::vector<std::uint64_t> ids)> restart_runs_for_new_limits;
        std::function<void()> queue_power_step;
        std::function<void(const Path& file)> play_sound;
        // Unset: each file goes to `play_sound`.
        std::function<void(const std::vector<Path>& files)> play_sounds;
        std::function<std::vector<std::uint64_t>()> visible_ids;
        std::function<bool(const model::Item&)> torrent_in_use;
        std::function<void(const model::Item&, bool with_files, std::vector<Path> claimed)> remove_torrent;
        std::function<void(std::uint64_t id, TorrentAction action)> rerun_torrent;
        std::function<void(std::uint64_t id)> apply_torrent_piece_order;
        std::function<void()> torrent_adapter_changed;
        std::function<bool(std::uint64_t id, Path from, Path to, FileMove move, FileMoveDone done)>
            move_torrent_files;
        std::function<void(const std::string& url)> remove_from_service_list;
        std::function<std::optional<engine::Snapshot>(std::uint64_t id)> other_run_snapshot;
        std::function<bool(std::uint64_t id)> check_helper_failure;
        std::function<std::optional<std::string>(const Path&)> remove_file;
        std::function<void(const std::vector<DeletionFailure>&)> report_deletion_failures;
        // A value rather than a function, with three states: unset asks the port, while true or
        // false is the answer itself.
        std::optional<bool> test_run;
        std::function<void(const Path& file, bool dragged_away)> open_file;
        std::function<void(const Path& file)> show_in_folder;
        std::function<std::expected<void, std::string>(const Path& file)> copy_file;
        std::function<std::expected<void, std::string>(const Path& file)> share_file;
        std::function<std::optional<Path>()> helper_tools_folder;
        std::function<void(const Path& tools, const model::Settings&, std::shared_ptr<HelperUpdateJob>)>
            start_helper_updates;
        std::function<std::shared_ptr<ProgramCheck>(const model::Settings&)> start_program_check;
        std::function<void()> report_problem;
        std::function<bool(std::optional<std::chrono::steady_clock::time_point> deadline)> wait_rss_saved;
        std::function<std::optional<DebridAccountFound>(const model::Settings&, const net::Url&)>
            debrid_account_for;
        std::function<std::shared_ptr<engine::LinkUnlocker>(const model::Settings&, const net::Url&)>
            find_unlocker;
    };
    // Read anew on each call, so a lambda assigned or cleared in the middle of a test takes effect
    // from the next call on.
    Calls on;

    void fill_ports(const CoreParts& /*core*/, CorePorts& ports) override {
        // Must come before `ports.steps` is replaced below. Taken afterwards, `own_` would be this
        // very object, and a fallback such as stop_download would call itself without end.
        own_ = ports.steps;
        // The cast gets back to the full type, which is what converts to each port's pointer. All
        // ten slots then share ownership of the one object, so they see the same `on`.
        std::shared_ptr<FakeServices> self = std::static_pointer_cast<FakeServices>(shared_from_this());
        ports.torrents = self;
        ports.debrid = self;
        ports.helpers = self;
        ports.updates = self;
        ports.places = self;
        ports.desktop = self;
        ports.cnl = self;
        ports.system = self;
        ports.rss = self;
        ports.steps = self;
    }

    std::optional<std::string> start_click_n_load(bool cnl_on, PendingCnl& pending) override {
        // Naming the base class calls its version directly. An unqualified call would be
        // dispatched to this override again and never return.
        return on.start_click_n_load ? on.start_click_n_load(cnl_on, pending)
                                     : ClickNLoadPort::start_click_n_load(cnl_on, pending);
    }
    std::optional<Path> helper_tools_folder() override {
        return on.helper_tools_folder ? on.helper_tools_folder() : UpdatePort::helper_tools_folder();
    }
    void start_helper_updates(const Path& tools, const model::Settings& settings,
                              std::shared_ptr<HelperUpdateJob> job) override {
        // With no lambda the job is neither started nor changed, so a test that waits for its
        // progress has to set one and drive the job from there.
        if (on.start_helper_updates) on.start_helper_updates(tools, settings, std::move(job));
    }
    void report_problem(platform::Launches& /*launches*/) override {
        // The launches are not passed on, and with no lambda the report is dropped.
        if (on.report_problem) on.report_problem();
    }
    std::shared_ptr<engine::LinkUnlocker> find_unlocker(const model::Settings& settings,
                                                        const net::Url& address) override {
        return on.find_unlocker ? on.find_unlocker(settings, address)
                                : DebridPort::find_unlocker(settings, address);
    }
    std::optional<DebridAccountFound> debrid_account_for(const model::Settings& settings,
                                                         const net::Url& address) override {
        return on.debrid_account_for ? on.debrid_account_for(settings, address)
                                     : DebridPort::debrid_account_for(settings, address);
    }
    std::shared_ptr<ProgramCheck> start_program_check(const model::Settings& settings,
                                                      const engine::DownloadOptions& options,
                                                      platform::Runtime* runtime) override {
        // A lambda gets the settings alone; the options and the runtime matter only to the port's
        // own check, which runs when none is set.
        return on.start_program_check ? on.start_program_check(settings)
                                      : UpdatePort::start_program_check(settings, options, runtime);
    }
    std::optional<model::CategoryKind> category_for_file_name(std::string_view name) override {
        return on.category_for_file_name ? on.category_for_file_name(name)
                                         : SystemPort::category_for_file_name(name);
    }
    void start_download(std::uint64_t id, bool show) override {
        // Falls back to `own_`, not to a base class, so an unset call still starts the download
        // the way the core does. This needs fill_ports to have run; before that `own_` is null.
        on.start_download ? on.start_download(id, show) : own_->start_download(id, show);
    }
    void stop_download(std::uint64_t id) override {
        on.stop_download ? on.stop_download(id) : own_->stop_download(id);
    }
    void start_video(std::uint64_t id, bool show) override {
        // No fallback here or in the gallery, torrent and debrid starts below: unset, the call
        // returns and nothing is run, so a test can let the core reach this point without setting
        // up such a run.
        if (on.start_video) on.start_video(id, show);
    }
    void start_gallery(std::uint64_t id, bool show) override {
        if (on.start_gallery) on.start_gallery(id, show);
    }
    void start_torrent(std::uint64_t id, bool show) override {
        if (on.start_torrent) on.start_torrent(id, show);
    }
    void start_debrid(std::uint64_t id, bool show) override {
        if (on.start_debrid) on.start_debrid(id, show);
    }
    bool add_torrent_request(TorrentRequest request) override {
        // The request is moved in both branches, but only the chosen one is evaluated, so it is
        // handed over once.
        return on.add_torrent_request ? on.add_torrent_request(std::move(request))
                                      : TorrentPort::add_torrent_request(std::move(request));
    }
    // The answer follows from the lambda: assigning `on.start_place_lookup` is what makes the core
    // see a lookup, and clearing it takes the lookup away again. The two methods therefore cannot
    // disagree.
    bool has_place_lookup() const override { return static_cast<bool>(on.start_place_lookup); }
    void start_place_lookup(std::uint64_t id) override {
        if (on.start_place_lookup) on.start_place_lookup(id);
    }
    bool takes_part_in_limit_restarts(std::uint64_t id) override {
        return on.takes_part_in_limit_restarts ? on.takes_part_in_limit_restarts(id)
                                               : HelperRunPort::takes_part_in_limit_restarts(id);
    }
    void restart_runs_for_new_limits(std::vector<std::uint64_t> ids) override {
        // Unset, the ids are dropped and no run is restarted.
        if (on.restart_runs_for_new_limits) on.restart_runs_for_new_limits(std::move(ids));
    }
    void queue_power_step() override {
        // Unset, the power step is swallowed, so a test that reaches it queues nothing.
        if (on.queue_power_step) on.queue_power_step();
    }
    // Has no entry in `Calls`: the request goes to the core's own step in every case. A test has
    // to observe it from beyond that step, not through `on`.
    bool keep_awake(const std::optional<std::string>& reason) override { return own_->keep_awake(reason); }
    void play_sound(const Path& file) override {
        if (on.play_sound) on.play_sound(file);
    }
    void play_sounds(const std::vector<Path>& files) override {
        // A lambda for the whole list takes precedence, and `on.play_sound` is then not called
        // from here.
        if (on.play_sounds) return on.play_sounds(files);
        // Goes through the override above, so with only `on.play_sound` set, a list of two files
        // gives two calls in list order. With neither lambda set it stays silent, and an empty
        // list makes no call.
        for (const Path& file : files) play_sound(file);
    }
    std::vector<std::uint64_t> visible_ids() override {
        return on.visible_ids ? on.visible_ids() : own_->visible_ids();
    }
    bool torrent_in_use(const model::Item& item) override {
        return on.torrent_in_use ? on.torrent_in_use(item) : TorrentPort::torrent_in_use(item);
    }
    void rerun_torrent(std::uint64_t id, TorrentAction action) override {
        if (on.rerun_torrent) on.rerun_torrent(id, std::move(action));
    }
    void apply_torrent_piece_order(std::uint64_t id) override {
        if (on.apply_torrent_piece_order) on.apply_torrent_piece_order(id);
    }
    void torrent_adapter_changed() override {
        if (on.torrent_adapter_changed) on.torrent_adapter_changed();
    }
    bool move_torrent_files(std::uint64_t id, Path from, Path to, FileMove move, FileMoveDone done) override {
        // Unset, the move is declined with false: no file is touched and `done` is not called. A
        // lambda that is set receives `done` and decides both when to call it and what to return.
        if (!on.move_torrent_files) return false;
        return on.move_torrent_files(id, std::move(from), std::move(to), std::move(move), std::move(done));
    }
    void remove_torrent(const model::Item& item, bool with_files, std::vector<Path> claimed) override {
        if (on.remove_torrent) on.remove_torrent(item, with_files, std::move(claimed));
    }
    void remove_from_service_list(const std::string& url) override {
        if (on.remove_from_service_list) on.remove_from_service_list(url);
    }
    std::optional<engine::Snapshot> other_run_snapshot(std::uint64_t id) override {
        return on.other_run_snapshot ? on.other_run_snapshot(id) : own_->other_run_snapshot(id);
    }
    bool check_helper_failure(std::uint64_t id) override {
        return on.check_helper_failure ? on.check_helper_failure(id)
                                       : HelperRunPort::check_helper_failure(id);
    }
    std::optional<std::string> remove_file(const Path& path) override {
        return on.remove_file ? on.remove_file(path) : SystemPort::remove_file(path);
    }
    void report_deletion_failures(AppFace* face, const std::vector<DeletionFailure>& failures) override {
        // The lambda sees just the failures. The face is used only by the port's own report, so
        // with a lambda set nothing reaches the face from here.
        on.report_deletion_failures ? on.report_deletion_failures(failures)
                                    : SystemPort::report_deletion_failures(face, failures);
    }
    bool wait_rss_saved(std::optional<std::chrono::steady_clock::time_point> deadline) override {
        return on.wait_rss_saved ? on.wait_rss_saved(deadline) : RssPort::wait_rss_saved(deadline);
    }
    // Tests whether a value is present, not whether it is true: `on.test_run = false` returns
    // false, and only an empty optional asks the port.
    bool test_run() override { return on.test_run ? *on.test_run : DesktopPort::test_run(); }
    bool open_file(const Path& file, bool dragged_away) override {
        // Unset, the port's own result is passed on. With a lambda the result is always true, so a
        // refused opening cannot be played through it; show_in_folder below works the same way.
        if (!on.open_file) return DesktopPort::open_file(file, dragged_away);
        on.open_file(file, dragged_away);
        return true;
    }
    bool show_in_folder(const Path& file) override {
        if (!on.show_in_folder) return DesktopPort::show_in_folder(file);
        on.show_in_folder(file);
        return true;
    }
    std::expected<void, std::string> copy_file(const Path& file) override {
        return on.copy_file ? on.copy_file(file) : DesktopPort::copy_file(file);
    }
    std::expected<void, std::string> share_file(const Path& file) override {
        return on.share_file ? on.share_file(file) : DesktopPort::share_file(file);
    }

  private:
    // Null until fill_ports has run. The fallbacks and keep_awake use it without a check, so the
    // object must be installed before those are called.
    std::shared_ptr<CoreSteps> own_;  // the core's own steps, which an empty call falls back to
};

// The core's fake services, put in place of its own on first use.
inline FakeServices& fake_services(AppCore& core) {
    // Finds the fake a former call installed, so lambdas set earlier stay in place and repeated
    // calls can each add their own. It also keeps fill_ports from running again over slots that
    // already hold the fake.
    if (auto* fake = dynamic_cast<FakeServices*>(core.services.get())) return *fake;
    auto fake = std::make_shared<FakeServices>();
    use_services(core, fake);
    // The local pointer ends here, so the reference lives only as long as the core's share in the
    // object: don't keep it beyond the core or past a change of services.
    return *fake;
}

}  // namespace kzo::app::testing
