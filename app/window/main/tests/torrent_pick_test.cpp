// Open torrent file: the open dialog offers .torrent files only, and the chosen file reaches the torrent
// session (a debrid account that takes torrents first when the settings say so).

#include "app/window/main/torrent_pick.hpp"

#include <gtest/gtest.h>

#include "app/core/tests/fake_services.hpp"
#include "app/window/main/tests/main_fixture.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "testing/eventually.hpp"

namespace kzo::ui {
namespace {

namespace fs = std::filesystem;

TEST(TorrentPick, TheDialogOffersTorrentFilesAndItsAnswerReachesTheSession) {
    main_testing::MainHarness m;
    auto& fake = m.core.services();
    std::vector<app::TorrentRequest> asked;
    fake.on.add_torrent_request = [&](auto&, app::TorrentRequest r) {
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
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            m.h.run([&](Ui& ui) { take_torrent_file_pick(door, ui); });
            return !asked.empty();
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title, "Open torrent file");
    EXPECT_EQ(dialog->kind, platform::ChooserKind::Open);
    ASSERT_EQ(dialog->filters.size(), 1u) << "no \"All files\"";
    EXPECT_EQ(dialog->filters[0].name, "Torrent files");
    EXPECT_EQ(dialog->filters[0].globs, std::vector<std::string>{"*.torrent"});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].torrent_file, picked);
    EXPECT_FALSE(asked[0].debrid_only);
    EXPECT_FALSE(asked[0].later);
    EXPECT_FALSE(m.core.tick_notice());
    // The answer is taken once.
    m.h.run([&](Ui& ui) { take_torrent_file_pick(door, ui); });
    EXPECT_EQ(asked.size(), 1u);
}

TEST(TorrentPick, DebridFirstThenTheSessionThenANotice) {
    struct Case {
        const char* name;
        bool debrid;         // debrid_on and debrid_torrents
        bool debrid_takes;   // an account takes it
        bool session_takes;  // the torrent session exists
        std::vector<bool> asked_debrid_only;
        bool notice;
    };
    const Case cases[] = {
        {"session", false, false, true, {false}, false},
        {"debrid takes it", true, true, true, {true}, false},
        {"no account takes it", true, false, true, {true, false}, false},
        {"no torrents at all", false, false, false, {false}, true},
    };
    for (const Case& c : cases) {
        main_testing::MainHarness m;
        auto& fake = m.core.services();
        std::vector<bool> asked;
        fake.on.add_torrent_request = [&](auto&, app::TorrentRequest r) {
            asked.push_back(r.debrid_only);
            EXPECT_EQ(r.torrent_file, fs::path("/tmp/a.torrent")) << c.name;
            return r.debrid_only ? c.debrid_takes : c.session_takes;
        };
        m.core.change_settings([&](model::Settings& s) {
            s.debrid_on = c.debrid;
            s.debrid_torrents = c.debrid;
        });
        auto door = m.core.door();
        add_picked_torrent(door, "/tmp/a.torrent");
        EXPECT_EQ(asked, c.asked_debrid_only) << c.name;
        EXPECT_EQ(m.core.tick_notice().has_value(), c.notice) << c.name;
        if (c.notice) {
            EXPECT_EQ(m.core.tick_notice()->title, "Open torrent file");
        }
    }
}

// The window's side: the picked file is handed to the door, and a door that takes no torrents earns the
// notice, once.
TEST(TorrentPick, NothingToTakeTorrentsIsANotice) {
    for (const bool taken : {true, false}) {
        testing::FakeWindowModel door;
        door.torrents_taken = taken;
        add_picked_torrent(door, "/tmp/b c.torrent");
        EXPECT_EQ(door.torrent_files, std::vector<fs::path>{"/tmp/b c.torrent"}) << taken;
        if (taken) {
            EXPECT_TRUE(door.notices.empty());
        } else {
            ASSERT_EQ(door.notices.size(), 1u);
            EXPECT_EQ(door.notices[0].title, "Open torrent file");
            EXPECT_EQ(door.notices[0].text, "This program has no torrent session.");
        }
    }
}

}  // namespace
}  // namespace kzo::ui
