// The torrent work with the app's own file storage: a session made with the app's torrent session options,
// each file handed over as the app does, fetching one file from 8 lab seeds through opentracker against
// the engine's Python client in the same run; then a recheck of one finished file (4 GiB when the disk
// holds three times that, else 1 GiB) against the Python binding's own force_recheck, each read from disk.
//
//   kzo_bench_torrent_app_files [fetch MiB] [recheck MiB] [seeds]      (as root: the lab needs namespaces)
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "app/core/torrents/torrent_start.hpp"
#include "bench/torrent/bench_lab.hpp"
#include "engine/net/addresses/adapter.hpp"
#include "model/settings.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/session.hpp"
#include "torrent/storage/storage_files.hpp"
#include "torrent/torrent_maker.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A Cost that was never filled in reads as 0 seconds and not ok, so a run that returns early is
// printed as FAILED. The zero wall time also tells the rounds to leave out the ratio when the
// Python side did not start.
struct Cost {
    double wall = 0;
    double cpu = 0;
    bool ok = false;
};

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The app's options for a default install, without DHT and UPnP: nothing may leave the lab.
std::optional<kzo::torrent::SessionPtr> app_session(const fs::path& folder) {
    // The settings are the defaults, not those of the user running the bench, and the session
    // keeps its state below the given folder. A refusal here is silent; only a session that fails
    // to start prints its reason.
    auto options = kzo::app::build_torrent_options(kzo::model::default_settings(), folder,
                                                   kzo::engine::NetworkOptions{});
    if (!options) return std::nullopt;
    options->dht = false;
    options->upnp = false;
    auto session = kzo::torrent::start_app_session(*options);
    if (!session) {
        std::cerr << kzo::torrent::describe(session.error()) << '\n';
        return std::nullopt;
    }
    return *session;
}

// The one file of the torrent handed over as the app does: opened by the app, the storage gets the handle.
void hand_over(const kzo::torrent::SessionPtr& session, const std::string& key, const fs::path& file,
               bool create) {
    // The callback copies the path and the flag, because it is kept with the registered torrent
    // after this function has returned. The destination must be the same folder that the caller
    // passes to add_torrent as the save path.
    auto torrent = std::make_shared<kzo::torrent::AuthorizedTorrent>();
    torrent->destination = file.parent_path();
    torrent->prepare = std::make_shared<kzo::torrent::PrepareCallback>(
        [file, create]() -> kzo::platform::IoResult<kzo::torrent::PreparedFiles> {
            // A fetch passes create as true, since its file does not exist yet. The recheck passes
            // false, so a missing payload is an error instead of a new empty file.
            auto handle = kzo::torrent::open_read_write(file, create);
            if (!handle) return std::unexpected(handle.error());
            kzo::torrent::PreparedFiles lists;
            // The handle is moved into the list, so its ownership leaves with the returned value
            // and nothing here closes it.
            lists.files.push_back({0, file, std::move(*handle)});
            return lists;
        });
    // The entry is found by session folder and info hash together, the same pair end_session uses
    // to drop it. Both callers register before they add the torrent.
    kzo::torrent::register_authorized_torrent(kzo::torrent::session_folder(*session), key,
                                              std::move(torrent));
}

