// Torrent actions asked while other work still holds the torrent: they wait and run once it is free,
// in the order asked, so a second Add trackers OK or a newer choice of files is never lost; of two file
// choices waiting, only the newer runs.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/app_core.hpp"
#include "app/core/core_services.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kzo::testing::eventually;

// One stopped torrent, id 1, with two files and its kept torrent file on disk, is what every
// action here works on. Member order matters: torrents is built from dir, and both services and
// hold read context, so those two must stay declared before what uses them.
class WaitingActions : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder path is captured by copy, so the callback does not depend on the fixture's
        // own member.
        context->torrents_folder = [folder = torrents] { return std::optional<fs::path>(folder); };
        core.settings = std::make_shared<const model::Settings>(model::default_settings());
        use_services(core, services);
        core.runtime = runtime;
        const fs::path share = dir.path() / "share";
        fs::create_directories(share);
        // Two files make indexes 0 and 1 both valid choices; choose_files refuses an index that is
        // not below the number of files.
        ASSERT_TRUE(platform::write_text_file(share / "a.bin", kzo::testing::random_bytes(5000, 3)));
        ASSERT_TRUE(platform::write_text_file(share / "b.bin", kzo::testing::random_bytes(5000, 4)));
        auto made = torrent::make_torrent_of(share);
        ASSERT_TRUE(made) << made.error();
        key = made->info_hash;
        // Actions read the torrent from this kept copy rather than from the item, so without it
        // they would fail before changing anything.
        fs::create_directories(kept_torrent_path(torrents, key).parent_path());
        ASSERT_TRUE(platform::write_text_file(kept_torrent_path(torrents, key), made->bytes));
        model::Item item;
        item.id = 1;
        item.status = model::DownloadStatus::Stopped;
        item.dest = dir.path() / "dl" / "share";
        item.torrent = model::TorrentSpec{};
        item.torrent->hash = key;
        item.torrent->folder = dir.path() / "dl";
        core.add_item(item);
    }
    void TearDown() override {
        // The gate is let go before the shutdown, so an action still blocked on it can end even
        // when a failed assertion left the test early.
        hold.reset();
        services->shutdown();
    }
    // The texts of the first item's log without their times, which differ from run to run.
    std::vector<std::string> log_lines() const {
        std::vector<std::string> out;
        for (const auto& [time, text] : core.items().front().log) out.push_back(text);
        return out;
    }
    // Goes through rerun_torrent with the id given in SetUp, so an action asked while the torrent
    // is in use takes the waiting path under test.
    void act(TorrentAction::Kind kind, std::vector<std::string> trackers = {},
             std::vector<std::uint64_t> files = {}) {
        TorrentAction action;
        action.kind = kind;
        action.trackers = std::move(trackers);
        action.files = std::move(files);
        services->rerun_torrent(1, std::move(action));
    }

    kzo::testing::TempDir dir{"waiting-actions"};
    fs::path torrents = dir.path() / "torrents";
    std::string key;
    std::shared_ptr<TorrentContext> context = std::make_shared<TorrentContext>();
    std::shared_ptr<platform::Runtime> runtime = std::make_shared<platform::Runtime>("waiting-actions", 2);
    std::shared_ptr<TorrentServices> services = std::make_shared<TorrentServices>(runtime, context);
    // Held alone, the session's gate keeps the first action running, so the torrent stays in use.
    std::optional<std::unique_lock<std::shared_mutex>> hold{std::in_place, context->gate->mutex};
    AppCore core;
};

TEST_F(WaitingActions, ActionsAskedWhileTheTorrentIsHeldRunOnceItIsFree) {
    act(TorrentAction::Kind::AddTrackers, {"http://a.example.org/announce"});
    // Shows that the first action really holds the torrent; otherwise the later ones would not
    // have to wait and the test would prove nothing.
    ASSERT_TRUE(services->torrent_in_use(core.items().front()));
    act(TorrentAction::Kind::AddTrackers, {"http://b.example.org/announce"});
    // File 0 is chosen first and file 1 right after, so a result of {1} can only come from the
    // newer choice.
    act(TorrentAction::Kind::ChooseFiles, {}, {0});
    act(TorrentAction::Kind::ChooseFiles, {}, {1});
    services->run_torrent_tick();
    EXPECT_TRUE(log_lines().empty()) << "nothing ran past the held one";
    hold.reset();
    // Each poll runs a tick, since waiting actions get their chance to start there. A choice of
    // files writes no log line, so two lines alone do not show that all is done: the files must be
    // set and the torrent free as well.
    ASSERT_TRUE(eventually(
        [&] {
            services->run_torrent_tick();
            return log_lines().size() == 2 && core.items().front().torrent->files &&
                   !services->torrent_in_use(core.items().front());
        },
        30s))
        << ::testing::PrintToString(log_lines());
    // Each action counts one new tracker. The marks around the number are the direction isolates
    // that the message formatting puts about a filled-in value.
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{"\u20661\u2069 tracker added", "\u20661\u2069 tracker added"}));
    // Both addresses in the kept file show that the second action merged into what the first one
    // saved, not into the bytes from before it.
    const std::string kept = platform::read_file(kept_torrent_path(torrents, key)).value_or("");
    EXPECT_NE(kept.find("http://a.example.org/announce"), std::string::npos);
    EXPECT_NE(kept.find("http://b.example.org/announce"), std::string::npos);
    EXPECT_EQ(core.items().front().torrent->files, (std::vector<std::uint64_t>{1})) << "the newer choice";
}

}  // namespace
}  // namespace kzo::app
