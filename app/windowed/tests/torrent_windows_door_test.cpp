// The torrent windows' asks through the door over the real core: the row menu's Files and Add trackers
// commands ask for their windows on the download, added trackers reach the session as an add-trackers
// action, and the Torrent settings' OK is merged into the settings and saved; turned on while other
// programs stay the desktop's default (named by the off-screen mode's variable), a notice names them. The
// first frame's settle of the choice asks the desktop beside the window, never on it.

#include <gtest/gtest.h>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/intake/upkeep/notices.hpp"
#include "app/core/tests/fakes/fake_ports.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/core_window_model.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using app::testing::CommandCore;
using K = app::CommandKind;

TEST(TorrentWindowsDoor, TheRowCommandsAskForTheirWindowsOnTheDownload) {
    CommandCore c;
    c.core->edit(c.add(1).id,
                 [&](model::Item& held) { held.torrent = app::testing::torrent(std::string(40, 'a')); });
    CoreWindowModel door(*c.core);
    c.face->windows.clear();
    door.run(app::Command::plain(K::TorrentFiles), 1);
    door.run(app::Command::plain(K::TorrentAddTrackers), 1);
    EXPECT_EQ(c.face->windows, (std::vector<app::WindowRequest>{{app::WindowKind::TorrentFiles, 1},
                                                                {app::WindowKind::AddTrackers, 1}}));
}

TEST(TorrentWindowsDoor, AddedTrackersReachTheSessionAsOneAction) {
    CommandCore c;
    auto services = std::make_shared<app::testing::FakePorts>();
    std::vector<std::pair<std::uint64_t, app::TorrentAction>> sent;
    services->torrents().on.rerun_torrent = [&](std::uint64_t id, app::TorrentAction action) {
        sent.emplace_back(id, std::move(action));
    };
    use_services(*c.core, services);
    CoreWindowModel door(*c.core);
    door.torrents().add_torrent_trackers(
        4, {"udp://tracker.example.org:1337/announce", "https://t.example.net/announce"});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 4u);
    EXPECT_EQ(sent[0].second.kind, app::TorrentAction::Kind::AddTrackers);
    EXPECT_EQ(sent[0].second.trackers, (std::vector<std::string>{"udp://tracker.example.org:1337/announce",
                                                                 "https://t.example.net/announce"}));
}

TEST(TorrentWindowsDoor, TheSettingsOkIsMergedSavedAndATurnedOnHandlerNamesTheOtherPrograms) {
    kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    kzo::testing::ScopedVariable others{"KZO_TEST_TORRENT_DEFAULTS", "Transmission;Deluge"};
    CommandCore c;
    CoreWindowModel door(*c.core);
    (void)door.tray().take_posted_notice();
    const auto settle = std::make_shared<TorrentDoor::HandlerSettle>();
    ASSERT_TRUE(kzo::testing::eventually([&] { return door.torrents().settle_link_handlers(settle); }));
    EXPECT_EQ(c.core->settings->torrent_handler, std::optional<bool>(false)) << "off-screen settles it off";
    const std::uint64_t revision = c.core->list_revision();
    app::TorrentSettingsState state = door.torrents().torrent_settings_state();
    EXPECT_EQ(state.net.public_trackers_url, app::kBuiltInPublicListAddress);
    state.ratio_text = "1,5";
    state.ratio_on = true;
    state.keep_sharing = true;
    state.handler = true;
    door.torrents().apply_torrent_settings(app::torrent_settings_edit(state));
    EXPECT_EQ(c.core->settings->torrent_stop_ratio, 150u);
    EXPECT_TRUE(c.core->settings->torrent_stop_ratio_on);
    EXPECT_TRUE(c.core->settings->torrent_keep_sharing);
    EXPECT_EQ(c.core->settings->torrent_handler, std::optional<bool>(true));
    EXPECT_EQ(c.core->settings->torrent_public_trackers_url, "");
    EXPECT_GT(c.core->list_revision(), revision) << "the list file, which holds the settings, is due";
    // The handler is followed beside the window; its notice comes as the intake's.
    c.core->jobs.lookup_threads.join_all();
    app::show_notices(c.core->intake, c.core->commands, false);
    const std::optional<app::Notice> notice = door.tray().take_intake_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "Torrent settings");
    EXPECT_NE(notice->text.shown().find("Transmission, Deluge"), std::string::npos) << notice->text;
    // Unchanged, the handler is not followed again.
    door.torrents().apply_torrent_settings(app::torrent_settings_edit(state));
    c.core->jobs.lookup_threads.join_all();
    app::show_notices(c.core->intake, c.core->commands, false);
    EXPECT_FALSE(door.tray().take_intake_notice());
    EXPECT_FALSE(door.tray().take_posted_notice());
}

