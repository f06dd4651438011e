#pragma once
// In-use and installing marks, staged versions and rollback. Marks are empty files in <tools>/.locks
// ("<helper>.in-use", "<helper>.installing") that carry meaning only through flock: each run of a helper
// holds a shared lock on its in-use mark (waiting while a switch holds it), a switch tries the exclusive
// lock and stages the new version in `staged.json` when a run holds it, the last run to end applies it,
// and an installer holds the installing mark exclusively. Being file locks, they hold across processes
// and vanish with a crashed process.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/file_lock.hpp"
#include "tools/helpers/install_error.hpp"
#include "tools/helpers/tool_records.hpp"

namespace kzo::tools {

// <parent of P>/.locks/<name of P><suffix>; the folder is made (0700).
platform::IoResult<std::filesystem::path> mark_path(const std::filesystem::path& helper_folder,
                                                    std::string_view suffix);

// The exclusive installing mark, tried without waiting: Busy with `name` when another holder has it, Io for
// any other failure. Closing the lock releases it.
std::expected<platform::FileLock, InstallError> installing_marker(const std::filesystem::path& helper_folder,
                                                                  std::string_view name);

struct Placed {
    bool staged = false;
    Installed record;
};

// Puts the record in use (current.json, the old one kept as previous.json, unneeded version folders
// deleted before it returns) when no run holds the in-use mark, else stages it.
// A lock that fails other than by contention is Io: nothing is staged that could never be applied.
std::expected<Placed, InstallError> place_new_version(const std::filesystem::path& helper_folder,
                                                      const Installed& record);

// Puts a waiting staged.json in use when possible now; the record put in use, else none.
std::optional<Installed> apply_staged(const std::filesystem::path& helper_folder);

// The shared in-use marks one run holds.
struct HelperUse {
    std::vector<std::pair<std::filesystem::path, platform::FileLock>> marks;
};

// The path an argument names: the argument itself, or for a "kind:path" form (the colon at index 2 or
// later) the text after the colon.
std::filesystem::path path_argument(std::string_view argument);
// The helper folders the program and its absolute-path arguments lie in (an ancestor named yt-dlp, ffmpeg,
// gallery-dl, node or deno that holds current.json), each marked once; a mark that cannot be taken is
// left out (the run goes on).
HelperUse take_tool_use(const std::filesystem::path& program, const std::vector<std::string>& args);
// Releases the marks in order; each folder with a staged version then tries to switch, on the caller's
// thread: the run's owner joins the old versions' deletion with the run.
void release_tool_use(HelperUse uses);

std::optional<Installed> rollback_target(const std::filesystem::path& helper_folder);
// The staged or previous copy of exactly that version.
std::optional<Installed> kept_version(const std::filesystem::path& helper_folder, std::string_view version);

// Unix seconds now; 0 before 1970.
std::int64_t read_unix_time();

}  // namespace kzo::tools
