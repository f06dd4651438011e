// Whether this program opens magnet links and .torrent files, over a recording desk: settled once from
// the older setting or the desktop's current default (off in the off-screen mode), renewed without taking
// the default back, and a choice turned on while other programs stay the default names them in a notice.

#include "app/core/torrents/torrent_handler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/core/intake/upkeep/worker_notices.hpp"

#include "testing/environment.hpp"

namespace kzo::app {
namespace {

// Drives the code that settles and follows the choice to open torrents through a desk of injected
// functions, so what it would register with the desktop is recorded as pairs instead. One test
// settles a fresh choice from the older setting or the current default. The others follow a choice
// being turned on or off: called directly, with a desk built from environment variables, or on an
// owned thread whose notice is then collected from the worker notices.
struct Desk {
    bool ours = false;
    bool offscreen = false;
    std::vector<std::string> others;
    std::vector<std::pair<bool, bool>> registered;  // on, make_default
    // The functions capture `this`, so the Desk must outlive the HandlerDesk it hands out. They
    // read `ours` and `others` at the time of the call, whereas `offscreen` is copied here: a test
    // has to set it before calling desk().
    HandlerDesk desk() {
        HandlerDesk d;
        d.offscreen = offscreen;
        d.opens_torrents_with_us = [this] { return ours; };
        d.register_handlers = [this](bool on, bool make_default) {
            registered.emplace_back(on, make_default);
        };
        d.other_defaults = [this] { return others; };
        return d;
    }
};

TEST(TorrentHandler, TheFirstRunSettlesTheChoiceOnceAndRenewsOnlyTheEntry) {
    struct Case {
        std::string name;
        bool associations, ours, offscreen;
        bool settled;
        std::size_t renewals;
    } cases[] = {
        {"the older setting", true, false, false, true, 1},
        {"the desktop opens .torrent files with us", false, true, false, true, 1},
        {"another program", false, false, false, false, 0},
        {"off-screen", false, true, true, false, 0},
        {"off-screen keeps the older setting", true, false, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        d.ours = c.ours;
        d.offscreen = c.offscreen;
        model::Settings s = model::default_settings();
        s.torrent_associations = c.associations;
        EXPECT_TRUE(settle_torrent_handler(s, d.desk()));
        // A refusal is stored too: an optional holding false differs from an empty one. That lets
        // the second call below, on the same settings, report that there is nothing left to
        // settle.
        EXPECT_EQ(s.torrent_handler, std::optional<bool>(c.settled));
        EXPECT_EQ(d.registered.size(), c.renewals);
        // A renewal passes make_default as false, so it refreshes the entry without taking the
        // default back from a program the user chose since.
        for (const auto& [on, make_default] : d.registered) EXPECT_TRUE(on && !make_default);
        EXPECT_FALSE(settle_torrent_handler(s, d.desk())) << "settled once";
    }
}

TEST(TorrentHandler, TurnedOnWhileOthersStayTheDefaultANoticeNamesThem) {
    Desk d;
    d.others = {"Transmission", "qBittorrent"};
    const std::optional<Notice> notice = follow_torrent_handler(true, d.desk());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "Torrent settings");
    // The names are joined with a comma and wrapped as one run in U+2068 and U+2069, the Unicode
    // isolates that keep inserted text from reordering the sentence around it.
    EXPECT_NE(notice->text.shown().find("\u2068Transmission, qBittorrent\u2069"), std::string::npos)
        << notice->text;
    EXPECT_EQ(d.registered, (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_FALSE(follow_torrent_handler(false, d.desk())) << "turned off, nothing is shown";
    EXPECT_EQ(d.registered.back(), (std::pair<bool, bool>{false, true}));
}

TEST(TorrentHandler, OffScreenTheOtherProgramsComeFromTheEnvironment) {
    kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    kzo::testing::ScopedVariable names{"KZO_TEST_TORRENT_DEFAULTS", "Transmission;Deluge"};
    const std::optional<Notice> notice = follow_torrent_handler(true, desktop_handler_desk());
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->text.shown().find("Transmission, Deluge"), std::string::npos) << notice->text;
}

TEST(TorrentHandler, AChangeFromTheWindowIsFollowedOnAThreadOfItsOwnAndItsNoticeIsPosted) {
    (void)take_worker_notices();
    // Written by the worker and read after join_all, which orders the two accesses. A
    // default-constructed id belongs to no thread, so it also shows whether the registration ran
    // at all.
    std::thread::id ran_on;
    HandlerDesk desk;
    desk.register_handlers = [&](bool, bool) { ran_on = std::this_thread::get_id(); };
    desk.other_defaults = [] { return std::vector<std::string>{"Transmission"}; };
    OwnedThreads threads;
    ASSERT_TRUE(start_following_torrent_handler(threads, true, desk));
    threads.join_all();
    EXPECT_NE(ran_on, std::thread::id{}) << "registered";
    EXPECT_NE(ran_on, std::this_thread::get_id()) << "never on the caller's thread";
    const std::vector<WorkerNotice> posted = take_worker_notices();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].title, "Torrent settings");
    EXPECT_NE(posted[0].text.shown().find("Transmission"), std::string::npos) << posted[0].text;

    ASSERT_TRUE(start_following_torrent_handler(threads, false, desk));
    threads.join_all();
    EXPECT_TRUE(take_worker_notices().empty()) << "turned off, nothing is shown";
}

}  // namespace
}  // namespace kzo::app
