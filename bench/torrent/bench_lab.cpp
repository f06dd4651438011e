/*
 * Builds the ground the torrent benches stand on and takes their measurements. open_lab writes a
 * repeatable payload, makes a torrent of it and starts a tracker for its hash; start_seeds and
 * start_python_client then add hosts to that same lab, sharing its address counter. The network
 * and the tracker belong to the TorrentLab, so it has to outlive the fetches made in it. The other
 * half reads CPU time from the system and anonymous memory from /proc, either once or as a peak
 * sampled on a thread.
 */
#include "bench/torrent/bench_lab.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fmt/format.h>

#include "platform/files/fs_helpers.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/torrent_maker.hpp"
#include "torrent/trackers.hpp"

namespace kzo::bench {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::uint64_t payload_mib(int argc, char** argv, int index, std::uint64_t big, const fs::path& dir) {
    // A size given by the caller is taken as it is, without a look at the free space.
    if (argc > index) return std::stoull(argv[index]);
    std::error_code ec;
    const std::uint64_t free_mib = fs::space(dir, ec).available >> 20;
    // For 4096 MiB the disk needs 12288 MiB free; with 12287 the payload is 1024 MiB. The error
    // code is tested first because a failed query reports a huge free size.
    const std::uint64_t mib = !ec && free_mib >= 3 * big ? big : 1024;
    std::cout << fmt::format("payload {} MiB ({} MiB free; {} MiB needs three times its size)\n", mib,
                             free_mib, big);
    return mib;
}

bool write_pattern(const fs::path& file, std::uint64_t size) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    // The fixed start value gives the same bytes on every run. It carries over from block to
    // block, and unsigned overflow simply wraps.
    std::uint32_t x = 12345;
    for (std::uint64_t written = 0; written < size; written += block.size()) {
        for (char& b : block) {
            x = x * 1103515245u + 12345u;
            // Takes the top byte because the low bits of such a generator repeat after very short
            // cycles.
            b = static_cast<char>(x >> 24);
        }
        // The last block is cut to what is left: 1.5 MiB is written as 1 MiB and then 512 KiB.
        out.write(block.data(),
                  static_cast<std::streamsize>(std::min<std::uint64_t>(block.size(), size - written)));
    }
    return static_cast<bool>(out);
}

bool same_bytes(const fs::path& a, const fs::path& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::string p(1 << 20, '\0'), q(1 << 20, '\0');
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        // The last read of a file is usually short, so the counts are compared before the
        // contents, and only the bytes just read count. Files of different length differ here in
        // the round where the shorter one ends.
        if (x.gcount() != y.gcount() || p.compare(0, static_cast<std::size_t>(x.gcount()), q, 0,
                                                  static_cast<std::size_t>(y.gcount())) != 0)
            return false;
    }
    // Equal files reach their end in the same round, which fails both streams. If only one could
    // be opened, the loop never runs and this gives false.
    return !x && !y;
}

void drop_cached(const fs::path& file) {
    // The data is written out first because the kernel does not drop dirty pages, and a payload
    // just made still has them. Offset 0 with length 0 means the whole file. A file that cannot be
    // opened is left alone silently.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// The data and config folders lie below home, so a bench that removes home also removes what the
// program stored there.
std::vector<std::string> bench_environment(const fs::path& home) {
    return {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "share").string(),
            "XDG_CONFIG_HOME=" + (home / "config").string(), "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
}

namespace {
double cpu_of(int who) {
    rusage use{};
    getrusage(who, &use);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}
}  // namespace

// Counts all threads of the process, so a session's own threads are included.
double self_cpu() {
    return cpu_of(RUSAGE_SELF);
}
double children_cpu() {
    return cpu_of(RUSAGE_CHILDREN);
}

std::optional<std::uint64_t> rss_anon_kib(pid_t pid) {
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    std::string line;
    // From "RssAnon:  20480 kB" the part after the eight characters of the label gives 20480;
    // stoull skips the blanks and stops before the unit.
    while (std::getline(status, line))
        if (line.starts_with("RssAnon:")) return std::stoull(line.substr(8));
    return std::nullopt;
}

std::uint64_t group_rss_anon_kib(pid_t group) {
    std::uint64_t sum = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // After the name in parentheses: state, parent, group.
        std::istringstream rest(text.substr(text.rfind(')') + 1));
        std::string state;
        pid_t parent = 0, pgrp = 0;
        // A process that ended after the listing leaves an empty text, so the extraction fails and
        // it is skipped.
        if (!(rest >> state >> parent >> pgrp) || pgrp != group) continue;
        sum += rss_anon_kib(std::stoi(name)).value_or(0);
    }
    return sum;
}

