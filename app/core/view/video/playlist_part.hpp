#pragma once
// The playlist part of the video window: the entries of a playlist page listed by yt-dlp (page by page of
// 50 when its size is unknown, in one run when it is known), their ticks, what the next listing may ask
// for and the notes the part shows. The window owns the record on its thread and polls the running
// listing once a frame; releasing the record stops the listing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tools/runs/cookie_file.hpp"
#include "tools/runs/playlist_listing.hpp"

namespace kzo::app {

inline constexpr std::uint64_t kPlaylistPage = 50;
inline constexpr std::size_t kPlaylistStartPreset = 4;  // "Up to {height}p" with 1080

// What the part's note says, kept as it happened and worded as the window draws it, in the language it then
// speaks: a list without videos, a listing that failed before it listed any (or could not start), or one
// that stopped after some.
namespace playlist_note {
struct NoVideos {
    bool operator==(const NoVideos&) const = default;
};
struct Failed {
    tools::ProcError error;
    bool operator==(const Failed&) const = default;
};
struct StoppedAfter {
    std::uint64_t listed = 0;
    tools::ProcError error;
    bool operator==(const StoppedAfter&) const = default;
};
}  // namespace playlist_note
using PlaylistNote =
    std::variant<playlist_note::NoVideos, playlist_note::Failed, playlist_note::StoppedAfter>;
// "This list has no videos", "Listing stopped after 3 videos: yt-dlp failed: ...", in the interface
// language; yt-dlp's words as they are.
std::string playlist_note_text(const PlaylistNote& note);

struct PlaylistPart {
    std::optional<std::uint64_t> total;
    std::string title;
    std::filesystem::path ytdlp;
    std::string address;
    tools::BrowserData context;
    tools::RunSettings settings;  // the look-up's: every page of the listing goes by them
    std::vector<tools::PlaylistEntry> entries;
    std::vector<bool> ticked;
    std::uint64_t ticked_count = 0;
    std::optional<PlaylistNote> note;
    std::size_t preset = kPlaylistStartPreset;
    std::string preset_ext = "mp4";
    bool preset_audio = false;
    std::optional<tools::ListingHandle> listing;
    std::uint64_t taken = 0;  // entries taken from the running listing
    bool paged = false;
    bool more = false;
    bool capped = false;
    // The list's view: the focused row, the first visible row, the wheel's fraction of a row.
    std::optional<std::size_t> focus;
    std::size_t top = 0;
    float wheel_rest = 0;
};

// A part as a look-up that found a playlist makes it; the first listing is the caller's to start.
PlaylistPart new_playlist_part(std::optional<std::uint64_t> total, std::string title,
                               std::filesystem::path ytdlp, std::string address, tools::BrowserData context,
                               tools::RunSettings settings);
// Starts a listing from position `from` (50 positions when paged, to the end when not); a running one is
// stopped first. A listing that cannot start leaves its error as the note and the rest as it was.
void start_playlist_page(PlaylistPart& part, std::uint64_t from);
// Takes what the running listing has added since the last frame; true while it still runs.
bool poll_playlist_part(PlaylistPart& part);
// Whether a further listing may follow one that ended (finished or failed) with these numbers.
bool more_after_listing(bool paged, std::optional<std::uint64_t> total, std::uint64_t listed_all,
                        std::uint64_t taken, bool failed);
// "Stop listing": the listing ended where it is.
void stop_part_listing(PlaylistPart& part);
// "Load more" / "List the rest": from the position after the last entry's.
void list_more(PlaylistPart& part);
void select_all_entries(PlaylistPart& part);
void select_no_entries(PlaylistPart& part);
// An unavailable entry never changes.
void toggle_entry(PlaylistPart& part, std::size_t index);
bool part_listing(const PlaylistPart& part);

// The file names of the chosen entries for one go: each title made safe with the extension, numbered
// " (1)", " (2)" ... when an earlier entry of the go has the same stem (case ignored) or `taken` says a
// running download holds it.
std::vector<std::string> playlist_file_names(const std::vector<std::string>& titles,
                                             std::string_view extension,
                                             const std::function<bool(std::string_view)>& taken);

}  // namespace kzo::app
