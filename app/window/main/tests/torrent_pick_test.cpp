// Open torrent file: the open dialog offers .torrent files only, and the chosen file opens the Add torrent
// window on its path (a debrid account is never asked for a file), or waits in its queue while it is open.

#include "app/window/main/torrent_pick.hpp"

#include <gtest/gtest.h>

#include "app/core/tests/fakes/fake_ports.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/torrent/add_torrent_window.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/eventually.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;

TEST(TorrentPick, TheDialogOffersTorrentFilesAndItsAnswerOpensAddTorrent) {
    main_testing::MainHarness m;
    auto& fake = m.core.fake_torrents();
    std::vector<app::TorrentRequest> asked;
    fake.on.add_torrent_request = [&](app::TorrentRequest r) {
        asked.push_back(std::move(r));
        return true;
    };
    auto door = m.core.door();
    const fs::path picked = "/tmp/kzo-picks/Ubuntu Desktop.torrent";
    std::optional<platform::ChooserRequest> dialog;
    m.h.run([&](Ui& ui) {
        start_torrent_file_pick(ui, [&](const platform::ChooserRequest& r) {
            dialog = r;
            return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {picked}};
        });
    });
    const AddTorrentWindow* open = nullptr;
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            m.h.run([&](Ui& ui) {
                take_torrent_file_pick(door, ui);
                open = open_add_torrent_window(ui);
            });
            return open != nullptr;
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title, "Open torrent file");
    EXPECT_EQ(dialog->kind, platform::ChooserKind::Open);
    ASSERT_EQ(dialog->filters.size(), 1u) << "no \"All files\"";
    EXPECT_EQ(dialog->filters[0].name, "Torrent files");
    EXPECT_EQ(dialog->filters[0].globs, std::vector<std::string>{"*.torrent"});
    EXPECT_EQ(open->state.source, picked.string());
    EXPECT_TRUE(open->look_up_now) << "its first frame reads the file";
    EXPECT_TRUE(asked.empty()) << "nothing is added before the user chose";
}

// Whatever the debrid settings, a picked file opens the window; a second one while it is open waits, the
// same one twice does not.
TEST(TorrentPick, APickedFileOpensTheWindowOrWaitsForIt) {
    for (const bool debrid : {false, true}) {
        testing::FakeWindowModel door;
        auto settings = std::make_shared<model::Settings>(*door.live);
        settings->debrid_on = settings->debrid_torrents = debrid;
        door.live = settings;
        main_testing::MainHarness m;
        m.h.run([&](Ui& ui) {
            add_picked_torrent(door, ui, "/tmp/b c.torrent");
            add_picked_torrent(door, ui, "/tmp/b c.torrent");
            add_picked_torrent(door, ui, "/tmp/d.torrent");
            ASSERT_NE(open_add_torrent_window(ui), nullptr) << debrid;
            EXPECT_EQ(open_add_torrent_window(ui)->state.source, "/tmp/b c.torrent") << debrid;
            EXPECT_EQ(add_torrent_waiting(ui), 1u) << debrid;
        });
        EXPECT_TRUE(door.notices.empty()) << debrid;
    }
}

}  // namespace
}  // namespace kzo::window
