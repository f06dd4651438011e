#pragma once
// Following files dragged out of the program: a drop that moves a download's file leaves the list pointing
// at nothing, so after the drop the drag thread watches (inotify) the file's folder, the user's folders and
// home, and decides for each file where it went: a rename seen from its place, a copy of the same name
// created while it vanished, the same file (device and inode) found under the watched folders' trees when
// it left them for a folder not watched, or, after 3 s without it, "somewhere we cannot follow". Each answer
// becomes a report that the window thread takes once a frame. A file moved into a trash folder counts as
// gone.
// Paths compare byte for byte: "\" is a character of a name here.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::platform {

// The log's area for dragging out and following the dropped files.
inline constexpr std::string_view kDragOutLog = "kzo_app::dragout";

// One change in a watched folder, in the order the kernel reported them.
struct FsChange {
    enum class Kind : std::uint8_t { Renamed, Created, Deleted };
    Kind kind = Kind::Created;
    std::filesystem::path path;  // Renamed: where it was
    std::filesystem::path to;    // Renamed: where it is now
    bool operator==(const FsChange&) const = default;
};

// inotify on a set of folders (not their sub-folders). A rename inside the watched set is one Renamed;
// one whose other end is outside it is a Deleted or a Created.
class FolderWatch {
  public:
    // None when inotify is not available; folders that cannot be watched are skipped.
    static std::unique_ptr<FolderWatch> start(const std::vector<std::filesystem::path>& folders);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    // What changed, waiting at most `wait` for the first change.
    std::vector<FsChange> take(std::chrono::milliseconds wait);
    std::size_t watched() const { return folders_.size(); }
    std::vector<std::filesystem::path> folders() const;

  private:
    FolderWatch() = default;
    int fd_ = -1;
    std::vector<std::pair<int, std::filesystem::path>> folders_;
};

// The folders a drop may move a file to that we watch: the files' folders, the XDG user folders, home and
// the home trash's files folder, without repeats.
std::vector<std::filesystem::path> drag_watch_folders(const std::vector<std::filesystem::path>& files);

// Whether the path lies in a trash folder (the home trash, or a volume's ".Trash-<uid>" or ".Trash").
bool in_trash(const std::filesystem::path& path);

struct TrackedFile {
    std::filesystem::path dragged;  // where the download had it
    std::filesystem::path current;  // where we believe it is
    std::optional<std::chrono::steady_clock::time_point> missing_since;
    // The file's device and inode when the drop began; none: it is not looked for by them.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> identity = std::nullopt;
};

// The first entry under the folders, then under their parents up to the volume's mount point (breadth
// first, on the file's device, through no link) that is the file `identity` names; none when it is not
// there or the walk's bound was reached first.
std::optional<std::filesystem::path> find_by_identity(const std::vector<std::filesystem::path>& folders,
                                                      std::pair<std::uint64_t, std::uint64_t> identity);

struct FollowAnswer {
    bool keep = true;  // still followed
    // Set when the file is resolved: its new place, or none when we cannot know it.
    std::optional<std::optional<std::filesystem::path>> moved;
    std::string log_line;
};
// The decision for one file after one wait; a file that went without a rename or copy seen is looked for
// by its identity under `search`.
FollowAnswer follow_dragged_file(const std::vector<FsChange>& changes, bool timed_out, TrackedFile& file,
                                 std::chrono::steady_clock::time_point now,
                                 const std::vector<std::filesystem::path>& search = {});

// The downloads of one drag and where the window finds their reports.
struct DraggedDownload {
    std::uint64_t id = 0;
    std::filesystem::path path;
};
struct DragMoveReport {
    std::filesystem::path old_path;
    std::optional<std::filesystem::path> new_path;
    std::uint64_t download_id = 0;
    bool from_complete_window = false;
    bool operator==(const DragMoveReport&) const = default;
};
struct DragReportTarget {
    std::vector<DraggedDownload> downloads;
    bool from_complete_window = false;
    std::function<void()> wake;  // asks the window for a frame
};
// One report for each download of the drag whose path is `old_path`, then a wake.
void post_drag_moves(const DragReportTarget& target, const std::filesystem::path& old_path,
                     const std::optional<std::filesystem::path>& new_path);
// Every report since the last call, in order (the window thread, once a frame).
std::vector<DragMoveReport> take_drag_moves();

// The drop's action as the target told it.
enum class DropAction : std::uint8_t { Unknown, Copy, Move, Link };

struct FollowLimits {
    std::chrono::milliseconds step{250};
    std::chrono::seconds unknown_limit{60};  // the target did not say what it did
    std::chrono::seconds move_limit{1800};
    // Asked at each step: true ends the follow as the limit would (the window's end).
    std::function<bool()> stopped;
};
// The files to follow, from (the download's path, the file's real path), with their identities read now:
// before the drag starts, since a target that moves a file has done so by the time the drag returns.
std::vector<TrackedFile> track_before_drag(
    const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& pairs);
// Follows the dropped files until each is resolved or the limit has passed; a copy or link follows nothing.
void follow_after_drop(std::vector<TrackedFile> files, DropAction action, std::unique_ptr<FolderWatch> watch,
                       const DragReportTarget& target, FollowLimits limits = {});

}  // namespace kzo::platform
