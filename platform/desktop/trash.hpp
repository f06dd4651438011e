#pragma once
// Moving files to the desktop's trash the freedesktop way, without GIO: the home trash
// ($XDG_DATA_HOME/Trash) for files on its volume, else the volume's own "$top/.Trash/$uid" (when ".Trash" is
// a sticky folder, not a link) or "$top/.Trash-$uid". The ".trashinfo" file is made with O_EXCL first, so
// two trashings never take one name, and the file is moved after it without replacing anything. A file is
// never deleted instead: when no trash can take it, it stays where it is (Kept).

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::platform {

enum class TrashOutcome : std::uint8_t { Trashed, Missing, Kept };

struct TrashResult {
    TrashOutcome outcome = TrashOutcome::Kept;
    std::filesystem::path trashed_as;  // the file inside the trash's "files" folder, when trashed
    std::filesystem::path info_file;   // its ".trashinfo", when trashed
    std::string reason;                // why it was kept, for the log
};

struct TrashOptions {
    // The home trash; none: KZO_TEST_TRASH_DIR in the test mode, else $XDG_DATA_HOME/Trash.
    std::optional<std::filesystem::path> home_trash;
};

// Moves the file or folder (a symbolic link itself, not what it points at) to the trash.
TrashResult move_to_trash(const std::filesystem::path& file, const TrashOptions& options = {});

// The home trash the program uses; none without a home.
std::optional<std::filesystem::path> home_trash_folder();

// The ".trashinfo" text: "Path=" the path percent-encoded (bytes outside the unreserved set and "/"),
// "DeletionDate=" the local time as YYYY-MM-DDThh:mm:ss.
std::string trash_info_text(std::string_view path, std::time_t when);

// Reverses the percent-encoding of a "Path=" value; none for a bad escape or an escaped NUL.
std::optional<std::string> trash_info_path(std::string_view encoded);

}  // namespace kzo::platform