// The session a look-up of the Add torrent window started stays while the window is open, however long it is
// idle; once the window is closed it stops as an idle one does.
TEST(TorrentWindowsDoor, AnOpenAddTorrentWindowKeepsTheSessionItsCloseLetsItStop) {
    kzo::testing::TempDir dir{"add-window-session"};
    ASSERT_TRUE(platform::write_text_file(dir.path() / "x.bin", std::string(40000, 'x')));
    auto made = torrent::make_torrent_of(dir.path() / "x.bin");
    ASSERT_TRUE(made);
    const std::filesystem::path file = dir.path() / "x.torrent";
    ASSERT_TRUE(platform::write_text_file(file, made->bytes));
    CommandCore c;
    platform::FakeClock clock;
    c.core->clock = &clock;
    model::Settings settings = *c.core->settings;
    settings.torrent_dht = false;  // nothing leaves the machine
    settings.torrent_upnp = false;
    c.core->settings = std::make_shared<const model::Settings>(settings);
    auto context = std::make_shared<app::TorrentContext>();
    context->torrents_folder = [folder = dir.path() / "torrents"] { return std::optional(folder); };
    auto services =
        std::make_shared<app::TorrentServices>(std::make_shared<platform::Runtime>("add-window", 2), context);
    services->fill_ports(c.core->core_parts(), c.core->ports);
    services->start_torrents(settings);
    CoreWindowModel door(*c.core);
    const auto running = [&] { return app::borrow_torrent_session(*context->slot) != nullptr; };
    const auto tick = [&] { c.core->ports.torrents->run_torrent_tick(); };

    door.torrents().add_torrent_window_open(true);
    const auto slot = door.torrents().look_up_torrent(file.string(), nullptr, std::nullopt);
    ASSERT_TRUE(slot);
    ASSERT_TRUE(kzo::testing::eventually([&] {
        std::lock_guard hold(slot->mutex);
        return slot->outcome.has_value();
    }));
    ASSERT_TRUE(std::holds_alternative<torrent::ListedTorrent>(*slot->outcome));
    ASSERT_TRUE(running());
    for (int minute = 0; minute < 10; ++minute) {
        tick();
        clock.advance(1min);
    }
    tick();
    EXPECT_TRUE(running()) << "an idle open window keeps the session";

    door.torrents().add_torrent_window_open(false);
    // The look-up's thread may still be ending: the minute counts from the first idle pass.
    EXPECT_TRUE(kzo::testing::eventually([&] {
        tick();
        clock.advance(app::kIdleStop);
        tick();
        return !running();
    }));
    services->shutdown();
}

// xdg-mime, a stand-in on PATH that records its arguments and answers only once let go, is still being
// asked when the first frame's call returns; a later frame takes the answer into the settings, and the
// desktop is asked once a run.
TEST(TorrentWindowsDoor, TheFirstSettleAsksTheDesktopBesideTheWindowAndALaterFrameTakesItsAnswer) {
    kzo::testing::TempDir bin{"settle-desk"};
    const std::filesystem::path calls = bin.path() / "calls", go = bin.path() / "go";
    const std::filesystem::path script = bin.path() / "xdg-mime";
    ASSERT_TRUE(platform::write_text_file(
        script, "#!/bin/sh\necho \"$*\" >> '" + calls.string() + "'\ni=0\nwhile [ ! -e '" + go.string() +
                    "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\necho other.desktop\n"));
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    kzo::testing::ScopedVariable path{"PATH",
                                      bin.path().string() + ":" + platform::env_var("PATH").value_or("")};
    kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", std::nullopt};
    CommandCore c;
    ASSERT_FALSE(c.core->settings->torrent_handler);
    CoreWindowModel door(*c.core);
    const auto settle = std::make_shared<TorrentDoor::HandlerSettle>();
    const auto asked = [&] { return platform::read_file(calls).value_or(""); };
    EXPECT_FALSE(door.torrents().settle_link_handlers(settle))
        << "the first frame does not wait for the desktop";
    ASSERT_TRUE(kzo::testing::eventually([&] { return !asked().empty(); }));
    EXPECT_FALSE(door.torrents().settle_link_handlers(settle)) << "still asking";
    EXPECT_FALSE(c.core->settings->torrent_handler);
    const std::uint64_t revision = c.core->list_revision();
    ASSERT_TRUE(platform::write_text_file(go, ""));
    ASSERT_TRUE(kzo::testing::eventually([&] { return door.torrents().settle_link_handlers(settle); }));
    EXPECT_EQ(c.core->settings->torrent_handler, std::optional<bool>(false)) << "another program opens them";
    EXPECT_GT(c.core->list_revision(), revision) << "saved";
    EXPECT_TRUE(door.torrents().settle_link_handlers(settle));
    c.core->jobs.lookup_threads.join_all();
    EXPECT_EQ(asked(), "query default application/x-bittorrent\n");
}

}  // namespace
}  // namespace kzo::window
