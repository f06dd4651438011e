#pragma once
// What the torrent benches share: payload files, the lab (opentracker and seeds of the engine's Python
// binding in network namespaces), process costs and anonymous memory read from /proc.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/netns.hpp"
#include "testing/server_process.hpp"

namespace kzo::bench {

inline constexpr const char* kAnnounce = "http://192.0.2.5:6969/announce";

// The payload size: the one asked for, else `big` MiB when the disk holds three times that, else 1 GiB.
// Says which on standard output.
std::uint64_t payload_mib(int argc, char** argv, int index, std::uint64_t big,
                          const std::filesystem::path& dir);

bool write_pattern(const std::filesystem::path& file, std::uint64_t size);
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b);
// The file's pages leave the page cache, so that a check reads the disk.
void drop_cached(const std::filesystem::path& file);

std::vector<std::string> bench_environment(const std::filesystem::path& home);
// User and system seconds of this process, and of its waited-for children.
double self_cpu();
double children_cpu();
// "RssAnon" of /proc/<pid>/status in KiB; none once the process is gone.
std::optional<std::uint64_t> rss_anon_kib(pid_t pid);

// The sum of RssAnon over the processes of a process group.
std::uint64_t group_rss_anon_kib(pid_t group);

// Samples a process group's RssAnon every 20 ms on a thread of its own until destroyed or stopped (a
// program may run its work in a child).
class PeakRss {
  public:
    explicit PeakRss(pid_t group);
    ~PeakRss();
    PeakRss(const PeakRss&) = delete;
    PeakRss& operator=(const PeakRss&) = delete;
    std::uint64_t stop();  // the peak in KiB

  private:
    std::atomic<bool> done_{false};
    std::atomic<std::uint64_t> peak_{0};
    std::thread thread_;
};

// The lab with one payload file and its torrent, served by opentracker.
struct TorrentLab {
    std::unique_ptr<testing::NetLab> net;
    std::optional<testing::ServerProcess> tracker;
    std::filesystem::path root;
    std::filesystem::path torrent_file;
    std::filesystem::path source;
    std::string info_hash;
    std::string bytes;  // the torrent file's
    int hosts = 0;
    std::string next_address();
};
// Prints why when the lab cannot be made.
std::optional<TorrentLab> open_lab(const std::filesystem::path& root, std::uint64_t mib);
std::vector<testing::ServerProcess> start_seeds(TorrentLab& lab, int count);

// The engine's Python client fetching the lab's torrent into `save` in a namespace of its own; not started
// when the namespace cannot be made.
std::optional<testing::ServerProcess> start_python_client(TorrentLab& lab, const std::filesystem::path& save);

}  // namespace kzo::bench
