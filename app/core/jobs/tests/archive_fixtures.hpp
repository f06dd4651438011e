#pragma once
// Finished archives for the job tests, written by libarchive: TAR, and ZIP with stored entries so a test
// can find an entry's bytes in the file and damage them.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kzo::app::fixtures {

using ArchiveFiles = std::vector<std::pair<std::string, std::string>>;

void write_tar(const std::filesystem::path& path, const ArchiveFiles& files);
void write_stored_zip(const std::filesystem::path& path, const ArchiveFiles& files);

}  // namespace kzo::app::fixtures
