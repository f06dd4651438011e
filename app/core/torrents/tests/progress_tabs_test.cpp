// What a torrent download's progress window is shown, end to end with a lab seed: the live figures the
// window's door asks for carry the seed as a peer and the pieces that came, the file rows of the torrent
// (copied again only when its choice changes); a file left out is never made, one the user unticks while the
// download runs never gets a byte, and the one still wanted arrives whole; an upload limit set in the
// window reaches the running torrent at once; trackers added to a running torrent are announced to, and a
// choice of files made in the window is in the download's log.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "app/core/app_core.hpp"
#include "app/core/commands/progress_actions.hpp"
#include "app/core/torrents/ownership/ledger.hpp"
#include "app/core/torrents/tests/lab_names.hpp"
#include "app/core/torrents/tests/services_lab.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/headless_process.hpp"
#include "testing/installed.hpp"
#include "testing/netns.hpp"
#include "testing/shell_output.hpp"
#include "testing/temp_dir.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

using namespace lab_names;

KZO_IN_FRESH_NETWORK_NAMESPACE();

std::string read(const fs::path& path) {
    return platform::read_file(path).value_or("<none>");
}

TorrentFileRow row(const TorrentTabData& data, std::string_view path) {
    for (const TorrentFileRow& r : *data.files)
        if (r.path == path) return r;
    return {};
}

class ProgressTabsData : public testing::ServicesLab {
  protected:
    ProgressTabsData() : ServicesLab("ptabs") {}

    // The seed of a folder of three files, slow enough that the second is unticked before any of it comes.
    void seed_trio() {
        const fs::path seeded = dir.path() / "seeded" / "trio";
        fs::create_directories(seeded);
        first = kzo::testing::random_bytes(1 << 20, 31);
        middle = kzo::testing::random_bytes(1 << 18, 32);
        last = kzo::testing::random_bytes(1 << 16, 33);
        ASSERT_TRUE(platform::write_text_file(seeded / "a.bin", first));
        ASSERT_TRUE(platform::write_text_file(seeded / "m.bin", middle));
        ASSERT_TRUE(platform::write_text_file(seeded / "z.bin", last));
        // Small pieces, so that many come one after another and none holds bytes of both files.
        const fs::path file = dir.path() / "trio.torrent";
        auto made = kzo::testing::make_engine_torrent(seeded, file, kzo::testing::TorrentVersion::V1);
        ASSERT_TRUE(made) << made.error();
        bytes = read(file);
        auto hash = torrent::info_hash_hex(bytes);
        ASSERT_TRUE(hash);
        key = *hash;
        kzo::testing::PeerSpec seed;
        seed.address = "198.51.100.31/24";
        seed.torrent = file;
        seed.save = dir.path() / "seeded";
        seed.upload_limit = 96 * 1024;
        auto started = kzo::testing::start_peer(*lab, seed, true);
        ASSERT_TRUE(started) << started.error();
        seed_peer.emplace(std::move(*started));
    }

    // The download as the program adds it: its kept .torrent, an empty record, fetched in piece order; the
    // last file was left out when it was added.
    void add_download() {
        auto files = torrent::read_torrent_files(bytes);
        ASSERT_TRUE(files);
        model::TorrentSpec spec;
        spec.hash = key;
        spec.folder = dir.path() / "dl" / "trio";
        for (std::uint64_t i = 0; i < files->size(); ++i) index[(*files)[i].path] = i;
        ASSERT_EQ(index.size(), 3u);
        spec.files = std::vector<std::uint64_t>{index["a.bin"], index["m.bin"]};
        spec.ownership = new_ownership(*files);
        spec.in_order = true;
        spec.ends_first = false;
        folder = spec.folder;
        ASSERT_NO_FATAL_FAILURE(list_stopped(spec, bytes, "trio", spec.folder));
    }

    std::optional<TorrentTabData> shown() { return services->torrent_tab_data(1); }
    std::string what_is_shown(const std::optional<TorrentTabData>& data) const {
        std::string text = data ? "figures " + std::to_string(data->has_figures) + ", peers " +
                                      std::to_string(data->peers.size()) + ", pieces " +
                                      std::to_string(data->have.size()) + ", rows " +
                                      std::to_string(data->files->size())
                                : "nothing";
        for (const auto& [at, line] : core.items()[0].log) text += "\n" + line;
        if (auto snapshot = core.jobs.tasks.at(1).snapshot())
            text += "\nbytes " + std::to_string(snapshot->bytes_done);
        return text + "\n";
    }

    std::string bytes, key, first, middle, last;
    std::map<std::string, std::uint64_t> index;  // the files' places in the torrent, by name
    fs::path folder;
};