// Only this thread writes the peak, so loading and then storing it loses nothing. A rise that
// comes and goes between two samples is not seen.
PeakRss::PeakRss(pid_t group)
    : thread_([this, group] {
          while (!done_.load()) {
              if (const auto now = group_rss_anon_kib(group); now > peak_.load()) peak_.store(now);
              std::this_thread::sleep_for(20ms);
          }
      }) {}

PeakRss::~PeakRss() {
    stop();
}

// May be called again, as the destructor does: the thread is joined once, and later calls return
// the same peak.
std::uint64_t PeakRss::stop() {
    done_.store(true);
    if (thread_.joinable()) thread_.join();
    return peak_.load();
}

std::string TorrentLab::next_address() {
    return fmt::format("203.0.113.{}/24", 50 + hosts++);
}

std::optional<TorrentLab> open_lab(const fs::path& root, std::uint64_t mib) {
    if (auto why = testing::netns_unavailable()) {
        std::cerr << "no lab here: " << *why << '\n';
        return std::nullopt;
    }
    TorrentLab lab;
    auto net = testing::NetLab::create();
    if (!net) {
        std::cerr << net.error() << '\n';
        return std::nullopt;
    }
    lab.net = std::move(*net);
    lab.root = root;
    lab.source = root / "seed" / "payload.bin";
    if (!write_pattern(lab.source, mib << 20)) return std::nullopt;
    auto made = torrent::make_torrent_of(lab.source);
    if (!made) {
        std::cerr << made.error() << '\n';
        return std::nullopt;
    }
    // The info hash covers only the info dictionary, so the hash of the torrent without trackers
    // still holds for this one.
    auto with = torrent::add_trackers_to_torrent(made->bytes, {kAnnounce});
    lab.torrent_file = root / "payload.torrent";
    if (!with || !platform::write_text_file(lab.torrent_file, *with)) return std::nullopt;
    lab.bytes = *with;
    lab.info_hash = made->info_hash;
    // The address must match the one in kAnnounce, which is already written into the torrent.
    auto tracker = testing::start_tracker(*lab.net, "192.0.2.5/24", root / "tracker", {made->info_hash});
    if (!tracker) {
        std::cerr << tracker.error() << '\n';
        return std::nullopt;
    }
    lab.tracker = std::move(*tracker);
    return lab;
}

std::vector<testing::ServerProcess> start_seeds(TorrentLab& lab, int count) {
    std::vector<testing::ServerProcess> seeds;
    for (int i = 0; i < count; ++i) {
        testing::PeerSpec spec;
        spec.address = fmt::format("198.51.100.{}/24", 10 + lab.hosts++);
        spec.torrent = lab.torrent_file;
        // Each seed saves into the folder that already holds the payload, so it has the data from
        // the start.
        spec.save = lab.source.parent_path();
        spec.run_for = 7200s;
        auto seed = testing::start_peer(*lab.net, spec, true);
        if (!seed) {
            std::cerr << seed.error() << '\n';
            // A seed that fails is left out and the rest go on, so the result can be shorter than
            // count; the benches print its real size.
            continue;
        }
        seeds.push_back(std::move(*seed));
    }
    return seeds;
}

std::optional<testing::ServerProcess> start_python_client(TorrentLab& lab, const fs::path& save) {
    fs::create_directories(save);
    auto ns = lab.net->add_host({lab.next_address()});
    if (!ns) {
        std::cerr << ns.error() << '\n';
        return std::nullopt;
    }
    testing::ServerSpec peer;
    peer.argv = testing::NetLab::in_host(
        *ns, {"/usr/bin/python3", KZO_SOURCE_DIR "/testing/torrent_peer.py", "--listen", "0.0.0.0:6881",
              "--torrent", lab.torrent_file.string(), "--save", save.string(), "--seconds", "7200"});
    peer.stop_grace = 500ms;
    auto client = testing::ServerProcess::start(std::move(peer));
    if (!client) {
        std::cerr << client.error() << '\n';
        return std::nullopt;
    }
    return std::move(*client);
}

}  // namespace kzo::bench
