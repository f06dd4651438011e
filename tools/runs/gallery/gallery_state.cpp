/*
 * Readers get copies made under the lock, so they hold up the run's thread only for the time a
 * copy takes, while the helpers below fill the log and the file lists.
 */
#include "tools/runs/gallery/gallery_state.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

VideoProgress GalleryState::progress() const {
    std::lock_guard lock(mutex_);
    return files_.progress;
}

GalleryFiles GalleryState::copy() const {
    std::lock_guard lock(mutex_);
    return files_;
}

void add_run_log_line(GalleryState& state, std::string text) {
    state.update([&](GalleryFiles& files) { files.progress.add_log(std::move(text)); });
}

void add_gallery_file(GalleryFiles& files, const fs::path& path) {
    // Tested before the insert: once 100000 files are listed, `seen` stops growing as well.
    if (files.all_files.size() >= kGalleryFileLimit) return;
    if (!files.seen.insert(path.string()).second) return;
    files.all_files.push_back(path);
}

std::vector<fs::path> keep_existing_files(const std::vector<fs::path>& files) {
    std::vector<fs::path> kept;
    for (const fs::path& file : files) {
        std::error_code ec;
        const fs::file_status status = fs::status(file, ec);
        if (!ec && fs::exists(status)) kept.push_back(file);
    }
    return kept;
}

}  // namespace kzo::tools
