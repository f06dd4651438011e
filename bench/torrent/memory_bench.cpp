// The torrent work's memory: the peak RssAnon of a torrent-get (4 GiB when the disk holds three times that,
// else 1 GiB) from 8 lab seeds against the engine's Python client, sampled from /proc while each runs, and
// again onto a slow disk (dm-delay) when this machine has one; then 1,000 paused torrents in a session made
// with the app's options: its memory growth against a Python session's, and its CPU while idle.
//
//   kzo_bench_torrent_memory [MiB] [seeds] [torrents]      (as root: the lab needs network namespaces)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "app/core/torrents/torrent_start.hpp"
#include "bench/torrent/bench_lab.hpp"
#include "engine/net/addresses/adapter.hpp"
#include "model/settings.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/secrets/random.hpp"
#include "testing/temp_dir.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kzo::testing::ServerProcess;

const std::string kCli = std::string(KZO_BIN_DIR) + "/kivodownloadmanager-cli";

// The default is 0 KiB and not ok, which is what a client that could not be started reports.
struct Peak {
    std::uint64_t kib = 0;
    bool ok = false;
};

Peak peak_of_ours(kzo::bench::TorrentLab& lab, const fs::path& save) {
    fs::create_directories(save);
    kzo::testing::ServerSpec get;
    get.argv = {kCli, "torrent-get", lab.torrent_file.string(), "-o", save.string(), "--seconds", "7200"};
    // The home folder lies beside the save folder, so on the slow disk the client's own state is
    // written there too.
    get.env = kzo::bench::bench_environment(save.parent_path() / "home");
    auto client = ServerProcess::start(std::move(get));
    if (!client) return {};
    // The pid is used as the number of a process group, so the client must lead its own group;
    // otherwise no process matches and the peak stays 0.
    kzo::bench::PeakRss sampler(client->pid());
    while (client->running()) std::this_thread::sleep_for(20ms);
    // The braces are evaluated from left to right, so sampling ends before the exit status is
    // read.
    Peak peak{sampler.stop(), client->wait_status() == 0};
    // The comparison runs in this process, outside the sampled group, and its buffers do not count
    // towards the peak.
    peak.ok = peak.ok && kzo::bench::same_bytes(save / lab.source.filename(), lab.source);
    if (!peak.ok) std::cerr << client->log() << '\n';
    fs::remove_all(save);
    fs::remove_all(save.parent_path() / "home");
    return peak;
}

Peak peak_of_python(kzo::bench::TorrentLab& lab, const fs::path& save) {
    auto client = kzo::bench::start_python_client(lab, save);
    if (!client) return {};
    kzo::bench::PeakRss sampler(client->pid());
    Peak peak;
    // This client is not expected to exit by itself after the fetch, so the end of the fetch is
    // read from its output instead of its exit status.
    peak.ok = kzo::testing::wait_for_output(*client, "complete", 7200s);
    // Sampling ends before the client is told to stop, so the figure covers the fetch and not the
    // shutdown.
    peak.kib = sampler.stop();
    client->stop();
    peak.ok = peak.ok && kzo::bench::same_bytes(save / lab.source.filename(), lab.source);
    fs::remove_all(save);
    return peak;
}

// A command's output, or none when it fails.
std::optional<std::string> run(std::vector<std::string> argv) {
    kzo::testing::ServerSpec spec;
    spec.argv = std::move(argv);
    auto process = ServerProcess::start(std::move(spec));
    if (!process) return std::nullopt;
    while (process->running()) std::this_thread::sleep_for(10ms);
    // The output is taken only after the process has ended, so it is complete. A program that
    // cannot be started and one that fails both give none, and callers need not tell them apart.
    if (process->wait_status() != 0) return std::nullopt;
    return process->log();
}

// Returns the reason for skipping, so an empty result means the slow disk can be tried. The cheap
// checks come first, and dmsetup runs only when its control node exists.
std::optional<std::string> slow_disk_unavailable() {
    if (::geteuid() != 0) return "not root";
    if (!fs::exists("/dev/mapper/control")) return "no device mapper here (/dev/mapper/control is missing)";
    auto targets = run({"/usr/sbin/dmsetup", "targets"});
    if (!targets) return "dmsetup cannot reach the kernel's device mapper";
    if (targets->find("delay") == std::string::npos)
        return "the device mapper has no delay target (dm-delay)";
    return std::nullopt;
}