// Polls every 20 ms, so the measured wall time can run past the real finish by about that much.
// Figures that are not there yet only mean another round. An engine error ends the wait at once
// with a message, while reaching the limit returns false without one.
bool wait_finished(const kzo::torrent::SessionPtr& session, const std::string& key,
                   std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
        auto figures = kzo::torrent::engine_figures(*session, key);
        // The phase alone is not enough: a torrent reported as Finished with done still below
        // total keeps the loop waiting.
        if (figures && figures->state == kzo::torrent::TorrentPhase::Finished &&
            figures->done == figures->total)
            return true;
        if (figures && figures->state == kzo::torrent::TorrentPhase::Error) {
            std::cerr << "error: " << figures->error.value_or("") << '\n';
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

void end_session(const kzo::torrent::SessionPtr& session, const std::string& key) {
    // The folder is read while the session is still up, because both forget calls need it after
    // the shutdown.
    const fs::path folder = kzo::torrent::session_folder(*session);
    kzo::torrent::shutdown_torrent_session(*session);
    kzo::torrent::forget_authorized_torrent(folder, key);
    kzo::torrent::forget_session_storage(folder, key);
}

Cost fetch_ours(kzo::bench::TorrentLab& lab, const fs::path& base) {
    Cost cost;
    const fs::path save = base / "data";
    fs::create_directories(save);
    // Both counters start before the session is made, so starting it and adding the torrent are
    // part of the cost.
    const double cpu = kzo::bench::self_cpu();
    const auto start = Clock::now();
    auto session = app_session(base / "torrents");
    if (!session) return cost;
    hand_over(*session, lab.info_hash, save / lab.source.filename(), true);
    if (auto added = kzo::torrent::add_torrent(**session, lab.bytes, save.string(), std::nullopt, {}, false);
        !added) {
        std::cerr << kzo::torrent::describe(added.error()) << '\n';
        return cost;
    }
    cost.ok = wait_finished(*session, lab.info_hash, 1800s);
    cost.wall = since(start);
    cost.cpu = kzo::bench::self_cpu() - cpu;
    end_session(*session, lab.info_hash);
    // The comparison comes after the figures are taken and the session has ended, so reading both
    // files back is not charged to the fetch.
    cost.ok = cost.ok && kzo::bench::same_bytes(save / lab.source.filename(), lab.source);
    return cost;
}

Cost fetch_python(kzo::bench::TorrentLab& lab, const fs::path& save) {
    Cost cost;
    const double cpu = kzo::bench::children_cpu();
    const auto start = Clock::now();
    auto client = kzo::bench::start_python_client(lab, save);
    if (!client) return cost;
    cost.ok = kzo::testing::wait_for_output(*client, "complete", 1800s);
    // The wall time is taken before stop, so the time the client needs to end is not counted. The
    // CPU time has to be read after stop, because the system adds a child's usage only once it has
    // ended and been waited for.
    cost.wall = since(start);
    client->stop();
    cost.cpu = kzo::bench::children_cpu() - cpu;
    cost.ok = cost.ok && kzo::bench::same_bytes(save / lab.source.filename(), lab.source);
    return cost;
}

void fetch_round(kzo::bench::TorrentLab& lab, int seed_count, std::uint64_t mib) {
    // The seeds live as long as this vector, so the same ones serve both fetches. Each fetched
    // copy is removed before the next step, which keeps at most one beside the seeds' payload.
    auto seeds = kzo::bench::start_seeds(lab, seed_count);
    const Cost ours = fetch_ours(lab, lab.root / "ours");
    fs::remove_all(lab.root / "ours");
    const Cost python = fetch_python(lab, lab.root / "python");
    fs::remove_all(lab.root / "python");
    std::cout << fmt::format("{} MiB from {} seeds, app files on\n", mib, seeds.size());
    std::cout << fmt::format("  app session      {:>8.2f} s  {:>8.2f} s CPU{}\n", ours.wall, ours.cpu,
                             ours.ok ? "" : "  FAILED");
    std::cout << fmt::format("  python client    {:>8.2f} s  {:>8.2f} s CPU{}\n", python.wall, python.cpu,
                             python.ok ? "" : "  FAILED");
    // With 11.5 s against 10 s this prints 1.150, just within the limit.
    if (python.wall > 0)
        std::cout << fmt::format("  time / python {:.3f} (at most 1.15)\n", ours.wall / python.wall);
}

// The app's recheck: the torrent taken out and added again with every piece checked.
Cost recheck_ours(const fs::path& base, const fs::path& file, const kzo::torrent::MadeTorrent& made) {
    Cost cost;
    auto session = app_session(base / "torrents");
    if (!session) return cost;
    hand_over(*session, made.info_hash, file, false);
    // This first add goes through the file once and is not timed; it brings the torrent to
    // Finished, the state the timed recheck starts from.
    if (!kzo::torrent::add_torrent(**session, made.bytes, file.parent_path().string(), std::nullopt, {},
                                   false) ||
        !wait_finished(*session, made.info_hash, 3600s)) {
        end_session(*session, made.info_hash);
        return cost;
    }
    // The first check has just read the whole file into the page cache, so without this the timed
    // one would read memory. It comes before the clock starts, which leaves the dropping itself
    // out of the figure.
    kzo::bench::drop_cached(file);
    const double cpu = kzo::bench::self_cpu();
    const auto start = Clock::now();
    cost.ok = kzo::torrent::readd_torrent(**session, made.info_hash, made.bytes, true) &&
              wait_finished(*session, made.info_hash, 3600s);
    cost.wall = since(start);
    cost.cpu = kzo::bench::self_cpu() - cpu;
    end_session(*session, made.info_hash);
    return cost;
}

// The probe reports its own time, so its start is not part of the figure. The CPU field stays 0,
// which is why recheck_round prints no CPU column for it.
Cost recheck_python(const fs::path& torrent_file, const fs::path& file) {
    Cost cost;
    kzo::testing::ServerSpec spec;
    spec.argv = {"/usr/bin/python3",
                 KZO_SOURCE_DIR "/bench/torrent/engine_probe.py",
                 "recheck",
                 "--torrent",
                 torrent_file.string(),
                 "--save",
                 file.parent_path().string()};
    spec.stop_grace = 500ms;
    auto probe = kzo::testing::ServerProcess::start(std::move(spec));
    if (!probe) return cost;
    if (!kzo::testing::wait_for_output(*probe, "seeding", 3600s)) {
        std::cerr << probe->log() << '\n';
        return cost;
    }
    const std::string log = probe->log();
    // Skips the seven letters of the word and one separator. From "recheck 12.5" the rest is
    // "12.5", and stod stops at the first character that is not part of the number.
    cost.wall = std::stod(log.substr(log.find("recheck") + 8));
    cost.ok = true;
    return cost;
}

void recheck_round(const fs::path& root, std::uint64_t mib) {
    const fs::path file = root / "check" / "data" / "payload.bin";
    if (!kzo::bench::write_pattern(file, mib << 20)) return;
    // No tracker is added here as open_lab does, since the payload is already complete. The app
    // session gets the torrent's bytes from memory, while the Python probe needs them as a file.
    auto made = kzo::torrent::make_torrent_of(file);
    if (!made || !kzo::platform::write_text_file(root / "check" / "payload.torrent", made->bytes)) return;
    const Cost ours = recheck_ours(root / "check", file, *made);
    const Cost python = recheck_python(root / "check" / "payload.torrent", file);
    fs::remove_all(root / "check");
    std::cout << fmt::format("recheck of {} MiB from disk\n", mib);
    std::cout << fmt::format("  app session      {:>8.2f} s  {:>8.2f} s CPU{}\n", ours.wall, ours.cpu,
                             ours.ok ? "" : "  FAILED");
    std::cout << fmt::format("  force_recheck    {:>8.2f} s{}\n", python.wall, python.ok ? "" : "  FAILED");
    if (python.wall > 0)
        std::cout << fmt::format("  time / force_recheck {:.3f} (at most 1.2)\n", ours.wall / python.wall);
}

}  // namespace

int main(int argc, char** argv) {
    // Comes first so that the threads, sockets and child processes made later all belong to the
    // new namespace.
    kzo::testing::enter_fresh_network_namespace();
    kzo::testing::TempDir dir;
    const std::uint64_t fetch_mib = argc > 1 ? std::stoull(argv[1]) : 1024;
    // The free space is measured before the lab writes its payload. That payload is gone again
    // when the recheck file is written, so the two never need room together.
    const std::uint64_t check_mib = kzo::bench::payload_mib(argc, argv, 2, 4096, dir.path());
    const int seed_count = argc > 3 ? std::stoi(argv[3]) : 8;
    {
        auto lab = kzo::bench::open_lab(dir.path() / "lab", fetch_mib);
        // Without a lab the program ends here with 2, and the recheck does not run either.
        if (!lab) return 2;
        fetch_round(*lab, seed_count, fetch_mib);
    }
    // The block above has ended, so the tracker and the network are already torn down when their
    // folder is removed.
    fs::remove_all(dir.path() / "lab");
    recheck_round(dir.path(), check_mib);
    return 0;
}
