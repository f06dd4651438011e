// A torrent download's speed as the limiter holds it, end to end with a lab seed: the per-download limit and
// the limit for all downloads together reach a torrent that runs already when they are turned on and one
// that starts afterwards; a paused torrent whose kept .torrent is gone is resumed from the session.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/core/app_core.hpp"
#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/progress_actions.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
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
#include "testing/temp_dir.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::app {
namespace {

using namespace lab_names;

KZO_IN_FRESH_NETWORK_NAMESPACE();

constexpr std::uint64_t kSeedRate = 1024 * 1024;  // what the seed sends at most, bytes per second
constexpr std::uint64_t kOwnLimitKb = 32;
constexpr std::uint64_t kSharedLimitKb = 64;

class TorrentSpeedLimit : public testing::ServicesLab {
  protected:
    TorrentSpeedLimit() : ServicesLab("tlimit") {}
    void SetUp() override {
        ServicesLab::SetUp();
        if (!set_up()) return;
        core.runtime = runtime;
        ASSERT_NO_FATAL_FAILURE(seed_and_add());
    }

    // One file of 8 MiB from a seed that sends 1 MiB a second, listed as the program adds it.
    void seed_and_add() {
        const fs::path seeded = dir.path() / "seeded";
        fs::create_directories(seeded);
        ASSERT_TRUE(platform::write_text_file(seeded / "big.bin", kzo::testing::random_bytes(8 << 20, 41)));
        const fs::path file = dir.path() / "big.torrent";
        auto written =
            kzo::testing::make_engine_torrent(seeded / "big.bin", file, kzo::testing::TorrentVersion::V1);
        ASSERT_TRUE(written) << written.error();
        const std::string bytes = platform::read_file(file).value_or("");
        auto hash = torrent::info_hash_hex(bytes);
        ASSERT_TRUE(hash);
        key = *hash;
        kzo::testing::PeerSpec seed;
        seed.address = "198.51.100.41/24";
        seed.torrent = file;
        seed.save = seeded;
        seed.upload_limit = kSeedRate;
        auto started = kzo::testing::start_peer(*lab, seed, true);
        ASSERT_TRUE(started) << started.error();
        seed_peer.emplace(std::move(*started));

        auto files = torrent::read_torrent_files(bytes);
        ASSERT_TRUE(files);
        model::TorrentSpec spec;
        spec.hash = key;
        spec.folder = dir.path() / "dl";
        spec.ownership = new_ownership(*files);
        ASSERT_NO_FATAL_FAILURE(list_stopped(spec, bytes, "big.bin", spec.folder / "big.bin"));
    }

    void start() {
        start_download(core.starter(), 1, false);
        ASSERT_TRUE(core.jobs.has_task(1)) << "the start gave it a run";
    }

    // The bytes of the torrent the session has received so far; none until it holds the torrent.
    std::optional<std::uint64_t> received() {
        const torrent::SessionPtr session = borrow_torrent_session(*context->slot);
        const auto figures = session ? torrent::copy_torrent_stats(*session, key) : std::nullopt;
        return figures ? std::optional(figures->live_bytes) : std::nullopt;
    }
    void until_it_flows() {
        ASSERT_TRUE(eventually([&] { return received().value_or(0) > 64 * 1024; }, 60s)) << seed_peer->log();
    }
    // Bytes per second over `span`, after `settle` for what was asked before a limit to arrive; each frame
    // of the program's loop hands out the limit for all downloads meanwhile.
    double rate_over(std::chrono::milliseconds settle, std::chrono::milliseconds span) {
        frames_for(settle);
        const std::uint64_t first = received().value_or(0);
        const auto from = std::chrono::steady_clock::now();
        frames_for(span);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
        return static_cast<double>(received().value_or(0) - first) / seconds;
    }
    void frames_for(std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            apply_download_limits(core.intake, core.store(), *core.settings);
            std::this_thread::sleep_for(50ms);
        }
    }

    // The limiter of the settings, the download's own limit as its progress window sets it, or the limit
    // for all downloads.
    enum class Limit { OwnLimiter, OwnWindow, Shared };
    void turn_on(Limit limit) {
        if (limit == Limit::OwnWindow) {
            ProgressAction action;
            action.kind = ProgressActionKind::SetLimit;
            action.limit = LimitRequest{true, kOwnLimitKb * 1024, true};
            const std::pair<std::uint64_t, ProgressAction> one{1, action};
            apply_progress_actions(core.command_context().starter(), std::span(&one, 1));
        } else if (limit == Limit::OwnLimiter) {
            change_settings(core, [](model::Settings& s) { s.speed_limit_kb = kOwnLimitKb; });
            run_command(core.command_context(), Command::plain(CommandKind::LimiterOn));
        } else {
            change_settings(core, [](model::Settings& s) {
                s.global_limit_on = true;
                s.global_limit_kb = kSharedLimitKb;
            });
        }
    }
    static double bound_of(Limit limit) {
        return 3.0 * static_cast<double>((limit == Limit::Shared ? kSharedLimitKb : kOwnLimitKb) * 1024);
    }