// An ext4 file system on a loop device behind dm-delay (20 ms each way), mounted at `mount`; undone when
// destroyed.
class SlowDisk {
  public:
    // Builds the disk layer by layer: image file, loop device, delay mapping, file system, mount.
    // Each finished layer is noted in a member, so after a failure halfway the destructor undoes
    // just what was made.
    bool make(const fs::path& image, const fs::path& mount, std::uint64_t mib) {
        image_ = image;
        mount_ = mount;
        // truncate only sets the length, so the image is sparse and takes up real disk space as it
        // is filled.
        if (!run({"/usr/bin/truncate", "-s", fmt::format("{}M", mib), image.string()})) return false;
        auto loop = run({"/usr/sbin/losetup", "-f", "--show", image.string()});
        if (!loop) return false;
        // losetup prints the device path with a line end, which would otherwise break the table
        // line below.
        loop_ = loop->substr(0, loop->find('\n'));
        // The mapper counts in sectors of 512 bytes: 4672 MiB gives "0 9568256 delay", then the
        // loop device, offset 0 and 20 ms. With a single device given, the delay holds for reads
        // and writes alike.
        const std::string table = fmt::format("0 {} delay {} 0 20", (mib << 20) / 512, loop_);
        if (!run({"/usr/sbin/dmsetup", "create", name_, "--table", table})) return false;
        mapped_ = true;
        fs::create_directories(mount);
        if (!run({"/usr/sbin/mkfs.ext4", "-q", "/dev/mapper/" + name_})) return false;
        mounted_ = run({"/usr/bin/mount", "/dev/mapper/" + name_, mount.string()}).has_value();
        return mounted_;
    }
    // Goes in the reverse order of make, because each layer keeps the one below it busy: a mounted
    // mapping cannot be removed, nor can a loop device be freed while the mapping uses it. The
    // image is removed with an error code so that nothing is thrown from here.
    ~SlowDisk() {
        if (mounted_) (void)run({"/usr/bin/umount", mount_.string()});
        if (mapped_) (void)run({"/usr/sbin/dmsetup", "remove", name_});
        if (!loop_.empty()) (void)run({"/usr/sbin/losetup", "-d", loop_});
        std::error_code ec;
        fs::remove(image_, ec);
    }

  private:
    // The process id keeps two benches running at once from asking for the same mapping name.
    std::string name_ = fmt::format("kzo-bench-slow-{}", ::getpid());
    fs::path image_, mount_;
    std::string loop_;
    bool mapped_ = false, mounted_ = false;
};

void fetch_rounds(kzo::bench::TorrentLab& lab, int seed_count, std::uint64_t mib) {
    // The same seeds serve all the fetches of this function, including the one onto the slow disk.
    auto seeds = kzo::bench::start_seeds(lab, seed_count);
    const Peak ours = peak_of_ours(lab, lab.root / "ours");
    const Peak python = peak_of_python(lab, lab.root / "python");
    std::cout << fmt::format("peak RssAnon, {} MiB from {} seeds\n", mib, seeds.size());
    std::cout << fmt::format("  torrent-get      {:>8} KiB{}\n", ours.kib, ours.ok ? "" : "  FAILED");
    std::cout << fmt::format("  python client    {:>8} KiB{}\n", python.kib, python.ok ? "" : "  FAILED");
    if (python.kib > 0)
        std::cout << fmt::format("  torrent-get / python {:.3f} (at most 1.25)\n",
                                 static_cast<double>(ours.kib) / static_cast<double>(python.kib));
    // A machine without the slow disk still gives the figures above; only this last part is
    // skipped.
    if (auto why = slow_disk_unavailable()) {
        std::cout << "  slow disk: skipped, " << *why << '\n';
        return;
    }
    SlowDisk disk;
    // The disk is larger than the payload to leave room for the file system's own data: 4096 MiB
    // gives 4096 + 512 + 64 = 4672 MiB.
    if (!disk.make(lab.root / "slow.img", lab.root / "slow", mib + mib / 8 + 64)) {
        std::cout << "  slow disk: skipped, it could not be made\n";
        return;
    }
    // peak_of_ours has ended the client and removed its files by the time it returns, so nothing
    // holds the mount when the disk is undone.
    const Peak slow = peak_of_ours(lab, lab.root / "slow" / "ours");
    std::cout << fmt::format("  torrent-get on a slow disk {} KiB{}: {:.3f} of the plain disk's\n", slow.kib,
                             slow.ok ? "" : "  FAILED",
                             ours.kib ? static_cast<double>(slow.kib) / static_cast<double>(ours.kib) : 0.0);
}

