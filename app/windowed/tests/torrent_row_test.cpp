// The torrent row menu's own commands through the door over the real core: the piece order switches are
// kept with the download and handed to the session, and the magnet link is the one the download was added
// with when no kept .torrent file gives one.

#include <gtest/gtest.h>

#include "app/core/commands/tests/command_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/core_window_model.hpp"

namespace kzo::window {
namespace {

using app::testing::CommandCore;
using K = app::CommandKind;

TEST(TorrentRow, ThePieceOrderSwitchesFlipAreSavedAndReachTheSession) {
    CommandCore c;
    auto services = std::make_shared<app::testing::FakePorts>();
    std::vector<std::pair<bool, bool>> sent;  // (in order, ends first) as the session is told
    services->torrents().on.apply_torrent_piece_order = [&](std::uint64_t id) {
        const model::TorrentSpec& t = *c.core->find_item(id)->torrent;
        sent.emplace_back(t.in_order, t.ends_first);
    };
    use_services(*c.core, services);
    c.core->edit(c.add(1).id,
                 [&](model::Item& held) { held.torrent = app::testing::torrent(std::string(40, 'a')); });
    c.add(2);  // no torrent
    CoreWindowModel door(*c.core);
    const auto spec = [&] { return *c.core->find_item(1)->torrent; };
    ASSERT_FALSE(spec().in_order);
    ASSERT_TRUE(spec().ends_first);

    struct Step {
        K command;
        bool in_order, ends_first;
    };
    const Step steps[] = {
        {K::TorrentInOrder, true, true},
        {K::TorrentEndsFirst, true, false},
        {K::TorrentInOrder, false, false},
        {K::TorrentEndsFirst, false, true},  // kept for when it downloads in order again
    };
    std::vector<std::pair<bool, bool>> expected;
    for (const Step& step : steps) {
        const std::uint64_t revision = c.core->list_revision();
        door.run(app::Command::plain(step.command), 1);
        EXPECT_EQ(spec().in_order, step.in_order);
        EXPECT_EQ(spec().ends_first, step.ends_first);
        EXPECT_GT(c.core->list_revision(), revision) << "saved with the list";
        expected.emplace_back(step.in_order, step.ends_first);
    }
    EXPECT_EQ(sent, expected);

    // A download that is no torrent, or none at all: nothing changes.
    const std::uint64_t revision = c.core->list_revision();
    door.run(app::Command::plain(K::TorrentInOrder), 2);
    door.run(app::Command::plain(K::TorrentInOrder), 99);
    EXPECT_EQ(c.core->list_revision(), revision);
    EXPECT_EQ(sent.size(), expected.size());
}

TEST(TorrentRow, TheMagnetLinkIsTheOneTheDownloadWasAddedWith) {
    CommandCore c;
    c.add(1, model::DownloadStatus::Stopped, {}, [](model::Item& magnet) {
        magnet.torrent = app::testing::torrent(std::string(40, 'b'));
        magnet.url = "magnet:?xt=urn:btih:" + std::string(40, 'b') + "&dn=set";
    });
    c.add(2);
    CoreWindowModel door(*c.core);
    EXPECT_EQ(door.torrents().magnet_link(1), "magnet:?xt=urn:btih:" + std::string(40, 'b') + "&dn=set");
    EXPECT_EQ(door.torrents().magnet_link(2), std::nullopt) << "no torrent";
    EXPECT_EQ(door.torrents().magnet_link(99), std::nullopt);
}

}  // namespace
}  // namespace kzo::window