TEST_F(ProgressTabsData, ADownloadFromASeedShowsItsPeerAndPiecesAndAnUntickedFileIsNeverMade) {
    ASSERT_NO_FATAL_FAILURE(seed_trio());
    ASSERT_NO_FATAL_FAILURE(add_download());
    // Nothing runs and no session knows the torrent: the window shows its empty table.
    EXPECT_FALSE(shown());

    kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    kzo::testing::ScopedVariable peers{"KZO_LAB_PEERS", "198.51.100.31:6881"};
    services->start_torrent(1, false);
    // Until the session has it, the run's tabs are there and empty.
    const std::optional<TorrentTabData> early = shown();
    ASSERT_TRUE(early);

    // The seed is a peer, and pieces come; the rows are the torrent's three files, the last left out.
    std::optional<TorrentTabData> data;
    ASSERT_TRUE(eventually(
        [&] {
            data = shown();
            return data && !data->peers.empty() && std::ranges::count(data->have, 1) > 0;
        },
        60s))
        << what_is_shown(data) << seed_peer->log();
    EXPECT_TRUE(data->has_figures);
    EXPECT_EQ(data->peers[0].address.substr(0, 14), "198.51.100.31:");
    EXPECT_GT(data->piece_length, 0u);
    ASSERT_EQ(data->files->size(), 3u);
    EXPECT_EQ(row(*data, "a.bin"), (TorrentFileRow{index["a.bin"], "a.bin", first.size(), true}));
    EXPECT_EQ(row(*data, "m.bin"), (TorrentFileRow{index["m.bin"], "m.bin", middle.size(), true}));
    EXPECT_EQ(row(*data, "z.bin"), (TorrentFileRow{index["z.bin"], "z.bin", last.size(), false}));
    // A frame later the rows are the very same copy: nothing in the list or the choice changed.
    EXPECT_EQ(shown()->files, data->files);

    // Unticked as the Files tab hands it over: the download keeps the choice and the session follows.
    services->choose_torrent_files(1, {{index["a.bin"]}, first.size(), false});
    EXPECT_EQ(core.find_item(1)->torrent->files, (std::vector<std::uint64_t>{index["a.bin"]}));
    ASSERT_TRUE(eventually(
        [&] {
            services->run_torrent_tick();
            data = shown();
            return data && data->files->size() == 3 && !row(*data, "m.bin").wanted;
        },
        60s));
    EXPECT_TRUE(row(*data, "a.bin").wanted);
    ASSERT_TRUE(eventually([&] { return read(folder / "a.bin") == first; }, 90s));
    ASSERT_TRUE(eventually(
        [&] {
            const torrent::SessionPtr session = borrow_torrent_session(*context->slot);
            const auto figures = session ? torrent::copy_torrent_stats(*session, key) : std::nullopt;
            return figures && figures->state == torrent::TorrentPhase::Finished;
        },
        60s));
    // The file left out at the start is never made; the one unticked while it ran (made empty at the start,
    // as every wanted file is) never gets a byte and does not stay behind empty.
    EXPECT_FALSE(fs::exists(folder / "z.bin"));
    EXPECT_FALSE(fs::exists(folder / "m.bin"));
}

TEST_F(ProgressTabsData, TrackersAddedWhileItRunsAreAnnouncedToAndAChoiceIsLogged) {
    ASSERT_NO_FATAL_FAILURE(seed_trio());
    ASSERT_NO_FATAL_FAILURE(add_download());
    auto tracker = kzo::testing::start_tracker(*lab, "192.0.2.5/24", dir.path() / "tracker", {key});
    ASSERT_TRUE(tracker) << tracker.error();
    // The peers opentracker knows for the torrent, from its scrape: the seed never announces to it.
    const auto peers_known = [&] {
        std::string hash;
        for (std::size_t i = 0; i + 1 < key.size(); i += 2) hash += "%" + key.substr(i, 2);
        const std::string scrape = kzo::testing::shell_output(
            "curl -s --max-time 5 'http://192.0.2.5:6969/scrape?info_hash=" + hash + "'");
        int known = 0;
        for (const std::string word : {"8:completei", "10:incompletei"})
            if (const auto at = scrape.find(word); at != std::string::npos)
                known += std::atoi(scrape.c_str() + at + word.size());
        return known;
    };
    kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    kzo::testing::ScopedVariable peers{"KZO_LAB_PEERS", "198.51.100.31:6881"};
    services->start_torrent(1, false);
    std::optional<TorrentTabData> data;
    ASSERT_TRUE(eventually(
        [&] {
            data = shown();
            return data && !data->peers.empty();
        },
        60s))
        << what_is_shown(data);
    EXPECT_EQ(peers_known(), 0) << "the torrent has no tracker yet";

    // As Add trackers' OK hands them over: the running torrent announces to the new one.
    TorrentAction action;
    action.kind = TorrentAction::Kind::AddTrackers;
    action.trackers = {"http://192.0.2.5:6969/announce"};
    services->rerun_torrent(1, std::move(action));
    // Announced from each of the session's listening addresses: one peer or more, all of them ours.
    EXPECT_TRUE(eventually([&] { return peers_known() > 0; }, 60s)) << tracker->log();

    services->choose_torrent_files(1, {{index["a.bin"]}, first.size(), false});
    const auto& log = core.find_item(1)->log;
    EXPECT_TRUE(std::ranges::any_of(log, [](const auto& line) {
        return line.second == "\u20661\u2069 file chosen to download";
    })) << what_is_shown(data);
}