// A torrent of one 256 MiB file in 1,024 pieces: its metadata is what a paused torrent keeps.
std::string paused_torrent(int index) {
    constexpr int kPieces = 1024;
    // A piece hash is 20 bytes, so the list is 20480 bytes long. Random values will do, because no
    // data is ever checked against them, and together with the name they give each torrent its own
    // info hash.
    std::vector<std::uint8_t> hashes(kPieces * 20);
    kzo::platform::random_bytes(hashes);
    const std::string pieces(hashes.begin(), hashes.end());
    const std::string name = fmt::format("file-{:04}.bin", index);
    // Bencoding puts the byte count before each string, as in "13:file-0007.bin", and wants the
    // keys of a dictionary in sorted order. The length must fit the number of hashes: 1024 pieces
    // of 262144 bytes are 268435456 bytes.
    return fmt::format("d4:infod6:lengthi{}e4:name{}:{}12:piece lengthi262144e6:pieces{}:{}ee",
                       std::uint64_t{kPieces} * 262144, name.size(), name, pieces.size(), pieces);
}

// The CPU figure is a fraction, so 0.01 stands for 1%; paused_round multiplies it by 100 when it
// prints.
struct Idle {
    double grown_kib = 0;
    double cpu = 0;  // of one core
    std::size_t count = 0;
    std::string busiest;  // threads by CPU while idle
};

// Clock ticks of user and system time of each thread of this process, by thread id, with its name.
std::map<std::string, std::pair<std::string, long>> thread_ticks() {
    std::map<std::string, std::pair<std::string, long>> ticks;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/task", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // The name runs from the first to the last parenthesis, as it may contain some itself. A
        // thread that ended after the listing has no text and is skipped.
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos) continue;
        // After the name: fields 3 to 13, then user and system time.
        std::istringstream rest(text.substr(close + 2));
        std::string field;
        // Reads and discards the eleven fields in between, so the next two values are the wanted
        // times.
        for (int i = 3; i <= 13 && rest >> field; ++i) {
        }
        long utime = 0, stime = 0;
        rest >> utime >> stime;
        ticks[entry.path().filename().string()] = {text.substr(open + 1, close - open - 1), utime + stime};
    }
    return ticks;
}

// Compares the ticks now with an earlier snapshot and names the four threads that used the most. A
// thread that ended in between is in the snapshot only and does not appear.
std::string busiest_threads(const std::map<std::string, std::pair<std::string, long>>& before,
                            double seconds) {
    std::vector<std::pair<double, std::string>> used;
    const double hz = static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (const auto& [tid, now] : thread_ticks()) {
        const auto was = before.find(tid);
        // A thread that was not in the snapshot started since then, so all its ticks count.
        const long spent = now.second - (was == before.end() ? 0 : was->second.second);
        // Five ticks at 100 per second over 10 seconds are a share of 0.005, printed as 0.500%.
        if (spent > 0) used.emplace_back(static_cast<double>(spent) / hz / seconds, now.first);
    }
    // Sorting through reverse iterators puts the largest share first.
    std::sort(used.rbegin(), used.rend());
    std::string text;
    for (std::size_t i = 0; i < used.size() && i < 4; ++i)
        text += fmt::format("{}{} {:.3f}%", i ? ", " : "", used[i].second, used[i].first * 100);
    return text;
}

Idle idle_ours(const fs::path& base, const std::vector<std::string>& torrents, double seconds) {
    auto options = kzo::app::build_torrent_options(kzo::model::default_settings(), base / "torrents",
                                                   kzo::engine::NetworkOptions{});
    Idle idle;
    if (!options) return idle;
    options->dht = false;
    options->upnp = false;
    auto session = kzo::torrent::start_app_session(*options);
    if (!session) return idle;
    // Gives the session time to finish starting, so that its own start-up memory falls into the
    // baseline and not into the growth.
    std::this_thread::sleep_for(1s);
    // The torrents' bytes are already in memory at this point, so the caller's copies are not part
    // of the growth.
    const auto before = kzo::bench::rss_anon_kib(::getpid()).value_or(0);
    // Only torrents the session accepted are counted, and the growth per torrent is divided by
    // that number.
    for (const std::string& bytes : torrents)
        if (kzo::torrent::add_torrent(**session, bytes, (base / "data").string(), std::nullopt, {}, true))
            ++idle.count;
    std::this_thread::sleep_for(3s);
    idle.grown_kib = static_cast<double>(kzo::bench::rss_anon_kib(::getpid()).value_or(0) - before);
    // The thread snapshot is taken before the CPU reading, and the second one after the closing
    // reading, so the work of scanning /proc stays out of the idle figure.
    const auto threads = thread_ticks();
    const double cpu = kzo::bench::self_cpu();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    idle.cpu = (kzo::bench::self_cpu() - cpu) / seconds;
    idle.busiest = busiest_threads(threads, seconds);
    kzo::torrent::shutdown_torrent_session(**session);
    return idle;
}

