#pragma once
// The rules of looking inside a ZIP that lies on a web server from a Download File Info window, tested
// without a window: whether the look applies (an http or https address, a Save As ending in ".zip"), the
// shared slots the look and the preview's listing land in, the status line the window shows while it looks,
// the preview's rows built once from a listing (folders skipped; links, encrypted entries and other packing
// methods counted for the note; names isolated so that no right-to-left mark can hide an extension), and
// the pick its OK makes.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/jobs/job_failure.hpp"
#include "engine/failure/download_failure.hpp"
#include "engine/net/failure.hpp"
#include "extract/zip_listing.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// True when the Save As file name's extension is "zip" in any ASCII case and the address's scheme is exactly
// "http" or "https". A name that is only "..", or whose only dot starts it, has no extension.
bool is_http_zip(const std::filesystem::path& save_as, std::string_view address);

// Where the entries picked from the ZIP at `zip` land: a folder beside it named after the archive's base
// name (made safe for a file name, "zip" when nothing is left).
std::filesystem::path zip_pick_folder_of(const std::filesystem::path& zip);

// The window's look inside the ZIP: empty while it looks, then the listing, none when the table of contents
// lay outside the archive's last bytes the look fetched, or the failure.
struct ZipLookSlot {
    std::mutex mutex;
    std::optional<std::expected<std::optional<extract::ZipListing>, engine::DownloadFailure>> answer;
};

// The preview's own read of the table of contents: empty while it reads, then the listing or the failure.
// The window takes the answer out.
struct ZipListingSlot {
    std::mutex mutex;
    std::optional<std::expected<extract::ZipListing, JobFailure>> answer;
};

// The status line of the ZIP pick: not applicable (the look does not apply), else a line or none.
struct ZipLookStatus {
    bool applies = false;
    std::optional<std::string> line;
    bool operator==(const ZipLookStatus&) const = default;
};
// "Looking inside the ZIP..." while no look exists or it still looks, the failure's text once it failed, no
// line once it answered.
ZipLookStatus zip_look_status(bool applies, ZipLookSlot* look);

// The listing the look brought, none while it looks, after a failure, or when the table lay elsewhere.
std::optional<extract::ZipListing> look_listing(ZipLookSlot& look);

// The Modified cell of a DOS date and time: empty unless month 1 to 12, a day the month has, hour below
// 24, minute below 60 and seconds below 60; else the date and time in the regional order and clock.
std::string zip_modified(std::uint16_t date, std::uint16_t time, const model::Regional& regional);

// The preview's rows, built once when the listing arrives.
struct ZipRows {
    std::vector<std::array<std::string, 4>> rows;  // name, packed, size, modified
    std::vector<std::string> names;
    std::vector<std::uint64_t> sizes;
    std::vector<std::uint8_t> ticks;
    // How many rows are ticked and their size, kept with every change of a tick: a pass never counts them.
    std::uint64_t ticked = 0;
    std::uint64_t ticked_size = 0;
    std::string heading;  // "{name}  ({files}, {size})"
    std::uint64_t not_takeable = 0;
    std::uint64_t links = 0;
    std::uint64_t archive_size = 0;
};
// The takeable entries of `listing` as rows; a row is ticked when its name is in `previous` or it is among
// the first `first_ticks` rows.
ZipRows zip_rows(const extract::ZipListing& listing, std::string_view file_name,
                 const std::vector<std::string>& previous, std::uint64_t first_ticks,
                 const model::Regional& regional);

// A row's tick, or every row's, changed with the count and size kept in step.
void set_zip_tick(ZipRows& rows, std::size_t row, bool ticked);
void set_every_zip_tick(ZipRows& rows, bool ticked);

// The files picked inside a ZIP, in listing order, with their total unpacked size and the archive's size.
struct ZipPickChoice {
    std::vector<std::string> names;
    std::uint64_t total = 0;
    std::uint64_t archive_size = 0;
    bool operator==(const ZipPickChoice&) const = default;
};
// The ticked rows as a pick; none when no row is ticked.
std::optional<ZipPickChoice> zip_pick_of(const ZipRows& rows);

// The pick as the download keeps it, and the line its log gets: "Only {files} picked inside the ZIP".
model::ZipPick zip_pick_record(const ZipPickChoice& choice);
std::string zip_pick_log_line(std::size_t files);

}  // namespace kzo::app