TEST_F(ProgressTabsData, AnUploadLimitSetInTheWindowReachesTheRunningTorrentAtOnce) {
    ASSERT_NO_FATAL_FAILURE(seed_trio());
    ASSERT_NO_FATAL_FAILURE(add_download());
    kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    kzo::testing::ScopedVariable peers{"KZO_LAB_PEERS", "198.51.100.31:6881"};
    services->start_torrent(1, false);
    const auto limits = [&]() -> std::optional<torrent::TorrentLimits> {
        const torrent::SessionPtr session = borrow_torrent_session(*context->slot);
        return session ? torrent::torrent_limits(*session, key) : std::nullopt;
    };
    ASSERT_TRUE(eventually([&] { return limits().has_value(); }, 60s)) << what_is_shown(shown());
    const std::uint64_t download = limits()->download;
    EXPECT_EQ(limits()->upload, 0u) << "none of its own at the start";

    struct Case {
        std::string name;
        UploadRequest asked;
        std::optional<std::uint64_t> kept;  // on the download
        std::uint64_t engine;               // what the session applies
    } cases[] = {{"a limit", {true, 40000}, 40000, 40000},
                 {"below the engine's least", {true, 5}, kMinUploadLimit, kMinUploadLimit},
                 // The engine's most, which it reads as no limit at all.
                 {"past its most", {true, 1ULL << 40}, kMaxUploadLimit, 0},
                 {"a limit again", {true, 65536}, 65536, 65536},
                 {"off", {false, 40000}, std::nullopt, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressAction action;
        action.kind = ProgressActionKind::SetUploadLimit;
        action.upload = c.asked;
        const std::pair<std::uint64_t, ProgressAction> one{1, action};
        apply_progress_actions(core.command_context().starter(), std::span(&one, 1));
        EXPECT_EQ(core.find_item(1)->torrent->upload_limit, c.kept);
        // At once, before any tick: the run's torrent has it.
        const auto now = limits();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->upload, c.engine);
        EXPECT_EQ(now->download, download) << "the download limit stays";
    }
}

TEST_F(ProgressTabsData, AnUploadLimitSetWhileTheTorrentStartsIsTheOneItRunsWith) {
    ASSERT_NO_FATAL_FAILURE(seed_trio());
    ASSERT_NO_FATAL_FAILURE(add_download());
    kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    kzo::testing::ScopedVariable peers{"KZO_LAB_PEERS", "198.51.100.31:6881"};
    services->start_torrent(1, false);
    // Set while the start is still under way: the start's own copy of the download had none.
    ProgressAction action;
    action.kind = ProgressActionKind::SetUploadLimit;
    action.upload = UploadRequest{true, 40000};
    const std::pair<std::uint64_t, ProgressAction> one{1, action};
    apply_progress_actions(core.command_context().starter(), std::span(&one, 1));
    EXPECT_EQ(core.find_item(1)->torrent->upload_limit, 40000u);
    const auto upload = [&]() -> std::optional<std::uint64_t> {
        const torrent::SessionPtr session = borrow_torrent_session(*context->slot);
        const auto limits = session ? torrent::torrent_limits(*session, key) : std::nullopt;
        return limits ? std::optional(limits->upload) : std::nullopt;
    };
    ASSERT_TRUE(eventually([&] { return upload() == 40000u; }, 60s)) << "runs with " << upload().value_or(0);
    // Once started it keeps it; the start set nothing after.
    const auto* run = dynamic_cast<const TorrentRun*>(core.jobs.tasks[1].other.get());
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(eventually(
        [&] {
            std::lock_guard hold(run->start_state()->mutex);
            return run->start_state()->phase == TorrentStartState::Phase::Started;
        },
        60s));
    EXPECT_EQ(upload(), 40000u);
}

}  // namespace
}  // namespace kzo::app
