#pragma once
// Finished archives for the job tests, written by libarchive: TAR, and ZIP with stored entries so a test
// can find an entry's bytes in the file and damage them; and the finished download an archive came from.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "model/item.hpp"

namespace kzo::app::fixtures {

using ArchiveFiles = std::vector<std::pair<std::string, std::string>>;

void write_tar(const std::filesystem::path& path, const ArchiveFiles& files);
void write_stored_zip(const std::filesystem::path& path, const ArchiveFiles& files);

// A completed download of `dest` from a loopback address named after it.
inline model::Item complete_item(std::uint64_t id, const std::filesystem::path& dest) {
    model::Item item;
    item.id = id;
    item.url = "http://127.0.0.1/" + dest.filename().string();
    item.file_name = dest.filename().string();
    item.dest = dest;
    item.status = model::DownloadStatus::Complete;
    return item;
}

}  // namespace kzo::app::fixtures