// Runs in a process of its own and reads the torrents from the folder paused_round has filled. If
// the probe does not start or never prints its idle line, the result stays all zero.
Idle idle_python(const fs::path& base, double seconds) {
    Idle idle;
    kzo::testing::ServerSpec spec;
    spec.argv = {"/usr/bin/python3",
                 KZO_SOURCE_DIR "/bench/torrent/engine_probe.py",
                 "paused",
                 "--folder",
                 (base / "files").string(),
                 "--save",
                 (base / "data").string(),
                 "--seconds",
                 fmt::format("{}", seconds)};
    spec.stop_grace = 500ms;
    auto probe = ServerProcess::start(std::move(spec));
    if (!probe || !kzo::testing::wait_for_output(*probe, "idle", std::chrono::seconds(120))) return idle;
    std::istringstream words(probe->log().substr(probe->log().find("grown")));
    std::string word;
    // The words are read by position. From "grown 51200 1000 idle 0.004" come 51200 KiB, 1000
    // torrents and 0.004 of a core; the two labels are read and dropped.
    words >> word >> idle.grown_kib >> idle.count >> word >> idle.cpu;
    return idle;
}

void paused_round(const fs::path& base, int count) {
    std::vector<std::string> torrents;
    fs::create_directories(base / "files");
    fs::create_directories(base / "data");
    for (int i = 0; i < count; ++i) {
        // Both sides hold the same torrents: the app session gets them from this list, the Python
        // probe from the files.
        torrents.push_back(paused_torrent(i));
        (void)kzo::platform::write_text_file(base / "files" / fmt::format("t{:04}.torrent", i),
                                             torrents.back());
    }
    constexpr double kIdle = 10;
    const Idle ours = idle_ours(base, torrents, kIdle);
    const Idle python = idle_python(base, kIdle);
    fs::remove_all(base);
    // A session that holds nothing gives 0 instead of a division by zero; 51200 KiB over 1000
    // torrents are 51.2 KiB each.
    const auto per = [](const Idle& i) { return i.count ? i.grown_kib / static_cast<double>(i.count) : 0.0; };
    std::cout << fmt::format("{} paused torrents\n", count);
    std::cout << fmt::format(
        "  app session      {} held, grew {:.0f} KiB ({:.1f} KiB each, at most 128), "
        "idle {:.3f}% of a core (under 1%)\n",
        ours.count, ours.grown_kib, per(ours), ours.cpu * 100);
    if (!ours.busiest.empty()) std::cout << "    busiest threads while idle: " << ours.busiest << '\n';
    std::cout << fmt::format("  python session   {} held, grew {:.0f} KiB ({:.1f} KiB each), idle {:.3f}%\n",
                             python.count, python.grown_kib, per(python), python.cpu * 100);
    if (python.grown_kib > 0)
        std::cout << fmt::format("  growth / python {:.3f} (at most 1.5)\n",
                                 ours.grown_kib / python.grown_kib);
}

}  // namespace

int main(int argc, char** argv) {
    kzo::testing::enter_fresh_network_namespace();
    kzo::testing::TempDir dir;
    // The payload size is settled before anything is written, so the free space is that of the
    // still empty folder.
    const std::uint64_t mib = kzo::bench::payload_mib(argc, argv, 1, 4096, dir.path());
    const int seed_count = argc > 2 ? std::stoi(argv[2]) : 8;
    const int torrents = argc > 3 ? std::stoi(argv[3]) : 1000;
    {
        auto lab = kzo::bench::open_lab(dir.path() / "lab", mib);
        // Without a lab the paused torrents are not measured either, although they need no seeds.
        if (!lab) return 2;
        fetch_rounds(*lab, seed_count, mib);
    }
    // Frees the payload's space once the lab's processes have ended with the block above.
    fs::remove_all(dir.path() / "lab");
    paused_round(dir.path() / "paused", torrents);
    return 0;
}
