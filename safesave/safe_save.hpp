#pragma once
// The safe save: a whole file written so that a reader never sees half of it and a failed save leaves the old
// file as it was. Every file the program owns is written through it: a fresh temporary name in the file's
// folder is written and renamed over the name, so whatever stands at the name (a symbolic link, a named pipe,
// a device, a socket) is replaced and never followed, opened or waited on; a folder there is refused.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/files/io_error.hpp"
#include "platform/files/opened_folder.hpp"
#include "safesave/rename.hpp"

namespace kzo::safesave {

inline constexpr std::string_view kUnchangedSuffix = "; the original file was not changed";
// Fresh temporary names tried when a name is taken.
inline constexpr int kTempCreateAttempts = 8;

struct SaveOptions {
    // Mode of a file the save creates (the umask applies), also where a link or a special file stood at the
    // name. A regular file that exists keeps its own mode, and its owner when the process runs as root.
    mode_t new_file_mode = 0600;
    // The replace step's rename and waits; left empty outside tests.
    RenameSteps rename_steps;
    // A fixed temporary name beside the file in place of a fresh one, for a file whose format names its
    // own. Whatever stands at it (a leftover, a link, a pipe) is removed first and a new file is created
    // there, never opened through it.
    std::string staging_name;
};

// Writes `bytes` as the whole new content of the file at `path`: a temporary file beside it is written,
// flushed and renamed over the name, then the folder is flushed. A symbolic link at the name is replaced by
// the new file and its target stays as it was. Failure texts begin
// "cannot save {path}: " (or name the path or the folder first) and end with "; the original file was not
// changed" when the target existed. Blocking; safe from many threads and processes at once (the last rename
// wins, readers see the old or a complete new file).
IoResult<void> save_file(const std::filesystem::path& path, std::string_view bytes,
                         const SaveOptions& options = {});

// The same steps inside a folder opened once: the temporary file, the rename over `name` and the folder's
// flush all go through `folder`, so a folder renamed or swapped for a link meanwhile cannot move the file.
// The new file gets `options.new_file_mode`.
IoResult<void> save_file_in(const platform::OpenedFolder& folder, const std::string& name,
                            std::string_view bytes, const SaveOptions& options = {});

}  // namespace kzo::safesave