    // Unlimited at first, then held once the limit is on.
    void limited_while_it_runs(Limit limit) {
        kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
        kzo::testing::ScopedVariable peers{"KZO_LAB_PEERS", "198.51.100.41:6881"};
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_NO_FATAL_FAILURE(until_it_flows());
        const double free = rate_over(0ms, 1500ms);
        EXPECT_GT(free, bound_of(limit)) << "unlimited, it runs faster than the bound";
        turn_on(limit);
        // What the seed was asked for unlimited still comes for a few seconds.
        EXPECT_LT(rate_over(4s, 4s), bound_of(limit)) << "unlimited it ran at " << free;
    }
    // The limit on before the start: held from the first bytes.
    void limited_from_the_start(Limit limit) {
        kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
        kzo::testing::ScopedVariable peers{"KZO_LAB_PEERS", "198.51.100.41:6881"};
        turn_on(limit);
        frames_for(200ms);
        ASSERT_NO_FATAL_FAILURE(start());
        ASSERT_TRUE(eventually([&] { return received().value_or(0) > 0; }, 60s)) << seed_peer->log();
        EXPECT_LT(rate_over(1500ms, 4s), bound_of(limit));
    }

    std::string key;
};

TEST_F(TorrentSpeedLimit, TheLimiterTurnedOnHoldsATorrentThatRunsAlready) {
    limited_while_it_runs(Limit::OwnLimiter);
}

TEST_F(TorrentSpeedLimit, TheLimiterHoldsATorrentStartedAfterItWasTurnedOn) {
    limited_from_the_start(Limit::OwnLimiter);
}

TEST_F(TorrentSpeedLimit, ItsOwnLimitSetInItsWindowHoldsATorrentThatRunsAlready) {
    limited_while_it_runs(Limit::OwnWindow);
}

TEST_F(TorrentSpeedLimit, ItsOwnRememberedLimitHoldsATorrentWhenItStarts) {
    limited_from_the_start(Limit::OwnWindow);
}

TEST_F(TorrentSpeedLimit, TheLimitForAllDownloadsHoldsATorrentThatRunsAlready) {
    limited_while_it_runs(Limit::Shared);
}

TEST_F(TorrentSpeedLimit, TheLimitForAllDownloadsHoldsATorrentStartedAfterItWasTurnedOn) {
    limited_from_the_start(Limit::Shared);
}

TEST_F(TorrentSpeedLimit, APausedTorrentWhoseKeptTorrentFileIsGoneIsResumedFromTheSession) {
    kzo::testing::ScopedVariable offscreen{"KZO_OFFSCREEN", "1"};
    kzo::testing::ScopedVariable peers{"KZO_LAB_PEERS", "198.51.100.41:6881"};
    // Slow, so that it is still fetching when it is stopped and started again.
    turn_on(Limit::OwnLimiter);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(until_it_flows());
    run_command(core.command_context(), Command::plain(CommandKind::Stop), 1);
    ASSERT_TRUE(eventually([&] { return core.jobs.tasks.at(1).ended(); }, 10s));
    const torrent::SessionPtr session = borrow_torrent_session(*context->slot);
    ASSERT_TRUE(session);
    const auto in_state = [&](torrent::TorrentPhase phase) {
        return eventually(
            [&] {
                const auto figures = torrent::copy_torrent_stats(*session, key);
                return figures && figures->state == phase;
            },
            10s);
    };
    ASSERT_TRUE(in_state(torrent::TorrentPhase::Paused));
    // The tick lets go of an ended run.
    core.jobs.tasks.erase(1);
    ASSERT_TRUE(fs::remove(kept_torrent_path(torrents, key)));

    ASSERT_NO_FATAL_FAILURE(start());
    const auto* run = dynamic_cast<const TorrentRun*>(core.jobs.tasks.at(1).other.get());
    ASSERT_NE(run, nullptr);
    const auto phase = [&] {
        std::lock_guard hold(run->start_state()->mutex);
        return run->start_state()->phase;
    };
    ASSERT_TRUE(eventually([&] { return phase() != TorrentStartState::Phase::Starting; }, 30s));
    ASSERT_EQ(phase(), TorrentStartState::Phase::Started)
        << engine::run_error_log_text(run->start_state()->failure);
    // Fetching again, with the limit it runs with (its lab peer came with the add and went with the pause,
    // so no bytes need come).
    EXPECT_TRUE(in_state(torrent::TorrentPhase::Downloading));
    EXPECT_EQ(torrent::torrent_limits(*session, key)->download, kOwnLimitKb * 1024);
}

}  // namespace
}  // namespace kzo::app
