#pragma once
// Every extraction writes into a staging folder inside the destination and moves the result out in one step
// only when the whole archive came out well; a failure leaves the destination as it was.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "extract/extract_error.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::extract {

// 0: a new folder named after the archive for two or more top-level items; 1: always; other values: never.
using FolderMode = std::uint8_t;

struct SkippedEntry {
    std::string name;
    std::string reason;
    bool operator==(const SkippedEntry&) const = default;
};

struct MoveOutcome {
    std::filesystem::path folder;
    std::vector<SkippedEntry> skipped;
    std::optional<std::filesystem::path> left_behind;
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    std::size_t clashes = 0;
    bool in_place = false;
};

using FileCallback = std::function<void(const std::filesystem::path&)>;

// Owns ".kzo-extract-<pid>-<n>" inside the destination; dropping it deletes the folder and what it holds.
class StagingFolder {
  public:
    StagingFolder(std::filesystem::path dest, std::filesystem::path path)
        : dest_(std::move(dest)), path_(std::move(path)) {}
    StagingFolder(StagingFolder&& other) noexcept;
    StagingFolder& operator=(StagingFolder&& other) noexcept;
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder();

    const std::filesystem::path& dest() const { return dest_; }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path dest_;
    std::filesystem::path path_;
};

// Removes the staging folders in `dest` left by an extraction whose program was ended before it was (a
// kill, a power cut): folders of this process and of running copies of this program stay. Gives those
// removed. Making a staging folder does it first.
std::vector<std::filesystem::path> remove_stale_staging(const std::filesystem::path& dest);

ExtractResult<StagingFolder> make_staging_folder(const std::filesystem::path& dest);
// Deletes the staging folder with everything in it; reports nothing.
void remove_staging(const StagingFolder& staging);

ExtractResult<MoveOutcome> move_out_of_staging(StagingFolder staging, const std::string& base_name,
                                               FolderMode mode, const FileCallback& on_file);

// Reports every file under folder (links neither reported nor entered); gives their number.
platform::IoResult<std::size_t> list_moved_files(const std::filesystem::path& folder,
                                                 const FileCallback& on_file);

// Whether anything (a dangling link included) exists at the path.
bool entry_exists(const std::filesystem::path& path);

}  // namespace kzo::extract
