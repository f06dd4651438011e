#pragma once
// The Add torrent window's record and the rules that do not draw: opening on a source, starting and
// stopping its look-up, taking the look-up's answer (a listing becomes the tree, the ticks and the rename;
// a torrent the list has already is refused), what the status line and the file box say while the peers
// are searched (the hint after 30 s without a connected peer, on the clock handed in), the selection
// summary, when adding is possible, and the result handed to the add. The window owns the record on its
// thread; the look-up task shares only its slot and its peer counters with it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/core/ports/add_refusal.hpp"
#include "app/core/view/jobs/job_failure.hpp"
#include "app/core/view/torrents/add_torrent_rename.hpp"
#include "app/core/view/torrents/add_torrent_tree.hpp"
#include "app/core/view/torrents/torrent_records.hpp"
#include "ipc/request.hpp"

namespace kzo::app {

struct ListingSlot;

// Why the window shows no listing or added nothing: the look-up's failure (a folder check's text is plain
// words) or the add's refusal, worded as the window draws it.
using AddTorrentError = std::variant<JobFailure, AddRefusal>;
std::string add_torrent_error_text(const AddTorrentError& error);

struct AddTorrentState {
    std::string source;
    std::string folder;  // as shown
    bool folder_edited = false;
    bool one_folder = false;
    bool create_folder = true;
    bool sequential = false;
    bool magnet = false;  // the last look-up was of a magnet link
    bool focus_done = false;
    std::optional<bool> start_now;
    std::set<std::string> list_torrents;  // the list's torrent keys, taken at opening
    std::optional<TorrentListing> listing;
    std::vector<bool> chosen;  // per listing file
    std::vector<TorrentTreeNode> tree;
    std::uint64_t tree_revision = 0;  // a new one with every tree made, for a view's kept rows
    std::vector<bool> expanded;       // per tree node
    TorrentRename rename;
    std::optional<AddTorrentError> error;
    std::shared_ptr<ListingSlot> lookup_result;  // present exactly while a look-up runs
    std::optional<std::chrono::steady_clock::time_point> lookup_started;
    std::shared_ptr<PeerProgress> peer_progress;
    std::optional<ipc::IpcRequest> request;  // what came with the source from outside
};

AddTorrentState new_add_torrent_state(std::string source, std::string folder, std::set<std::string> known,
                                      bool one_folder);

// The request that came with the source: kept for the look-up, and its folder (a command line's `-o`)
// becomes the window's, as one the user typed.
void take_request_details(AddTorrentState& state, std::optional<ipc::IpcRequest> request);
// The request to fetch the source's web address with: the one that came with it, only while the source is
// still the address it was made for.
std::optional<ipc::IpcRequest> lookup_details(const AddTorrentState& state);

// What a look-up of the source is: the trimmed text, the same unquoted (a path), whether it is a magnet
// link, and the address of a .torrent on the web (http and https only).
struct TorrentLookupSource {
    std::string trimmed;
    std::string unquoted;
    bool magnet = false;
    std::optional<std::string> address;
    bool operator==(const TorrentLookupSource&) const = default;
};
TorrentLookupSource torrent_lookup_source(const std::string& source);

bool lookup_busy(const AddTorrentState& state);
// The clipboard's text read when the window opened without a source: a magnet link becomes the source
// while the box is still empty (what the user typed meanwhile wins). True when it did: look it up.
bool take_clipboard_magnet(AddTorrentState& state, std::string_view clipboard);
// Marks the look-up started on its slot and counters: the listing, rename and error of before go.
void note_lookup_started(AddTorrentState& state, std::shared_ptr<ListingSlot> slot,
                         std::shared_ptr<PeerProgress> progress, std::chrono::steady_clock::time_point now);
// Stop: the look-up is told to end and its slot let go (a late answer is never read); the listing and
// error stay.
void stop_lookup(AddTorrentState& state);
// Takes a finished look-up's answer; `folder` is the default folder text, used while the user kept it.
// True when an answer was taken. Defined beside the look-up's slot, in the core's torrents.
bool take_lookup_answer(AddTorrentState& state, const std::string& folder);
// A listing that arrived: ticks for the real files, its rename, its tree with depths 0 and 1 open.
void show_listing(AddTorrentState& state, TorrentListing listing);

// The status line while a look-up runs.
std::string lookup_line(const AddTorrentState& state, std::chrono::steady_clock::time_point now);
// The file box during a magnet look-up: the status, the sources and, after 30 s without a peer, a hint.
struct PeerSearchLines {
    std::string status;
    std::string sources;
    std::optional<std::string> hint;
    bool operator==(const PeerSearchLines&) const = default;
};
PeerSearchLines peer_search_lines(const PeerProgress& progress, std::uint64_t dht_nodes,
                                  std::optional<std::chrono::steady_clock::time_point> started,
                                  std::chrono::steady_clock::time_point now);

std::size_t real_file_count(const TorrentListing& listing);
// "{name}  ({files}, {size})" of the listing's real files.
std::string listing_summary(const TorrentListing& listing);
// "Selected: {files}, {size}".
std::string selection_summary(const AddTorrentState& state);
// The error, else the rename problem where the rename counts (its own folder, or a file rename).
std::optional<std::string> shown_problem(const AddTorrentState& state);
bool rename_counts(const AddTorrentState& state);
bool rename_editable(const AddTorrentState& state);
bool can_add(const AddTorrentState& state);

void select_all_files(AddTorrentState& state);
void select_no_files(AddTorrentState& state);
// The tree again for the current create-folder choice; ticks and open folders stay.
void rebuild_torrent_tree(AddTorrentState& state);
// The boxes' rename put into the listing (or the listed names back) and the tree rebuilt.
void apply_rename_edit(AddTorrentState& state);

// Where the files go: the folder text made absolute, with the torrent's folder or its one file.
std::filesystem::path torrent_goes_to(const AddTorrentState& state);
// The torrent's files found at `folder` already: their keys and identities, and the first as it is named;
// blocking, off the window thread. Defined beside the session's claims, in the core's torrents.
struct ExistingFiles {
    std::vector<PathFacts> facts;
    std::filesystem::path first;
    bool operator==(const ExistingFiles&) const = default;
};
ExistingFiles existing_torrent_files(const TorrentListing& listing, const std::filesystem::path& folder,
                                     bool create_folder);
// The choices handed to the add; the listing moves out of the state.
AddTorrentResult add_torrent_result(AddTorrentState& state, std::vector<PathFacts> existing);

}  // namespace kzo::app
