#pragma once
// The guarded writing of single entries: every built-in extraction writes through an ExtractContext, which
// checks names and what lies on the way, counts entries and bytes against the limits, and watches the cancel
// flag between chunks.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/extract_error.hpp"
#include "extract/staging.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::extract {

// The worker's stop flag; non-zero (true) means stop. Only read here.
using CancelFlag = const std::atomic<bool>*;

// Reads up to n bytes into the buffer; 0 at the end of the entry.
using EntryReader = std::function<platform::IoResult<std::size_t>(char* buffer, std::size_t n)>;

struct ExtractContext {
    std::filesystem::path root;
    std::vector<SkippedEntry> skipped;
    std::uint64_t max_bytes = 0;
    std::uint64_t max_entries = 0;
    std::size_t max_depth = 64;
    CancelFlag cancel = nullptr;
    bool free_space_bound = false;
    std::uint64_t file_bytes = 0;
    std::uint64_t total_bytes = 0;
    std::uint64_t entries = 0;

    bool cancelled() const { return cancel != nullptr && cancel->load(std::memory_order_relaxed); }
};

inline constexpr std::uint64_t kQueueEntryLimit = 100000;
inline constexpr std::size_t kQueueDepthLimit = 64;

// What the caller hands to one extraction run.
struct ExtractOptions {
    std::filesystem::path destination;
    std::optional<std::string> password;
    std::optional<std::filesystem::path> seven_zip;
    std::optional<std::filesystem::path> hatchzip;
    std::optional<std::filesystem::path> run_folder;
    FileCallback on_file;
    std::uint64_t max_bytes = 0;
    bool free_space_bound = false;  // max_bytes was cut down to the free space
    std::uint64_t max_entries = kQueueEntryLimit;
    std::size_t max_depth = kQueueDepthLimit;
    CancelFlag cancel = nullptr;
    bool in_place = false;
    FolderMode folder_mode = 0;
};

// The extraction queue's byte limit: max(200 x archive bytes, 20 GiB), then no more than the free space
// less 128 MiB.
struct ByteLimit {
    std::uint64_t max_bytes = 0;
    bool free_space_bound = false;  // the free space, not the archive size, set it
};
ByteLimit queue_byte_limit(std::uint64_t archive_bytes, std::uint64_t free_bytes);

// Crossing the byte limit: "too large", or "not enough free space" when the free space set the limit.
ExtractError byte_limit_error(std::uint64_t would_write, std::uint64_t limit, bool free_space_bound);

// Skip reasons of the writer (besides the name refusals of entry_names.hpp).
inline constexpr std::string_view kThroughLink = "through a link";
inline constexpr std::string_view kFileInTheWay = "a file is in the way";
inline constexpr std::string_view kLinkOrDevice = "link or device";

ExtractResult<> safe_target_path(ExtractContext& context, std::string_view name, bool check_size,
                                 std::uint64_t declared_size, const EntryReader& reader);
ExtractResult<> extract_dir_entry(ExtractContext& context, std::string_view name);
ExtractResult<> refuse_special_entry(ExtractContext& context, std::string_view name,
                                     std::uint64_t declared_size, const EntryReader& reader);
ExtractResult<> drain_entry(ExtractContext& context, std::string_view name, bool check_size,
                            std::uint64_t declared_size, const EntryReader& reader);
void skip_entry(ExtractContext& context, std::string_view name, std::string_view reason);

}  // namespace kzo::extract
