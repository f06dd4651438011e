// The per-pass torrent work with a long list: 10,000 torrent downloads (unless given), 100 of them finished
// torrents in a running session holding their files' names, timed over many passes (p50, p99, worst): the
// figures alone, then the program's whole per-pass torrent work. The pass only reads the session's table,
// the list and the names held: no file is touched.
//
//   kzo_bench_torrent_tick [items] [passes]
#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/core/app_core.hpp"
#include "app/core/torrents/sharing.hpp"
#include "app/core/torrents/torrent_claims.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/secrets/random.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/torrent_maker.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

kzo::model::Item torrent_item(std::string hash) {
    kzo::model::Item item;
    item.torrent = kzo::model::TorrentSpec{};
    item.torrent->hash = std::move(hash);
    return item;
}

void report(std::string_view what, std::size_t items, int passes, std::vector<double>& times) {
    std::sort(times.begin(), times.end());
    const auto at = [&](double q) {
        return times[static_cast<std::size_t>(q * static_cast<double>(times.size() - 1))];
    };
    std::cout << fmt::format(
        "{}: {} torrent downloads, {} passes: p50 {:.3f} ms, p99 {:.3f} ms (at most 2), worst {:.3f} ms\n",
        what, items, passes, at(0.5), at(0.99), times.back());
}

}  // namespace

int main(int argc, char** argv) {
    kzo::testing::enter_fresh_network_namespace();  // the session's listener stays inside when root
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 10000;
    const int passes = argc > 2 ? std::stoi(argv[2]) : 2000;
    kzo::testing::TempDir dir;
    kzo::torrent::TorrentOptions options;
    options.folder = dir.path() / "torrents";
    options.upnp = false;
    options.dht = false;
    options.app_files = false;
    auto session = kzo::torrent::start_session(options);
    if (!session) {
        std::cerr << kzo::torrent::describe(session.error()) << '\n';
        return 2;
    }
    std::vector<kzo::model::Item> items;
    kzo::app::SessionClaims claims{std::make_shared<kzo::engine::PathTables>()};
    for (int i = 0; i < 100; ++i) {
        const fs::path file = dir.path() / "data" / fmt::format("f{}.bin", i);
        fs::create_directories(file.parent_path());
        (void)kzo::platform::write_text_file(file, std::string(1000 + i, 'x'));
        auto made = kzo::torrent::make_torrent_of(file);
        if (!made) continue;
        (void)kzo::torrent::add_torrent(**session, made->bytes, file.parent_path().string(), std::nullopt, {},
                                        false);
        items.push_back(torrent_item(made->info_hash));
        // Each torrent in the session holds its file, as a start leaves it.
        (void)kzo::app::claim_torrent_destination(claims, made->info_hash, std::vector<fs::path>{file}, {},
                                                  nullptr);
        kzo::app::confirm_session_claim(claims, made->info_hash);
    }
    while (items.size() < count) items.push_back(torrent_item(kzo::platform::random_hex(20)));
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the finished ones reach the table

    kzo::model::Settings settings = kzo::model::default_settings();
    settings.torrent_keep_sharing = true;
    settings.torrent_stop_ratio_on = true;
    kzo::app::SharingState state;
    kzo::app::LiveSide live_side;
    std::vector<double> times;
    auto now = Clock::now();
    for (int pass = 0; pass < passes; ++pass) {
        std::vector<kzo::app::SharingStop> stops;
        now += std::chrono::milliseconds(16);
        const std::uint64_t seconds = kzo::app::advance_seeding_clock(state, now);
        const auto start = Clock::now();
        (void)kzo::app::update_torrent_figures(items, live_side, **session, settings, state, seconds, now,
                                               1798400000, stops);
        kzo::app::follow_session_claims(claims, &state.live_keys);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    report("figures and held names", items.size(), passes, times);

    // The whole per-pass torrent work of the program, the session in its slot.
    auto context = std::make_shared<kzo::app::TorrentContext>();
    context->torrents_folder = [folder = options.folder] { return std::optional<fs::path>(folder); };
    context->slot->session = *session;
    auto runtime = std::make_shared<kzo::platform::Runtime>("bench", 2);
    kzo::app::TorrentServices services(runtime, context);
    kzo::app::AppCore core;
    services.attach(core.core_parts());
    settings.torrent_public_trackers = false;  // nothing is fetched
    core.settings = std::make_shared<const kzo::model::Settings>(settings);
    core.load(std::move(items), core.queues(), core.next_id());
    times.clear();
    for (int pass = 0; pass < 10; ++pass) services.run_torrent_tick();  // the first passes settle
    // A mark for a system-call trace (strace -f): nothing of the steady passes below touches a file.
    std::cerr << "steady passes\n" << std::flush;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = Clock::now();
        services.run_torrent_tick();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::cerr << "steady passes end\n" << std::flush;
    report("run_torrent_tick", core.items().size(), passes, times);
    context->slot->session.reset();
    kzo::torrent::shutdown_torrent_session(**session);
    return 0;
}
