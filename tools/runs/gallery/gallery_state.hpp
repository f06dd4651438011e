#pragma once
// What a gallery run keeps around its progress record, behind one lock: the files it saved and every file
// gallery-dl named (each at most once), and its three counters. The window and the console copy the
// record; only the run's thread writes.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "tools/runs/run_progress.hpp"

namespace kzo::tools {

inline constexpr std::size_t kGalleryFileLimit = 100000;

struct GalleryFiles {
    VideoProgress progress;
    std::vector<std::filesystem::path> saved_files;
    std::vector<std::filesystem::path> all_files;
    std::unordered_set<std::string> seen;
    std::uint64_t saved_count = 0;    // saved by gallery-dl
    std::uint64_t already_count = 0;  // gallery-dl found it there
    std::uint64_t engine_count = 0;   // saved by the own engine
    // gallery-dl's run: the bytes before it, of the files it named as saved, and of those it wrote so far
    // (it names a file only once whole); the progress shows the larger of the two.
    std::uint64_t bytes_before_run = 0;
    std::uint64_t named_bytes = 0;
    std::uint64_t written_bytes = 0;
};

class GalleryState {
  public:
    template <class F>
    auto update(F&& change) {
        std::lock_guard lock(mutex_);
        return change(files_);
    }
    VideoProgress progress() const;
    GalleryFiles copy() const;

  private:
    mutable std::mutex mutex_;
    GalleryFiles files_;
};

void add_run_log_line(GalleryState& state, std::string text);
// With the state's lock held: a path not named before joins all_files while it holds fewer than 100000.
void add_gallery_file(GalleryFiles& files, const std::filesystem::path& path);
// The paths whose metadata can be read, in order.
std::vector<std::filesystem::path> keep_existing_files(const std::vector<std::filesystem::path>& files);

}  // namespace kzo::tools
