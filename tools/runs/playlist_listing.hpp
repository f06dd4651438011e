#pragma once
// A playlist's entries listed by yt-dlp in its flat mode (one JSON line per entry, nothing looked up),
// read on a thread of its own into a record the window or the console polls. A listing covers a range
// of positions and keeps at most 20,000 entries.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tools/helpers/helper_child.hpp"
#include "tools/runs/cookie_file.hpp"
#include "tools/runs/run_settings.hpp"

namespace kzo::tools {

inline constexpr std::size_t kMaxListedEntries = 20000;
inline constexpr std::size_t kPlaylistLineLimit = 0x40000;

// One JSON line of yt-dlp; an object (unknown keys ignored) or an array of the nine values in order.
struct RawEntry {
    std::optional<std::string> id;
    std::optional<std::string> url;
    std::optional<std::string> webpage_url;
    std::optional<std::string> title;
    std::optional<double> duration;
    std::optional<std::uint64_t> playlist_index;
    std::optional<std::uint64_t> playlist_count;
    std::optional<std::string> playlist_title;
    std::optional<std::string> availability;
    bool operator==(const RawEntry&) const = default;
};

// None for a line that is no such value (another type for a field, a negative or fractional index, a
// key given twice).
std::optional<RawEntry> read_raw_entry(std::string_view line);

struct PlaylistEntry {
    std::optional<double> duration;
    std::string link;   // always "http://" or "https://"
    std::string title;  // never empty
    std::uint64_t position = 0;
    bool unavailable = false;
    bool operator==(const PlaylistEntry&) const = default;
};

// The entry a raw line makes, numbered from `next` when it has no index (`next` then moves past it); none
// without a web address.
std::optional<PlaylistEntry> playlist_entry_of(const RawEntry& raw, std::uint64_t& next);

// "from:to", or "from:" without an end; from below 1 counts as 1, an end below from as from.
std::string playlist_range(std::uint64_t from, std::optional<std::uint64_t> to);

struct ListingSnapshot {
    std::optional<std::uint64_t> total;
    std::optional<std::string> title;
    std::optional<ProcError> error;  // how yt-dlp failed, in its words, worded where it is shown
    std::uint64_t listed = 0;
    bool finished = false;
    bool capped = false;
    bool operator==(const ListingSnapshot&) const = default;
};

struct ListingShared {
    mutable std::mutex mutex;
    ListingSnapshot state;
    std::vector<PlaylistEntry> entries;
    std::mutex helper_mutex;
    std::shared_ptr<HelperChild> helper;
    std::atomic<bool> ended{false};  // the reader thread let go of everything
};

// Dropping the handle stops the listing.
class ListingHandle {
  public:
    // `thread` reads the listing; the handle stops it and joins it as it goes.
    explicit ListingHandle(std::shared_ptr<ListingShared> shared, std::thread thread = {})
        : shared_(std::move(shared)), thread_(std::move(thread)) {}
    ListingHandle(ListingHandle&&) noexcept = default;
    ListingHandle& operator=(ListingHandle&& other) noexcept;
    ListingHandle(const ListingHandle&) = delete;
    ListingHandle& operator=(const ListingHandle&) = delete;
    ~ListingHandle();
    ListingShared& shared() const { return *shared_; }

  private:
    void end();
    std::shared_ptr<ListingShared> shared_;
    std::thread thread_;
};

// Starts yt-dlp on the listing's own thread (a helper lives as long as the thread that started it) and
// returns once it runs, or with why it could not.
std::expected<ListingHandle, ProcError> start_playlist_listing(const std::filesystem::path& ytdlp,
                                                               std::string_view page,
                                                               const BrowserData& context, std::uint64_t from,
                                                               std::optional<std::uint64_t> to,
                                                               const RunSettings& settings);
ListingSnapshot playlist_listing_snapshot(const ListingHandle& handle);
// The entries from `index` on; empty past the end.
std::vector<PlaylistEntry> playlist_entries_from(const ListingHandle& handle, std::size_t index);
// Ends yt-dlp and marks the listing finished.
void stop_playlist_listing(const ListingHandle& handle);
bool playlist_listing_ended(const ListingHandle& handle);

}  // namespace kzo::tools
